// Code generation per language with real, signed plug-in libraries.
#include "ui/CreateCode.h"

#include <stdlib.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "support/CaptureOutput.h"
#include "support/ProgramFolder.h"
#include "ui/CodeGenPluginRegistry.h"

namespace fs = boost::filesystem;
using testsupport::MakeDir;
using testsupport::ReadFile;

namespace {

std::string Plugin(const std::string& name) { return std::string(QUERRIN_TEST_PLUGIN_DIR) + "/" + name + ".so"; }

constexpr char kSchema[] = R"sql(
CREATE TABLE `customer` (
  `id` int(11) NOT NULL,
  `name` varchar(45) DEFAULT NULL
);
CREATE TABLE `orders` (
  `id` int(11) NOT NULL
);
)sql";

// Each test runs in its own process, so the plug-ins loaded by one never
// meet another test. The plug-ins write below the temporary program folder.
class CreateCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUERRIN_TEST_PLUGIN_ROOT", m_folder.path().c_str(), 1);
    MakeDir(m_folder.File("VornakDLLs"));
    testsupport::WriteFile(m_folder.File("shop.sql"), kSchema);
  }
  void TearDown() override { unsetenv("QUERRIN_TEST_PLUGIN_ROOT"); }

  // Puts a copy of the named test plug-in where `entry` expects its library.
  void Install(const LanguageEntry& entry, const std::string& plugin) {
    MakeDir(m_folder.File("VornakDLLs/" + entry.localfolder));
    fs::copy_file(Plugin(plugin), m_folder.File("VornakDLLs/" + entry.localfolder + "/" + entry.dll_file),
                  fs::copy_option::overwrite_if_exists);
  }

  CreateCodeOutcome Generate(const std::string& language) {
    testsupport::CaptureStdout quiet;  // the schema reader's trace
    return GenerateCode(m_languages, language, m_folder.File("shop.sql"), m_folder.path());
  }

  std::string Calls() const {
    return fs::exists(m_folder.File("calls.txt")) ? ReadFile(m_folder.File("calls.txt")) : "";
  }

  testsupport::ProgramFolder m_folder;
  LanguageMap m_languages;
};

TEST_F(CreateCodeTest, EachLanguageGeneratesWithItsOwnLibrary) {
  m_languages["{1}"] = LanguageEntry{"Alpha", "alpha", "r", "gen.so"};
  m_languages["{2}"] = LanguageEntry{"Beta", "beta", "r", "gen.so"};
  Install(m_languages["{1}"], "codegen_plugin_a");
  Install(m_languages["{2}"], "codegen_plugin_b");

  CreateCodeOutcome first = Generate("Alpha");
  CreateCodeOutcome second = Generate("Beta");

  EXPECT_TRUE(first.generated);
  EXPECT_EQ("alpha_SRC_shop", first.outputFolder);
  EXPECT_TRUE(second.generated);
  EXPECT_EQ("beta_SRC_shop", second.outputFolder);
  EXPECT_TRUE(first.failures.empty() && second.failures.empty());
  EXPECT_EQ(
      "A SetSrcFolder alpha_SRC_shop\nA fnCreateSrc customer " +
          std::to_string(fs::file_size(m_folder.File("alpha_SRC_shop/customer.archive"))) +
          "\nA fnCreateSrc orders " + std::to_string(fs::file_size(m_folder.File("alpha_SRC_shop/orders.archive"))) +
          "\nB SetSrcFolder beta_SRC_shop\nB fnCreateSrc customer " +
          std::to_string(fs::file_size(m_folder.File("beta_SRC_shop/customer.archive"))) + "\nB fnCreateSrc orders " +
          std::to_string(fs::file_size(m_folder.File("beta_SRC_shop/orders.archive"))) + "\n",
      Calls());
  EXPECT_NE(std::string::npos, ReadFile(m_folder.File("beta_SRC_shop/customer.h")).find("struct customer"));
}

