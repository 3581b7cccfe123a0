// Tests of the schema reader: the state machine over small scripts, the
// printed diagnostics, the limits of its buffers and real-world scripts.
#include "schema/DbTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <unistd.h>

#include "schema/SqlLine.h"
#include "support/BenchmarkHelpers.h"
#include "support/CaptureOutput.h"
#include "support/ProgramFolder.h"
#include "support/SchemaScripts.h"
#include "support/SharedTestData.h"
#include "support/TempDir.h"

namespace {

// The tests expect this as the last text of every read that reaches the end of its script, even an
// empty one; a read that fails before the end prints none of it.
const char kClosingWarning[] = "Warning. Using obsolete code generator - please use '-lib' option\n";

// Reads `script` from a temporary file into `model`; returns what was printed.
std::string ReadScript(CDbTableList& model, const std::string& script, bool* result = nullptr) {
  // The folder and file are local to this call, so each read sees only `script` and nothing left
  // from another call.
  testsupport::TempDir dir;
  const std::string path = dir.File("schema.sql");
  testsupport::WriteFile(path, script);
  // Capture starts after the file is written, so the returned text holds only what the reader
  // printed.
  testsupport::CaptureStdout out;
  const bool ok = model.ReadDbTable(path);
  // `result` is optional: callers that need only the printed text or the model pass nothing.
  if (result) *result = ok;
  return out.Finish();
}

// The printed lines that are not token trace lines.
std::string Diagnostics(const std::string& printed) {
  std::istringstream lines(printed);
  std::string line, kept;
  while (std::getline(lines, line)) {
    // A trace line is a whole line of the form <token>; the size check keeps a lone '<' from
    // counting as one. Every other line, such as warnings and index messages, is kept, and its
    // line end is put back because getline drops it.
    if (line.size() >= 2 && line.front() == '<' && line.back() == '>') continue;
    kept += line + "\n";
  }
  return kept;
}

// Returns the i-th table in reading order by walking the list; i must be below the table count.
const CDbTable* Table(const CDbTableList& model, std::size_t i) {
  auto it = model.m_lstTables.begin();
  std::advance(it, i);
  return *it;
}

// Copies the column pointers into a vector so that tests can pick columns by position.
std::vector<const CDbField*> Fields(const CDbTable* table) {
  return std::vector<const CDbField*>(table->m_lstFields.begin(), table->m_lstFields.end());
}

// One line per column: SQL name, type text, C type, flags and comment.
std::string Describe(const CDbTableList& model) {
  std::string out;
  for (const CDbTable* table : model.m_lstTables) {
    out += "table " + table->m_strName + "\n";
    for (const CDbField* f : table->m_lstFields) {
      // The flags print only when set, and the comment sits between slashes, so an empty comment
      // shows as '//'.
      out += "  " + f->m_str_sqlname + " " + f->m_str_typ + " " + f->m_str_ctype + (f->m_bignore ? " ignore" : "") +
             (f->m_buns ? " unsigned" : "") + " /" + f->m_str_comment + "/\n";
    }
    for (const CDbIndex* index : table->m_vecIndexes) {
      // An index name prints as it was read, quotes included; the index built from PRIMARY KEY has
      // an empty name, which gives the two spaces in 'index  primary'.
      out += "  index " + index->m_strName + (index->m_bPrimary ? " primary" : "") + (index->m_bUnique ? " unique" : "");
      for (const CDbField* f : index->m_vecFields) out += " " + f->m_str_sqlname;
      out += "\n";
    }
  }
  return out;
}

// Besides one CREATE TABLE, the dump holds statements the reader must pass over: line comments,
// versioned comments, DROP, LOCK, INSERT and UNLOCK. Only the CREATE TABLE yields a table.
const char kDumpScript[] = R"sql(-- MySQL dump 10.13  Distrib 5.7.19, for Linux (x86_64)
/*!40101 SET NAMES utf8 */;

--
-- Table structure for table `users`
--

DROP TABLE IF EXISTS `users`;
/*!40101 SET @saved_cs_client     = @@character_set_client */;
CREATE TABLE `users` (
  `id` int(11) unsigned NOT NULL AUTO_INCREMENT,
  `email` varchar(191) COLLATE utf8mb4_unicode_ci NOT NULL,
  `balance` decimal(10, 2) NOT NULL DEFAULT '0.00',
  `role` enum('admin','user') NOT NULL DEFAULT 'user',
  `created` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  `typeid` int(11) DEFAULT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uk_email` (`email`),
  KEY `idx_role` (`role`,`typeid`)
) ENGINE=InnoDB AUTO_INCREMENT=3 DEFAULT CHARSET=utf8mb4;
/*!40101 SET character_set_client = @saved_cs_client */;

LOCK TABLES `users` WRITE;
INSERT INTO `users` VALUES (1,'a@b.c',0.00,'admin','2020-01-01 00:00:00',NULL);
UNLOCK TABLES;
)sql";

}  // namespace

TEST(ReadDbTableTest, DumpStyleScript) {
  CDbTableList model;
  bool ok = false;
  const std::string printed = ReadScript(model, kDumpScript, &ok);
  EXPECT_TRUE(ok);
  // Worked mapping: int becomes long, varchar(191) becomes char[192] (one more for the
  // terminator), decimal becomes double, enum becomes char[256] and datetime becomes char[40].
  // AUTO_INCREMENT sets ignore, and the space in 'decimal(10, 2)' is gone from the type text.
  EXPECT_EQ(Describe(model),
            "table users\n"
            "  id int(11) long ignore unsigned //\n"
            "  email varchar(191) char[192] //\n"
            "  balance decimal(10,2) double //\n"
            "  role enum('admin','user') char[256] //\n"
            "  created datetime char[40] //\n"
            "  typeid int(11) long //\n"
            "  index  primary id\n"
            "  index `uk_email` unique email\n"
            "  index `idx_role` role typeid\n");
  const CDbTable* users = Table(model, 0);
  // Indexes are kept in script order, so the primary key is first and the first unique key second,
  // and the two references point at those entries.
  EXPECT_EQ(users->m_pPrimaryIndex, users->m_vecIndexes[0]);
  EXPECT_EQ(users->m_pUniqueIndex, users->m_vecIndexes[1]);
  // The C name of `typeid` is '_typeid', while ApolloColumnsAreMapped shows 'id' keeping its own
  // name.
  EXPECT_STREQ(Fields(users)[5]->m_str_column, "_typeid");
  EXPECT_EQ(Diagnostics(printed), kClosingWarning);
  // Every token is traced on a line of its own, in file order.
  EXPECT_NE(printed.find("<CREATE>\n<TABLE>\n<`users`>\n<(>\n<`id`>\n<int>\n<(>\n<11>\n<)>\n<unsigned>\n"),
            std::string::npos);
  // Line comments are traced as well: '--' gives two '-' tokens, and '10.13' splits at the dot
  // because the token reader has no token for a number with a fraction.
  EXPECT_NE(printed.find("<->\n<->\n<MySQL>\n<dump>\n<10>\n<.>\n<13>\n"), std::string::npos);
  // A versioned comment gets no special handling: the opener, '!' and the number are separate
  // tokens.
  EXPECT_NE(printed.find("</*>\n<!>\n<40101>\n"), std::string::npos);
  // The closing warning comes after all trace lines and is the very last text printed.
  EXPECT_EQ(printed.substr(printed.size() - std::strlen(kClosingWarning)), kClosingWarning);
}

TEST(ReadDbTableTest, EndOfTableMessages) {
  // Each row gives a one-table script, the messages expected before the closing warning, and
  // whether a unique key is expected to serve as the primary reference.
  const struct {
    const char* script;
    const char* diagnostics;
    bool primaryFromUnique;
  } rows[] = {
      {"CREATE TABLE `u` (`a` int, `b` int, UNIQUE KEY `uk_a` (`a`), UNIQUE INDEX `uk_b` (`b`));",
       "Using unique index '`uk_b`' in table 'u' for update / erase methods\n", true},
      {"CREATE TABLE `k` (`a` int, KEY `ka` (`a`));",
       "No primary / unique index on table 'k', update / erase methods won't be created\n", false},
      {"CREATE TABLE `p` (`a` int PRIMARY KEY, UNIQUE (`a`));", "", false},
      {"CREATE TABLE `e` ();", "No primary / unique index on table 'e', update / erase methods won't be created\n",
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    CDbTableList model;
    const std::string printed = ReadScript(model, row.script);
    EXPECT_EQ(Diagnostics(printed), std::string(row.diagnostics) + kClosingWarning);
    ASSERT_EQ(model.m_lstTables.size(), 1u);
    const CDbTable* table = Table(model, 0);
    // With no PRIMARY KEY, both references point at the same unique index, and that index is not
    // itself flagged as primary. In the first row, where two unique keys exist, the message names
    // `uk_b`, the last one read.
    if (row.primaryFromUnique) {
      EXPECT_EQ(table->m_pPrimaryIndex, table->m_pUniqueIndex);
      EXPECT_FALSE(table->m_pPrimaryIndex->m_bPrimary);
    }
  }
}

TEST(ReadDbTableTest, TableHeads) {
  const struct {
    const char* script;
    const char* model;
  } rows[] = {
      {"CREATE TABLE IF NOT EXISTS `tags` (`id` int);", "table tags\n  id int long //\n"},
      {"create table \"q\" ('c' char(3))", "table q\n  c char(3) char[4] //\n"},
      // An unquoted name is skipped; the first quoted token names the table,
      // which keeps no columns because ")" follows instead of "(".
      {"CREATE TABLE plain (id int, name varchar(10) DEFAULT 'x');\nCREATE TABLE `next` (`n` int);",
       "table x\ntable next\n  n int long //\n"},
      // CREATE without TABLE, and a name not followed by "(", abandon the statement.
      {"CREATE INDEX `i` ON `t` (`a`);\nCREATE TABLE `a` LIKE `b`;", "table a\n"},
      // A lone quote at the end of a line names the table with the empty text.
      {"CREATE TABLE `\n(`c` int)", "table \n  c int long //\n"},
      // A statement written in a comment outside a table is read like any other.
      {"/* CREATE TABLE `ghost` (`g` int) */", "table ghost\n  g int long //\n"},
      {"-- nothing to read here\nSELECT 1;\n", ""},
  };
  // Only the model is compared here; what was printed is ignored.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    CDbTableList model;
    ReadScript(model, row.script);
    EXPECT_EQ(Describe(model), row.model);
  }
}

