// Shared helpers of the window tests.
#include "UiTestSupport.h"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Native_File_Chooser.H>
// Last: the X11 headers define macros (None, Bool) that clash with gtest.
#define FL_INTERNALS
#include <FL/x.H>

#include "support/ProcessState.h"
#include "support/XDisplay.h"

namespace uitest {
namespace {

// Created by the first UseTestDisplay call, kept for every later test in the process and deleted
// only in the environment's TearDown.
testsupport::XvfbServer* g_server = nullptr;
// Set only once FLTK has opened its display on this server, so TearDown closes nothing it did not
// open.
bool g_displayOpened = false;

// Stops the private server after the last test, once FLTK has let go of it.
class DisplayEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    // The display is closed before the server is deleted, so FLTK lets go of its connection while
    // the server still runs.
    if (g_displayOpened && fl_display != nullptr) fl_close_display();
    delete g_server;
    g_server = nullptr;
  }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// Every method reads or writes the single ChooserScript from Chooser(), so a test scripts result
// and filename beforehand and checks title, filter, type and show count afterwards.
class ScriptedChooser : public IFileChooser {
 public:
  explicit ScriptedChooser(int browseType) { Chooser().createdWithType = browseType; }
  void title(const char* text) override { Chooser().title = text; }
  void type(int browseType) override { Chooser().typeSet = browseType; }
  void filter(const char* patterns) override { Chooser().filter = patterns; }
  void directory(const char* folder) override { Chooser().directory = folder; }
  int show() override {
    ++Chooser().shown;
    return Chooser().result;
  }
  // The returned pointers stay valid only until the script's strings change, as at the reset after
  // each test.
  const char* filename() const override { return Chooser().filename.c_str(); }
  const char* errmsg() const override { return Chooser().errmsg.c_str(); }
};

std::unique_ptr<IFileChooser> MakeScripted(int browseType) { return std::make_unique<ScriptedChooser>(browseType); }

// Undoes the stand-in after each test.
class ChooserReset : public ::testing::EmptyTestEventListener {
  // Without this reset, a later test would still get the scripted chooser and the previous test's
  // answers.
  void OnTestEnd(const ::testing::TestInfo&) override {
    SetFileChooserFactoryForTesting(nullptr);
    Chooser() = ChooserScript();
  }
};

// Runs during static initialisation; gtest owns the appended listener.
const bool g_listenerAdded = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ChooserReset);
  return true;
}();

}  // namespace

void UseTestDisplay() {
  (void)g_environment;
  (void)g_listenerAdded;
  // Only the first call starts Xvfb and opens FLTK's display; DISPLAY is set first so that
  // fl_open_display connects to the private server.
  if (g_server == nullptr) {
    g_server = new testsupport::XvfbServer();
    ASSERT_TRUE(g_server->running()) << "Xvfb did not start";
    setenv("DISPLAY", g_server->display().c_str(), 1);
    fl_open_display();
    g_displayOpened = true;
    testsupport::AdoptProcessLocale();  // FLTK took the user's LC_CTYPE for good
  }
}

// Valid only after UseTestDisplay has created the server.
const std::string& TestDisplay() { return g_server->display(); }

bool PumpUntil(const std::function<bool()>& ready, int timeoutMs) {
  return testsupport::PollUntil(
      [&] {
        // Each poll handles pending events and draws before asking, so ready() sees the window as
        // shown.
        Fl::wait(0.0);
        Fl::flush();
        return ready();
      },
      timeoutMs, 2);
}

void Pump() {
  // Several non-blocking rounds, so events raised while handling earlier ones are handled too; the
  // flush then draws any damage.
  for (int i = 0; i < 5; ++i) Fl::wait(0.0);
  Fl::flush();
}

bool WaitUntilExposed(Fl_Window* window) {
  // The window is mapped once FLTK holds its X record and exposed once that record stops waiting
  // for the first Expose; the extra Pump handles the drawing that follows.
  bool exposed = PumpUntil([&] { return Fl_X::i(window) != nullptr && !Fl_X::i(window)->wait_for_expose; });
  Pump();
  return exposed;
}

// The X window id in decimal, the form xdotool and CaptureWindow take.
std::string WindowId(Fl_Window* window) { return std::to_string(fl_xid(window)); }

