// Memory for the schema model's column records: slots of one size carved
// from large blocks instead of one heap allocation each.
#pragma once

#include <cstddef>
#include <mutex>
#include <type_traits>

namespace schemamemory {

// Hands out slots of `slotSize` bytes from large blocks (see
// platform/LargeBlock.h). A schema of 50,000 columns fills about 40 MB of
// records; from large blocks that costs a few dozen page faults instead of
// ten thousand, and no allocator bookkeeping per record. A block goes back to
// the system when its last slot is released, except one empty block kept for
// the next records. Safe to use from any thread.
//
// Under AddressSanitizer every slot is an ordinary heap allocation instead,
// so the sanitizer sees each record's life.
class RecordPool {
 public:
  explicit constexpr RecordPool(std::size_t slotSize) : m_slotSize(RoundUp(slotSize)) {}
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // A slot of at least the pool's slot size, aligned for any type; throws
  // std::bad_alloc when the system has no memory.
  void* Allocate();
  // Gives back a slot from Allocate of this pool; null is ignored.
  void Release(void* slot) noexcept;

  // Slots handed out and not released yet.
  std::size_t LiveSlots() const;
  // Blocks held from the system, the kept empty one included.
  std::size_t Blocks() const;

 private:
  struct Block;

  static constexpr std::size_t RoundUp(std::size_t size) {
    constexpr std::size_t align = alignof(std::max_align_t);
    return size < sizeof(void*) ? align : (size + align - 1) / align * align;
  }
  Block* NewBlock();
  void Open(Block* block);
  void Close(Block* block);

  const std::size_t m_slotSize;
  mutable std::mutex m_mutex;
  Block* m_open = nullptr;   // blocks with a free slot, most recent first
  Block* m_spare = nullptr;  // an empty block kept for the next records
  std::size_t m_live = 0;
  std::size_t m_blocks = 0;
};

// A pool outlives whatever records are released during the process's exit.
static_assert(std::is_trivially_destructible<RecordPool>::value, "a pool is never torn down");

// The pools of the column, index and table records of the schema model
// (CDbField, CDbIndex, CDbTable).
RecordPool& ColumnRecords();
RecordPool& IndexRecords();
RecordPool& TableRecords();

}  // namespace schemamemory