TEST(ReadDbTableTest, ColumnAttributes) {
  CDbTableList model;
  const std::string printed = ReadScript(model, R"sql(CREATE TABLE `t` (
  `id` int(10) UNSIGNED NOT NULL Auto_Increment PRIMARY KEY,
  `email` varchar(100) UNIQUE COMMENT 'mail address',
  `seen` datetime DEFAULT now(),
  `total` decimal(10,
     2)
     NOT NULL
     DEFAULT '0',
  `year` year(4),
  `payload` json
);)sql");
  // Keywords match in any case (UNSIGNED, Auto_Increment). 'now()' adds its parentheses to the
  // datetime type, and the multi-line decimal joins into 'decimal(10,2)'. year is unsigned without
  // the keyword, and json gets an empty C type and ignore. Inline PRIMARY KEY makes an unnamed
  // primary index, while inline UNIQUE makes no index.
  EXPECT_EQ(Describe(model),
            "table t\n"
            "  id int(10) long ignore unsigned //\n"
            "  email varchar(100) char[101] //\n"
            "  seen datetime() char[40] //\n"
            "  total decimal(10,2) double //\n"
            "  year year(4) long unsigned //\n"
            "  payload json  ignore //\n"
            "  index  primary id\n");
  // The unsupported type gives exactly one warning, naming table.column and the type text.
  EXPECT_EQ(Diagnostics(printed), std::string("Warning. Unsupported column data type: t.payload 'json'\n") +
                                      kClosingWarning);
}

