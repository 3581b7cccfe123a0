// Code generation per language with real, signed plug-in libraries, and what
// the user is told about it. The window test drives one row of each kind
// through the real window; the cases live here.
#include "ui/CreateCode.h"

#include <stdlib.h>

#include <functional>
#include <memory>
#include <sstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "codegen/CodeGenPlugin.h"
#include "platform/FolderTree.h"
#include "support/CaptureOutput.h"
#include "support/ForkedChild.h"
#include "support/OwnMounts.h"
#include "support/ProgramFolder.h"
#include "ui/CodeGenPluginRegistry.h"

namespace fs = boost::filesystem;
using testsupport::MakeDir;
using testsupport::ReadFile;

namespace {

// Builds the path of a test plug-in from the directory given at build time, so
// "codegen_plugin_a.other-key" becomes "<dir>/codegen_plugin_a.other-key.so"; Add copies that file
// under the entry's own library name.
std::string Plugin(const std::string& name) { return std::string(QUERRIN_TEST_PLUGIN_DIR) + "/" + name + ".so"; }
// The key the program itself trusts, passed to GenerateCode by default; an empty key stands for a
// build without one.
std::string TestKey() { return CCodeGenPlugin::BuiltInTrustedKey(); }

// The report every row expects when no entry matches the chosen text or the plug-in folder is
// gone.
const char kDownloadFirst[] = "Please download dlls! Using Start Web Update Option";

// Two tables, so each working plug-in is expected to log one fnCreateSrc per table, customer
// before orders, after its SetSrcFolder.
constexpr char kSchema[] = R"sql(
CREATE TABLE `customer` (
  `id` int(11) NOT NULL,
  `name` varchar(45) DEFAULT NULL
);
CREATE TABLE `orders` (
  `id` int(11) NOT NULL
);
)sql";

// A program folder of its own with "VornakDLLs" and the schema "shop.sql".
// Loaded libraries stay registered for the process by path, so each scene's
// libraries lie in a folder no other scene uses.
struct Scene {
  Scene() {
    // The last argument 1 replaces whatever value a previous scene left, so each row's plug-ins
    // see this scene's folder.
    setenv("QUERRIN_TEST_PLUGIN_ROOT", folder.path().c_str(), 1);
    MakeDir(folder.File("VornakDLLs"));
    testsupport::WriteFile(folder.File("shop.sql"), kSchema);
  }
  ~Scene() {
    // Both variables are cleared so the next scene starts without them; the throw setting is only
    // set by one row and would otherwise reach every later row.
    unsetenv("QUERRIN_TEST_PLUGIN_ROOT");
    unsetenv("QUERRIN_TEST_PLUGIN_THROW");
  }

  // Adds `entry` under `clsid` and puts a copy of the named test plug-in
  // where it expects its library (none when `plugin` is empty).
  void Add(const std::string& clsid, const LanguageEntry& entry, const std::string& plugin) {
    // Adding under a CLSID that is already present replaces its entry, which the tests below use
    // to install a library again.
    languages[clsid] = entry;
    MakeDir(folder.File("VornakDLLs/" + entry.localfolder));
    if (!plugin.empty()) {
      // Overwriting lets a later Add put a different library at the same path, as the retry and
      // load-once tests do.
      fs::copy_file(Plugin(plugin), Library(entry), fs::copy_option::overwrite_if_exists);
    }
  }
  std::string Library(const LanguageEntry& entry) const {
    return folder.File("VornakDLLs/" + entry.localfolder + "/" + entry.dll_file);
  }

  // Swallows the standard output printed during the call; the key defaults to the trusted one.
  CreateCodeOutcome Generate(const std::string& language, const std::string& key = TestKey()) {
    testsupport::CaptureStdout quiet;  // the schema reader's trace
    return GenerateCode(languages, language, schema, folder.path(), key);
  }

  // The plug-ins' calls, one per line, without the byte counts (which the
  // plug-in host's own tests check).
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    if (!fs::exists(folder.File("calls.txt"))) return calls;
    std::istringstream lines(ReadFile(folder.File("calls.txt")));
    for (std::string line; std::getline(lines, line);) {
      // Only fnCreateSrc lines carry a trailing count, so "A fnCreateSrc customer 123" keeps "A
      // fnCreateSrc customer" while SetSrcFolder lines stay whole.
      if (line.find(" fnCreateSrc ") != std::string::npos) line.erase(line.rfind(' '));
      calls.push_back(line);
    }
    return calls;
  }

  testsupport::ProgramFolder folder;
  LanguageMap languages;
  // Declared after `folder`, so the folder already exists when this path is built from it.
  std::string schema = folder.File("shop.sql");
};

