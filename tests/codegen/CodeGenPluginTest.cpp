// The plug-in host driving real, signed plug-in libraries.
#include "codegen/CodeGenPlugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/TableArchive.h"
#include "log/FileUtil.h"
#include "platform/FolderTree.h"
#include "schema/DbTable.h"
#include "support/CaptureOutput.h"
#include "support/ForkedChild.h"
#include "support/OwnMounts.h"
#include "support/ProgramFolder.h"
#include "support/SpecialFiles.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Builds a plug-in's path from the folder the test build names, so "codegen_plugin_a" becomes that
// folder plus "/codegen_plugin_a.so".
std::string Plugin(const std::string& name) { return std::string(QUERRIN_TEST_PLUGIN_DIR) + "/" + name + ".so"; }

// The public key text, read from the file the build names; it is the second constructor argument,
// the key a library's signature is checked against.
std::string TestKey() { return ReadFile(QUERRIN_TEST_PUBLIC_KEY); }

// Three tables in script order (customer, empty, notes). The DROP line creates no table, and
// `empty` has no columns at all. The expected call logs below list the tables in this order.
constexpr char kSchema[] = R"sql(
DROP TABLE IF EXISTS `customer`;
CREATE TABLE `customer` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `Name` varchar(45) NOT NULL, /* full name */
  `balance` decimal(10,2) DEFAULT NULL,
  PRIMARY KEY (`id`)
) ENGINE=InnoDB;
CREATE TABLE `empty` (
);
CREATE TABLE `notes` (
  `body` text,
  `kind` enum('a','b')
);
)sql";

// Each test runs in its own process: the plug-in writes below the temporary
// program folder, which it learns from its environment.
class CodeGenPluginTest : public ::testing::Test {
 protected:
  // Each test points the test plug-ins at its own program folder through the environment, so
  // calls.txt and generated output land there, and writes the schema script they read.
  void SetUp() override {
    setenv("QUERRIN_TEST_PLUGIN_ROOT", m_folder.path().c_str(), 1);
    WriteFile(m_folder.File("schema.sql"), kSchema);
  }
  // Unset so that no later test in this process reaches a folder that is removed with this
  // fixture.
  void TearDown() override { unsetenv("QUERRIN_TEST_PLUGIN_ROOT"); }

  // The log the test plug-ins append to, one line per exported call; a missing file reads as no
  // calls.
  std::string Calls() const {
    return CFileUtil::PathExists(m_folder.File("calls.txt")) ? ReadFile(m_folder.File("calls.txt")) : "";
  }
  // Runs one generation as the Create Code flow does, output on stdout hidden.
  void Generate(CCodeGenPlugin& plugin, const char* folder, const std::string& schema) {
    // Hides what the generation prints; Finish ends the capture before the method returns.
    testsupport::CaptureStdout quiet;
    // The result is not checked here; tests that care about the announce call SetSrcFolder
    // themselves.
    plugin.SetSrcFolder(folder);
    EXPECT_TRUE(plugin.CreateSources(schema));
    quiet.Finish();
  }
  // A folder left from an earlier run, holding stale.h, so a test can tell whether the folder was
  // removed or kept.
  void MakeOldOutput(const std::string& name) {
    testsupport::MakeDir(m_folder.File(name));
    WriteFile(m_folder.File(name) + "/stale.h", "old");
  }
  bool Exists(const std::string& name) const { return CFileUtil::PathExists(m_folder.File(name)); }

  // The temporary program folder; File builds paths inside it.
  testsupport::ProgramFolder m_folder;
  // Durations in milliseconds passed to the pause hook, in call order, for tests that replace the
  // real pause.
  std::vector<int> m_pauses;
};

