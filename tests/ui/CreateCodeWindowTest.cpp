// "&Create Code" in the main window with real, signed plug-ins: one case of
// each kind the user meets; the cases themselves are in CreateCodeTest.
#include <algorithm>
#include <set>
#include <utility>

#include <boost/filesystem.hpp>

#include "LanguageWindowFixture.h"

#include "support/FakeOpener.h"
#include "support/XDisplay.h"

// After gtest: X11 macros from FLTK headers clash with it.
#include <FL/Fl_Button.H>
#include <FL/Fl_Input_Choice.H>

namespace fs = boost::filesystem;
using testsupport::MakeDir;
using testsupport::ReadFile;
using uitest::LanguageWindowTest;

namespace {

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

TEST_F(CreateCodeWindowTest, SchemaFileGoneSinceOpeningIsToldAndNothingIsOffered) {
  LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  Install(alpha, "codegen_plugin_a");
  Languages()["{1}"] = alpha;
  Choose("Alpha");
  // What the last generation wrote stays when nothing new can take its place.
  MakeDir(folder.File("alpha_SRC_shop"));
  testsupport::WriteFile(folder.File("alpha_SRC_shop/customer.h"), "last run");
  fs::remove(shop);

  EXPECT_EQ(std::vector<std::string>{"The schema file could not be read:\n" + shop +
                                     "\nNo code was generated. Please open the schema file again."},
            CreateCode({"Close"}));
  EXPECT_EQ("", PluginCalls());
  EXPECT_EQ("last run", ReadFile(folder.File("alpha_SRC_shop/customer.h")));
}

// An unsigned library behind long names: its path once, the box no larger
// than a 1024 x 768 screen, with its button on it.
TEST_F(CreateCodeWindowTest, LoadFailureNamesTheLibraryOnceInABoxThatFitsTheScreen) {
  LanguageEntry alpha{"Alpha", "generator-for-a-language-whose-folder-name-goes-on-and-on-" + std::string(40, 'f'),
                      "r", "library-of-a-language-whose-file-name-goes-on-and-on-" + std::string(40, 'l') + ".so"};
  Install(alpha, "codegen_plugin_a.other-key");
  Languages()["{1}"] = alpha;
  Choose("Alpha");
  const std::string library = folder.File("VornakDLLs/" + alpha.localfolder + "/" + alpha.dll_file);

  int boxWidth = 0, boxHeight = 0;
  std::vector<std::pair<int, int>> buttonEdges;  // right and bottom edge of each visible button
  testsupport::WindowImage image;
  std::string error;
  std::vector<std::string> boxes = CreateCode({"Close"}, [&](Fl_Window* box) {
    boxWidth = box->w();
    boxHeight = box->h();
    for (int i = 0; i < box->children(); ++i) {
      Fl_Widget* child = box->child(i);
      if (dynamic_cast<Fl_Button*>(child) && child->visible()) buttonEdges.emplace_back(child->x() + child->w(), child->y() + child->h());
    }
    testsupport::CaptureWindow(uitest::TestDisplay(), uitest::WindowId(box), &image, &error,
                               files.File("load-failure.xwd"));
  });

  ASSERT_EQ(1u, boxes.size());
  std::string joined = boxes[0];
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  EXPECT_EQ(0u, joined.find("The code generator for Alpha could not be loaded:" + library + ": ")) << boxes[0];
  EXPECT_EQ(joined.find(library), joined.rfind(library)) << boxes[0];
  EXPECT_NE(std::string::npos, boxes[0].find('\n' + library.substr(0, 20))) << "the path begins a line";
  EXPECT_FALSE(fs::exists(folder.File(alpha.localfolder + "_SRC_shop")));

  ASSERT_FALSE(image.pixels.empty()) << error;
  EXPECT_EQ(boxWidth, image.width);
  EXPECT_EQ(boxHeight, image.height);
  EXPECT_LE(image.width, 1024);
  EXPECT_LE(image.height, 768);
  ASSERT_FALSE(buttonEdges.empty());
  for (const auto& edge : buttonEdges) {
    EXPECT_LE(edge.first, image.width);
    EXPECT_LE(edge.second, image.height);
  }
  // The text is drawn: dark text pixels right of the icon, in several rows.
  std::set<int> textRows;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 70; x < image.width; ++x) {
      if ((image.Pixel(x, y) & 0xFF) < 0x40) textRows.insert(y);
    }
  }
  EXPECT_GT(textRows.size(), 40u);
}

TEST_F(CreateCodeWindowTest, YesOpensTheFolderWithXdgOpenAndNoShell) {
  // A folder name with blanks, a ';', a '$(...)' and a '%': shown and opened
  // literally.
  LanguageEntry odd{"Odd", "my lang; touch pwned $(touch pwned2) %s", "r", "gen.so"};
  Install(odd, "codegen_plugin_a");
  Languages()["{1}"] = odd;
  Choose("Odd");

  testsupport::TempDir work;
  const std::string record = work.File("record");
  const std::string output = folder.File(odd.localfolder + "_SRC_shop");
  std::vector<std::string> boxes;
  {
    testsupport::FakeOpener opener(testsupport::RecordingOpener(record));
    boxes = CreateCode({"Yes"});
  }

  EXPECT_EQ(std::vector<std::string>{Question(output)}, boxes);
  EXPECT_EQ("1\n" + output + "\n", ReadFile(record));
  EXPECT_TRUE(fs::is_directory(output));
  EXPECT_FALSE(fs::exists(folder.File("pwned")) || fs::exists("pwned") || fs::exists(folder.File("pwned2")) ||
               fs::exists("pwned2"));
}

// A plug-in that writes nothing used to bring the question all the same,
// and "Yes" handed xdg-open a folder that was not there.
TEST_F(CreateCodeWindowTest, APluginThatWritesNothingIsToldAndNothingIsOffered) {
  LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  Install(alpha, "codegen_plugin_null");
  Languages()["{1}"] = alpha;
  Choose("Alpha");

  testsupport::TempDir work;
  const std::string record = work.File("record");
  std::vector<std::string> boxes;
  {
    testsupport::FakeOpener opener(testsupport::RecordingOpener(record));
    // Were the question asked, "Yes" would answer it.
    boxes = CreateCode({"Yes", "Yes"});
  }

  EXPECT_EQ(std::vector<std::string>{"No code was written to the folder\n" + folder.File("alpha_SRC_shop") +
                                     "\nThe code generator did not create it: it wrote nothing, or could not write "
                                     "there."},
            boxes);
  EXPECT_FALSE(fs::exists(record)) << "xdg-open was run";
  EXPECT_FALSE(fs::exists(folder.File("alpha_SRC_shop")));
}

TEST_F(CreateCodeWindowTest, YesWithoutAFileBrowserTellsTheUser) {
  LanguageEntry alpha{"Alpha", "alpha", "r", "gen.so"};
  Install(alpha, "codegen_plugin_a");
  Languages()["{1}"] = alpha;
  Choose("Alpha");

  std::vector<std::string> boxes;
  {
    testsupport::FakeOpener noOpener("");
    boxes = CreateCode({"Yes", "Close"});
  }

  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(Question(folder.File("alpha_SRC_shop")), boxes[0]);
  EXPECT_EQ(0u, boxes[1].find("The folder " + folder.File("alpha_SRC_shop") + " could not be opened: ")) << boxes[1];
}

}  // namespace
