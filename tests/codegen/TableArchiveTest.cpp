// The per-table archive: exact bytes, and read back by Boost's own reader.
#include "codegen/TableArchive.h"

#include <gtest/gtest.h>

#include <boost/archive/text_iarchive.hpp>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "schema/DbTable.h"

namespace {

struct Column {
  int num;
  const char* name;
  const char* type;
  const char* ctype;
  int length;
  const char* comment;
  std::string sqlname;
  int bitsize = 0;
  bool ignore = false, uns = false, enumSet = false, set = false;
};

// Copies a string into a fixed char array together with its terminator, so the string must be
// shorter than the capacity. On failure, ASSERT_LT records a fatal failure and returns from Copy
// only, leaving the array unwritten.
void Copy(char* to, std::size_t capacity, const std::string& from) {
  ASSERT_LT(from.size(), capacity);
  std::memcpy(to, from.c_str(), from.size() + 1);
}

// Every field gets the same enum values. The exact expectations in WorkedExamplesAreExact never
// show them, so they do not reach the archive.
std::unique_ptr<CDbTable> MakeTable(const std::string& name, const std::vector<Column>& columns) {
  auto table = std::make_unique<CDbTable>();
  table->m_strName = name;
  for (const Column& c : columns) {
    auto* field = new CDbField;
    table->m_lstFields.push_back(field);
    field->m_inum = c.num;
    Copy(field->m_str_column, sizeof field->m_str_column, c.name);
    Copy(field->m_str_typ, sizeof field->m_str_typ, c.type);
    Copy(field->m_str_ctype, sizeof field->m_str_ctype, c.ctype);
    field->m_ilength = c.length;
    Copy(field->m_str_comment, sizeof field->m_str_comment, c.comment);
    field->m_bignore = c.ignore;
    field->m_buns = c.uns;
    field->m_ibitsize = c.bitsize;
    field->m_benum_set = c.enumSet;
    field->m_bset = c.set;
    field->m_vecEnumValues = {"never", "carried"};
    field->m_str_sqlname = c.sqlname;
  }
  return table;
}

// EXPECT_TRUE rather than ASSERT_TRUE, so a false return still yields whatever text was written
// for the later comparisons.
std::string Archive(const CDbTable& table) {
  std::stringstream stream;
  EXPECT_TRUE(SerializeTable(stream, &table));
  return stream.str();
}

// Reading into a pointer makes Boost allocate the root object; the unique_ptr then owns it.
std::unique_ptr<CBoostFieldStruct> ReadBack(const std::string& text) {
  std::istringstream in(text);
  boost::archive::text_iarchive reader(in);
  CBoostFieldStruct* root = nullptr;
  reader >> root;
  return std::unique_ptr<CBoostFieldStruct>(root);
}

// kId sets bitsize 32, which shows up as the "32" near the end of each id line; kName leaves
// bitsize and all flags at their defaults.
const Column kId{0, "id", "int(11)", "long", 0, "", "id", 32};
const Column kName{1, "name", "varchar(45)", "char[46]", 45, "full name", "Name"};

TEST(TableArchiveTest, WorkedExamplesAreExact) {
  const struct {
    const char* what;
    std::vector<Column> columns;
    std::string expected;
  } rows[] = {
      {"no columns", {},
       "22 serialization::archive 16 0 1 0\n"
       "0 1 0\n"
       "1 0 0  0  0  0 0  0 0 0 0 0 0 0  0 0 0 0\n"},
      {"one column", {kId},
       "22 serialization::archive 16 0 1 0\n"
       "0 1 0\n"
       "1 0 0  0  0  0 0  0 0 0 0 0 0 0  0 0 1 0 1\n"
       "2 0 2 id 7 int(11) 4 long 0 0  0 0 0 32 0 0 2 id\n"},
      {"two columns", {kId, kName},
       "22 serialization::archive 16 0 1 0\n"
       "0 1 0\n"
       "1 0 0  0  0  0 0  0 0 0 0 0 0 0  0 0 2 0 1\n"
       "2 0 2 id 7 int(11) 4 long 0 0  0 0 0 32 0 0 2 id 1\n"
       "3 1 4 name 11 varchar(45) 8 char[46] 45 9 full name 0 0 0 0 0 0 4 Name\n"},
  };
  const std::size_t sizes[] = {82, 133, 206};
  std::size_t i = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto table = MakeTable("t", row.columns);
    const std::string text = Archive(*table);
    EXPECT_EQ(text, row.expected);
    EXPECT_EQ(text.size(), sizes[i++]);
  }
}

