// The schema reader when memory runs out at any allocation: the exception
// reaches the caller, nothing leaks, the model stays whole and the trace
// printed so far is out, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>
#include <thread>

#include "schema/DbTable.h"
#include "schema/RecordPool.h"
#include "support/CaptureOutput.h"
#include "support/FailingAllocation.h"
#include "support/TempDir.h"

namespace {

const char kScript[] = R"sql(-- two tables with every kind of definition
CREATE TABLE `orders` (
  `id` int(11) unsigned NOT NULL AUTO_INCREMENT,
  `status` enum('new','open','in_progress','closed') NOT NULL DEFAULT 'new', /* where it stands */
  `flags` set('a','b','c') DEFAULT NULL,
  `total` decimal(12,2) NOT NULL DEFAULT '0.00',
  `note` varchar(250) COMMENT 'a rather long comment that does not fit into a short string',
  `payload` json,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_orders_status_and_flags` (`status`,`flags`),
  KEY `idx_orders_total` (`total`),
  KEY `idx_unknown_column` (`missing`)
) ENGINE=InnoDB;
CREATE TABLE "customers" (
  "code" char(12) PRIMARY KEY,
  "typeid" int,
  UNIQUE INDEX "uk_customers_typeid" ("typeid")
);
)sql";

// Every index of a table points at columns of that table, and its two
// references at its own indexes.
bool Whole(const CDbTableList& model) {
  for (const CDbTable* table : model.m_lstTables) {
    for (const CDbIndex* index : table->m_vecIndexes) {
      for (const CDbField* field : index->m_vecFields) {
        bool found = false;
        for (const CDbField* column : table->m_lstFields) found = found || column == field;
        if (!found) return false;
      }
    }
    for (const CDbIndex* reference : {table->m_pPrimaryIndex, table->m_pUniqueIndex}) {
      if (!reference) continue;
      bool found = false;
      for (const CDbIndex* index : table->m_vecIndexes) found = found || index == reference;
      if (!found) return false;
    }
  }
  return true;
}

bool StdoutIsUnlocked() {
  bool unlocked = false;
  std::thread([&unlocked] {
    unlocked = ftrylockfile(stdout) == 0;
    if (unlocked) funlockfile(stdout);
  }).join();
  return unlocked;
}

}  // namespace

TEST(OutOfMemoryTest, EveryFailedAllocationLeavesNothingBehind) {
  testsupport::TempDir dir;
  const std::string path = dir.File("schema.sql");
  testsupport::WriteFile(path, kScript);

  // A first read makes what lives on between reads (the logger), and gives
  // the whole output.
  std::string complete;
  {
    CDbTableList model;
    testsupport::CaptureStdout out;
    ASSERT_TRUE(model.ReadDbTable(path));
    complete = out.Finish();
    ASSERT_EQ(model.m_lstTables.size(), 2u);
  }

  schemamemory::RecordPool* pools[] = {&schemamemory::ColumnRecords(), &schemamemory::IndexRecords(),
                                       &schemamemory::TableRecords()};
  long nth = 1;
  for (;; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth));
    const std::size_t heapBefore = testsupport::NewBytesInUse();
    std::size_t recordsBefore[3];
    for (int i = 0; i < 3; ++i) recordsBefore[i] = pools[i]->LiveSlots();

    bool failed = false;
    bool fired = false;
    {
      std::string printed;
      {
        CDbTableList model;
        testsupport::CaptureStdout out;
        {
          testsupport::FailingAllocation failing(nth);
          try {
            EXPECT_TRUE(model.ReadDbTable(path));
          } catch (const std::bad_alloc&) {
            failed = true;
          }
          fired = failing.Fired();
        }
        EXPECT_EQ(failed, fired);
        EXPECT_TRUE(Whole(model));
        EXPECT_TRUE(StdoutIsUnlocked());
        printed = out.Finish();
      }
      // What was printed is the start of the complete output.
      EXPECT_EQ(complete.compare(0, printed.size(), printed), 0) << printed;
      if (!failed) {
        EXPECT_EQ(printed, complete);
      }
    }
    EXPECT_EQ(testsupport::NewBytesInUse(), heapBefore);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pools[i]->LiveSlots(), recordsBefore[i]);
    if (!fired || HasFailure()) break;
  }
  // The loop ends at the first read that met no failure, so every
  // allocation of the read has failed once (a few dozen for this script).
  EXPECT_GT(nth, 10);
}