using Texts = std::vector<std::string>;

// Each row sets up its own scene, generates once and checks the outcome, the plug-in calls, the
// written header and the reports.
TEST(CreateCodeTest, WhatEachCaseGeneratesAndTells) {
  const LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  struct Row {
    const char* name;
    std::function<void(Scene&)> setUp;
    std::string language;
    bool withKey;
    bool generated;
    std::string outputFolder;
    Texts calls;
    // Each report must begin with its text here; "<library>" and "<schema>"
    // stand for the paths of the scene.
    Texts reports;
  } rows[] = {
      {"a matching entry generates with its library",
       [&](Scene& s) { s.Add("{1}", alpha, "codegen_plugin_a"); }, "Alpha", true, true, "alpha_SRC_shop",
       {"A SetSrcFolder alpha_SRC_shop", "A fnCreateSrc customer", "A fnCreateSrc orders"}, {}},
      {"entries sharing the text each generate in CLSID order; the last is named",
       [](Scene& s) {
         // Added out of order: the expected calls run {1} before {2}, so the order follows the
         // CLSID and not the insertion, and {3} with lower-case "c" takes no part.
         s.Add("{2}", {"C", "second", "r", "b.so"}, "codegen_plugin_b");
         s.Add("{1}", {"C", "first", "r", "a.so"}, "codegen_plugin_a");
         s.Add("{3}", {"c", "other", "r", "a.so"}, "codegen_plugin_a");
       },
       "C", true, true, "second_SRC_shop",
       {"A SetSrcFolder first_SRC_shop", "A fnCreateSrc customer", "A fnCreateSrc orders",
        "B SetSrcFolder second_SRC_shop", "B fnCreateSrc customer", "B fnCreateSrc orders"},
       {}},
      {"the chooser's first text matches nothing",
       [&](Scene& s) { s.Add("{1}", alpha, "codegen_plugin_a"); }, "Select Language", true, false, "", {},
       {kDownloadFirst}},
      {"letter case differs", [&](Scene& s) { s.Add("{1}", alpha, "codegen_plugin_a"); }, "alpha", true, false, "",
       {}, {kDownloadFirst}},
      {"a trailing blank differs", [&](Scene& s) { s.Add("{1}", alpha, "codegen_plugin_a"); }, "Alpha ", true,
       false, "", {}, {kDownloadFirst}},
      {"empty text", [&](Scene& s) { s.Add("{1}", alpha, "codegen_plugin_a"); }, "", true, false, "", {},
       {kDownloadFirst}},
      {"no plug-in folder",
       [&](Scene& s) {
         s.Add("{1}", alpha, "codegen_plugin_a");
         // The library stays intact but no longer lies under the folder name the lookup uses.
         fs::rename(s.folder.File("VornakDLLs"), s.folder.File("elsewhere"));
       },
       "Alpha", true, false, "", {}, {kDownloadFirst}},
      {"library signed with another key", [&](Scene& s) { s.Add("{1}", alpha, "codegen_plugin_a.other-key"); },
       "Alpha", true, false, "", {},
       {"The code generator for Alpha could not be loaded:\n<library>: signature does not verify"}},
      {"library missing", [&](Scene& s) { s.Add("{1}", alpha, ""); }, "Alpha", true, false, "", {},
       {"The code generator for Alpha could not be loaded:\n<library>: cannot open: No such file"}},
      {"one of two libraries fails, the other generates",
       [&](Scene& s) {
         s.Add("{1}", alpha, "codegen_plugin_a");
         // Same text as alpha but signed with another key: alpha still generates, and one load
         // failure is reported.
         s.Add("{2}", {"Alpha", "beta", "r", "gen.so"}, "codegen_plugin_a.other-key");
       },
       "Alpha", true, true, "alpha_SRC_shop",
       {"A SetSrcFolder alpha_SRC_shop", "A fnCreateSrc customer", "A fnCreateSrc orders"},
       {"The code generator for Alpha could not be loaded:\n"}},
      {"no trusted key", [&](Scene& s) { s.Add("{1}", alpha, "codegen_plugin_a"); }, "Alpha", false, false, "", {},
       {"No code generator can be loaded: this program was built without a key"}},
      {"schema file gone", [&](Scene& s) {
         s.Add("{1}", alpha, "codegen_plugin_a");
         fs::remove(s.schema);
       },
       "Alpha", true, false, "", {},
       {"The schema file could not be read:\n<schema>\nNo code was generated."}},
      {"a plug-in that writes nothing", [&](Scene& s) { s.Add("{1}", alpha, "codegen_plugin_null"); }, "Alpha", true,
       false, "", {},
       {"No code was written to the folder\n<folder>/alpha_SRC_shop\nThe code generator did not create it"}},
      {"a plug-in that throws", [&](Scene& s) {
         s.Add("{1}", alpha, "codegen_plugin_throwing");
         // The expected calls still reach orders, and the expected report names orders as the
         // table it stopped on, with the thrown value's kind unknown to the program.
         setenv("QUERRIN_TEST_PLUGIN_THROW", "orders int", 1);
       },
       "Alpha", true, false, "",
       {"throwing SetSrcFolder alpha_SRC_shop", "throwing fnCreateSrc customer", "throwing fnCreateSrc orders"},
       {"Code generation for Alpha stopped:\nThe code generator failed on table orders: an exception of a kind the "
        "program does not know\nThe generation stopped there: only the tables before it were handed over."}},
      {"schema path is a folder", [&](Scene& s) {
         s.Add("{1}", alpha, "codegen_plugin_a");
         fs::remove(s.schema);
         // A folder where the schema file was: reading it fails just as for a missing file.
         MakeDir(s.schema);
       },
       "Alpha", true, false, "", {},
       {"The schema file could not be read:\n<schema>\nNo code was generated."}},
  };
  // A fresh scene per row gives each row a folder no other row's loaded libraries use; the trace
  // names the row in any failure.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    row.setUp(scene);

    // Rows without a key pass an empty one, which the "no trusted key" row expects to stop every
    // load.
    CreateCodeOutcome outcome = scene.Generate(row.language, row.withKey ? TestKey() : "");
    const Texts reports = CreateCodeReports(outcome, scene.schema);

    EXPECT_EQ(row.generated, outcome.generated);
    EXPECT_EQ(row.outputFolder, outcome.outputFolder);
    EXPECT_EQ(row.calls, scene.Calls());
    // A header is only looked for when the row expects an output folder.
    if (!row.outputFolder.empty()) {
      EXPECT_NE(std::string::npos, ReadFile(scene.folder.File(row.outputFolder + "/customer.h")).find("struct customer"));
    }
    // Stops the row on a count mismatch so the index loop below stays within both vectors.
    ASSERT_EQ(row.reports.size(), reports.size());
    for (size_t i = 0; i < reports.size(); ++i) {
      // Each placeholder is replaced at its first place only, which is enough since each appears
      // at most once in a row's text.
      std::string expected = row.reports[i];
      for (const auto& place : {std::make_pair(std::string("<library>"), scene.Library(alpha)),
                                std::make_pair(std::string("<schema>"), scene.schema),
                                std::make_pair(std::string("<folder>"), scene.folder.path())}) {
        auto at = expected.find(place.first);
        if (at != std::string::npos) expected.replace(at, place.first.size(), place.second);
      }
      // Position 0 means the report begins with the expected text; anything after it, such as the
      // update hint, is not compared.
      EXPECT_EQ(0u, reports[i].find(expected)) << reports[i];
      // Each library is named once, and its reason does not name it again.
      for (const auto& failure : outcome.failures) {
        const std::string& text = reports[i];
        // A second find starting just past the first hit proves the library path appears only once
        // in this report.
        auto first = text.find(failure.library);
        if (first != std::string::npos) {
          EXPECT_EQ(std::string::npos, text.find(failure.library, first + 1)) << text;
        }
      }
    }
    if (!outcome.failures.empty()) {
      // Whenever a library failed, the first report must also point to the web update.
      EXPECT_NE(std::string::npos, reports.front().find("Start Web Update")) << reports.front();
    }
  }
}

