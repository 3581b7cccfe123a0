// Tests of the schema model: the column type map, names, indexes, the word
// tests and the string tokenizer.
#include "schema/DbTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schema/StrTokenizer.h"
#include "support/CaptureOutput.h"

namespace {

// Adds one column to a fresh table named "t", returning what was printed.
struct AddedField {
  CDbTable table;
  CDbField* field = nullptr;
  std::string printed;

  // The table name "t" gives warnings their prefix, as in "t.col". The capture covers only the
  // AddField call, so printed holds just what that call wrote.
  AddedField(const char* name, const char* type, bool isUnsigned = false) {
    table.m_strName = "t";
    testsupport::CaptureStdout out;
    field = table.AddField(name, type, isUnsigned);
    printed = out.Finish();
  }
};

// True when a zero byte lies within the first size bytes, i.e. the fixed array is terminated
// inside its own bounds. memchr stops at size, so the check never reads past the array.
bool FitsIn(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

}  // namespace

// Each row adds one column and checks every mapped member. "char(10)" gives length 10 and ctype
// "char[11]", one byte more for the terminator; a bare "char" means length 1 and a bare "varchar"
// length 0. The number is read as a leading integer, so "+7x" gives 7 and "-5" gives char[-4]. A
// number past the int range is held at 2147483647, while the ctype shows 2147483648. Enum and set
// values split at quotes, commas and blanks, so 'in progress' yields two values.
TEST(TypeMapTest, EveryRowAndItsEdgeCases) {
  const struct {
    const char* type;
    bool isUnsigned;
    const char* ctype;
    int length;
    int bits;
    bool ignore;
    bool uns;
    bool enumSet;
    bool set;
    std::vector<std::string> values;
  } rows[] = {
      {"int(11)", true, "long", 0, 32, false, true, false, false, {}},
      {"INTEGER", false, "long", 0, 32, false, false, false, false, {}},
      {"tinyint(1)", false, "long", 0, 8, false, false, false, false, {}},
      {"bit(1)", false, "long", 0, 8, false, false, false, false, {}},
      {"boolean", false, "long", 0, 8, false, false, false, false, {}},
      {"bool", false, "long", 0, 8, false, false, false, false, {}},
      {"smallint(6)", false, "long", 0, 16, false, false, false, false, {}},
      {"mediumint(8)", false, "long", 0, 24, false, false, false, false, {}},
      {"bigint(20)", false, "long", 0, 64, false, false, false, false, {}},
      {"BIGINT", true, "long", 0, 64, false, true, false, false, {}},
      {"decimal(10,2)", false, "double", 0, 0, false, false, false, false, {}},
      {"float", false, "double", 0, 0, false, false, false, false, {}},
      {"real", false, "double", 0, 0, false, false, false, false, {}},
      {"double_precision", false, "double", 0, 0, false, false, false, false, {}},
      {"numeric(5)", false, "double", 0, 0, false, false, false, false, {}},
      {"timestamp", false, "char[40]", 40, 0, true, false, false, false, {}},
      {"timestamp(6)", false, "char[40]", 40, 0, true, false, false, false, {}},
      {"datetime", false, "char[40]", 40, 0, false, false, false, false, {}},
      {"datetime()", false, "char[40]", 40, 0, false, false, false, false, {}},
      {"date", false, "char[40]", 40, 0, false, false, false, false, {}},
      {"time", false, "char[40]", 40, 0, false, false, false, false, {}},
      {"year(4)", false, "long", 0, 16, false, true, false, false, {}},
      {"char(10)", false, "char[11]", 10, 0, false, false, false, false, {}},
      {"char", false, "char[2]", 1, 0, false, false, false, false, {}},
      {"CHAR(2)", false, "char[3]", 2, 0, false, false, false, false, {}},
      {"varchar(45)", false, "char[46]", 45, 0, false, false, false, false, {}},
      {"varchar", false, "char[1]", 0, 0, false, false, false, false, {}},
      {"varchar(+7x)", false, "char[8]", 7, 0, false, false, false, false, {}},
      {"varchar(-5)", false, "char[-4]", -5, 0, false, false, false, false, {}},
      {"varchar(2147483647)", false, "char[2147483648]", 2147483647, 0, false, false, false, false, {}},
      {"varchar(99999999999999999999)", false, "char[2147483648]", 2147483647, 0, false, false, false, false, {}},
      {"tinytext", false, "char[256]", 255, 0, false, false, false, false, {}},
      {"text", false, "text", -1, 0, false, false, false, false, {}},
      {"LONGVARCHAR", false, "text", -1, 0, false, false, false, false, {}},
      {"mediumtext", false, "mediumtext", -1, 0, false, false, false, false, {}},
      {"longtext", false, "mediumtext", -1, 0, false, false, false, false, {}},
      {"enum('a','b')", false, "char[256]", 255, 0, false, false, true, false, {"a", "b"}},
      {"enum('in progress','done')", false, "char[256]", 255, 0, false, false, true, false, {"in", "progress", "done"}},
      {"set('x','y')", false, "char[256]", 255, 0, false, false, true, true, {"x", "y"}},
      {"text(100)", false, "", 0, 0, true, false, false, false, {}},
      {"json", false, "", 0, 0, true, false, false, false, {}},
      {"blob", true, "", 0, 0, true, true, false, false, {}},
      {"", false, "", 0, 0, true, false, false, false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    // The name is passed in backquotes, yet the warning shows t.col, so the quotes are gone before
    // the warning is built.
    AddedField added("`col`", row.type, row.isUnsigned);
    const CDbField& f = *added.field;
    EXPECT_STREQ(f.m_str_ctype, row.ctype);
    EXPECT_STREQ(f.m_str_typ, row.type);
    EXPECT_EQ(f.m_ilength, row.length);
    EXPECT_EQ(f.m_ibitsize, row.bits);
    // timestamp maps to char[40] like the other date types but is the one mapped type marked
    // ignored.
    EXPECT_EQ(f.m_bignore, row.ignore);
    // year(4) comes out unsigned even when passed false; other types follow the flag given.
    EXPECT_EQ(f.m_buns, row.uns);
    EXPECT_EQ(f.m_benum_set, row.enumSet);
    EXPECT_EQ(f.m_bset, row.set);
    EXPECT_FALSE(f.m_bIsNullAble);
    EXPECT_EQ(f.m_vecEnumValues, row.values);
    // An empty ctype marks an unsupported type, and only those rows expect the one-line warning.
    const bool unsupported = row.ctype[0] == '\0';
    EXPECT_EQ(added.printed,
              unsupported ? "Warning. Unsupported column data type: t.col '" + std::string(row.type) + "'\n" : "");
  }
}

// Each varchar and set text is added twice in each of three rounds, and the unsigned flag is on
// only in round 1. Every result must equal a first meeting, so the flag, length and enum values
// come from the current call, never from an earlier result for the same or another text.
TEST(TypeMapTest, TypesMetBeforeMapAsTheFirstTime) {
  // More different type texts than the map keeps results for, each met
  // several times, in turn and in runs.
  CDbTable table;
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < 300; ++n) {
      const std::string varchar = "varchar(" + std::to_string(n) + ")";
      const std::string set = "set('v" + std::to_string(n) + "','w')";
      for (int again = 0; again < 2; ++again) {
        SCOPED_TRACE(varchar);
        const CDbField* v = table.AddField("v", varchar.c_str(), round == 1);
        // varchar(n) maps to char[n+1], e.g. n = 0 gives char[1] and n = 299 gives char[300].
        EXPECT_EQ(std::string(v->m_str_ctype), "char[" + std::to_string(n + 1) + "]");
        EXPECT_EQ(v->m_ilength, n);
        EXPECT_EQ(v->m_buns, round == 1);
        EXPECT_TRUE(v->m_vecEnumValues.empty());
        const CDbField* s = table.AddField("s", set.c_str(), false);
        EXPECT_TRUE(s->m_bset);
        EXPECT_EQ(s->m_vecEnumValues, (std::vector<std::string>{"v" + std::to_string(n), "w"}));
        const CDbField* y = table.AddField("y", "year(4)", false);
        EXPECT_TRUE(y->m_buns);
        EXPECT_EQ(y->m_ibitsize, 16);
      }
    }
  }
  // An unsupported type warns every time, not only when first met.
  for (int i = 0; i < 2; ++i) {
    AddedField added("`j`", "json");
    EXPECT_EQ(added.printed, "Warning. Unsupported column data type: t.j 'json'\n");
    EXPECT_TRUE(added.field->m_bignore);
  }
}

