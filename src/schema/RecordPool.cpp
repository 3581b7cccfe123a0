// Slots of one size from large blocks.
#include "schema/RecordPool.h"

#include <cstdint>
#include <new>

#include "platform/LargeBlock.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUERRIN_RECORDS_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUERRIN_RECORDS_ON_HEAP 1
#endif
#endif

namespace schemamemory {

// The head of every block; the slots follow it. Free slots are chained
// through their first bytes.
struct RecordPool::Block {
  Block* previous;  // in the list of open blocks
  Block* next;
  void* freeSlots;  // released slots
  char* unused;     // slots never handed out begin here
  std::size_t live;
  bool open;  // in the list of open blocks
};

#ifdef QUERRIN_RECORDS_ON_HEAP

void* RecordPool::Allocate() {
  void* slot = ::operator new(m_slotSize);
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_live;
  return slot;
}

void RecordPool::Release(void* slot) noexcept {
  if (!slot) return;
  ::operator delete(slot);
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_live;
}

#else

namespace {

constexpr std::size_t kHeadSize = 64;
static_assert(sizeof(void*) * 4 + sizeof(std::size_t) + sizeof(bool) <= kHeadSize, "block head too large");

char* BlockEnd(void* block) { return static_cast<char*>(block) + platform::kLargeBlockSize; }

}  // namespace

RecordPool::Block* RecordPool::NewBlock() {
  if (m_spare) {
    Block* block = m_spare;
    m_spare = nullptr;
    return block;
  }
  void* memory = platform::AllocateLargeBlock();
  if (!memory) return nullptr;
  ++m_blocks;
  Block* block = static_cast<Block*>(memory);
  block->previous = block->next = nullptr;
  block->freeSlots = nullptr;
  block->unused = static_cast<char*>(memory) + kHeadSize;
  block->live = 0;
  block->open = false;
  return block;
}

void RecordPool::Open(Block* block) {
  block->previous = nullptr;
  block->next = m_open;
  if (m_open) m_open->previous = block;
  m_open = block;
  block->open = true;
}

void RecordPool::Close(Block* block) {
  if (block->previous) block->previous->next = block->next;
  if (block->next) block->next->previous = block->previous;
  if (m_open == block) m_open = block->next;
  block->previous = block->next = nullptr;
  block->open = false;
}

void* RecordPool::Allocate() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_slotSize > platform::kLargeBlockSize - kHeadSize) throw std::bad_alloc();
  Block* block = m_open;
  if (!block) {
    block = NewBlock();
    if (!block) throw std::bad_alloc();
    Open(block);
  }
  void* slot;
  if (block->freeSlots) {
    slot = block->freeSlots;
    block->freeSlots = *static_cast<void**>(slot);
  } else {
    slot = block->unused;
    block->unused += m_slotSize;
  }
  ++block->live;
  ++m_live;
  if (!block->freeSlots && block->unused + m_slotSize > BlockEnd(block)) Close(block);
  return slot;
}

void RecordPool::Release(void* slot) noexcept {
  if (!slot) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  Block* block = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(slot) &
                                          ~(std::uintptr_t{platform::kLargeBlockSize} - 1));
  *static_cast<void**>(slot) = block->freeSlots;
  block->freeSlots = slot;
  --block->live;
  --m_live;
  if (block->live > 0) {
    if (!block->open) Open(block);
    return;
  }
  if (block->open) Close(block);
  if (!m_spare) {
    // Kept as if new, so a model read after this one fills it from the start.
    block->freeSlots = nullptr;
    block->unused = reinterpret_cast<char*>(block) + kHeadSize;
    m_spare = block;
    return;
  }
  platform::ReleaseLargeBlock(block);
  --m_blocks;
}

#endif

std::size_t RecordPool::LiveSlots() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_live;
}

std::size_t RecordPool::Blocks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_blocks;
}

}  // namespace schemamemory