TEST(ReadDbTableTest, MultiLineColumnEqualsOneLine) {
  CDbTableList oneLine, spread;
  ReadScript(oneLine, "CREATE TABLE `t` (`a` decimal(12,4) unsigned NOT NULL DEFAULT '1', `b` int);");
  ReadScript(spread, "CREATE TABLE `t`\n(\n`a`\ndecimal\n(\n12\n,\n4\n)\nunsigned NOT\nNULL DEFAULT\n'1'\n,\n`b` int);");
  // Line breaks between tokens make no difference: the reader's state carries from line to line,
  // so the spread-out script gives the same model.
  EXPECT_EQ(Describe(spread), Describe(oneLine));
  EXPECT_EQ(Describe(oneLine), "table t\n  a decimal(12,4) double unsigned //\n  b int long //\n");
}

TEST(ReadDbTableTest, Comments) {
  CDbTableList model;
  const std::string printed = ReadScript(model, R"sql(CREATE TABLE `t` ( /* dropped: no column yet */
  `a` int, /* first, second */
  `b` int, /* replaced */ /**/
  `c` int,
  PRIMARY KEY (`a`), /* after the key */
  `d` int /* inside a definition: ordinary words */
);)sql");
  const std::vector<const CDbField*> fields = Fields(Table(model, 0));
  // The PRIMARY KEY line gives an index, not a field, so four columns remain.
  ASSERT_EQ(fields.size(), 4u);
  // The words of a comment are joined with single spaces, so the comma inside it becomes a word of
  // its own.
  EXPECT_STREQ(fields[0]->m_str_comment, "first , second");
  EXPECT_STREQ(fields[1]->m_str_comment, "");
  // A comment after the key line goes to the last column read, `c`.
  EXPECT_STREQ(fields[2]->m_str_comment, "after the key");
  // Inside a definition that has not yet ended with a comma or ')', the comment's words are read
  // as the definition's own tokens, so `d` gets no comment and still has type int.
  EXPECT_STREQ(fields[3]->m_str_comment, "");
  EXPECT_STREQ(fields[3]->m_str_typ, "int");
  // The first word of a comment is traced, the words after it are not.
  EXPECT_NE(printed.find("</*>\n<first>\n<`b`>\n"), std::string::npos);
  EXPECT_EQ(printed.find("<second>"), std::string::npos);
  EXPECT_NE(printed.find("<inside>\n<a>\n<definition>\n"), std::string::npos);
}

TEST(ReadDbTableTest, CommentGoesOnUntilItsCloseOnALaterLine) {
  CDbTableList model;
  ReadScript(model,
             "CREATE TABLE `t` (\n  `a` int, /* starts here\n   goes on here\n   ends */ `b` int,\n  /* open\n*/ `c` int);");
  EXPECT_EQ(Describe(model),
            "table t\n  a int long /starts here goes on here ends/\n  b int long /open/\n  c int long //\n");
}

TEST(ReadDbTableTest, CommentNeverClosedEndsTheFileQuietly) {
  CDbTableList model;
  bool ok = false;
  const std::string printed = ReadScript(model, "CREATE TABLE `t` (`a` int, /* never\nclosed\n", &ok);
  // Reaching the end of the file inside a comment is not an error: the read succeeds and the
  // closing warning still comes.
  EXPECT_TRUE(ok);
  // The words of the open comment go nowhere, and `a` keeps an empty comment.
  EXPECT_EQ(Describe(model), "table t\n  a int long //\n");
  EXPECT_EQ(Diagnostics(printed), kClosingWarning);
}

TEST(ReadDbTableTest, ConstraintForeignKeyEndsTheTableAtItsReferences) {
  CDbTableList model;
  const std::string printed = ReadScript(model, R"sql(CREATE TABLE `orders` (
  `id` int NOT NULL,
  `owner` int NOT NULL,
  PRIMARY KEY (`id`),
  CONSTRAINT `fk_owner` FOREIGN KEY (`owner`) REFERENCES `owners` (`id`) ON DELETE CASCADE,
  `late` int
) ENGINE=InnoDB;)sql");
  // The foreign key becomes an index named after the FOREIGN keyword rather than `fk_owner`. No
  // columns are taken after REFERENCES, so `late` is not in the model.
  EXPECT_EQ(Describe(model),
            "table orders\n"
            "  id int long //\n"
            "  owner int long //\n"
            "  index  primary id\n"
            "  index FOREIGN owner\n");
  EXPECT_EQ(Diagnostics(printed), kClosingWarning);
}

TEST(ReadDbTableTest, LineEndsAndByteOrderMark) {
  const std::string lf = "CREATE TABLE `t` (\n  `a` int,\n  `b` varchar(5),\n  PRIMARY KEY (`a`)\n);\n";
  std::string crlf;
  // Builds the CR LF variant by replacing each LF.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const struct {
    const char* name;
    std::string script;
  } rows[] = {
      {"LF", lf},
      {"CR LF", crlf},
      {"BOM and CR LF", "\xEF\xBB\xBF" + crlf},
      {"no final line break", lf.substr(0, lf.size() - 1)},
      {"CR CR LF", "CREATE TABLE `t` (\r\r\n  `a` int,\r\r\n  `b` varchar(5),\r\n  PRIMARY KEY (`a`)\r\n);"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CDbTableList model;
    ReadScript(model, row.script);
    // Every variant, including doubled CR and a missing final line end, must give the same model.
    EXPECT_EQ(Describe(model), "table t\n  a int long //\n  b varchar(5) char[6] //\n  index  primary a\n");
  }
}

