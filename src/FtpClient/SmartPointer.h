// Intrusive reference counting for objects that are shared rather than copied.
#pragma once

#include <memory>
#include <utility>

namespace nsSmartPointer {

// Base of a counted holder: the number of RCIPtr sharing it and whether it may
// be shared at all.
class RCObject {
 public:
  virtual ~RCObject() = default;

  void AddReference() { ++m_iRefCount; }
  // Deletes the object when the last reference goes.
  void RemoveReference() {
    if (--m_iRefCount == 0) delete this;
  }
  void MarkUnshareable() { m_bShareable = false; }
  bool IsShareable() const { return m_bShareable; }
  bool IsShared() const { return m_iRefCount > 1; }
  int RefCount() const { return m_iRefCount; }

 protected:
  RCObject() = default;
  RCObject(const RCObject&) : m_iRefCount(0), m_bShareable(true) {}
  RCObject& operator=(const RCObject&) { return *this; }

 private:
  int m_iRefCount = 0;
  bool m_bShareable = true;
};

// Shared pointer to a T made with new, counted in a separate holder so that T
// needs no counting of its own. Copies share one holder; when a holder has been
// marked unshareable, the next copy gets its own copy of the T instead.
template <class T>
class RCIPtr {
 public:
  class CountHolder : public RCObject {
   public:
    explicit CountHolder(T* object = nullptr) : m_pPointee(object) {}
    CountHolder(const CountHolder&) = delete;
    CountHolder& operator=(const CountHolder&) = delete;
    ~CountHolder() override { delete m_pPointee; }
    T* m_pPointee;
  };

  // Takes ownership of `object`, also when the holder cannot be allocated:
  // the object is then deleted before the exception goes on.
  explicit RCIPtr(T* object = nullptr) : m_pCounter(NewHolder(object)) { Init(); }
  RCIPtr(const RCIPtr& other) : m_pCounter(other.m_pCounter) { Init(); }
  ~RCIPtr() { m_pCounter->RemoveReference(); }

  RCIPtr& operator=(const RCIPtr& other) {
    if (m_pCounter != other.m_pCounter) {
      // Copying first leaves this pointer as it was when the copy fails.
      RCIPtr copy(other);
      std::swap(m_pCounter, copy.m_pCounter);
    }
    return *this;
  }

  T* operator->() const { return m_pCounter->m_pPointee; }
  T& operator*() const { return *m_pCounter->m_pPointee; }
  T* get() const { return m_pCounter->m_pPointee; }
  const RCObject& Holder() const { return *m_pCounter; }
  RCObject& Holder() { return *m_pCounter; }

 private:
  static CountHolder* NewHolder(T* object) {
    std::unique_ptr<T> owner(object);
    CountHolder* holder = new CountHolder(object);
    owner.release();
    return holder;
  }

  void Init() {
    if (!m_pCounter->IsShareable()) {
      std::unique_ptr<T> copy(m_pCounter->m_pPointee != nullptr ? new T(*m_pCounter->m_pPointee)
                                                                 : nullptr);
      m_pCounter = new CountHolder(copy.get());
      copy.release();
    }
    m_pCounter->AddReference();
  }

  CountHolder* m_pCounter;
};

}  // namespace nsSmartPointer
