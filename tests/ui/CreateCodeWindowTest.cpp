// "&Create Code" in the main window with real, signed plug-ins.
#include <stdlib.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include "LanguageWindowFixture.h"

// After gtest: X11 macros from FLTK headers clash with it.
#include <FL/Fl_Input_Choice.H>

namespace fs = boost::filesystem;
using testsupport::ReadFile;
using uitest::LanguageWindowTest;

namespace {

const char kDownloadFirst[] = "Please download dlls! Using Start Web Update Option";

std::string Question(const std::string& folderPath) {
  return std::string(
             "Thanks for using Vornak Tool. \n Please contact provide for more updates! \n Please download updates "
             "from ") +
         QUERRIN_PRODUCT_URL + " \n\n Please find source code in \n" + folderPath +
         " \n Do you want to open folder location?";
}

class CreateCodeWindowTest : public LanguageWindowTest {
 protected:
  void SetUp() override {
    LanguageWindowTest::SetUp();
    StartWindow();
    OpenSchemaFile(shop);
  }
};

TEST_F(CreateCodeWindowTest, WithoutAMatchingLanguageTheUserIsToldToDownload) {
  LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  Install(alpha, "codegen_plugin_a");
  Languages()["{1}"] = alpha;

  for (const char* text : {"Select Language", "alpha", "Alpha ", ""}) {
    SCOPED_TRACE(text);
    Choose(text);
    EXPECT_EQ(std::vector<std::string>{kDownloadFirst}, CreateCode());
  }
  // A matching entry without the plug-in folder generates nothing either.
  fs::rename(folder.File("VornakDLLs"), folder.File("moved"));
  Choose("Alpha");
  EXPECT_EQ(std::vector<std::string>{kDownloadFirst}, CreateCode());
  EXPECT_EQ("", PluginCalls());
}

TEST_F(CreateCodeWindowTest, GeneratesIntoTheEntryFolderAndAsksToOpenIt) {
  LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  Install(alpha, "codegen_plugin_a");
  Languages()["{1}"] = alpha;
  Choose("Alpha");

  EXPECT_EQ(std::vector<std::string>{Question(folder.File("alpha_SRC_shop"))}, CreateCode({"No"}));
  const std::string header = ReadFile(folder.File("alpha_SRC_shop/customer.h"));
  EXPECT_NE(std::string::npos, header.find("struct customer {")) << header;
  EXPECT_TRUE(fs::is_regular_file(folder.File("alpha_SRC_shop/orders.h")));
  // The chooser and the map are left as they were.
  EXPECT_STREQ("Alpha", CQuerrinFLTKTestPeer::Language(window.get())->value());
  EXPECT_EQ(1u, Languages().size());
}

TEST_F(CreateCodeWindowTest, TwoLanguagesInOneRunEachUseTheirOwnLibrary) {
  LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  LanguageEntry beta{"Beta", "beta", "r", "gen.so"};
  Install(alpha, "codegen_plugin_a");
  Install(beta, "codegen_plugin_b");
  Languages()["{1}"] = alpha;
  Languages()["{2}"] = beta;

  Choose("Alpha");
  EXPECT_EQ(std::vector<std::string>{Question(folder.File("alpha_SRC_shop"))}, CreateCode());
  Choose("Beta");
  EXPECT_EQ(std::vector<std::string>{Question(folder.File("beta_SRC_shop"))}, CreateCode());

  const std::string calls = PluginCalls();
  EXPECT_NE(std::string::npos, calls.find("A SetSrcFolder alpha_SRC_shop\nA fnCreateSrc customer ")) << calls;
  EXPECT_NE(std::string::npos, calls.find("B SetSrcFolder beta_SRC_shop\nB fnCreateSrc customer ")) << calls;
  EXPECT_EQ(std::string::npos, calls.find("A SetSrcFolder beta")) << calls;
  EXPECT_TRUE(fs::is_regular_file(folder.File("beta_SRC_shop/orders.h")));
}

TEST_F(CreateCodeWindowTest, LibraryFailingItsSignatureIsToldAndNothingIsOffered) {
  LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  Install(alpha, "codegen_plugin_a.other-key");
  Languages()["{1}"] = alpha;
  Choose("Alpha");

  std::vector<std::string> boxes = CreateCode({"Close"});
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(0u, boxes[0].find("The code generator for Alpha could not be loaded:\n" +
                              folder.File("VornakDLLs/alpha/gen.so") + ": "))
      << boxes[0];
  EXPECT_FALSE(fs::exists(folder.File("alpha_SRC_shop")));
  EXPECT_EQ("", PluginCalls());

  // Once a properly signed copy is in place the next press generates.
  Install(alpha, "codegen_plugin_a");
  EXPECT_EQ(std::vector<std::string>{Question(folder.File("alpha_SRC_shop"))}, CreateCode());
  EXPECT_TRUE(fs::is_regular_file(folder.File("alpha_SRC_shop/customer.h")));
}

TEST_F(CreateCodeWindowTest, YesOpensTheFolderWithXdgOpenAndNoShell) {
  // A folder name with blanks, a ';', a '$(...)' and a '%': shown and opened
  // literally.
  LanguageEntry odd{"Odd", "my lang; touch pwned $(touch pwned2) %s", "r", "gen.so"};
  Install(odd, "codegen_plugin_a");
  Languages()["{1}"] = odd;
  Choose("Odd");

  testsupport::TempDir bin;
  const std::string record = bin.File("record");
  testsupport::WriteFile(bin.File("xdg-open"),
                         "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; } > '" + record + "'\n");
  chmod(bin.File("xdg-open").c_str(), 0755);
  const std::string oldPath = getenv("PATH");
  setenv("PATH", (bin.path() + ":" + oldPath).c_str(), 1);

  const std::string output = folder.File(odd.localfolder + "_SRC_shop");
  std::vector<std::string> boxes = CreateCode({"Yes"});
  setenv("PATH", oldPath.c_str(), 1);

  EXPECT_EQ(std::vector<std::string>{Question(output)}, boxes);
  EXPECT_EQ("1\n" + output + "\n", ReadFile(record));
  EXPECT_TRUE(fs::is_directory(output));
  EXPECT_FALSE(fs::exists(folder.File("pwned")) || fs::exists("pwned") || fs::exists(folder.File("pwned2")) ||
               fs::exists("pwned2"));
}

TEST_F(CreateCodeWindowTest, YesWithoutAFileBrowserTellsTheUser) {
  LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  Install(alpha, "codegen_plugin_a");
  Languages()["{1}"] = alpha;
  Choose("Alpha");

  testsupport::TempDir emptyBin;
  const std::string oldPath = getenv("PATH");
  setenv("PATH", emptyBin.path().c_str(), 1);
  std::vector<std::string> boxes = CreateCode({"Yes", "Close"});
  setenv("PATH", oldPath.c_str(), 1);

  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(Question(folder.File("alpha_SRC_shop")), boxes[0]);
  EXPECT_EQ(0u, boxes[1].find("The folder " + folder.File("alpha_SRC_shop") + " could not be opened: ")) << boxes[1];
}

TEST_F(CreateCodeWindowTest, EntriesSharingTheLanguageTextBothGenerateAndTheLastIsNamed) {
  LanguageEntry first{"C", "first", "r", "a.so"};
  LanguageEntry second{"C", "second", "r", "b.so"};
  Install(first, "codegen_plugin_a");
  Install(second, "codegen_plugin_b");
  Languages()["{2}"] = second;
  Languages()["{1}"] = first;
  Choose("C");

  EXPECT_EQ(std::vector<std::string>{Question(folder.File("second_SRC_shop"))}, CreateCode());
  EXPECT_TRUE(fs::is_regular_file(folder.File("first_SRC_shop/customer.h")));
  EXPECT_TRUE(fs::is_regular_file(folder.File("second_SRC_shop/customer.h")));
}

}  // namespace