TEST(ReadDbTableTest, BytesAbove127) {
  CDbTableList model;
  const std::string printed =
      ReadScript(model, "CREATE TABLE `b\xC3\xA4r` (`n\xC3\xA4me` varchar(10) COMMENT 'caf\xC3\xA9', caf\xC3\xA9 int);");
  const CDbTable* table = Table(model, 0);
  // Inside quotes, bytes above 127 pass unchanged into the names.
  EXPECT_EQ(table->m_strName, "b\xC3\xA4r");
  const std::vector<const CDbField*> fields = Fields(table);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->m_str_sqlname, "n\xC3\xA4me");
  // Outside quotes each byte of 0x80 and above is a token of its own.
  EXPECT_NE(printed.find("<caf>\n<\xC3>\n<\xA9>\n<int>\n"), std::string::npos);
  // Outside quotes the name stops at the first such byte: the column is 'caf' and its type text is
  // the single byte after it.
  EXPECT_EQ(fields[1]->m_str_sqlname, "caf");
  EXPECT_STREQ(fields[1]->m_str_typ, "\xC3");
}

TEST(ReadDbTableTest, EmptyAndMissingFiles) {
  CDbTableList model;
  bool ok = false;
  // An empty script succeeds, adds no tables and prints only the closing warning.
  EXPECT_EQ(ReadScript(model, "", &ok), kClosingWarning);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(model.m_lstTables.empty());

  // The model now holds one table, so the checks below can show that a failed read adds nothing
  // and removes nothing.
  ReadScript(model, "CREATE TABLE `kept` (`a` int);");
  testsupport::TempDir dir;
  // An empty name, a file that does not exist and a folder all fail before anything is printed.
  for (const std::string& name : {std::string(), dir.File("missing.sql"), dir.path()}) {
    SCOPED_TRACE(name);
    testsupport::CaptureStdout out;
    EXPECT_FALSE(model.ReadDbTable(name));
    EXPECT_EQ(out.Finish(), "");
    ASSERT_EQ(model.m_lstTables.size(), 1u);
    EXPECT_EQ(Table(model, 0)->m_strName, "kept");
  }
}

namespace {

// Reads of the script that fail after g_goodReads good ones.
int g_goodReads = 0;

long FailingRead(std::FILE* file, char* buffer, std::size_t size) {
  // Counts down the good reads. While any are left it reads with fread; after that it returns -1,
  // which the reader takes as a read error.
  if (g_goodReads-- <= 0) return -1;
  return static_cast<long>(std::fread(buffer, 1, size, file));
}

// The reader's reads fail after `good` of them while the object lives.
class FailingReads {
 public:
  explicit FailingReads(int good) {
    g_goodReads = good;
    // The counter is set before the hook is installed, so the first block read already sees
    // `good`.
    SetScriptReadForTesting(&FailingRead);
  }
  // Passing nullptr gives the reader back its own reads; the whole read at the end of the test
  // depends on this.
  ~FailingReads() { SetScriptReadForTesting(nullptr); }
  // Not copyable, so the hook is reset by one destructor only.
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;
};

}  // namespace

TEST(ReadDbTableTest, AFailedReadFailsTheReadAndLeavesTheModelAsItWas) {
  // Part of a script was once handed on as the whole of it.
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  // The size check makes sure the file spans more than four blocks of 65536 bytes. Even after 3
  // good reads part of the file is left, and the failure lands in the middle.
  ASSERT_GT(testsupport::WriteDumpScript(path, 200, 25), 4u * 65536);  // read in several blocks
  for (int good : {0, 1, 3}) {
    SCOPED_TRACE("reads before the failure: " + std::to_string(good));
    CDbTableList model;
    // A table read beforehand must come through the failed read untouched.
    ReadScript(model, "CREATE TABLE `kept` (`a` int);");
    std::string printed;
    {
      FailingReads failing(good);
      testsupport::CaptureStdout out;
      EXPECT_FALSE(model.ReadDbTable(path));
      printed = out.Finish();
    }
    ASSERT_EQ(model.m_lstTables.size(), 1u);
    EXPECT_EQ(Table(model, 0)->m_strName, "kept");
    EXPECT_EQ(Table(model, 0)->m_lstFields.size(), 1u);
    // What was read before the failure was traced; the end was not reached.
    EXPECT_EQ(printed.find("<`t_0001`>") != std::string::npos, good > 0);
    EXPECT_EQ(printed.find(kClosingWarning), std::string::npos);
  }
  // The same file read without a failure is whole.
  CDbTableList model;
  // Read again with the normal reads back in place, the same text gives all 200 tables.
  ReadScript(model, testsupport::ReadFile(path));
  EXPECT_EQ(model.m_lstTables.size(), 200u);
}

TEST(ReadDbTableTest, AFileWhoseBytesCannotBeReadIsNotRead) {
  // A regular file of the system whose first bytes give a read error (EIO):
  // this process's memory at address 0.
  CDbTableList model;
  testsupport::CaptureStdout out;
  // Opening succeeds but the first read fails, so the read-error path is tested with no hook:
  // nothing is printed and no table is added.
  EXPECT_FALSE(model.ReadDbTable("/proc/self/mem"));
  EXPECT_EQ(out.Finish(), "");
  EXPECT_TRUE(model.m_lstTables.empty());
}