// What GenerateCode and its reports come to in a child process: whether it
// counted a generation, then each report after a line "--".
std::string GenerateInChild(Scene& scene, const std::function<std::string(const std::function<std::string()>&)>& run,
                            const std::function<bool(std::string*)>& prepare = nullptr) {
  const std::string key = TestKey();
  // `run` decides where the body executes, such as with its own mounts or without privileges, and
  // hands back the text the body returns.
  return run([&]() -> std::string {
    std::string error;
    // A failed preparation returns its error as the whole result, which the mount test compares
    // against the mounting-not-allowed text.
    if (prepare && !prepare(&error)) return error;
    testsupport::CaptureStderr quiet;
    const CreateCodeOutcome outcome = scene.Generate("C++", key);
    std::string text = outcome.generated ? "generated" : "not generated";
    // For example one stopped generation gives "not generated\n--\nCode generation for C++
    // stopped:...".
    for (const std::string& report : CreateCodeReports(outcome, scene.schema)) text += "\n--\n" + report;
    return text;
  });
}

// The case the user met: a folder of theirs bind-mounted inside the old
// output folder was emptied, the removal then failed and the plug-in wrote
// beside what stayed, and a generation was reported.
TEST(CreateCodeTest, AnOldFolderWithAMountInsideIsToldAndNotGeneratedInto) {
  Scene scene;
  scene.Add("{1}", {"C++", "cpp", "r", "gen.so"}, "codegen_plugin_a");
  // The user's own data: the file inside must survive the attempt to clear the old output folder.
  testsupport::TempDir users;
  MakeDir(users.File("reports"));
  testsupport::WriteFile(users.File("reports/q3.txt"), "third quarter");
  // The old output of an earlier run, with the mount point and a stale header inside.
  const std::string old = scene.folder.File("cpp_SRC_shop");
  MakeDir(old + "/shared");
  testsupport::WriteFile(old + "/customer.h", "last run");

  const std::string outcome = GenerateInChild(
      scene, [](const std::function<std::string()>& body) { return testsupport::RunWithOwnMounts(body); },
      [&](std::string* error) { return testsupport::BindMount(users.path(), old + "/shared", error); });
  // A result starting with the not-allowed text means the system refused the mount, so the case
  // cannot be run here.
  if (outcome.rfind(testsupport::kMountingNotAllowed, 0) == 0) GTEST_SKIP() << outcome;

  EXPECT_EQ("not generated\n--\nCode generation for C++ stopped:\nThe old output folder\n" + old +
                "\ncould not be removed:\n" + old + "/shared: " + platform::kMountedElsewhereReason +
                "\nNothing was generated into it.",
            outcome);
  EXPECT_EQ("third quarter", ReadFile(users.File("reports/q3.txt")));
  // No call at all: the plug-in was never loaded into use once the old folder could not be
  // removed.
  EXPECT_TRUE(scene.Calls().empty());
}

