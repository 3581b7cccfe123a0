// Memory for the schema model's records: slots of one size carved
// from large blocks instead of one heap allocation each.
#pragma once

#include <cstddef>
#include <mutex>

namespace schemamemory {

// Hands out slots of `slotSize` bytes from large blocks (see
// platform/LargeBlock.h). A schema of 50,000 columns fills about 40 MB of
// records; from blocks of huge pages that costs a few dozen page
// faults instead of ten thousand, and no allocator bookkeeping per record.
//
// In proportion to what it holds: the first block of an empty pool is filled
// only up to kFirstBlockBytes and its memory becomes resident page by page,
// so a small schema costs a few KiB; only the blocks after it, needed by a
// large schema, ask for huge pages. A block goes back to the system as soon
// as its last slot is released.
//
// Under AddressSanitizer a slot is addressable only while it is handed out:
// free and never used slots are poisoned, so a use after release or a write
// past a record is reported as for heap memory. Safe to use from any thread.
class RecordPool {
 public:
  // How much of a pool's first block is used: the slots of a small schema.
  static constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;

  explicit RecordPool(std::size_t slotSize);
  // Gives every block back; slots still handed out are lost with them.
  ~RecordPool();
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // A slot of at least the pool's slot size, aligned for any type; throws
  // std::bad_alloc when the system has no memory (or the slot size is more
  // than a large block holds).
  void* Allocate();
  // Gives back a slot from Allocate of this pool; null is ignored.
  void Release(void* slot) noexcept;

  // Slots handed out and not released yet.
  std::size_t LiveSlots() const;
  // Blocks held from the system.
  std::size_t Blocks() const;
  // How many of the blocks held ask for huge pages.
  std::size_t HugePageBlocks() const;

 private:
  struct Block;

  Block* NewBlock();
  void MoveToFront(Block* block);
  void MoveToBack(Block* block);
  void Unlink(Block* block);
  void Give(Block* block);

  const std::size_t m_slotSize;
  mutable std::mutex m_mutex;
  // Every block held: those with a free slot first, full ones after them.
  Block* m_first = nullptr;
  Block* m_last = nullptr;
  std::size_t m_live = 0;
  std::size_t m_blocks = 0;
  std::size_t m_hugeBlocks = 0;
};

// The pools of the column, index and table records of the schema model
// (CDbField, CDbIndex, CDbTable). Each is made at its first use and never
// torn down, so that a record released while the process exits, after
// static objects are gone, still finds its pool.
RecordPool& ColumnRecords();
RecordPool& IndexRecords();
RecordPool& TableRecords();

}  // namespace schemamemory