TEST(ReadDbTableTest, ReadingTwiceListsTablesTwice) {
  testsupport::TempDir dir;
  const std::string path = dir.File("s.sql");
  testsupport::WriteFile(path, kDumpScript);
  CDbTableList model;
  testsupport::CaptureStdout out;
  ASSERT_TRUE(model.ReadDbTable(path));
  // A second read appends, since the list is not cleared. The same script gives a second, separate
  // `users` table with its 6 columns.
  ASSERT_TRUE(model.ReadDbTable(path));
  out.Finish();
  ASSERT_EQ(model.m_lstTables.size(), 2u);
  EXPECT_NE(Table(model, 0), Table(model, 1));
  EXPECT_EQ(Table(model, 1)->m_strName, "users");
  EXPECT_EQ(Table(model, 1)->m_lstFields.size(), 6u);
}

TEST(ReadDbTableTest, LinesLongerThanTheLineBufferArriveInPieces) {
  // A 40,000-character name: the first 29,999 characters end the first
  // piece and name the column (cut to 199), the rest is a token of the next
  // piece and becomes the type text.
  const std::string longWord(40000, 'x');
  CDbTableList model;
  const std::string printed = ReadScript(model, "CREATE TABLE `t` (\n" + longWord + " int, `b` int);\n");
  const std::vector<const CDbField*> fields = Fields(Table(model, 0));
  ASSERT_EQ(fields.size(), 2u);
  // Names are cut to 199 characters, so both the name and the type text are 199 'x'.
  EXPECT_EQ(fields[0]->m_str_sqlname, std::string(199, 'x'));
  EXPECT_STREQ(fields[0]->m_str_typ, std::string(199, 'x').c_str());
  // The type text is not a known type, so the column is ignored.
  EXPECT_TRUE(fields[0]->m_bignore);
  // The pieces are 29,999 and 10,001 characters, which add up to the whole 40,000-character word.
  EXPECT_NE(printed.find("<" + std::string(29999, 'x') + ">\n<" + std::string(10001, 'x') + ">\n<int>\n"),
            std::string::npos);
  EXPECT_EQ(fields[1]->m_str_sqlname, "b");
}

TEST(ReadDbTableTest, LinesAcrossTheReadBlocksOfTheFile) {
  // Some 200 KB of short lines with a 40,000-character line among them, so
  // lines and the long line's pieces fall across the blocks the file is
  // read in; CR LF and LF alternate.
  std::string script;
  int tables = 0;
  while (script.size() < 200000) {
    // When 2000 tables have been written, the long comment line goes in just before table t2000.
    if (tables == 2000) script += "-- " + std::string(40000, 'x') + "\n";
    // Odd-numbered tables end with CR LF and even-numbered ones with LF.
    script += "CREATE TABLE `t" + std::to_string(tables) + "` (`c` int);" + (tables % 2 ? "\r\n" : "\n");
    ++tables;
  }
  CDbTableList model;
  const std::string printed = ReadScript(model, script);
  // Every table arrives once and in order, so none is lost or doubled where a line falls across a
  // block edge.
  ASSERT_EQ(model.m_lstTables.size(), static_cast<std::size_t>(tables));
  int i = 0;
  for (const CDbTable* table : model.m_lstTables) {
    ASSERT_EQ(table->m_strName, "t" + std::to_string(i++));
    ASSERT_EQ(table->m_lstFields.size(), 1u);
  }
  // The long line starts with '-- ', so its first piece holds two '-' tokens, a space and 29,996
  // 'x'. That is 3 + 29,996 = 29,999 characters, the same piece length as in the test above, and
  // the second piece is the remaining 10,004 of the 40,000. The index message for t1999 is printed
  // when ')' ends the table, before ';' is traced.
  EXPECT_NE(printed.find("<`t1999`>\n<(>\n<`c`>\n<int>\n<)>\n"
                         "No primary / unique index on table 't1999', update / erase methods won't be created\n"
                         "<;>\n<->\n<->\n<" +
                         std::string(29996, 'x') + ">\n<" + std::string(10004, 'x') +
                         ">\n<CREATE>\n<TABLE>\n<`t2000`>\n"),
            std::string::npos);
}

TEST(ReadDbTableTest, OverlongTextsAreCutOrTheirKeyLeftOut) {
  std::string longComment = "/*";
  // 8000 words of five characters each make a comment of about 40,000 characters.
  for (int i = 0; i < 8000; ++i) longComment += " word";
  longComment += " */";
  const std::string longKeyName(500, 'k');
  std::string longKeyList = "(`a`";
  for (int i = 0; i < 300; ++i) longKeyList += ",`a`";
  longKeyList += ")";
  const std::string script = "CREATE TABLE `t` (\n`a` int, " + longComment + "\n`b` int,\nUNIQUE KEY " + longKeyName +
                             " (`b`),\nKEY `long_list` " + longKeyList + ",\nKEY `short` (`b`)\n);";
  CDbTableList model;
  const std::string printed = ReadScript(model, script);
  const CDbTable* table = Table(model, 0);
  const std::vector<const CDbField*> fields = Fields(table);
  ASSERT_EQ(fields.size(), 2u);
  // The comment is cut to 99 characters, and it starts with the first word, with no leading space.
  EXPECT_EQ(std::strlen(fields[0]->m_str_comment), 99u);
  EXPECT_EQ(std::string(fields[0]->m_str_comment).substr(0, 10), "word word ");
  ASSERT_EQ(table->m_vecIndexes.size(), 2u);
  // The 500-character unquoted key name is cut to 99 characters and has no quotes, while `short`
  // keeps its backquotes.
  EXPECT_EQ(table->m_vecIndexes[0]->m_strName, std::string(99, 'k'));
  // The key with 301 columns, one plus the 300 added in the loop, is left out entirely, so only
  // two indexes remain.
  EXPECT_EQ(table->m_vecIndexes[1]->m_strName, "`short`");
  // The unique key with the cut name is still the one chosen for update and erase methods.
  EXPECT_EQ(Diagnostics(printed), "Using unique index '" + std::string(99, 'k') +
                                      "' in table 't' for update / erase methods\n" + kClosingWarning);
}