TEST_F(CodeGenPluginTest, GeneratesOneHeaderPerTableFromTheArchives) {
  CCodeGenPlugin plugin(Plugin("codegen_plugin_a"), TestKey());
  ASSERT_TRUE(plugin.IsLoaded()) << plugin.LoadError();
  EXPECT_TRUE(plugin.LoadError().empty());
  Generate(plugin, "cpp_SRC_schema", m_folder.File("schema.sql"));

  // Each fnCreateSrc line ends with the byte count of the table's archive; the next test checks
  // that count against the archive's size.
  EXPECT_EQ(Calls(),
            "A SetSrcFolder cpp_SRC_schema\n"
            "A fnCreateSrc customer 275\n"
            "A fnCreateSrc empty 82\n"
            "A fnCreateSrc notes 202\n");
  // varchar(45) comes out as a 46-char array, one more than declared, and the column Name as name.
  EXPECT_EQ(ReadFile(m_folder.File("cpp_SRC_schema/customer.h")),
            "/* Generated from table customer */\n#pragma once\n\nstruct customer {\n"
            "  long id;\n  char name[46];\n  double balance;\n};\n");
  EXPECT_EQ(ReadFile(m_folder.File("cpp_SRC_schema/empty.h")),
            "/* Generated from table empty */\n#pragma once\n\nstruct empty {\n};\n");
  // Even a table with no columns gets an archive written and handed over.
  EXPECT_EQ(ReadFile(m_folder.File("cpp_SRC_schema/empty.archive")),
            "22 serialization::archive 16 0 1 0\n0 1 0\n1 0 0  0  0  0 0  0 0 0 0 0 0 0  0 0 0 0\n");
}

TEST_F(CodeGenPluginTest, HandsOverExactlyTheArchiveOfEachTable) {
  CCodeGenPlugin plugin(Plugin("codegen_plugin_a"), TestKey());
  Generate(plugin, "out", m_folder.File("schema.sql"));
  CDbTableList model;
  testsupport::CaptureStdout quiet;
  // Reads the same script independently, so each table can be serialized again and compared with
  // what the plug-in received.
  ASSERT_TRUE(model.ReadDbTable(m_folder.File("schema.sql")));
  quiet.Finish();
  ASSERT_EQ(model.m_lstTables.size(), 3u);
  for (const CDbTable* table : model.m_lstTables) {
    SCOPED_TRACE(table->m_strName);
    std::stringstream expected;
    // The archive the plug-in saved must match SerializeTable's output byte for byte, and its size
    // must appear in that table's log line.
    ASSERT_TRUE(SerializeTable(expected, table));
    const std::string received = ReadFile(m_folder.File("out/" + table->m_strName + ".archive"));
    EXPECT_EQ(received, expected.str());
    EXPECT_NE(Calls().find(table->m_strName + " " + std::to_string(received.size()) + "\n"), std::string::npos);
  }
}

TEST_F(CodeGenPluginTest, OldOutputFolderIsRemovedAndOnlyThenAPause) {
  CCodeGenPlugin plugin(Plugin("codegen_plugin_a"), TestKey());
  // Replaces the one-second wait with a recorder, so the test runs fast and sees every pause.
  plugin.SetPauseForTesting([this](int ms) { m_pauses.push_back(ms); });
  EXPECT_TRUE(plugin.SetSrcFolder("out"));
  // No folder of that name existed: nothing was removed, so no pause.
  EXPECT_TRUE(m_pauses.empty());

  MakeOldOutput("out");
  EXPECT_TRUE(plugin.SetSrcFolder("out"));
  // The folder holding stale.h is gone, and exactly one 1000 ms pause followed its removal.
  EXPECT_FALSE(Exists("out"));
  EXPECT_EQ(m_pauses, std::vector<int>{1000});
  // The plug-in is told the name both times, whether or not a folder was removed.
  EXPECT_EQ(Calls(), "A SetSrcFolder out\nA SetSrcFolder out\n");

  // A plain file of that name is not a folder: kept, no pause.
  WriteFile(m_folder.File("file"), "x");
  EXPECT_TRUE(plugin.SetSrcFolder("file"));
  EXPECT_TRUE(Exists("file"));
  EXPECT_EQ(m_pauses.size(), 1u);
}

