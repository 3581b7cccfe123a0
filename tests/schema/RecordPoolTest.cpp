// Tests of the record pool: slots, memory in proportion to what is held,
// blocks given back to the system, threads, the sanitizer's view of free
// slots, and the model's records coming from it.
#include "schema/RecordPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log/FileLogMsg.h"
#include "platform/LargeBlock.h"
#include "schema/DbTable.h"
#include "support/BenchmarkHelpers.h"
#include "support/HeapUsage.h"
#include "support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUERRIN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUERRIN_TEST_ASAN 1
#endif
#endif

#ifdef QUERRIN_TEST_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

using schemamemory::RecordPool;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Allocates `count` slots of `pool`, each filled with a byte of its own.
std::vector<unsigned char*> Fill(RecordPool& pool, std::size_t slotSize, std::size_t count) {
  std::vector<unsigned char*> slots;
  slots.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto* slot = static_cast<unsigned char*>(pool.Allocate());
    std::memset(slot, static_cast<int>(i & 0xFF), slotSize);
    slots.push_back(slot);
  }
  return slots;
}

}  // namespace

TEST(RecordPoolTest, SlotsAreAlignedSeparateAndGivenBack) {
  const std::size_t slotSize = 776;
  RecordPool pool(slotSize);
  // More slots than the first block and one whole block hold.
  const std::size_t count = RecordPool::kFirstBlockBytes / slotSize + platform::kLargeBlockSize / slotSize + 10;
  const std::vector<unsigned char*> slots = Fill(pool, slotSize, count);
  EXPECT_EQ(pool.LiveSlots(), count);
  EXPECT_EQ(pool.Blocks(), 3u);
  EXPECT_EQ(pool.HugePageBlocks(), 2u);
  for (std::size_t i = 0; i < count; ++i) {
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slots[i]) % alignof(std::max_align_t), 0u);
    ASSERT_EQ(slots[i][0], static_cast<unsigned char>(i & 0xFF));
    ASSERT_EQ(slots[i][slotSize - 1], static_cast<unsigned char>(i & 0xFF));
  }
  for (unsigned char* slot : slots) pool.Release(slot);
  EXPECT_EQ(pool.LiveSlots(), 0u);
  EXPECT_EQ(pool.Blocks(), 0u);
  pool.Release(nullptr);
  EXPECT_EQ(pool.LiveSlots(), 0u);
}

TEST(RecordPoolTest, ReleasedSlotsAreUsedAgainBeforeNewOnes) {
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
  EXPECT_EQ(pool.Blocks(), 0u);
}

TEST(RecordPoolTest, AFullBlockWithAReleasedSlotIsFilledAgain) {
  const std::size_t slotSize = 1 << 14;  // 3 slots in the first block, about 127 in the others
  RecordPool pool(slotSize);
  std::vector<void*> slots;
  while (pool.Blocks() < 3) slots.push_back(pool.Allocate());
  // A slot of the first, full block comes back; the next one is handed out
  // there, though the newest block has room.
  void* fromFirst = slots.front();
  pool.Release(fromFirst);
  EXPECT_EQ(pool.Allocate(), fromFirst);
  // A whole block released goes back at once; the others stay.
  const std::size_t secondBlockSlots = platform::kLargeBlockSize / slotSize - 1;
  for (std::size_t i = 3; i < 3 + secondBlockSlots; ++i) pool.Release(slots[i]);
  EXPECT_EQ(pool.Blocks(), 2u);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (i < 3 || i >= 3 + secondBlockSlots) pool.Release(slots[i]);
  }
  EXPECT_EQ(pool.LiveSlots(), 0u);
  EXPECT_EQ(pool.Blocks(), 0u);
}

TEST(RecordPoolTest, AFewSlotsCostAFewPagesAndNoHugePage) {
  const std::size_t slotSize = 784;
  RecordPool pool(slotSize);
  const std::size_t before = testsupport::ResidentBytes();
  ASSERT_GT(before, 0u);
  const std::vector<unsigned char*> few = Fill(pool, slotSize, 20);
  const std::size_t afterFew = testsupport::ResidentBytes();
  EXPECT_EQ(pool.HugePageBlocks(), 0u);
  EXPECT_LT(afterFew, before + kMiB / 4);
  // The first block holds what a small schema needs; beyond it blocks are
  // meant to be filled, and ask for huge pages.
  std::vector<unsigned char*> more = Fill(pool, slotSize, RecordPool::kFirstBlockBytes / slotSize);
  EXPECT_EQ(pool.Blocks(), 2u);
  EXPECT_EQ(pool.HugePageBlocks(), 1u);
  for (unsigned char* slot : few) pool.Release(slot);
  for (unsigned char* slot : more) pool.Release(slot);
  EXPECT_EQ(pool.Blocks(), 0u);
}

