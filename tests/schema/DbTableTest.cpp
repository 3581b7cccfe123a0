// Tests of the schema model, the column type map and the string tokenizer.
#include "schema/DbTable.h"

#include <gtest/gtest.h>

TEST(DbTableTest, AddFieldMapsIntType) {
  CDbTable table;
  CDbField* field = table.AddField("`id`", "int(11)", true);
  EXPECT_STREQ(field->m_str_ctype, "long");
  EXPECT_EQ(field->m_ibitsize, 32);
}
