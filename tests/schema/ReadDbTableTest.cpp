// Tests of the schema reader: the state machine over real and generated scripts.
#include "schema/DbTable.h"

#include <gtest/gtest.h>

#include "support/CaptureOutput.h"
#include "support/SchemaScripts.h"
#include "support/TempDir.h"

TEST(ReadDbTableTest, GeneratedDumpScriptGivesEveryTableAndColumn) {
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  testsupport::WriteDumpScript(path, 3, 25);
  CDbTableList model;
  testsupport::CaptureStdout out;
  ASSERT_TRUE(model.ReadDbTable(path));
  const std::string printed = out.Finish();
  ASSERT_EQ(model.m_lstTables.size(), 3u);
  for (const CDbTable* table : model.m_lstTables) {
    ASSERT_EQ(table->m_lstFields.size(), 25u);
    int column = 0;
    for (const CDbField* field : table->m_lstFields) {
      EXPECT_EQ(field->m_str_sqlname, testsupport::DumpScriptColumnName(column++));
    }
    ASSERT_NE(table->m_pPrimaryIndex, nullptr);
    EXPECT_EQ(table->m_pPrimaryIndex->m_vecFields.front()->m_str_sqlname, "id");
    EXPECT_EQ(table->m_vecIndexes.size(), 3u);
  }
  EXPECT_EQ(printed.find("No primary"), std::string::npos);
  EXPECT_EQ(printed.find("Can't resolve"), std::string::npos);
}
