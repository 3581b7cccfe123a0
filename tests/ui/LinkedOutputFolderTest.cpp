// Create Code when the output folder is a link to a folder of the user's.
#include "ui/CreateCode.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "codegen/CodeGenPlugin.h"
#include "support/CaptureOutput.h"
#include "support/ProgramFolder.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The old output folder is removed before each generation. When the user
// made it a link to a folder elsewhere, the link goes; the folder it led
// to, sub-folders and links inside included, keeps every file.
TEST(LinkedOutputFolderTest, CreateCodeLeavesTheLinkedFoldersFilesUntouched) {
  testsupport::ProgramFolder program;
  testsupport::TempDir users;
  // The test plug-in writes its files under this folder; a failed assertion
  // must not leave it set for the tests that follow.
  struct PluginRoot {
    explicit PluginRoot(const std::string& path) { setenv("QUERRIN_TEST_PLUGIN_ROOT", path.c_str(), 1); }
    ~PluginRoot() { unsetenv("QUERRIN_TEST_PLUGIN_ROOT"); }
  } pluginRoot(program.path());
  MakeDir(users.File("sub/deeper"));
  WriteFile(users.File("notes.txt"), "mine");
  WriteFile(users.File("sub/deeper/plan.txt"), "mine too");
  ASSERT_EQ(0, symlink(users.File("sub").c_str(), users.File("link-inside").c_str()));
  ASSERT_EQ(0, symlink(users.path().c_str(), program.File("cpp_SRC_shop").c_str()));

  MakeDir(program.File("VornakDLLs/cpp"));
  fs::copy_file(std::string(QUERRIN_TEST_PLUGIN_DIR) + "/codegen_plugin_a.so", program.File("VornakDLLs/cpp/gen.so"));
  WriteFile(program.File("shop.sql"), "CREATE TABLE `customer` (\n  `id` int(11) NOT NULL\n);\n");
  LanguageMap languages;
  languages["{1}"] = LanguageEntry{"C++", "cpp", "//plugins//cpp", "gen.so"};

  CreateCodeOutcome outcome;
  {
    testsupport::CaptureStdout quiet;  // the schema reader's trace
    outcome = GenerateCode(languages, "C++", program.File("shop.sql"), program.path(),
                           CCodeGenPlugin::BuiltInTrustedKey());
  }

  EXPECT_TRUE(outcome.generated);
  EXPECT_TRUE(outcome.failures.empty());
  EXPECT_EQ("cpp_SRC_shop", outcome.outputFolder);
  EXPECT_EQ("mine", ReadFile(users.File("notes.txt")));
  EXPECT_EQ("mine too", ReadFile(users.File("sub/deeper/plan.txt")));
  EXPECT_TRUE(fs::is_symlink(users.File("link-inside")));
  EXPECT_FALSE(fs::exists(users.File("customer.h")));
  // The generation went into a new folder of the output folder's name.
  EXPECT_FALSE(fs::is_symlink(program.File("cpp_SRC_shop")));
  EXPECT_TRUE(fs::is_regular_file(program.File("cpp_SRC_shop/customer.h")));
}

}  // namespace
