// Replaces the global operator new and delete with malloc-based ones that can
// fail a chosen allocation and that count the bytes they hold.
#include "support/FailingAllocation.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace testsupport {
namespace {

// Allocations left until the chosen one fails, counted per thread, so allocations by other threads
// never move it.
thread_local long t_countdown = 0;  // 0: nothing armed
thread_local bool t_fired = false;
thread_local bool t_everyLater = false;
std::atomic<std::size_t> g_bytesInUse{0};

// False when this allocation is the one chosen to fail.
bool MayAllocate() {
  // With nothing armed, allocation is allowed unless the chosen one has already failed and every
  // later one must fail too.
  if (t_countdown <= 0) return !(t_fired && t_everyLater);
  // Example: nth 3 sets the count to 3; the first two calls bring it to 2 and 1 and allocate, the
  // third brings it to 0 and fails.
  if (--t_countdown > 0) return true;
  t_fired = true;
  return false;
}

void* Allocate(std::size_t size) noexcept {
  if (!MayAllocate()) return nullptr;
  // Asking malloc for at least 1 byte gives a zero-size operator new a distinct block rather than
  // whatever malloc(0) returns.
  void* block = std::malloc(size != 0 ? size : 1);
  // The usable size is counted, not the requested size, so Release can subtract the same figure
  // knowing only the block.
  if (block != nullptr) g_bytesInUse += malloc_usable_size(block);
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  g_bytesInUse -= malloc_usable_size(block);
  std::free(block);
}

void* AllocateOrThrow(std::size_t size) {
  void* block = Allocate(size);
  // Only the throwing forms of operator new turn a refusal into bad_alloc; the nothrow forms call
  // Allocate directly and get null.
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

FailingAllocation::FailingAllocation(long nth, bool everyLaterToo) {
  t_fired = false;
  t_everyLater = everyLaterToo;
  // A zero or negative nth arms nothing, so no allocation fails; with everyLaterToo they still
  // succeed, since t_fired stays false.
  t_countdown = nth > 0 ? nth : 0;
}

FailingAllocation::~FailingAllocation() {
  // Disarming also clears t_everyLater, so allocations after the object's life succeed even after
  // the chosen one failed.
  t_countdown = 0;
  t_everyLater = false;
}

bool FailingAllocation::Fired() const { return t_fired; }

std::size_t NewBytesInUse() { return g_bytesInUse.load(); }

}  // namespace testsupport

// Every form, sized deletes included, goes through Allocate or Release, so the armed failure and
// the byte count both see all operator new use in the binary.
void* operator new(std::size_t size) { return testsupport::AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return testsupport::AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return testsupport::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return testsupport::Allocate(size); }
void operator delete(void* block) noexcept { testsupport::Release(block); }
void operator delete[](void* block) noexcept { testsupport::Release(block); }
void operator delete(void* block, std::size_t) noexcept { testsupport::Release(block); }
void operator delete[](void* block, std::size_t) noexcept { testsupport::Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { testsupport::Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { testsupport::Release(block); }
