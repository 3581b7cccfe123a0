// The main window as built: geometry, settings, widgets, resizing, look.
#include <memory>
#include <regex>
#include <typeinfo>

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Progress.H>

#include "UiTestSupport.h"
#include "support/ProgramFolder.h"
#include "support/XDisplay.h"
#include "ui/AppMain.h"
#include "ui/JpegPicture.h"
#include "ui/SlidePictures.h"

namespace {

using Peer = CQuerrinFLTKTestPeer;

// A fixed title handed to the constructor so the label check can compare it exactly;
// MakeWindowTitle carries the build time and is checked only by pattern below.
const char kTitle[] = "Vornak Tool Freeware!(Ver:1.002,Date:Jan  1 2030-12:00:00)";

// Members are destroyed in reverse order, so the window goes before its program folder; TearDown
// resets it earlier still and then calls uitest::Pump before the next test's window is made.
class MainWindowTest : public ::testing::Test {
 protected:
  // The test display is chosen before any FLTK window exists, and the assertion stops the test
  // unless the window was exposed, so the geometry and pixel checks run on a mapped window.
  void SetUp() override {
    uitest::UseTestDisplay();
    window = std::make_unique<CQuerrinFLTK>(kTitle);
    ASSERT_TRUE(uitest::WaitUntilExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    uitest::Pump();
  }

  testsupport::ProgramFolder folder;
  std::unique_ptr<CQuerrinFLTK> window;
};

// The pattern takes any three-letter month, a day padded with a blank or digit, a four-digit year
// and a two-digit time, so it matches whenever the program is built; the title is streamed so a
// mismatch shows it.
TEST(WindowTitle, NamesProductVersionAndBuildTime) {
  EXPECT_TRUE(std::regex_match(MakeWindowTitle(), std::regex(R"(Vornak Tool Freeware!\(Ver:1\.002,Date:)"
                                                             R"([A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}-)"
                                                             R"([0-2][0-9]:[0-5][0-9]:[0-6][0-9]\))")))
      << MakeWindowTitle();
}

// 49 is FLTK's value of FL_BACKGROUND_COLOR, checked by both name and number; modal() returns a
// flag, hence the nonzero check, and a window that is its own resizable scales all children, as
// the resize test relies on.
TEST_F(MainWindowTest, HasItsOwnSettingsAndIsShownModal) {
  EXPECT_EQ(610, window->w());
  EXPECT_EQ(560, window->h());
  EXPECT_STREQ(kTitle, window->label());
  EXPECT_EQ(FL_FLAT_BOX, window->box());
  EXPECT_EQ(FL_BACKGROUND_COLOR, window->color());
  EXPECT_EQ(49u, window->color());
  EXPECT_EQ(FL_BACKGROUND_COLOR, window->selection_color());
  EXPECT_EQ(FL_NO_LABEL, window->labeltype());
  EXPECT_EQ(FL_HELVETICA, window->labelfont());
  EXPECT_EQ(14, window->labelsize());
  EXPECT_EQ(FL_FOREGROUND_COLOR, window->labelcolor());
  EXPECT_EQ(FL_ALIGN_TOP, window->align());
  EXPECT_EQ(FL_WHEN_RELEASE, window->when());
  // Fl_Window::default_callback takes an Fl_Window*, so it is cast to Fl_Callback* to compare with
  // what callback() returns.
  EXPECT_EQ(reinterpret_cast<Fl_Callback*>(&Fl_Window::default_callback), window->callback());
  EXPECT_NE(0u, window->modal());
  EXPECT_EQ(window.get(), window->resizable());
  EXPECT_TRUE(window->shown());
  EXPECT_TRUE(window->visible());
}

// Children are checked by index, so creation order in the constructor is tested too; inserting a
// widget shifts every later row, and a null label means the widget must have no label at all.
TEST_F(MainWindowTest, HoldsTenWidgetsInCreationOrder) {
  struct Row {
    const std::type_info& type;
    int x, y, w, h;
    const char* label;
  };
  const Row rows[] = {
      {typeid(Fl_Button), 15, 520, 141, 31, "Start Web Update"},
      {typeid(Fl_Progress), 15, 478, 587, 30, nullptr},
      {typeid(Fl_Button), 165, 520, 177, 31, "Open Mysql Schema File"},
      {typeid(CDBTableNames), 12, 19, 200, 328, "Database Tables"},
      {typeid(CDBTableProperties), 9, 356, 587, 116, "Table Details"},
      {typeid(Fl_Button), 496, 303, 99, 31, "&Create Code"},
      {typeid(Fl_Box), 250, 15, 320, 240, nullptr},
      {typeid(Fl_Box), 240, 265, 350, 30, "Output Folder:"},
      {typeid(Fl_Input_Choice), 264, 305, 223, 30, "Select:"},
      {typeid(Fl_Button), 500, 520, 97, 31, "Exit"},
  };
  ASSERT_EQ(10, window->children());
  int i = 0;
  for (const Row& row : rows) {
    Fl_Widget* child = window->child(i++);
    SCOPED_TRACE(row.label != nullptr ? row.label : row.type.name());
    // typeid of the dereferenced pointer gives the dynamic type, so a subclass of the expected
    // widget class fails this check.
    EXPECT_TRUE(typeid(*child) == row.type) << typeid(*child).name();
    EXPECT_EQ(row.x, child->x());
    EXPECT_EQ(row.y, child->y());
    EXPECT_EQ(row.w, child->w());
    EXPECT_EQ(row.h, child->h());
    if (row.label == nullptr) {
      EXPECT_EQ(nullptr, child->label());
    } else {
      EXPECT_STREQ(row.label, child->label());
    }
  }
}

// Each handler is a static member used as an Fl_Callback and must get the window as user data; the
// names table calls its own callback with itself, and the fields view keeps FLTK's default.
TEST_F(MainWindowTest, WiresEachButtonToItsActionWithTheWindow) {
  struct Row {
    Fl_Widget* widget;
    Fl_Callback* callback;
  };
  const Row rows[] = {
      {Peer::WebUpdateButton(window.get()), &CQuerrinFLTK::OnWebUpdate},
      {Peer::OpenButton(window.get()), &CQuerrinFLTK::OnOpenSchema},
      {Peer::CreateCode(window.get()), &CQuerrinFLTK::OnCreateCode},
      {Peer::ExitButton(window.get()), &CQuerrinFLTK::OnExit},
      {Peer::Language(window.get()), Peer::LanguageCallback()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.widget->label());
    EXPECT_EQ(row.callback, row.widget->callback());
    EXPECT_EQ(window.get(), row.widget->user_data());
  }
  CDBTableNames* names = Peer::Names(window.get());
  EXPECT_EQ(&CDBTableNames::TableNamesCallback, names->callback());
  EXPECT_EQ(names, names->user_data());
  EXPECT_EQ(reinterpret_cast<Fl_Callback*>(&Fl_Widget::default_callback), Peer::Fields(window.get())->callback());
}

// Create Code stays inactive until a schema is read; Fl_Menu_::size() counts the terminating item,
// so an empty menu reports 0 or 1.
TEST_F(MainWindowTest, StartsWithCreateCodeInactiveAndTheChooserAskingForALanguage) {
  EXPECT_FALSE(Peer::CreateCode(window.get())->active());
  Fl_Input_Choice* language = Peer::Language(window.get());
  EXPECT_STREQ("Select Language", language->value());
  EXPECT_EQ(FL_BORDER_BOX, language->menubutton()->down_box());
  // No "VornakDLLs" beside the program: the menu stays empty.
  EXPECT_LE(language->menubutton()->size(), 1);
  EXPECT_TRUE(Peer::SchemaPath(window.get()).empty());
  EXPECT_TRUE(Peer::Model(window.get()).m_lstTables.empty());
  EXPECT_EQ(0, Peer::SlideIndex(window.get()));
}

TEST_F(MainWindowTest, GivesProgressBarAndBoxesTheirLook) {
  Fl_Progress* progress = Peer::Progress(window.get());
  EXPECT_EQ(0.0f, progress->minimum());
  EXPECT_EQ(1.0f, progress->maximum());
  EXPECT_EQ(0.0f, progress->value());
  EXPECT_EQ(fl_rgb_color(136, 136, 136), progress->color());
  EXPECT_EQ(fl_rgb_color(68, 68, 255), progress->selection_color());
  EXPECT_EQ(FL_WHITE, progress->labelcolor());
  EXPECT_EQ(FL_BORDER_BOX, Peer::Picture(window.get())->box());
  Fl_Box* output = Peer::OutputFolder(window.get());
  EXPECT_EQ(FL_UP_BOX, output->box());
  EXPECT_EQ(FL_HELVETICA_BOLD_ITALIC, output->labelfont());
  EXPECT_EQ(12, output->labelsize());
}

// The two views share every setting but the column count, 3 for names and 4 for fields, and hold
// no rows until a schema is opened and a table clicked.
TEST_F(MainWindowTest, ConfiguresBothTableViews) {
  struct Row {
    Fl_Table_Row* view;
    int cols;
  };
  const Row rows[] = {{Peer::Names(window.get()), 3}, {Peer::Fields(window.get()), 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.view->label());
    EXPECT_EQ(FL_YELLOW, row.view->selection_color());
    EXPECT_EQ(1, row.view->col_header());
    EXPECT_EQ(1, row.view->col_resize());
    EXPECT_EQ(0, row.view->row_header());
    EXPECT_EQ(row.cols, row.view->cols());
    EXPECT_EQ(0, row.view->rows());
    EXPECT_EQ(FL_WHEN_RELEASE, row.view->when());
    EXPECT_EQ(Fl_Table_Row::SELECT_SINGLE, row.view->type());
  }
}

// before has room for exactly the ten children the layout test asserts.
TEST_F(MainWindowTest, ScalesEveryWidgetWhenResized) {
  int before[10][4];
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* c = window->child(i);
    before[i][0] = c->x(), before[i][1] = c->y(), before[i][2] = c->w(), before[i][3] = c->h();
  }
  // 1220x1120 is exactly twice 610x560, so every value should double within one pixel of rounding;
  // the Exit button at x 500 should land at 1000 ± 1.
  window->size(1220, 1120);
  uitest::Pump();
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* c = window->child(i);
    SCOPED_TRACE(i);
    EXPECT_NEAR(2 * before[i][0], c->x(), 1);
    EXPECT_NEAR(2 * before[i][1], c->y(), 1);
    EXPECT_NEAR(2 * before[i][2], c->w(), 1);
    EXPECT_NEAR(2 * before[i][3], c->h(), 1);
  }
}