// The output folder is a link to a folder of the user's: the link goes, the
// plug-in writes into a new folder of that name, and the user's folder keeps
// every file.
TEST_F(CodeGenPluginTest, ALinkedOutputFolderGoesAsALinkAndItsFolderKeepsEveryFile) {
  testsupport::TempDir users;
  testsupport::MakeDir(users.File("sub"));
  WriteFile(users.File("keep.txt"), "mine");
  WriteFile(users.File("sub/deep.txt"), "mine too");
  // The output name is a symbolic link to the user's folder.
  ASSERT_EQ(0, symlink(users.path().c_str(), m_folder.File("cpp_SRC_schema").c_str()));

  CCodeGenPlugin plugin(Plugin("codegen_plugin_a"), TestKey());
  ASSERT_TRUE(plugin.IsLoaded()) << plugin.LoadError();
  plugin.SetPauseForTesting([this](int ms) { m_pauses.push_back(ms); });
  Generate(plugin, "cpp_SRC_schema", m_folder.File("schema.sql"));

  EXPECT_EQ("mine", ReadFile(users.File("keep.txt")));
  EXPECT_EQ("mine too", ReadFile(users.File("sub/deep.txt")));
  EXPECT_FALSE(CFileUtil::PathExists(users.File("customer.h")));
  struct stat st;
  // lstat does not follow links, so a directory here means the link was replaced by a real folder.
  ASSERT_EQ(0, lstat(m_folder.File("cpp_SRC_schema").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(Exists("cpp_SRC_schema/customer.h"));
  // Removing the link counts as a removal: one pause.
  EXPECT_EQ(m_pauses, std::vector<int>{1000});
}

// A FIFO, device or socket in the plug-in's place is refused at once; a
// FIFO used to hold the signature check's open for ever.
TEST_F(CodeGenPluginTest, PluginsThatAreNoRegularFilesAreRefusedAtOnce) {
  // Each special-file kind is made at its own path, and the constructor runs in a child process.
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles) {
    const std::string path = m_folder.File("plugin" + std::to_string(static_cast<int>(kind)) + ".so");
    SCOPED_TRACE(testsupport::MakeSpecialFile(kind, path));
    std::string outcome = testsupport::RunInChild(
        [&] {
          CCodeGenPlugin plugin(path, TestKey());
          return std::string(plugin.IsLoaded() ? "loaded" : "refused") + ": " + plugin.LoadError();
        },
        false, 10);
    // The reason names the path in quotes.
    EXPECT_EQ("refused: '" + path + "' is not a regular file", outcome);
  }
}

// The real pause, not a replacement, so the call takes at least one second.
TEST_F(CodeGenPluginTest, PauseAfterRemovalLastsOneSecond) {
  CCodeGenPlugin plugin(Plugin("codegen_plugin_a"), TestKey());
  MakeOldOutput("out");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(plugin.SetSrcFolder("out"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(CodeGenPluginTest, FolderNamesThatAreNotPlainNamesTouchNothing) {
  CCodeGenPlugin plugin(Plugin("codegen_plugin_a"), TestKey());
  plugin.SetPauseForTesting([this](int ms) { m_pauses.push_back(ms); });
  MakeOldOutput("sub");
  // Empty names, dot names, names with a slash and absolute paths are all refused before anything
  // is removed or the plug-in is called; "sub/.." would lead to the program folder itself.
  for (const char* name : {"", ".", "..", "sub/..", "/tmp", "../x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(plugin.SetSrcFolder(name));
  }
  EXPECT_FALSE(plugin.SetSrcFolder(nullptr));
  // schema.sql still being there shows the program folder survived "." and "sub/..".
  EXPECT_TRUE(Exists("sub/stale.h"));
  EXPECT_TRUE(Exists("schema.sql"));
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(m_pauses.empty());
}

TEST_F(CodeGenPluginTest, MissingExportsSkipOnlyTheirCalls) {
  {
    SCOPED_TRACE("without SetSrcFolder");
    // A library without the SetSrcFolder export.
    CCodeGenPlugin plugin(Plugin("codegen_plugin_no_setsrc"), TestKey());
    ASSERT_TRUE(plugin.IsLoaded()) << plugin.LoadError();
    MakeOldOutput("old");
    Generate(plugin, "old", m_folder.File("schema.sql"));
    // Without that export the old folder is not removed, yet generation still runs.
    EXPECT_TRUE(Exists("old/stale.h"));
    EXPECT_EQ(Calls(),
              "no-SetSrcFolder fnCreateSrc customer 275\n"
              "no-SetSrcFolder fnCreateSrc empty 82\n"
              "no-SetSrcFolder fnCreateSrc notes 202\n");
    // Told no folder, this plug-in writes into unnamed_SRC.
    EXPECT_TRUE(Exists("unnamed_SRC/customer.h"));
  }
  // Clears the log so the second block's expected calls stand alone.
  std::remove(m_folder.File("calls.txt").c_str());
  {
    SCOPED_TRACE("without fnCreateSrc");
    CCodeGenPlugin plugin(Plugin("codegen_plugin_no_createsrc"), TestKey());
    plugin.SetPauseForTesting([this](int ms) { m_pauses.push_back(ms); });
    ASSERT_TRUE(plugin.IsLoaded()) << plugin.LoadError();
    Generate(plugin, "old", m_folder.File("schema.sql"));
    // The folder is removed and announced even though no table can be handed over.
    EXPECT_FALSE(Exists("old"));
    EXPECT_EQ(Calls(), "no-fnCreateSrc SetSrcFolder old\n");
    // CreateSrc returns false when its export is missing.
    EXPECT_FALSE(plugin.CreateSrc("t", 1, "x"));
  }
}

TEST_F(CodeGenPluginTest, SchemasWithoutTablesOrUnreadableCallNoTable) {
  WriteFile(m_folder.File("none.sql"), "-- nothing here\nDROP TABLE `x`;\n");
  testsupport::MakeDir(m_folder.File("folder.sql"));
  CCodeGenPlugin plugin(Plugin("codegen_plugin_a"), TestKey());
  // read: whether CreateSources is expected to return true for the row.
  struct {
    const char* folder;
    std::string schema;
    bool read;
  } rows[] = {
      {"a", m_folder.File("none.sql"), true},
      {"b", m_folder.File("missing.sql"), false},
      {"c", "", false},
      {"d", m_folder.File("folder.sql"), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.schema);
    testsupport::CaptureStdout quiet;
    plugin.SetSrcFolder(row.folder);
    // Pre-filled, so the test sees CreateSources empty it even when it returns false: an
    // unreadable script gives no failure text.
    std::string failure = "earlier text";
    EXPECT_EQ(row.read, plugin.CreateSources(row.schema, &failure));
    EXPECT_EQ("", failure) << "an unreadable script is no stopped generation";
  }
  // Every folder is announced, but no table is handed over: none.sql has no CREATE TABLE, and the
  // others cannot be read.
  EXPECT_EQ(Calls(), "A SetSrcFolder a\nA SetSrcFolder b\nA SetSrcFolder c\nA SetSrcFolder d\n");
}

// An old output folder that cannot be removed whole: a folder of the user's
// bind-mounted inside (its files were deleted through the mount), or a
// sub-folder the user may not change. The plug-in is not told the folder,
// so nothing is generated beside what stayed, and the caller learns which
// folder stayed and why.
class OldOutputFolderTest : public CodeGenPluginTest {
 protected:
  // SetSrcFolder("cpp_SRC_schema") as the caller sees it.
  std::string Announce() {
    // A fresh plug-in per call, with its own pause counter.
    CCodeGenPlugin plugin(Plugin("codegen_plugin_a"), m_key);
    int pauses = 0;
    plugin.SetPauseForTesting([&pauses](int) { ++pauses; });
    testsupport::CaptureStderr quiet;
    std::string failure;
    // Status, pause count and failure text are joined into one string, so a single comparison
    // checks all three.
    const bool announced = plugin.SetSrcFolder("cpp_SRC_schema", &failure);
    return std::string(announced ? "announced" : "not announced") + ", " + std::to_string(pauses) + " pauses\n" +
           failure;
  }
  // The whole text expected when the folder stays: the first entry that could not be removed, and
  // why.
  std::string NotAnnounced(const std::string& entry, const std::string& reason) const {
    return "not announced, 0 pauses\nThe old output folder\n" + m_old + "\ncould not be removed:\n" + entry + ": " +
           reason + "\nNothing was generated into it.";
  }

  // m_folder belongs to the base class, so it is built before this member initializer uses it.
  const std::string m_old = m_folder.File("cpp_SRC_schema");
  const std::string m_key = TestKey();
};

TEST_F(OldOutputFolderTest, AUsersFolderBindMountedInsideIsLeftAndNothingIsGenerated) {
  testsupport::TempDir users;
  testsupport::MakeDir(users.File("reports"));
  WriteFile(users.File("reports/q3.txt"), "third quarter");
  MakeOldOutput("cpp_SRC_schema");
  testsupport::MakeDir(m_old + "/shared");
  // The bind mount and the announce both run inside RunWithOwnMounts; if mounting fails, the error
  // text comes back instead of the outcome.
  const std::string outcome = testsupport::RunWithOwnMounts([&]() -> std::string {
    std::string error;
    if (!testsupport::BindMount(users.path(), m_old + "/shared", &error)) return error;
    return Announce();
  });
  // rfind at position 0 is a prefix test: the test is skipped when the outcome starts with the
  // text that says mounting is not allowed.
  if (outcome.rfind(testsupport::kMountingNotAllowed, 0) == 0) GTEST_SKIP() << outcome;
  EXPECT_EQ(NotAnnounced(m_old + "/shared", platform::kMountedElsewhereReason), outcome);
  // The user's file behind the mount is untouched.
  EXPECT_EQ("third quarter", ReadFile(users.File("reports/q3.txt")));
  EXPECT_EQ("", Calls());
}

TEST_F(OldOutputFolderTest, ASubFolderTheUserMayNotChangeIsLeftAndNothingIsGenerated) {
  if (!testsupport::DropsPrivileges()) GTEST_SKIP() << "needs root: the sub-folder must belong to another user";
  MakeOldOutput("cpp_SRC_schema");
  testsupport::MakeDir(m_old + "/locked");
  WriteFile(m_old + "/locked/pinned.h", "stays");
  // The user owns the program folder and the old output folder, not what
  // someone else put inside.
  testsupport::GiveToUnprivilegedUser(m_folder.path());
  testsupport::GiveToUnprivilegedUser(m_old);
  // Announce runs as the unprivileged user, who cannot remove the sub-folder root made.
  const std::string outcome = testsupport::RunUnprivileged([this] { return Announce(); });
  // The entry named is the file inside locked, with the system's reason.
  EXPECT_EQ(NotAnnounced(m_old + "/locked/pinned.h", "Permission denied"), outcome);
  EXPECT_EQ("stays", ReadFile(m_old + "/locked/pinned.h"));
  EXPECT_EQ("", Calls());
}

// A plug-in may throw anything; whatever it throws stops the generation at
// that call and becomes the text the user is shown.
TEST_F(CodeGenPluginTest, PluginsThatThrowStopTheGenerationAndSayWhere) {
  CCodeGenPlugin plugin(Plugin("codegen_plugin_throwing"), TestKey());
  ASSERT_TRUE(plugin.IsLoaded()) << plugin.LoadError();
  // A no-op pause, so the rows do not wait.
  plugin.SetPauseForTesting([](int) {});
  // Appended only to failures from a table call, not from SetSrcFolder.
  const std::string stopped = "\nThe generation stopped there: only the tables before it were handed over.";
  const struct {
    const char* throwAt;
    bool announced;
    bool handedOver;
    std::string failure;
    std::string calls;
  } rows[] = {
      {"SetSrcFolder int", false, false,
       "The code generator failed when it was given its output folder out: an exception of a kind the program does "
       "not know\nNo table was handed to it.",
       "throwing SetSrcFolder out\n"},
      {"SetSrcFolder std", false, false,
       "The code generator failed when it was given its output folder out: the disk is full\nNo table was handed to "
       "it.",
       "throwing SetSrcFolder out\n"},
      {"empty int", true, false,
       "The code generator failed on table empty: an exception of a kind the program does not know" + stopped,
       "throwing SetSrcFolder out\nthrowing fnCreateSrc customer 275\nthrowing fnCreateSrc empty 82\n"},
      {"customer std", true, false, "The code generator failed on table customer: the disk is full" + stopped,
       "throwing SetSrcFolder out\nthrowing fnCreateSrc customer 275\n"},
      {"nowhere", true, true, "", "throwing SetSrcFolder out\nthrowing fnCreateSrc customer 275\n"
                                  "throwing fnCreateSrc empty 82\nthrowing fnCreateSrc notes 202\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.throwAt);
    // Tells the throwing plug-in where to throw and what: "int" throws a non-standard exception,
    // "std" a standard one whose message is shown.
    setenv("QUERRIN_TEST_PLUGIN_THROW", row.throwAt, 1);
    // A fresh log for each row.
    std::remove(m_folder.File("calls.txt").c_str());
    std::string failure = "earlier text";
    testsupport::CaptureStdout quiet;
    const bool announced = plugin.SetSrcFolder("out", &failure);
    EXPECT_EQ(row.announced, announced);
    // CreateSources is tried only after a successful announce; a throw from SetSrcFolder means no
    // table is handed over.
    if (announced) {
      EXPECT_EQ("", failure);
      EXPECT_EQ(row.handedOver, plugin.CreateSources(m_folder.File("schema.sql"), &failure));
    }
    quiet.Finish();
    unsetenv("QUERRIN_TEST_PLUGIN_THROW");
    EXPECT_EQ(row.failure, failure);
    // The log ends at the throwing call: no table after it is handed over.
    EXPECT_EQ(row.calls, Calls());
  }
}

// An archive that could not be written whole is never handed over: the
// plug-in would read a broken table, or nothing.
TEST_F(CodeGenPluginTest, ATableThatCannotBeWrittenIsNeverHandedOver) {
  CCodeGenPlugin plugin(Plugin("codegen_plugin_a"), TestKey());
  // Every table except empty is serialized as usual; empty gets a partial archive and a reported
  // failure.
  plugin.SetArchiveWriterForTesting([](std::iostream& stream, const CDbTable* table) {
    if (table->m_strName != "empty") return SerializeTable(stream, table);
    stream << "22 serialization::archive 16 0 1";  // what got out before the failure
    return false;
  });
  std::string failure;
  testsupport::CaptureStdout quiet;
  EXPECT_TRUE(plugin.SetSrcFolder("out", &failure));
  EXPECT_FALSE(plugin.CreateSources(m_folder.File("schema.sql"), &failure));
  quiet.Finish();
  EXPECT_EQ(
      "The table empty could not be written for the code generator, so it was not handed over.\n"
      "The generation stopped there: only the tables before it were handed over.",
      failure);
  // customer was handed over, while empty and the notes table after it were not.
  EXPECT_EQ("A SetSrcFolder out\nA fnCreateSrc customer 275\n", Calls());
  // The partial archive is not left in the output folder.
  EXPECT_FALSE(Exists("out/empty.archive"));
}

TEST_F(CodeGenPluginTest, LibrariesThatFailTheCheckNeverRun) {
  const std::string good = ReadFile(Plugin("codegen_plugin_a"));
  std::string flipped = good;
  // Flips one bit a third of the way into the library, so its signature no longer matches.
  flipped[good.size() / 3] = static_cast<char>(flipped[good.size() / 3] ^ 0x08);
  WriteFile(m_folder.File("flipped.so"), flipped);
  // Cuts off the last 20 bytes.
  WriteFile(m_folder.File("truncated.so"), good.substr(0, good.size() - 20));
  const struct {
    std::string path;
    std::string key;
  } rows[] = {
      {QUERRIN_TEST_UNSIGNED_PLUGIN, TestKey()},
      {m_folder.File("flipped.so"), TestKey()},
      {m_folder.File("truncated.so"), TestKey()},
      {Plugin("codegen_plugin_a.other-key"), TestKey()},
      {Plugin("codegen_plugin_a"), ""},
      {m_folder.File("missing.so"), TestKey()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path + (row.key.empty() ? " without key" : ""));
    // Each row recreates the old output folder, to show that a library that fails the check never
    // removes it.
    MakeOldOutput("out");
    CCodeGenPlugin plugin(row.path, row.key);
    EXPECT_FALSE(plugin.IsLoaded());
    EXPECT_FALSE(plugin.LoadError().empty());
    EXPECT_FALSE(plugin.SetSrcFolder("out"));
    EXPECT_TRUE(Exists("out/stale.h"));
    testsupport::CaptureStdout quiet;
    // The return value is ignored; the call is there to show that no export runs.
    plugin.CreateSources(m_folder.File("schema.sql"));
    quiet.Finish();
    EXPECT_FALSE(plugin.CreateSrc("t", 1, "x"));
  }
  // No row wrote a single log line.
  EXPECT_EQ(Calls(), "");
}

TEST_F(CodeGenPluginTest, EachWrapperDrivesItsOwnLibrary) {
  CCodeGenPlugin first(Plugin("codegen_plugin_a"), TestKey());
  CCodeGenPlugin second(Plugin("codegen_plugin_b"), TestKey());
  first.SetSrcFolder("a_SRC_x");
  second.SetSrcFolder("b_SRC_x");
  // The A and B prefixes show that each wrapper's calls went to its own library.
  first.CreateSrc("t", 0, "");
  EXPECT_EQ(Calls(), "A SetSrcFolder a_SRC_x\nB SetSrcFolder b_SRC_x\nA fnCreateSrc t 0\n");
}

TEST_F(CodeGenPluginTest, TestProgramsTrustTheTestKey) {
  // This program is linked with the test key; the program for users is not
  // (a build test checks that).
  auto oneLine = [](std::string text) {
    // Line breaks are dropped before comparing, since only the key text matters.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
  };
  EXPECT_EQ(oneLine(CCodeGenPlugin::BuiltInTrustedKey()), oneLine(TestKey()));
  // Constructed without a key, the plug-in is checked against the built-in key.
  CCodeGenPlugin plugin(Plugin("codegen_plugin_a"));
  EXPECT_TRUE(plugin.IsLoaded()) << plugin.LoadError();
}

}  // namespace
