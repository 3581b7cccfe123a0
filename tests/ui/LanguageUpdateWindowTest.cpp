// The language list at start and "Start Web Update", against a real HTTP
// server serving the list and signed plug-ins.
#include <set>

#include <boost/filesystem.hpp>

#include "LanguageWindowFixture.h"

// After gtest: X11 macros from FLTK headers clash with it.
#include <FL/Fl_Input_Choice.H>

namespace fs = boost::filesystem;
using testsupport::ReadFile;
using uitest::LanguageWindowTest;

namespace {

using Texts = std::vector<std::string>;
// Compared as whole message-box texts, so they must match the window's strings exactly.
const char kThanks[] = "Thanks for downloading Application files!";
const char kFailed[] = "Fail to download dll files.Please contact application provider.";

// clsid goes into the JSON as written. Pass R"("{1}")" for a string or "1" for a number.
std::string Entry(const std::string& language, const std::string& localfolder, const std::string& remotefolder,
                  const std::string& dll_file, const std::string& clsid) {
  return R"({"language":")" + language + R"(","localfolder":")" + localfolder + R"(","remotefolder":")" +
         remotefolder + R"(","dll_file":")" + dll_file + R"(","CLSID":)" + clsid + "}";
}

std::string List(const std::vector<std::string>& entries) {
  std::string json = R"({"Vornak":[)";
  for (size_t i = 0; i < entries.size(); ++i) json += (i ? "," : "") + entries[i];
  return json + "]}";
}

class LanguageUpdateWindowTest : public LanguageWindowTest {
 protected:
  // Each test starts with a server whose address is written into AppConfig.ini before any window
  // starts.
  void SetUp() override {
    LanguageWindowTest::SetUp();
    UseServer();
  }

  // This is the typed value of the input choice, which is separate from its menu items.
  std::string ChooserText() { return CQuerrinFLTKTestPeer::Language(window.get())->value(); }
  std::vector<std::string> MapKeys() {
    std::vector<std::string> keys;
    for (const auto& kv : Languages()) keys.push_back(kv.first);
    return keys;
  }

  // Every path in the program folder, relative to it.
  std::set<std::string> ProgramTree() const {
    std::set<std::string> paths;
    for (fs::recursive_directory_iterator it(folder.path()), end; it != end; ++it) {
      paths.insert(it->path().string().substr(folder.path().size() + 1));
    }
    return paths;
  }

  // A list of Alpha (plug-in A) and Beta (plug-in B), both served.
  void ServeAlphaAndBeta() {
    // Both libraries are named "gen.so" but sit in different local folders. The doubled slashes in
    // remotefolder are collapsed by ServePlugin and Requests.
    ServeList(List({Entry("Alpha", "alpha", "//gen//a", "gen.so", R"("{1}")"),
                    Entry("Beta", "beta", "//gen//b", "gen.so", R"("{2}")")}));
    ServePlugin("//gen//a", "gen.so", "codegen_plugin_a");
    ServePlugin("//gen//b", "gen.so", "codegen_plugin_b");
  }
};

// A list on disk is ignored at start when "VornakDLLs" is missing. There is no request, no menu,
// and the folder is not created.
TEST_F(LanguageUpdateWindowTest, StartWithoutPluginFolderDownloadsNothing) {
  ServeAlphaAndBeta();
  testsupport::WriteFile(folder.File("Vornak.json"), List({Entry("Alpha", "alpha", "//gen//a", "gen.so", "1")}));

  StartWindow();

  EXPECT_TRUE(MenuTexts().empty());
  EXPECT_TRUE(Languages().empty());
  EXPECT_EQ("Select Language", ChooserText());
  EXPECT_TRUE(Requests().empty());
  // The settings were loaded all the same (and kept).
  EXPECT_TRUE(fs::exists(folder.File("AppConfig.ini")));
  EXPECT_FALSE(fs::exists(folder.File("VornakDLLs")));
}

