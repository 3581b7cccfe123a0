// Slots of one size from large blocks.
#include "schema/RecordPool.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/LargeBlock.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUERRIN_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUERRIN_POOL_ASAN 1
#endif
#endif

#ifdef QUERRIN_POOL_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace schemamemory {

namespace {

constexpr std::size_t kAlignment = alignof(std::max_align_t);

constexpr std::size_t RoundUp(std::size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

// Room for a block's head; its slots begin after it.
constexpr std::size_t kHeadSize = 64;

// A released slot: the link to the next free slot of its block is kept in
// the slot's first bytes.
struct FreeSlot {
  FreeSlot* next;
};
static_assert(sizeof(FreeSlot) <= kAlignment, "every slot holds a link");

// What the sanitizers must know about memory the pool manages itself.
#ifdef QUERRIN_POOL_ASAN
// Records hold pointers to heap memory (their strings and vectors), and the
// leak checker scans only memory it knows of.
void BlockMapped(void* block) { __lsan_register_root_region(block, platform::kLargeBlockSize); }
void BlockUnmapped(void* block, std::size_t used) {
  // No stale poison is left for whatever the system maps here next.
  ASAN_UNPOISON_MEMORY_REGION(block, used);
  __lsan_unregister_root_region(block, platform::kLargeBlockSize);
}
void Poison(void* memory, std::size_t size) { ASAN_POISON_MEMORY_REGION(memory, size); }
void Unpoison(void* memory, std::size_t size) { ASAN_UNPOISON_MEMORY_REGION(memory, size); }
// A released record's old pointers would hide leaks from the checker.
void Forget(void* slot, std::size_t size) { std::memset(slot, 0, size); }
#else
void BlockMapped(void*) {}
void BlockUnmapped(void*, std::size_t) {}
void Poison(void*, std::size_t) {}
void Unpoison(void*, std::size_t) {}
void Forget(void*, std::size_t) {}
#endif

}  // namespace

// The head of every block; the slots follow it.
struct RecordPool::Block {
  Block* previous = nullptr;  // in the pool's list of blocks
  Block* next = nullptr;
  FreeSlot* freeSlots = nullptr;  // released slots
  char* unused;                   // slots never handed out begin here
  char* end;                      // and end here
  std::size_t live = 0;
  bool huge;

  Block(char* firstSlot, char* slotsEnd, bool hugePages) : unused(firstSlot), end(slotsEnd), huge(hugePages) {}
  bool Full(std::size_t slotSize) const { return !freeSlots && static_cast<std::size_t>(end - unused) < slotSize; }
};

RecordPool::RecordPool(std::size_t slotSize) : m_slotSize(RoundUp(slotSize > 0 ? slotSize : 1)) {}

RecordPool::~RecordPool() {
  while (m_first) {
    Block* block = m_first;
    Unlink(block);
    Give(block);
  }
}

RecordPool::Block* RecordPool::NewBlock() {
  static_assert(sizeof(Block) <= kHeadSize, "the block head fits before the first slot");
  if (m_slotSize > platform::kLargeBlockSize - kHeadSize) return nullptr;
  // The first block serves small schemas: small pages, and only its start.
  const bool huge = m_blocks > 0;
  void* memory = platform::AllocateLargeBlock(huge ? platform::BlockPages::kHuge : platform::BlockPages::kSmall);
  if (!memory) return nullptr;
  BlockMapped(memory);
  char* start = static_cast<char*>(memory);
  std::size_t size = platform::kLargeBlockSize;
  if (!huge) {
    const std::size_t first = kFirstBlockBytes < kHeadSize + m_slotSize ? kHeadSize + m_slotSize : kFirstBlockBytes;
    if (first < size) size = first;
  }
  Block* block = new (memory) Block(start + kHeadSize, start + size, huge);
  Poison(block->unused, static_cast<std::size_t>(block->end - block->unused));
  ++m_blocks;
  if (huge) ++m_hugeBlocks;
  return block;
}

void RecordPool::Give(Block* block) {
  --m_blocks;
  if (block->huge) --m_hugeBlocks;
  const std::size_t used = static_cast<std::size_t>(block->end - reinterpret_cast<char*>(block));
  block->~Block();
  BlockUnmapped(block, used);
  platform::ReleaseLargeBlock(block);
}

void RecordPool::Unlink(Block* block) {
  if (block->previous) {
    block->previous->next = block->next;
  } else {
    m_first = block->next;
  }
  if (block->next) {
    block->next->previous = block->previous;
  } else {
    m_last = block->previous;
  }
  block->previous = block->next = nullptr;
}

void RecordPool::MoveToFront(Block* block) {
  if (m_first == block) return;
  if (block->previous || block->next || m_last == block) Unlink(block);
  block->next = m_first;
  if (m_first) m_first->previous = block;
  m_first = block;
  if (!m_last) m_last = block;
}

void RecordPool::MoveToBack(Block* block) {
  if (m_last == block) return;
  Unlink(block);
  block->previous = m_last;
  if (m_last) m_last->next = block;
  m_last = block;
  if (!m_first) m_first = block;
}

void* RecordPool::Allocate() {
  std::lock_guard<std::mutex> lock(m_mutex);
  Block* block = m_first;
  if (!block || block->Full(m_slotSize)) {
    block = NewBlock();
    if (!block) throw std::bad_alloc();
    MoveToFront(block);
  }
  void* slot;
  if (FreeSlot* free = block->freeSlots) {
    Unpoison(free, m_slotSize);
    block->freeSlots = free->next;
    free->~FreeSlot();
    slot = free;
  } else {
    slot = block->unused;
    block->unused += m_slotSize;
    Unpoison(slot, m_slotSize);
  }
  ++block->live;
  ++m_live;
  if (block->Full(m_slotSize)) MoveToBack(block);
  return slot;
}

void RecordPool::Release(void* slot) noexcept {
  if (!slot) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  char* bytes = static_cast<char*>(slot);
  const std::size_t offset = reinterpret_cast<std::uintptr_t>(bytes) & (platform::kLargeBlockSize - 1);
  Block* block = std::launder(reinterpret_cast<Block*>(bytes - offset));
  const bool wasFull = block->Full(m_slotSize);
  Forget(slot, m_slotSize);
  block->freeSlots = new (slot) FreeSlot{block->freeSlots};
  Poison(slot, m_slotSize);
  --block->live;
  --m_live;
  if (block->live == 0) {
    Unlink(block);
    Give(block);
  } else if (wasFull) {
    MoveToFront(block);
  }
}

std::size_t RecordPool::LiveSlots() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_live;
}

std::size_t RecordPool::Blocks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_blocks;
}

std::size_t RecordPool::HugePageBlocks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hugeBlocks;
}

}  // namespace schemamemory