void SendMouse(Fl_Window* window, int event, int x, int y, int button) {
  // Fl::handle reads these globals, so they are set as FLTK's own event loop would set them; x and
  // y are relative to the window.
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = window->x_root() + x;
  Fl::e_y_root = window->y_root() + y;
  Fl::e_keysym = FL_Button + button;
  if (event == FL_PUSH) {
    // A press marks the button down and starts a fresh single click; a drag clears the click flag.
    Fl::e_state |= FL_BUTTON(button);
    Fl::e_is_click = 1;
    Fl::e_clicks = 0;
  } else if (event == FL_RELEASE) {
    Fl::e_state &= ~FL_BUTTON(button);
  } else if (event == FL_DRAG) {
    Fl::e_is_click = 0;
  }
  Fl::handle(event, window);
}

void Click(Fl_Window* window, int x, int y, int button) {
  // Move, press, release at one point: a complete click with no drag in between.
  SendMouse(window, FL_MOVE, x, y, button);
  SendMouse(window, FL_PUSH, x, y, button);
  SendMouse(window, FL_RELEASE, x, y, button);
}

void PressKey(Fl_Window* window, int key) {
  Fl::e_keysym = key;
  // Empty text, so the key acts by its keysym alone and inserts nothing.
  Fl::e_text = const_cast<char*>("");
  Fl::e_length = 0;
  Fl::handle(FL_KEYDOWN, window);
  Fl::handle(FL_KEYUP, window);
}

// Adds the box border and the widths of the columns before C, then the header and the heights of
// the rows above R. No scroll offset is applied, so the result holds only while the first row and
// column are in view. With border 2 and column 0 at width 60, C = 1 gives x = table x + 62 + half
// of column 1's width.
void CellCentre(Fl_Table* table, int R, int C, int* x, int* y) {
  int left = table->x() + Fl::box_dx(table->box());
  for (int c = 0; c < C; ++c) left += table->col_width(c);
  int top = table->y() + Fl::box_dy(table->box());
  if (R < 0) {
    *x = left + table->col_width(C) / 2;
    *y = top + table->col_header_height() / 2;
    return;
  }
  top += table->col_header_height();
  for (int r = 0; r < R; ++r) top += table->row_height(r);
  *x = left + table->col_width(C) / 2;
  *y = top + table->row_height(R) / 2;
}

ChooserScript& Chooser() {
  // A function-local static, so it exists before any code that runs during static initialisation
  // uses it.
  static ChooserScript script;
  return script;
}

void UseScriptedChooser() { SetFileChooserFactoryForTesting(&MakeScripted); }

namespace {

struct MessageWatch {
  std::string text;
  Fl_Window* main = nullptr;
};

// FLTK's message box is a window of its own holding the text in a box;
// whatever shown window is not the main one is taken for it.
void CloseMessageBox(void* data) {
  // The first shown window other than the main one is taken; labels of its non-button children
  // with two or more characters are read, the last one winning, and hiding it ends the message
  // box's wait. With no such window yet, it tries again 5 ms later.
  MessageWatch* watch = static_cast<MessageWatch*>(data);
  for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
    if (w == watch->main || !w->shown()) continue;
    for (int i = 0; i < w->children(); ++i) {
      Fl_Widget* child = w->child(i);
      if (dynamic_cast<Fl_Button*>(child) == nullptr && child->label() != nullptr && *child->label() != '\0' &&
          child->label()[1] != '\0') {
        watch->text = child->label();
      }
    }
    w->hide();
    return;
  }
  Fl::repeat_timeout(0.005, CloseMessageBox, data);
}

}  // namespace

std::string RunAndCloseMessageBox(const std::function<void()>& action) {
  MessageWatch watch;
  // Whatever window comes first at the moment of the call is treated as the main one and never
  // closed.
  watch.main = Fl::first_window();
  Fl::add_timeout(0.005, CloseMessageBox, &watch);
  action();
  // Removed in case no box came up, so the timer cannot fire later with a pointer to watch, which
  // lives on this stack.
  Fl::remove_timeout(CloseMessageBox, &watch);
  // Empty when no message box was shown.
  return watch.text;
}

void OpenSchema(CQuerrinFLTK* window, const std::string& path) {
  UseScriptedChooser();
  // 0 is what Fl_Native_File_Chooser::show returns for a picked file, whose path filename() then
  // gives.
  Chooser().result = 0;
  Chooser().filename = path;
  Fl_Button* button = CQuerrinFLTKTestPeer::OpenButton(window);
  // Window coordinates of the button's centre, since widgets inside a window are placed relative
  // to it.
  Click(window, button->x() + button->w() / 2, button->y() + button->h() / 2);
}

}  // namespace uitest
