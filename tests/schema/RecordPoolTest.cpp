// Tests of the record pool: slots, blocks given back, threads, and the
// model's records coming from it.
#include "schema/RecordPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/LargeBlock.h"
#include "schema/DbTable.h"

using schemamemory::RecordPool;

namespace {

// Whether the slots come from large blocks in this build (not under
// AddressSanitizer, which gets them from the heap).
bool FromBlocks() {
  RecordPool probe(8);
  void* slot = probe.Allocate();
  const bool blocks = probe.Blocks() > 0;
  probe.Release(slot);
  return blocks;
}

}  // namespace

TEST(RecordPoolTest, SlotsAreAlignedSeparateAndGivenBack) {
  RecordPool pool(776);
  // More slots than one block holds.
  const std::size_t count = 2 * platform::kLargeBlockSize / 776 + 10;
  std::vector<unsigned char*> slots;
  for (std::size_t i = 0; i < count; ++i) {
    auto* slot = static_cast<unsigned char*>(pool.Allocate());
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slot) % alignof(std::max_align_t), 0u);
    std::memset(slot, static_cast<int>(i & 0xFF), 776);
    slots.push_back(slot);
  }
  EXPECT_EQ(pool.LiveSlots(), count);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(slots[i][0], static_cast<unsigned char>(i & 0xFF));
    ASSERT_EQ(slots[i][775], static_cast<unsigned char>(i & 0xFF));
  }
  if (FromBlocks()) {
    EXPECT_EQ(pool.Blocks(), 3u);
  }
  for (unsigned char* slot : slots) pool.Release(slot);
  EXPECT_EQ(pool.LiveSlots(), 0u);
  // One empty block is kept for the next records, the others go back.
  EXPECT_LE(pool.Blocks(), 1u);
  pool.Release(nullptr);
  EXPECT_EQ(pool.LiveSlots(), 0u);
}

TEST(RecordPoolTest, ReleasedSlotsAreUsedAgainBeforeNewOnes) {
  if (!FromBlocks()) GTEST_SKIP() << "slots come from the heap under AddressSanitizer";
  RecordPool pool(64);
  std::vector<void*> slots;
  for (int i = 0; i < 100; ++i) slots.push_back(pool.Allocate());
  const std::set<void*> released{slots[10], slots[50], slots[99]};
  for (void* slot : released) pool.Release(slot);
  std::set<void*> again;
  for (int i = 0; i < 3; ++i) again.insert(pool.Allocate());
  EXPECT_EQ(again, released);
  EXPECT_EQ(pool.Blocks(), 1u);
  for (void* slot : slots) pool.Release(slot);
  EXPECT_EQ(pool.LiveSlots(), 0u);
}

TEST(RecordPoolTest, AFullBlockWithAReleasedSlotIsFilledAgain) {
  if (!FromBlocks()) GTEST_SKIP() << "slots come from the heap under AddressSanitizer";
  const std::size_t slotSize = 1 << 16;  // about 31 slots per block
  RecordPool pool(slotSize);
  std::vector<void*> slots;
  while (pool.Blocks() < 2) slots.push_back(pool.Allocate());
  // Slots of the first, full block come back; the next ones are handed out there.
  void* fromFirst = slots.front();
  pool.Release(fromFirst);
  EXPECT_EQ(pool.Allocate(), fromFirst);
  for (void* slot : slots) pool.Release(slot);
  EXPECT_EQ(pool.LiveSlots(), 0u);
  EXPECT_EQ(pool.Blocks(), 1u);
}

TEST(RecordPoolTest, ThreadsShareAPool) {
  RecordPool pool(48);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool, t] {
      std::vector<void*> mine;
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 1000; ++i) {
          void* slot = pool.Allocate();
          std::memset(slot, t, 48);
          mine.push_back(slot);
        }
        for (void* slot : mine) {
          ASSERT_EQ(*static_cast<unsigned char*>(slot), t);
          pool.Release(slot);
        }
        mine.clear();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(pool.LiveSlots(), 0u);
}

TEST(RecordPoolTest, ModelRecordsComeFromTheirPoolsAndGoBackWithTheModel) {
  RecordPool& columns = schemamemory::ColumnRecords();
  RecordPool& indexes = schemamemory::IndexRecords();
  RecordPool& tables = schemamemory::TableRecords();
  const std::size_t columnsBefore = columns.LiveSlots();
  const std::size_t indexesBefore = indexes.LiveSlots();
  const std::size_t tablesBefore = tables.LiveSlots();
  {
    CDbTableList model;
    for (int t = 0; t < 3; ++t) {
      auto* table = new CDbTable;
      model.m_lstTables.push_back(table);
      table->AddField("a", "int", false);
      table->AddField("b", "enum('x','y')", false);
      table->AddIndex(true, false, "", "(a)");
    }
    EXPECT_EQ(columns.LiveSlots(), columnsBefore + 6);
    EXPECT_EQ(indexes.LiveSlots(), indexesBefore + 3);
    EXPECT_EQ(tables.LiveSlots(), tablesBefore + 3);
    // A record made outside a table is released on its own, as any object.
    delete new CDbField;
    EXPECT_EQ(columns.LiveSlots(), columnsBefore + 6);
  }
  EXPECT_EQ(columns.LiveSlots(), columnsBefore);
  EXPECT_EQ(indexes.LiveSlots(), indexesBefore);
  EXPECT_EQ(tables.LiveSlots(), tablesBefore);
}