// 40 enum values make a type text longer than 199 characters. m_str_typ keeps only the first 199,
// while all 40 values still reach m_vecEnumValues, so the values come from the full text.
TEST(TypeMapTest, LongTypeTextIsCutButEveryEnumValueIsKept) {
  std::string type = "enum(";
  std::vector<std::string> values;
  for (int i = 0; i < 40; ++i) {
    values.push_back("value_" + std::to_string(i));
    type += (i ? ",'" : "'") + values.back() + "'";
  }
  type += ")";
  ASSERT_GT(type.size(), 199u);
  AddedField added("e", type.c_str());
  EXPECT_EQ(std::strlen(added.field->m_str_typ), 199u);
  EXPECT_EQ(std::string(added.field->m_str_typ), type.substr(0, 199));
  EXPECT_EQ(added.field->m_vecEnumValues, values);
}

// The SQL name drops quotes of any of the three kinds and keeps case and blanks. The C name is
// lowercased and gets a leading underscore when the unquoted name is reserved, so "`TypeName`"
// gives "_typename" while "typeids" stays as it is. A lone backquote leaves both names empty.
TEST(DbTableTest, ColumnNames) {
  const struct {
    const char* written;
    const char* cname;
    const char* sqlname;
  } rows[] = {
      {"Typeid", "_typeid", "Typeid"},
      {"`TypeName`", "_typename", "TypeName"},
      {"\"PUBLIC\"", "_public", "PUBLIC"},
      {"UserName", "username", "UserName"},
      {"`User Name`", "user name", "User Name"},
      {"'x'", "x", "x"},
      {"`", "", ""},
      {"typeids", "typeids", "typeids"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.written);
    AddedField added(row.written, "int");
    EXPECT_STREQ(added.field->m_str_column, row.cname);
    EXPECT_EQ(added.field->m_str_sqlname, row.sqlname);
  }
}