TEST(RecordPoolTest, ReleasedBlocksGiveTheirMemoryBackToTheSystem) {
  const std::size_t slotSize = 784;
  const std::size_t count = 5 * platform::kLargeBlockSize / slotSize;
  const std::size_t bytes = count * slotSize;
  RecordPool pool(slotSize);
  const std::size_t before = testsupport::ResidentBytes();
  std::vector<unsigned char*> slots = Fill(pool, slotSize, count);
  const std::size_t filled = testsupport::ResidentBytes();
  // Released in another order than handed out, as a model's records are.
  for (std::size_t i = 0; i < count; i += 2) pool.Release(slots[i]);
  for (std::size_t i = 1; i < count; i += 2) pool.Release(slots[i]);
  const std::size_t released = testsupport::ResidentBytes();
  EXPECT_EQ(pool.Blocks(), 0u);
  EXPECT_GE(filled, before + bytes - kMiB);
  EXPECT_GE(filled - released, bytes - kMiB);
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
  EXPECT_EQ(pool.Blocks(), 0u);
}

TEST(RecordPoolTest, ASlotLargerThanABlockIsRefused) {
  RecordPool pool(platform::kLargeBlockSize);
  EXPECT_THROW(pool.Allocate(), std::bad_alloc);
  EXPECT_EQ(pool.Blocks(), 0u);
  // The largest slot a block holds is handed out.
  RecordPool largest(platform::kLargeBlockSize - 64);
  void* slot = largest.Allocate();
  std::memset(slot, 1, platform::kLargeBlockSize - 64);
  largest.Release(slot);
  EXPECT_EQ(largest.Blocks(), 0u);
}

TEST(RecordPoolTest, OnlySlotsHandedOutAreAddressable) {
#ifndef QUERRIN_TEST_ASAN
  GTEST_SKIP() << "needs AddressSanitizer (the sanitizer build runs it)";
#else
  const std::size_t slotSize = 96;
  RecordPool pool(slotSize);
  char* a = static_cast<char*>(pool.Allocate());
  char* b = static_cast<char*>(pool.Allocate());
  EXPECT_EQ(__asan_region_is_poisoned(a, slotSize), nullptr);
  EXPECT_EQ(__asan_region_is_poisoned(b, slotSize), nullptr);
  // Past the last slot handed out: never used yet.
  EXPECT_TRUE(__asan_address_is_poisoned(b + slotSize));
  pool.Release(a);
  EXPECT_TRUE(__asan_address_is_poisoned(a));
  EXPECT_TRUE(__asan_address_is_poisoned(a + slotSize - 1));
  EXPECT_EQ(__asan_region_is_poisoned(b, slotSize), nullptr);
  // Handed out again, the slot is whole again.
  EXPECT_EQ(pool.Allocate(), a);
  EXPECT_EQ(__asan_region_is_poisoned(a, slotSize), nullptr);
  pool.Release(a);
  pool.Release(b);
#endif
}

TEST(RecordPoolTest, HeapMemoryHeldByRecordsIsNoLeak) {
#ifndef QUERRIN_TEST_ASAN
  GTEST_SKIP() << "needs LeakSanitizer (the sanitizer build runs it)";
#else
  // The only pointer to the strings' heap memory lies in pool memory, which
  // the leak checker must scan like the heap.
  CDbTableList model;
  auto* table = new CDbTable;
  model.m_lstTables.push_back(table);
  table->m_strName = std::string(200, 't');
  table->AddField(std::string(150, 'c').c_str(), "enum('a_rather_long_enum_value','another_long_enum_value')", false);
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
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

TEST(RecordPoolTest, ASmallSchemaCostsLittleMemory) {
  // A one-table script read into a model: its records take a few pages,
  // not a huge page per kind of record.
  testsupport::TempDir dir;
  const std::string path = dir.File("one.sql");
  testsupport::WriteFile(path, "CREATE TABLE `t` (\n  `id` int(11) NOT NULL,\n  PRIMARY KEY (`id`)\n);\n");
  CFileLogMsg::GetInstance();  // made at the first read's first token
  CDbTableList model;
  const std::size_t before = testsupport::ResidentBytes();
  {
    testsupport::DiscardStdout silence;
    ASSERT_TRUE(model.ReadDbTable(path));
  }
  const std::size_t after = testsupport::ResidentBytes();
  ASSERT_EQ(model.m_lstTables.size(), 1u);
#ifdef QUERRIN_TEST_ASAN
  // The figure also holds AddressSanitizer's own memory for the read's
  // allocations, some 300 to 550 KiB and never the same twice; a huge page
  // would still be 2 MiB.
  const std::size_t bound = kMiB;
#else
  const std::size_t bound = kMiB / 2;
#endif
  EXPECT_LT(after, before + bound) << "before " << before;
  EXPECT_EQ(schemamemory::ColumnRecords().HugePageBlocks(), 0u);
}