TEST(ReadDbTableTest, LoneQuoteAsColumnName) {
  CDbTableList model;
  ReadScript(model, "CREATE TABLE `t` (`\nint, `b` int);");
  // A backquote at the end of a line is a name on its own, so the column's name is the empty text,
  // shown by the three spaces before 'int'.
  EXPECT_EQ(Describe(model), "table t\n   int long //\n  b int long //\n");
}

TEST(ReadDbTableTest, WritesTwoLogRecordsPerToken) {
  testsupport::ProgramFolder folder;
  // The records below are collected from every file in this Querrin_Log folder under the program
  // folder.
  testsupport::MakeDir(folder.File("Querrin_Log"));
  CDbTableList model;
  ReadScript(model, "CREATE TABLE `t` (`a` int);\n");
  std::string log;
  for (const auto& entry : boost::filesystem::directory_iterator(folder.File("Querrin_Log"))) {
    log += testsupport::ReadFile(entry.path().string());
  }
  const std::string records[] = {"ReadDbTable:CREATE", "ReadDbTable:state=0", "ReadDbTable:TABLE",
                                 "ReadDbTable:state=1", "ReadDbTable:`t`",    "ReadDbTable:state=2",
                                 "ReadDbTable:(",       "ReadDbTable:state=3", "ReadDbTable:`a`",
                                 "ReadDbTable:state=4", "ReadDbTable:int",    "ReadDbTable:state=5",
                                 "ReadDbTable:)",       "ReadDbTable:state=51", "ReadDbTable:;",
                                 "ReadDbTable:state=0"};
  // Records are searched for in order. Each one must follow a 'Default ' header that comes after
  // the previous record, and must end with CR LF LF. Each token's record is followed by a state
  // record.
  std::size_t at = 0;
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    at = log.find("Default ", at);
    ASSERT_NE(at, std::string::npos);
    at = log.find("\t " + record + "\r\n\n", at);
    ASSERT_NE(at, std::string::npos);
  }
}

namespace {

// The tokens of the trace lines ("<token>") in `printed`, in order.
std::vector<std::string> TracedTokens(const std::string& printed) {
  std::vector<std::string> tokens;
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    // Uses the same test for a trace line as Diagnostics, but keeps the token without its angle
    // brackets.
    if (line.size() >= 2 && line.front() == '<' && line.back() == '>') tokens.push_back(line.substr(1, line.size() - 2));
  }
  return tokens;
}

// The tokens of the reader's records in a log file: each token's record is
// followed by its state record.
std::vector<std::string> LoggedTokens(const std::string& logFile) {
  const std::string text = testsupport::ReadFile(logFile);
  const std::string head = "\t ReadDbTable:";
  std::vector<std::string> records;
  // The search resumes just past each head, and every record runs from there to the next CR LF LF.
  for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at)) {
    at += head.size();
    // If no CR LF LF follows, end is npos and substr takes the rest of the text.
    const std::size_t end = text.find("\r\n\n", at);
    records.push_back(text.substr(at, end - at));
  }
  std::vector<std::string> tokens;
  // Records come in pairs of token then state, so every second record, starting with the first, is
  // a token.
  for (std::size_t i = 0; i < records.size(); i += 2) tokens.push_back(records[i]);
  return tokens;
}

}  // namespace

TEST(ReadDbTableTest, OutputOnATerminalIsTheSameAndInOrder) {
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  testsupport::WriteDumpScript(path, 40, 25);
  std::string expected;
  {
    CDbTableList model;
    testsupport::CaptureStdout out;
    ASSERT_TRUE(model.ReadDbTable(path));
    // 'before' and 'after' frame the read; the read-once program must print them around its read
    // for either run to match.
    expected = "before\n" + out.Finish() + "after\n";
  }
  ASSERT_GT(expected.size(), 100000u);  // a few blocks of output

  // In a process of its own, whose standard output is a terminal from the
  // start, so stdio writes it line by line.
  testsupport::PseudoTerminal terminal(true);
  ASSERT_GE(terminal.Terminal(), 0);
  // The child must exit with 0, and the terminal must receive exactly the same text as the
  // capture.
  EXPECT_EQ(testsupport::RunProgram({QUERRIN_SCHEMA_READ_ONCE, path}, terminal.Terminal()), 0);
  EXPECT_EQ(terminal.Finish(), expected);

  // And to a file, which stdio writes in blocks.
  const std::string outPath = dir.File("out.txt");
  const int file = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  EXPECT_EQ(testsupport::RunProgram({QUERRIN_SCHEMA_READ_ONCE, path}, file), 0);
  close(file);
  EXPECT_EQ(testsupport::ReadFile(outPath), expected);
}