// A 500-character name is cut to 199 characters in both the C name and the SQL name.
TEST(DbTableTest, OverlongNameIsCutToFit) {
  const std::string name(500, 'N');
  AddedField added(name.c_str(), "int");
  EXPECT_EQ(std::strlen(added.field->m_str_column), 199u);
  EXPECT_EQ(added.field->m_str_sqlname, std::string(199, 'N'));
}

// m_inum counts from zero in the order columns are added, so the third gets 2; the new field is
// also the list's last entry.
TEST(DbTableTest, ColumnsAreNumberedInOrder) {
  CDbTable table;
  table.AddField("a", "int", false);
  table.AddField("b", "int", false);
  CDbField* c = table.AddField("c", "int", false);
  EXPECT_EQ(c->m_inum, 2);
  EXPECT_EQ(table.m_lstFields.back(), c);
  EXPECT_EQ(table.m_lstFields.size(), 3u);
}

// The copy has the same fixed-array texts and the same enum values as the original.
TEST(DbTableTest, FieldsCopyMemberByMember) {
  AddedField added("`status`", "enum('on','off')");
  CDbField copy = *added.field;
  EXPECT_STREQ(copy.m_str_column, "status");
  EXPECT_STREQ(copy.m_str_ctype, "char[256]");
  EXPECT_EQ(copy.m_vecEnumValues.size(), 2u);
}

class AddIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.m_strName = "t";
    a = table.AddField("`a`", "int", false);
    b = table.AddField("`b`", "varchar(20)", false);
    typeidColumn = table.AddField("`typeid`", "int", false);
  }

  // Returns what AddIndex printed, so an empty string means no warning.
  std::string Add(bool primary, bool unique, const char* name, const char* list) {
    testsupport::CaptureStdout out;
    table.AddIndex(primary, unique, name, list);
    return out.Finish();
  }

  CDbTable table;
  CDbField* a = nullptr;
  CDbField* b = nullptr;
  CDbField* typeidColumn = nullptr;
};

// Columns come back in the written order. Quotes are stripped, case is ignored and a prefix length
// such as "(10)" is dropped. "typeid" matches the column stored as "_typeid", and "()" gives an
// index with no columns. None of these indexes is primary or unique, so neither table pointer is
// set.
TEST_F(AddIndexTest, ResolvesColumnsInOrder) {
  const struct {
    const char* list;
    std::vector<CDbField*> columns;
  } rows[] = {
      {"(`b`,`a`)", {b, a}},
      {"(a,B)", {a, b}},
      {"(`b`(10))", {b}},
      {"(typeid)", {typeidColumn}},
      {"(\"a\",'b')", {a, b}},
      {"()", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    const std::size_t before = table.m_vecIndexes.size();
    EXPECT_EQ(Add(false, false, "`idx`", row.list), "");
    ASSERT_EQ(table.m_vecIndexes.size(), before + 1);
    EXPECT_EQ(table.m_vecIndexes.back()->m_vecFields, row.columns);
    EXPECT_EQ(table.m_vecIndexes.back()->m_strName, "`idx`");
  }
  EXPECT_EQ(table.m_pPrimaryIndex, nullptr);
  EXPECT_EQ(table.m_pUniqueIndex, nullptr);
}

// One unresolved item drops the whole index, even when primary and unique were asked for: nothing
// is added and neither pointer is set. The message shows the item after quote stripping and the
// reserved-name underscore, so "`Public`" is reported as "_Public".
TEST_F(AddIndexTest, UnresolvedColumnDropsTheWholeIndex) {
  const struct {
    const char* list;
    const char* printed;
  } rows[] = {
      {"(`a`,`missing`)", "Can't resolve column name in index '`uk`': 'missing'\n"},
      {"(`user name`)", "Can't resolve column name in index '`uk`': 'use'\n"},  // the item is cut at the blank
      {"(`Public`)", "Can't resolve column name in index '`uk`': '_Public'\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    EXPECT_EQ(Add(true, true, "`uk`", row.list), row.printed);
    EXPECT_TRUE(table.m_vecIndexes.empty());
    EXPECT_EQ(table.m_pPrimaryIndex, nullptr);
    EXPECT_EQ(table.m_pUniqueIndex, nullptr);
  }
}

// Each unique index replaces m_pUniqueIndex, so "`u2`" wins over "`u1`". The primary request with
// an empty name sets m_pPrimaryIndex, and the unique "`u3`" after it moves only the unique
// pointer. All four indexes are kept in order.
TEST_F(AddIndexTest, LastUniqueWinsAndPrimaryAlwaysSets) {
  Add(false, true, "`u1`", "(`a`)");
  Add(false, true, "`u2`", "(`b`)");
  ASSERT_NE(table.m_pUniqueIndex, nullptr);
  EXPECT_EQ(table.m_pUniqueIndex->m_strName, "`u2`");
  EXPECT_EQ(table.m_pPrimaryIndex, nullptr);
  Add(true, false, "", "(`a`)");
  Add(false, true, "`u3`", "(`a`,`b`)");
  ASSERT_NE(table.m_pPrimaryIndex, nullptr);
  EXPECT_TRUE(table.m_pPrimaryIndex->m_bPrimary);
  EXPECT_EQ(table.m_pPrimaryIndex->m_vecFields, std::vector<CDbField*>{a});
  EXPECT_EQ(table.m_pUniqueIndex->m_strName, "`u3`");
  EXPECT_EQ(table.m_vecIndexes.size(), 4u);
}

// A list of some 750 items past 3000 characters still resolves more than 100 columns, so length
// alone does not drop a list. A single 5000-character item is cut to 199 characters before lookup,
// which the message shows.
TEST_F(AddIndexTest, OverlongListsAndItemsStayInTheirBuffers) {
  std::string list = "(`a`";
  while (list.size() < 3000) list += ",`b`";
  list += ")";
  EXPECT_EQ(Add(false, false, "k", list.c_str()), "");
  ASSERT_EQ(table.m_vecIndexes.size(), 1u);
  EXPECT_GT(table.m_vecIndexes.back()->m_vecFields.size(), 100u);

  const std::string longItem = "(" + std::string(5000, 'z') + ")";
  EXPECT_EQ(Add(false, false, "k", longItem.c_str()),
            "Can't resolve column name in index 'k': '" + std::string(199, 'z') + "'\n");
  EXPECT_EQ(Add(false, false, "k", "("), "");  // too short to hold parentheses: no columns
  // Only the long list and "(" added indexes; the failed item added none.
  EXPECT_EQ(table.m_vecIndexes.size(), 2u);
}

// Clear releases the tables and empties the list, and the list stays usable: the table pushed
// afterwards is left to its destructor.
TEST(DbTableListTest, ClearReleasesEverythingAndEmptiesTheList) {
  CDbTableList model;
  for (int i = 0; i < 3; ++i) {
    auto* table = new CDbTable;
    table->m_strName = "t" + std::to_string(i);
    table->AddField("a", "int", false);
    table->AddIndex(true, false, "", "(a)");
    model.m_lstTables.push_back(table);
  }
  model.Clear();
  EXPECT_TRUE(model.m_lstTables.empty());
  auto* kept = new CDbTable;  // released by the destructor
  kept->AddField("b", "int", false);
  model.m_lstTables.push_back(kept);
}

// IsTypeInList gives the 1-based position of the type's leading word in a blank-separated list, or
// 0. The word ends at '(' or a blank and is compared without case, so "int(11)" and "INT" find
// "int" at 2 and "integer unsigned" finds "integer" at 3. "bigint" does not match "int", a leading
// '(' does not stop "(int)" matching, and extra blanks in the list do not shift positions.
TEST(WordTest, IsTypeInList) {
  const struct {
    const char* type;
    const char* words;
    short position;
  } rows[] = {
      {"int(11)", "tinyint int integer", 2},
      {"INT", "tinyint int integer", 2},
      {"integer unsigned", "tinyint int integer", 3},
      {"(int)", "int", 1},
      {"bigint(20)", "tinyint int integer", 0},
      {"", "int", 0},
      {"int", "", 0},
      {"date", "  date   datetime ", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.type) + " in " + row.words);
    EXPECT_EQ(IsTypeInList(row.type, row.words), row.position);
  }
}

TEST(WordTest, IsReservedName) {
  EXPECT_TRUE(IsReservedName("typeid"));
  EXPECT_TRUE(IsReservedName("TypeName"));
  EXPECT_TRUE(IsReservedName("PUBLIC"));
  EXPECT_FALSE(IsReservedName("publics"));
  EXPECT_FALSE(IsReservedName(""));
  // An embedded zero byte makes no match, so the whole string is compared, not just the text
  // before the zero.
  EXPECT_FALSE(IsReservedName(std::string("type\0id", 7)));
}

// Tokens split at white space (blank, tab, CR, LF) as well as at the given separators, and runs of
// either give no empty tokens. A null or empty separator set leaves only white space splitting.
// Past the last token, NextToken keeps giving empty tokens.
TEST(StrTokenizerTest, SplitsAtWhiteSpaceAndSeparators) {
  const struct {
    const char* text;
    const char* separators;
    std::vector<std::string> tokens;
  } rows[] = {
      {"  a,, b ,c,\t,\r\n d  ", ",", {"a", "b", "c", "d"}},
      {"enum('x','y z')", "(',)", {"enum", "x", "y", "z"}},
      {"varchar(45)", "()", {"varchar", "45"}},
      {"a,b", nullptr, {"a,b"}},
      {"a,b", "", {"a,b"}},
      {"", ",", {}},
      {",,,", ",", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    CStrTokenizer tokens(row.text, row.separators);
    for (const std::string& expected : row.tokens) {
      tokens.NextToken();
      EXPECT_EQ(tokens.Token(), expected);
    }
    for (int i = 0; i < 3; ++i) {
      tokens.NextToken();
      EXPECT_STREQ(tokens.Token(), "");
    }
  }
}

// 100 words, with commas and tabs between some of them, make a text longer than the tokenizer's
// own storage; each token and its TokenLength must still come out whole, and the end gives length
// 0.
TEST(StrTokenizerTest, LongTextsAndUnusualSeparators) {
  // Longer than what the tokenizer holds in itself.
  std::string text;
  std::vector<std::string> words;
  for (int i = 0; i < 100; ++i) {
    words.push_back("word" + std::to_string(i));
    text += words.back() + (i % 2 ? ",\t" : " ");
  }
  CStrTokenizer tokens(text.c_str(), ",");
  for (const std::string& word : words) {
    tokens.NextToken();
    EXPECT_EQ(tokens.Token(), word);
    EXPECT_EQ(tokens.TokenLength(), word.size());
  }
  tokens.NextToken();
  EXPECT_EQ(tokens.TokenLength(), 0u);

  // A blank or a byte above 127 in the separator set.
  CStrTokenizer high("a\xE9" "b c", "\xE9 ");
  // A byte above 127 works as a separator like any other. IsSeparator reports only the given set,
  // so a tab that splits tokens as white space is not a separator there.
  EXPECT_TRUE(high.IsSeparator('\xE9'));
  EXPECT_TRUE(high.IsSeparator(' '));
  EXPECT_FALSE(high.IsSeparator('\t'));
  for (const char* expected : {"a", "b", "c", ""}) {
    high.NextToken();
    EXPECT_STREQ(high.Token(), expected);
  }
  const std::string whole(1000, 'w');
  CStrTokenizer one(whole.c_str());
  std::vector<char> out(whole.size() + 1);
  // Without a size, NextTokenCopy writes the whole 1000-character token, so the caller's buffer
  // must hold it and the terminator.
  one.NextTokenCopy(out.data());
  EXPECT_EQ(std::string(out.data()), whole);
}

TEST(StrTokenizerTest, CopiesAndSeparatorTest) {
  CStrTokenizer tokens("alpha beta", ",");
  char whole[16];
  tokens.NextTokenCopy(whole);
  EXPECT_STREQ(whole, "alpha");
  char small[3];
  // With a size, at most size - 1 characters and a terminator are written: "beta" into 3 bytes
  // gives "be", while Token() still holds the whole "beta".
  tokens.NextTokenCopy(small, sizeof small);
  EXPECT_STREQ(small, "be");
  EXPECT_STREQ(tokens.Token(), "beta");
  EXPECT_TRUE(tokens.IsSeparator(','));
  EXPECT_FALSE(tokens.IsSeparator('\0'));
  EXPECT_FALSE(tokens.IsSeparator('a'));
  CStrTokenizer plain("x");
  EXPECT_FALSE(plain.IsSeparator(','));
  // A null text behaves as empty: the first token is already "".
  CStrTokenizer null(nullptr);
  null.NextToken();
  EXPECT_STREQ(null.Token(), "");
}

// With a 1000-character name and type, every fixed-size text member, the comment included, must
// hold a zero byte within its own size, so no text ran past its array.
TEST(DbTableTest, FixedFieldsStayTerminated) {
  const std::string huge(1000, 'q');
  AddedField added(huge.c_str(), huge.c_str());
  EXPECT_TRUE(FitsIn(added.field->m_str_column, sizeof added.field->m_str_column));
  EXPECT_TRUE(FitsIn(added.field->m_str_typ, sizeof added.field->m_str_typ));
  EXPECT_TRUE(FitsIn(added.field->m_str_ctype, sizeof added.field->m_str_ctype));
  EXPECT_TRUE(FitsIn(added.field->m_str_comment, sizeof added.field->m_str_comment));
}