TEST(CreateCodeTest, AnOldFolderWithASubFolderTheUserMayNotChangeIsToldAndNotGeneratedInto) {
  // Handing files to another user and dropping to it needs root.
  if (!testsupport::DropsPrivileges()) GTEST_SKIP() << "needs root: the sub-folder must belong to another user";
  Scene scene;
  scene.Add("{1}", {"C++", "cpp", "r", "gen.so"}, "codegen_plugin_a");
  const std::string old = scene.folder.File("cpp_SRC_shop");
  MakeDir(old + "/locked");
  testsupport::WriteFile(old + "/locked/pinned.h", "someone else's");
  testsupport::GiveToUnprivilegedUser(scene.folder.path());
  // The expected report names locked/pinned.h as the entry the unprivileged run may not remove.
  testsupport::GiveToUnprivilegedUser(old);

  const std::string outcome = GenerateInChild(
      scene, [](const std::function<std::string()>& body) { return testsupport::RunUnprivileged(body); });

  EXPECT_EQ("not generated\n--\nCode generation for C++ stopped:\nThe old output folder\n" + old +
                "\ncould not be removed:\n" + old + "/locked/pinned.h: Permission denied\nNothing was generated into it.",
            outcome);
  // The file the run could not remove keeps its content.
  EXPECT_EQ("someone else's", ReadFile(old + "/locked/pinned.h"));
  EXPECT_TRUE(scene.Calls().empty());
}