// Menu items follow CLSID order and carry each language name once: {A} and {B} are both "Alpha",
// and {C} is "Gamma". The downloads still follow document order. Starting does not change the
// chooser's text.
TEST_F(LanguageUpdateWindowTest, StartWithPluginFolderDownloadsEveryLibraryAndFillsTheMenuInClsidOrder) {
  ServePlugin("//gen//a", "gen.so", "codegen_plugin_a");
  ServePlugin("//gen//b", "gen.so", "codegen_plugin_b");
  fs::create_directory(folder.File("VornakDLLs"));
  testsupport::WriteFile(folder.File("Vornak.json"),
                         List({Entry("Gamma", "gamma", "//gen//b", "gen.so", R"("{C}")"),
                               Entry("Alpha", "alpha", "//gen//a", "gen.so", R"("{B}")"),
                               Entry("Alpha", "alpha2", "//gen//b", "gen.so", R"("{A}")")}));

  StartWindow();

  EXPECT_EQ((Texts{"Alpha", "Gamma"}), MenuTexts());
  EXPECT_EQ((Texts{"{A}", "{B}", "{C}"}), MapKeys());
  EXPECT_EQ("Select Language", ChooserText());
  EXPECT_EQ((Texts{"/Telvarine/gen/b/gen.so", "/Telvarine/gen/a/gen.so", "/Telvarine/gen/b/gen.so"}), Requests());
  EXPECT_EQ(ReadFile(uitest::TestPlugin("codegen_plugin_a")), ReadFile(folder.File("VornakDLLs/alpha/gen.so")));
  EXPECT_EQ(ReadFile(uitest::TestPlugin("codegen_plugin_b")), ReadFile(folder.File("VornakDLLs/alpha2/gen.so")));
}

// When Beta's library is missing the read fails. The map keeps Alpha, read before the failure, but
// the menu stays empty.
TEST_F(LanguageUpdateWindowTest, StartWithUnreadableListOrFailingDownloadLeavesTheMenuEmpty) {
  fs::create_directory(folder.File("VornakDLLs"));
  // The first library is there, the second is not.
  ServePlugin("//gen//a", "gen.so", "codegen_plugin_a");
  testsupport::WriteFile(folder.File("Vornak.json"), List({Entry("Alpha", "alpha", "//gen//a", "gen.so", "1"),
                                                          Entry("Beta", "beta", "//gen//missing", "gen.so", "2")}));
  StartWindow();
  EXPECT_TRUE(MenuTexts().empty());
  EXPECT_EQ((std::vector<std::string>{"1"}), MapKeys());
  window.reset();

  // With no list file at all, a fresh start leaves both the map and the menu empty.
  fs::remove(folder.File("Vornak.json"));
  StartWindow();
  EXPECT_TRUE(MenuTexts().empty());
  EXPECT_TRUE(Languages().empty());
}

// The update fetches the list first and then each library. It saves the served list byte for byte
// and rebuilds the menu, but keeps the text typed into the chooser.
TEST_F(LanguageUpdateWindowTest, UpdateFetchesListAndLibrariesAndRenewsOnlyTheMenu) {
  ServeAlphaAndBeta();
  StartWindow();
  Choose("typed by hand");

  EXPECT_EQ(Texts{kThanks}, WebUpdate());

  EXPECT_EQ((Texts{"Alpha", "Beta"}), MenuTexts());
  EXPECT_EQ((Texts{"{1}", "{2}"}), MapKeys());
  EXPECT_EQ("typed by hand", ChooserText());
  EXPECT_EQ(ReadFile(server->root() + "/Telvarine/Vornak/Vornak.json"), ReadFile(folder.File("Vornak.json")));
  EXPECT_EQ(ReadFile(uitest::TestPlugin("codegen_plugin_b")), ReadFile(folder.File("VornakDLLs/beta/gen.so")));
  EXPECT_EQ((Texts{"/Telvarine/Vornak/Vornak.json", "/Telvarine/gen/a/gen.so", "/Telvarine/gen/b/gen.so"}),
            Requests());

  // An empty list empties the menu.
  ServeList(R"({"Vornak":[]})");
  EXPECT_EQ(Texts{kThanks}, WebUpdate());
  EXPECT_TRUE(MenuTexts().empty());
  EXPECT_TRUE(Languages().empty());
}

TEST_F(LanguageUpdateWindowTest, FailedListDownloadChangesNothing) {
  ServeAlphaAndBeta();
  StartWindow();
  ASSERT_EQ(Texts{kThanks}, WebUpdate());
  const std::string listBefore = ReadFile(folder.File("Vornak.json"));

  // When the list cannot be fetched, the menu, the map and the saved list all stay as they were.
  fs::remove(server->root() + "/Telvarine/Vornak/Vornak.json");
  EXPECT_EQ(Texts{kFailed}, WebUpdate());
  EXPECT_EQ((Texts{"Alpha", "Beta"}), MenuTexts());
  EXPECT_EQ((Texts{"{1}", "{2}"}), MapKeys());
  EXPECT_EQ(listBefore, ReadFile(folder.File("Vornak.json")));

  // A server that is not there at all.
  server.reset();
  EXPECT_EQ(Texts{kFailed}, WebUpdate());
  EXPECT_EQ((Texts{"Alpha", "Beta"}), MenuTexts());
  EXPECT_EQ(2u, Languages().size());
}

