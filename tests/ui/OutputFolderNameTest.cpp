// Output folder names and the closing question of code generation.
#include "ui/OutputFolderName.h"

#include <gtest/gtest.h>

namespace {

// Both '/' and '\' separate, and only the last separator counts, so a dot in a folder name is
// ignored; the last dot after it cuts the extension, so "a.b.sql" gives "a.b", ".sql" and a
// trailing separator give "", and the folder name is "cpp_SRC_" plus that base.
TEST(OutputFolderNameTest, BaseNameIsCutAfterTheLastSeparatorAndBeforeTheLastDot) {
  struct {
    const char* path;
    const char* base;
  } rows[] = {
      {"C:\\work\\shop.sql", "shop"},
      {"/home/u/shop.sql", "shop"},
      {"/home/u/a.b.sql", "a.b"},
      {"/home/u/schema", "schema"},
      {"/home/u/.sql", ""},
      {"/home/my.dir/schema", "schema"},
      {"C:\\my.dir\\schema", "schema"},
      {"/mixed\\path/x.sql", "x"},
      {"/back\\slash.sql", "slash"},
      {"shop.sql", "shop"},
      {"/ends/with/", ""},
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(row.base, SchemaBaseName(row.path));
    EXPECT_EQ(std::string("cpp_SRC_") + row.base, OutputFolderName("cpp", row.path));
  }
}

// The "%s" in the folder path must appear as it stands, so the path is never read as a format
// string.
TEST(OutputFolderNameTest, ClosingQuestionNamesTheFolderLiterally) {
  EXPECT_EQ(
      "Thanks for using Vornak Tool. \n Please contact provide for more updates! \n Please download updates from "
      "www.example.test \n\n Please find source code in \n/opt/q/c%s_SRC_x \n Do you want to open folder location?",
      ClosingQuestionText("www.example.test", "/opt/q/c%s_SRC_x"));
}

}  // namespace
