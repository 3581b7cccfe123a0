// The built program, copied into a folder of its own, reading its language
// list at start from a real HTTP server.
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "settings/Curl_Util.h"
#include "settings/IniFile.h"
#include "support/HttpServer.h"
#include "support/ProgramFolder.h"
#include "support/XDisplay.h"

namespace fs = boost::filesystem;
using testsupport::ChildProcess;
using testsupport::PollUntil;
using testsupport::ReadFile;
using testsupport::RunCommand;

namespace {

class ProgramLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.running()) << "Xvfb did not start";
    ASSERT_EQ(0, RunCommand({"cp", QUERRIN_PROGRAM, folder.File("querrin")}, ""));
  }

  // Starts the copy and waits until its window is shown, which it is only
  // after the language list has been read.
  void StartAndWaitForWindow() {
    child = std::make_unique<ChildProcess>(std::vector<std::string>{folder.File("querrin")}, display.display(),
                                           folder.File("out.txt"));
    ASSERT_TRUE(child->started());
    ASSERT_TRUE(PollUntil([&] { return !testsupport::FindWindows(display.display(), "Vornak Tool Freeware!.*").empty(); },
                          10000, 5));
  }

  testsupport::XvfbServer display;
  testsupport::ProgramFolder folder;
  std::unique_ptr<ChildProcess> child;
};

TEST_F(ProgramLanguageTest, FirstStartWritesTheSettingsAndFetchesNothingWithoutPluginFolder) {
  StartAndWaitForWindow();
  EXPECT_TRUE(fs::exists(folder.File("AppConfig.ini")));
  EXPECT_FALSE(fs::exists(folder.File("VornakDLLs")));
}

TEST_F(ProgramLanguageTest, StartWithPluginFolderFetchesEveryListedLibraryBeforeTheWindowShows) {
  testsupport::HttpServer server;
  server.AddFile("/Telvarine/gen/a/gen.so", ReadFile(std::string(QUERRIN_TEST_PLUGIN_DIR) + "/codegen_plugin_a.so"));
  server.AddFile("/Telvarine/gen/b/gen.so", ReadFile(std::string(QUERRIN_TEST_PLUGIN_DIR) + "/codegen_plugin_b.so"));
  { CCurl_Util defaults; }
  WriteIni(folder.path() + "//AppConfig.ini", "HTTP_SERVER_DATA", "HttpURL", server.BaseUrl());
  fs::create_directory(folder.File("VornakDLLs"));
  testsupport::WriteFile(folder.File("Vornak.json"), R"({"Vornak":[
    {"language":"Alpha","localfolder":"alpha","remotefolder":"//gen//a","dll_file":"gen.so","CLSID":"2"},
    {"language":"Beta","localfolder":"beta","remotefolder":"//gen//b","dll_file":"gen.so","CLSID":"1"}]})");

  StartAndWaitForWindow();

  EXPECT_EQ((std::vector<std::string>{"//Telvarine//gen//a//gen.so", "//Telvarine//gen//b//gen.so"}),
            server.RequestPaths());
  EXPECT_EQ(ReadFile(std::string(QUERRIN_TEST_PLUGIN_DIR) + "/codegen_plugin_b.so"),
            ReadFile(folder.File("VornakDLLs/beta/gen.so")));
}

// A list nested 150,000 deep once crashed the program at every start, before
// its window showed; it is an unusable list like any other.
TEST_F(ProgramLanguageTest, StartWithAListNested150000DeepShowsTheWindow) {
  fs::create_directory(folder.File("VornakDLLs"));
  testsupport::WriteFile(folder.File("Vornak.json"),
                         R"({"Vornak":)" + std::string(150000, '[') + std::string(150000, ']') + "}");

  StartAndWaitForWindow();

  int status = -1;
  EXPECT_FALSE(child->Wait(0, &status)) << "ended with status " << status;
}

}  // namespace