// Gamma {3} is read and fetched before Delta's library fails. The map then holds only {3}, while
// the menu still shows the previous update's items.
TEST_F(LanguageUpdateWindowTest, FailedLibraryDownloadKeepsTheOldMenuAndTheEntriesReadBefore) {
  ServeAlphaAndBeta();
  StartWindow();
  ASSERT_EQ(Texts{kThanks}, WebUpdate());

  ServeList(List({Entry("Gamma", "gamma", "//gen//a", "gen.so", R"("{3}")"),
                  Entry("Delta", "delta", "//gen//gone", "gen.so", R"("{4}")"),
                  Entry("Alpha", "alpha", "//gen//a", "gen.so", R"("{1}")")}));
  EXPECT_EQ(Texts{kFailed}, WebUpdate());
  EXPECT_EQ((Texts{"Alpha", "Beta"}), MenuTexts());
  EXPECT_EQ((Texts{"{3}"}), MapKeys());

  // "&Create Code" for an item no longer in the map finds no plug-in.
  OpenSchemaFile(shop);
  Choose("Alpha");
  EXPECT_EQ(Texts{"Please download dlls! Using Start Web Update Option"}, CreateCode());
}

// The reader's own test has every kind of hostile name; this is one of them
// end to end.
TEST_F(LanguageUpdateWindowTest, HostileListWritesNothingOutsideThePluginFolder) {
  ServePlugin("//gen//a", "gen.so", "codegen_plugin_a");
  ServePlugin("//gen//a", "escaped.so", "codegen_plugin_a");
  ServeList(List({Entry("Good", "good", "//gen//a", "gen.so", "1"), Entry("Evil", "..", "//gen//a", "escaped.so", "2")}));
  StartWindow();

  EXPECT_EQ(Texts{kFailed}, WebUpdate());

  EXPECT_EQ((std::set<std::string>{"AppConfig.ini", "Vornak.json", "VornakDLLs", "VornakDLLs/good",
                                   "VornakDLLs/good/gen.so"}),
            ProgramTree());
  EXPECT_FALSE(fs::exists(fs::path(folder.path()).parent_path() / "escaped.so"));
  // Only the list and the good library were fetched.
  EXPECT_EQ(2u, Requests().size());
  EXPECT_EQ((Texts{"1"}), MapKeys());
  EXPECT_TRUE(MenuTexts().empty());
}

// A list nested far deeper than any real one is an unusable list: refused
// before the JSON reader would overflow the stack on it.
TEST_F(LanguageUpdateWindowTest, ListNested150000DeepIsAFailedUpdate) {
  ServeAlphaAndBeta();
  StartWindow();
  ASSERT_EQ(Texts{kThanks}, WebUpdate());

  const std::string deep = R"({"Vornak":)" + std::string(150000, '[') + std::string(150000, ']') + "}";
  ServeList(deep);
  EXPECT_EQ(Texts{kFailed}, WebUpdate());
  EXPECT_EQ(deep, ReadFile(folder.File("Vornak.json")));
  EXPECT_TRUE(Languages().empty());
  EXPECT_EQ((Texts{"Alpha", "Beta"}), MenuTexts());

  // Started again with the list saved and "VornakDLLs" in place.
  window.reset();
  // The restart reads the saved deep list, fails, and shows an empty menu.
  StartWindow();
  EXPECT_TRUE(MenuTexts().empty());
  EXPECT_TRUE(Languages().empty());
}

// Alpha is served first as "codegen_plugin_a.other-key". Create Code then reports that Alpha's
// generator could not be loaded and produces no output folder.
TEST_F(LanguageUpdateWindowTest, LibraryFailingItsSignatureWorksAfterALaterUpdate) {
  ServeList(List({Entry("Alpha", "alpha", "//gen//a", "gen.so", R"("{1}")")}));
  ServePlugin("//gen//a", "gen.so", "codegen_plugin_a.other-key");
  StartWindow();
  ASSERT_EQ(Texts{kThanks}, WebUpdate());
  OpenSchemaFile(shop);
  Choose("Alpha");

  Texts refused = CreateCode({"Close"});
  ASSERT_EQ(1u, refused.size());
  EXPECT_EQ(0u, refused[0].find("The code generator for Alpha could not be loaded:")) << refused[0];
  EXPECT_FALSE(fs::exists(folder.File("alpha_SRC_shop")));

  // The provider puts a properly signed library up; the user updates.
  ServePlugin("//gen//a", "gen.so", "codegen_plugin_a");
  ASSERT_EQ(Texts{kThanks}, WebUpdate());
  Texts asked = CreateCode({"No"});
  ASSERT_EQ(1u, asked.size());
  EXPECT_NE(std::string::npos, asked[0].find(folder.File("alpha_SRC_shop"))) << asked[0];
  EXPECT_TRUE(fs::is_regular_file(folder.File("alpha_SRC_shop/customer.h")));
}

}  // namespace