// The plug-in cannot create its folder in a program folder the user may not
// write: no generation is counted, and no folder that is not there offered.
TEST(CreateCodeTest, AProgramFolderTheUserMayNotWriteGetsNoGeneration) {
  // Without root the program folder would belong to the running user, who could then write it.
  if (!testsupport::DropsPrivileges()) GTEST_SKIP() << "needs root: the program folder must belong to another user";
  Scene scene;
  scene.Add("{1}", {"C++", "cpp", "r", "gen.so"}, "codegen_plugin_a");

  const std::string outcome = GenerateInChild(
      scene, [](const std::function<std::string()>& body) { return testsupport::RunUnprivileged(body); });

  // The report begins with the folder path the plug-in should have created and asks no question
  // about opening it.
  EXPECT_EQ("not generated\n--\nNo code was written to the folder\n" + scene.folder.File("cpp_SRC_shop") +
                "\nThe code generator did not create it: it wrote nothing, or could not write there.",
            outcome);
}

TEST(CreateCodeTest, EachLanguageGeneratesWithItsOwnLibrary) {
  Scene scene;
  scene.Add("{1}", {"Alpha", "alpha", "r", "gen.so"}, "codegen_plugin_a");
  // Both entries use the file name gen.so, but in different folders, so each must load from its
  // own path.
  scene.Add("{2}", {"Beta", "beta", "r", "gen.so"}, "codegen_plugin_b");

  CreateCodeOutcome first = scene.Generate("Alpha");
  CreateCodeOutcome second = scene.Generate("Beta");

  EXPECT_EQ("alpha_SRC_shop", first.outputFolder);
  EXPECT_EQ("beta_SRC_shop", second.outputFolder);
  // The calls of A and then B prove each language used its own library.
  EXPECT_EQ((Texts{"A SetSrcFolder alpha_SRC_shop", "A fnCreateSrc customer", "A fnCreateSrc orders",
                   "B SetSrcFolder beta_SRC_shop", "B fnCreateSrc customer", "B fnCreateSrc orders"}),
            scene.Calls());
  EXPECT_NE(std::string::npos, ReadFile(scene.folder.File("beta_SRC_shop/customer.h")).find("struct customer"));
}

TEST(CreateCodeTest, LibraryThatFailedIsTriedAgainAtTheNextPress) {
  Scene scene;
  const LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  scene.Add("{1}", alpha, "codegen_plugin_a.other-key");
  // The wrongly signed library gives exactly one failure; the loop-up does not keep it, as the
  // later presses show.
  ASSERT_EQ(1u, scene.Generate("Alpha").failures.size());

  // A missing library is refused the same way.
  fs::remove(scene.Library(alpha));
  // A failure on a missing file is counted once too, so failures are not remembered as a loaded
  // library.
  EXPECT_EQ(1u, scene.Generate("Alpha").failures.size());

  // The library is fetched again, properly signed this time.
  scene.Add("{1}", alpha, "codegen_plugin_a");
  CreateCodeOutcome generated = scene.Generate("Alpha");
  EXPECT_TRUE(generated.generated);
  EXPECT_TRUE(generated.failures.empty());
  EXPECT_TRUE(fs::is_regular_file(scene.folder.File("alpha_SRC_shop/customer.h")));
}

TEST(CreateCodeTest, EachLibraryIsLoadedOnceAndKept) {
  Scene scene;
  const LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  scene.Add("{1}", alpha, "codegen_plugin_a");

  std::string error;
  // Loads the library directly with the trusted key; an error text explains a null result.
  CCodeGenPlugin* first = CodeGenPluginFor(scene.Library(alpha), TestKey(), &error);
  ASSERT_NE(nullptr, first) << error;
  // A new copy on disk (as an update writes it) does not replace the loaded one.
  scene.Add("{1}", alpha, "codegen_plugin_b");
  // The same pointer back shows the library is kept by path and the new file on disk is not
  // loaded.
  EXPECT_EQ(first, CodeGenPluginFor(scene.Library(alpha), TestKey(), &error));

  scene.Generate("Alpha");
  // The first call still comes from A, so generation used the library loaded first, not the copy
  // of B now on disk.
  EXPECT_EQ("A SetSrcFolder alpha_SRC_shop", scene.Calls().at(0));
}

}  // namespace