// Covers a negative length, an embedded newline, bytes above 0x7f, 199-byte strings, and empty and
// blank strings.
TEST(TableArchiveTest, EveryKindOfValueReadsBackThroughBoost) {
  const std::string longText(199, 'x');
  const std::string longComment(99, 'c');
  std::vector<Column> columns = {
      {0, "notes", "text", "text", -1, "line one\nline two", "Notes"},
      {1, "caf\xc3\xa9", "enum('a','b c')", "char[256]", 255, "\x80\xff bytes", "Caf\xc3\xa9", 0, true, true, true,
       true},
      {2, longText.c_str(), longText.c_str(), longText.c_str(), 7, longComment.c_str(), longText, 64},
      {3, "", "", "", 0, "", ""},
      {4, "  blanks  ", "x", "", 0, " ", " "},
  };
  auto table = MakeTable("mixed", columns);
  const std::string text = Archive(*table);
  // A negative length is written as signed text.
  EXPECT_NE(text.find(" -1 "), std::string::npos);
  // Strings are written as a byte count and then the raw bytes, so the newline survives. The 17
  // here is 8 + 1 + 8.
  EXPECT_NE(text.find(" 17 line one\nline two "), std::string::npos);
  EXPECT_NE(text.find(" 5 caf\xc3\xa9 "), std::string::npos);  // length in bytes

  auto root = ReadBack(text);
  // The root's own CFIELDS part stays empty: the table's name and columns are not stored in it.
  const CFIELDS& base = *root;
  EXPECT_EQ(base.m_inum, 0);
  EXPECT_TRUE(base.m_str_column.empty() && base.m_str_sqlname.empty());
  ASSERT_EQ(root->m_lstFields.size(), table->m_lstFields.size());
  auto read = root->m_lstFields.begin();
  for (const CDbField* field : table->m_lstFields) {
    SCOPED_TRACE(field->m_inum);
    const CFIELDS& r = **read++;
    EXPECT_EQ(r.m_inum, field->m_inum);
    EXPECT_EQ(r.m_str_column, field->m_str_column);
    EXPECT_EQ(r.m_str_typ, field->m_str_typ);
    EXPECT_EQ(r.m_str_ctype, field->m_str_ctype);
    EXPECT_EQ(r.m_ilength, field->m_ilength);
    EXPECT_EQ(r.m_str_comment, field->m_str_comment);
    // Flags are compared as 1 or 0 against the source's bool values.
    EXPECT_EQ(r.m_bignore, field->m_bignore ? 1 : 0);
    EXPECT_EQ(r.m_buns, field->m_buns ? 1 : 0);
    // MakeTable never sets nullability, so it must read back as 0.
    EXPECT_EQ(r.m_bIsNullAble, 0);
    EXPECT_EQ(r.m_ibitsize, field->m_ibitsize);
    EXPECT_EQ(r.m_benum_set, field->m_benum_set ? 1 : 0);
    EXPECT_EQ(r.m_bset, field->m_bset ? 1 : 0);
    EXPECT_EQ(r.m_str_sqlname, field->m_str_sqlname);
  }
}

TEST(TableArchiveTest, EachTableIsAnArchiveOfItsOwn) {
  auto first = MakeTable("a", {kId, kName});
  auto second = MakeTable("b", {kId});
  std::stringstream stream;
  ASSERT_TRUE(SerializeTable(stream, first.get()));
  const std::string firstText = stream.str();
  // Empties the buffer so the second call's text stands alone.
  stream.str(std::string());
  ASSERT_TRUE(SerializeTable(stream, second.get()));
  // Class and object ids start again: the second text is the one-column example.
  EXPECT_EQ(stream.str(), Archive(*MakeTable("x", {kId})));
  EXPECT_EQ(firstText, Archive(*first));
  EXPECT_EQ(ReadBack(stream.str())->m_lstFields.size(), 1u);
}

TEST(TableArchiveTest, FailedStreamGivesFalse) {
  auto table = MakeTable("t", {kId});
  std::stringstream stream;
  // With badbit set before the call, SerializeTable must report false.
  stream.setstate(std::ios::badbit);
  EXPECT_FALSE(SerializeTable(stream, table.get()));
}

TEST(TableArchiveTest, AppendFieldCopiesInOrder) {
  auto table = MakeTable("t", {kId, kName});
  CBoostFieldStruct root;
  // AppendField is called once per field, in list order; the root's own column name stays empty.
  for (const CDbField* field : table->m_lstFields) root.AppendField(field);
  ASSERT_EQ(root.m_lstFields.size(), 2u);
  EXPECT_EQ(root.m_lstFields.front()->m_str_column, "id");
  EXPECT_EQ(root.m_lstFields.back()->m_str_comment, "full name");
  EXPECT_EQ(root.m_lstFields.back()->m_ilength, 45);
  EXPECT_TRUE(root.m_str_column.empty());
}

}  // namespace