// More than ten distinct colours shows the widgets were drawn, not just a blank fill.
TEST_F(MainWindowTest, DrawsItsWidgets) {
  testsupport::WindowImage image;
  std::string error;
  ASSERT_TRUE(testsupport::CaptureWindow(uitest::TestDisplay(), uitest::WindowId(window.get()), &image, &error))
      << error;
  ASSERT_EQ(610, image.width);
  ASSERT_EQ(560, image.height);
  EXPECT_GT(image.DistinctColours(), 10u);
  // Inside the progress bar, its grey.
  EXPECT_EQ(0x888888u, image.Pixel(300, 493));
  // The picture box shows the first slideshow picture over its border.
  std::unique_ptr<Fl_RGB_Image> picture = DecodeJpeg(kSlidePictures[0].bytes, kSlidePictures[0].size);
  ASSERT_NE(nullptr, picture);
  // The picture box starts at (250,15) and is 320 wide, so window pixel (250,100) shows picture
  // row 85, column 0, three bytes per pixel.
  const unsigned char* rgb = reinterpret_cast<const unsigned char*>(picture->data()[0]) + (85 * 320 + 0) * 3;
  // Packs the picture's red, green and blue bytes as 0xRRGGBB, the form Pixel returns.
  EXPECT_EQ(static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]), image.Pixel(250, 100));
  // The window's background colour beside the widgets.
  EXPECT_EQ(0xC0C0C0u, image.Pixel(605, 10));
}

}  // namespace