TEST(ReadDbTableTest, TheLoggersNewDayLineStandsBetweenTheTokensOfEitherDay) {
  // A process of its own, whose logger starts with logging on in a fresh
  // program folder and whose clock passes midnight during the read.
  testsupport::TempDir folder;
  testsupport::MakeDir(folder.File("Querrin_Log"));
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  testsupport::WriteDumpScript(path, 3, 25);
  testsupport::PseudoTerminal terminal(true);
  ASSERT_GE(terminal.Terminal(), 0);
  // The folder argument gives the child its program folder, so the logger writes its day files
  // there.
  ASSERT_EQ(testsupport::RunProgram({QUERRIN_SCHEMA_READ_ONCE, path, folder.path(), "400"}, terminal.Terminal()), 0);
  const std::string printed = terminal.Finish();

  const std::string firstDay = folder.File("Querrin_Log/Querrin_Log_2024_03_10.txt");
  const std::string secondDay = folder.File("Querrin_Log/Querrin_Log_2024_03_11.txt");
  // The logger prints this line when it opens the second day's file; it splits the trace into the
  // two days.
  const std::string opened = "\r\n CFileLogMsg::open_ostream:INFO " + secondDay + "\t \r\n";
  const std::size_t at = printed.find(opened);
  ASSERT_NE(at, std::string::npos) << printed.substr(0, 2000);
  // The first day's file is opened at the first token, before its trace.
  EXPECT_EQ(printed.find("before\n\r\n CFileLogMsg::open_ostream:INFO " + firstDay + "\t \r\n<"), 0u);
  const std::vector<std::string> before = TracedTokens(printed.substr(0, at));
  const std::vector<std::string> after = TracedTokens(printed.substr(at + opened.size()));
  // More than 50 tokens on each side make the day change fall well inside the read.
  EXPECT_GT(before.size(), 50u);
  EXPECT_GT(after.size(), 50u);
  // The tokens traced before the split must be exactly those logged in the first day's file, and
  // those after it exactly those in the second, so no token is logged on one day and traced on the
  // other.
  EXPECT_EQ(before, LoggedTokens(firstDay));
  EXPECT_EQ(after, LoggedTokens(secondDay));
}