TEST_F(CreateCodeTest, EntriesSharingALanguageTextEachGenerateInClsidOrder) {
  m_languages["{2}"] = LanguageEntry{"C", "second", "r", "b.so"};
  m_languages["{1}"] = LanguageEntry{"C", "first", "r", "a.so"};
  m_languages["{3}"] = LanguageEntry{"c", "other", "r", "a.so"};
  Install(m_languages["{1}"], "codegen_plugin_a");
  Install(m_languages["{2}"], "codegen_plugin_b");

  CreateCodeOutcome outcome = Generate("C");

  EXPECT_TRUE(outcome.generated);
  EXPECT_EQ("second_SRC_shop", outcome.outputFolder);
  EXPECT_TRUE(fs::is_regular_file(m_folder.File("first_SRC_shop/orders.h")));
  EXPECT_TRUE(fs::is_regular_file(m_folder.File("second_SRC_shop/orders.h")));
  EXPECT_FALSE(fs::exists(m_folder.File("other_SRC_shop")));
  EXPECT_EQ(0u, Calls().find("A SetSrcFolder first_SRC_shop\n"));
  EXPECT_NE(std::string::npos, Calls().find("B SetSrcFolder second_SRC_shop\n"));
}

TEST_F(CreateCodeTest, NothingRunsWithoutAMatchOrWithoutThePluginFolder) {
  m_languages["{1}"] = LanguageEntry{"Alpha", "alpha", "r", "gen.so"};
  Install(m_languages["{1}"], "codegen_plugin_a");

  for (const char* language : {"Select Language", "alpha", "Alpha ", ""}) {
    SCOPED_TRACE(language);
    CreateCodeOutcome outcome = Generate(language);
    EXPECT_FALSE(outcome.generated);
    EXPECT_TRUE(outcome.failures.empty());
  }
  fs::rename(m_folder.File("VornakDLLs"), m_folder.File("elsewhere"));
  CreateCodeOutcome outcome = Generate("Alpha");
  EXPECT_FALSE(outcome.generated);
  EXPECT_TRUE(outcome.failures.empty());
  EXPECT_EQ("", Calls());
}

TEST_F(CreateCodeTest, LibraryFailingItsSignatureIsReportedAndTriedAgainLater) {
  m_languages["{1}"] = LanguageEntry{"Alpha", "alpha", "r", "gen.so"};
  const std::string library = m_folder.File("VornakDLLs/alpha/gen.so");
  Install(m_languages["{1}"], "codegen_plugin_a.other-key");

  CreateCodeOutcome refused = Generate("Alpha");
  EXPECT_FALSE(refused.generated);
  ASSERT_EQ(1u, refused.failures.size());
  EXPECT_EQ("Alpha", refused.failures[0].language);
  EXPECT_EQ(library, refused.failures[0].library);
  EXPECT_FALSE(refused.failures[0].reason.empty());
  EXPECT_FALSE(fs::exists(m_folder.File("alpha_SRC_shop")));
  EXPECT_EQ("", Calls());
  std::string text = LoadFailureText(refused.failures);
  EXPECT_EQ(0u, text.find("The code generator for Alpha could not be loaded:\n" + library + ": "));
  EXPECT_NE(std::string::npos, text.find("Start Web Update"));

  // A missing library is refused the same way.
  fs::remove(library);
  EXPECT_EQ(1u, Generate("Alpha").failures.size());

  // The library is fetched again, properly signed this time.
  Install(m_languages["{1}"], "codegen_plugin_a");
  CreateCodeOutcome generated = Generate("Alpha");
  EXPECT_TRUE(generated.generated);
  EXPECT_TRUE(generated.failures.empty());
  EXPECT_TRUE(fs::is_regular_file(m_folder.File("alpha_SRC_shop/customer.h")));
}

TEST_F(CreateCodeTest, EachLibraryIsLoadedOnceAndKept) {
  LanguageEntry entry{"Alpha", "alpha", "r", "gen.so"};
  Install(entry, "codegen_plugin_a");
  const std::string library = m_folder.File("VornakDLLs/alpha/gen.so");

  std::string error;
  CCodeGenPlugin* first = CodeGenPluginFor(library, &error);
  ASSERT_NE(nullptr, first) << error;
  // A new copy on disk (as an update writes it) does not replace the loaded one.
  Install(entry, "codegen_plugin_b");
  EXPECT_EQ(first, CodeGenPluginFor(library, &error));

  m_languages["{1}"] = entry;
  Generate("Alpha");
  EXPECT_EQ(0u, Calls().find("A SetSrcFolder alpha_SRC_shop\n"));
}

}  // namespace