TEST(NextSqlTokenTest, Tokens) {
  const struct {
    const char* line;
    std::vector<std::string> tokens;
  } rows[] = {
      {"  `a b`\t'c''d' \"e", {"`a b`", "'c'", "'d'", "\"e"}},
      {"foo_1 12.5e3 -3", {"foo_1", "12", ".", "5", "e3", "-", "3"}},
      {"/**/ */ * /", {"/*", "*/", "*/", "*", "/"}},
      {"(x,y);", {"(", "x", ",", "y", ")", ";"}},
      {"`", {"`"}},
      {"\xE2\x82\xAC" "a", {"\xE2", "\x82", "\xAC", "a"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // The token reader works on the shared line buffer and position, so both are set before each
    // row.
    std::strcpy(g_szSqlLine, row.line);
    g_nSqlLinePos = 0;
    static char token[kSqlTokenSize];
    for (const std::string& expected : row.tokens) {
      NextSqlToken(token);
      EXPECT_EQ(token, expected);
    }
    // After the last token the reader gives the empty token, and gives it again on the next call.
    NextSqlToken(token);
    EXPECT_STREQ(token, "");
    NextSqlToken(token);
    EXPECT_STREQ(token, "");
  }
}

TEST(NextSqlTokenTest, NeverReadsPastTheBuffer) {
  static char token[kSqlTokenSize];
  std::memset(g_szSqlLine, 'w', sizeof g_szSqlLine);  // no terminator at all
  g_nSqlLinePos = 0;
  NextSqlToken(token);
  // With no terminator, the token stops at kSqlLineSize - 1 characters, one short of the buffer
  // size.
  EXPECT_EQ(std::strlen(token), static_cast<std::size_t>(kSqlLineSize - 1));
  NextSqlToken(token);
  EXPECT_STREQ(token, "");
  // Positions before the start, at the end or past it all give the empty token.
  for (int32_t position : {-5, kSqlLineSize, kSqlLineSize + 1000}) {
    g_nSqlLinePos = position;
    NextSqlToken(token);
    EXPECT_STREQ(token, "");
  }
}

TEST(ReadDbTableTest, GeneratedDumpScriptGivesEveryTableAndColumn) {
  testsupport::TempDir dir;
  const std::string path = dir.File("dump.sql");
  testsupport::WriteDumpScript(path, 3, 25);
  CDbTableList model;
  testsupport::CaptureStdout out;
  ASSERT_TRUE(model.ReadDbTable(path));
  EXPECT_EQ(Diagnostics(out.Finish()), kClosingWarning);
  ASSERT_EQ(model.m_lstTables.size(), 3u);
  for (const CDbTable* table : model.m_lstTables) {
    ASSERT_EQ(table->m_lstFields.size(), 25u);
    int column = 0;
    for (const CDbField* field : table->m_lstFields) {
      EXPECT_EQ(field->m_str_sqlname, testsupport::DumpScriptColumnName(column++));
    }
    ASSERT_NE(table->m_pPrimaryIndex, nullptr);
    // In each table the primary key's first column is `id`, and there are three indexes in all.
    EXPECT_EQ(table->m_pPrimaryIndex->m_vecFields.front()->m_str_sqlname, "id");
    EXPECT_EQ(table->m_vecIndexes.size(), 3u);
  }
  // The generated script gives a comment to the eighth column of the first table.
  EXPECT_STREQ(Fields(Table(model, 0))[7]->m_str_comment, "filled by the nightly import");
}

namespace {

const std::string kRealScripts = QUERRIN_SHARED_TESTDATA "/schemas/";

// Tables and column names of a mysqldump-style file, found line by line:
// "CREATE TABLE `name` (" starts a table, a line starting with ")" ends it,
// and each line inside starting with a backquote names a column.
std::string DumpLayout(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line, out;
  bool inside = false;
  while (std::getline(in, line)) {
    // A trailing CR is dropped so that CR LF files give the same names as LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("CREATE TABLE `", 0) == 0) {
      // 14 is the length of 'CREATE TABLE `', so the name runs from there to the next backquote.
      out += "table " + line.substr(14, line.find('`', 14) - 14) + "\n";
      inside = true;
    } else if (inside && line.rfind(")", 0) == 0) {
      inside = false;
    } else if (inside) {
      std::size_t start = line.find_first_not_of(' ');
      // Only lines whose first non-blank character is a backquote count as columns, so key lines,
      // which start with a word, are skipped.
      if (start != std::string::npos && line[start] == '`') {
        out += "  " + line.substr(start + 1, line.find('`', start + 1) - start - 1) + "\n";
      }
    }
  }
  return out;
}

// Builds the same layout from the model, so it can be compared line for line with DumpLayout.
std::string ModelLayout(const CDbTableList& model) {
  std::string out;
  for (const CDbTable* table : model.m_lstTables) {
    out += "table " + table->m_strName + "\n";
    for (const CDbField* f : table->m_lstFields) out += "  " + f->m_str_sqlname + "\n";
  }
  return out;
}

bool AllTerminated(const CDbTableList& model) {
  for (const CDbTable* table : model.m_lstTables) {
    for (const CDbField* f : table->m_lstFields) {
      // Each fixed-size text must hold a NUL within its array; sizeof gives the whole array, so a
      // text filled to the end with no terminator fails.
      if (!std::memchr(f->m_str_column, 0, sizeof f->m_str_column) ||
          !std::memchr(f->m_str_typ, 0, sizeof f->m_str_typ) ||
          !std::memchr(f->m_str_ctype, 0, sizeof f->m_str_ctype) ||
          !std::memchr(f->m_str_comment, 0, sizeof f->m_str_comment)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

TEST(RealScriptsTest, EveryScriptIsReadToTheEnd) {
  QUERRIN_SKIP_WITHOUT_SHARED_TESTDATA(kRealScripts);
  const char* files[] = {
      "apollo-configdb.sql",          "chinook-mysql.sql",
      "employees.sql",                "guacamole-001-create-schema.sql",
      "hive-metastore-mysqldump.sql", "joostina-1.4-install.sql",
      "joostina-2.0-phpmyadmin-dump.sql", "kanboard-mysql.sql",
      "mediawiki-1.7.1-tables.sql",   "opencart-3.0.3.8.sql",
      "phpbb-3.0.8-mysql_41_schema.sql", "quartz-tables_mysql_innodb.sql",
      "roundcube-mysql.initial.sql",  "sakila-mv-schema.sql",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    CDbTableList model;
    testsupport::CaptureStdout out;
    ASSERT_TRUE(model.ReadDbTable(kRealScripts + file));
    const std::string printed = out.Finish();
    // Checked before substr, so a short output fails here instead of making substr throw.
    ASSERT_GE(printed.size(), std::strlen(kClosingWarning));
    EXPECT_EQ(printed.substr(printed.size() - std::strlen(kClosingWarning)), kClosingWarning);
    EXPECT_TRUE(AllTerminated(model));
  }
}

TEST(RealScriptsTest, MysqldumpStyleScriptsGiveTheirTablesAndColumns) {
  QUERRIN_SKIP_WITHOUT_SHARED_TESTDATA(kRealScripts);
  const struct {
    const char* file;
    std::size_t tables;
  } rows[] = {
      {"hive-metastore-mysqldump.sql", 29},
      {"kanboard-mysql.sql", 48},
      {"apollo-configdb.sql", 19},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    CDbTableList model;
    testsupport::CaptureStdout out;
    ASSERT_TRUE(model.ReadDbTable(kRealScripts + row.file));
    const std::string diagnostics = Diagnostics(out.Finish());
    EXPECT_EQ(model.m_lstTables.size(), row.tables);
    // The model's tables and columns, in order, must match what the line scan finds.
    EXPECT_EQ(ModelLayout(model), DumpLayout(kRealScripts + row.file));
    // None of these files may give a 'Can't resolve' diagnostic.
    EXPECT_EQ(diagnostics.find("Can't resolve"), std::string::npos);
  }
}

TEST(RealScriptsTest, ApolloColumnsAreMapped) {
  QUERRIN_SKIP_WITHOUT_SHARED_TESTDATA(kRealScripts);
  CDbTableList model;
  testsupport::CaptureStdout out;
  ASSERT_TRUE(model.ReadDbTable(kRealScripts + "apollo-configdb.sql"));
  out.Finish();
  const CDbTable* app = nullptr;
  for (const CDbTable* table : model.m_lstTables) {
    // If several tables have this name, the last one is used.
    if (table->m_strName == "App") app = table;
  }
  ASSERT_NE(app, nullptr);
  const std::vector<const CDbField*> fields = Fields(app);
  ASSERT_GE(fields.size(), 11u);
  EXPECT_STREQ(fields[0]->m_str_column, "id");
  EXPECT_TRUE(fields[0]->m_bignore);  // AUTO_INCREMENT
  EXPECT_TRUE(fields[0]->m_buns);
  EXPECT_STREQ(fields[7]->m_str_typ, "bit(1)");
  // The declared 1 bit gives a size of 8.
  EXPECT_EQ(fields[7]->m_ibitsize, 8);
  EXPECT_STREQ(fields[8]->m_str_ctype, "long");  // BIGINT(20)
  // bigint(20) maps to long with a 64-bit size.
  EXPECT_EQ(fields[8]->m_ibitsize, 64);
  // timestamp maps to char[40], as datetime does, and its column is ignored.
  EXPECT_STREQ(fields[10]->m_str_ctype, "char[40]");  // timestamp
  EXPECT_TRUE(fields[10]->m_bignore);
  ASSERT_NE(app->m_pPrimaryIndex, nullptr);
  // The primary index points at the same field object as the table's first column.
  EXPECT_EQ(app->m_pPrimaryIndex->m_vecFields.front(), fields[0]);
}
