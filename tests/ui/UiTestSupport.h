// What the window tests share: a private display for the FLTK windows of
// this test program, event pumping, mouse events through FLTK's dispatch,
// a stand-in for the file dialog and a look inside the main window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <FL/Fl_Window.H>

#include "ui/DBTableNames.h"
#include "ui/DBTableProperties.h"
#include "ui/FileChooser.h"
#include "ui/QuerrinFLTK.h"

namespace uitest {

// Starts (once per program) a private Xvfb and points DISPLAY at it, before
// FLTK opens its display. Fails the test when no server starts.
void UseTestDisplay();
const std::string& TestDisplay();

// Lets FLTK handle events until `ready` is true or `timeoutMs` passes.
bool PumpUntil(const std::function<bool()>& ready, int timeoutMs = 3000);
// Lets FLTK handle what is pending, and draw.
void Pump();
// Waits until the X server has exposed (mapped) the shown window, then draws.
bool WaitUntilExposed(Fl_Window* window);
// The X window id of a shown window, as text for xdotool and xwd.
std::string WindowId(Fl_Window* window);

// Sends a mouse event (FL_PUSH, FL_DRAG, FL_RELEASE, FL_MOVE) at window
// coordinates through FLTK's event dispatch, as the X event would.
void SendMouse(Fl_Window* window, int event, int x, int y, int button = FL_LEFT_MOUSE);
// A press and a release at the same point.
void Click(Fl_Window* window, int x, int y, int button = FL_LEFT_MOUSE);
// A key press (FL_KEYDOWN then FL_KEYUP) through FLTK's dispatch.
void PressKey(Fl_Window* window, int key);

// The middle of cell (R, C) of a table view, in window coordinates; R == -1
// is the column header row.
void CellCentre(Fl_Table* table, int R, int C, int* x, int* y);

// Stand-in for the file dialog: what the next chooser answers and what the
// last one was told.
struct ChooserScript {
  int result = 0;              // show(): 0 picked, 1 cancelled, -1 failed
  std::string filename;        // the picked path
  std::string errmsg = "No error";
  int createdWithType = -1;
  int typeSet = -1;
  std::string title, filter, directory;
  int shown = 0;
};
ChooserScript& Chooser();
// Installs the stand-in for the rest of the test (reset per test).
void UseScriptedChooser();

// Text of the first message box that opens while `action` runs; the box is
// closed as soon as it is seen. Empty when none opened.
std::string RunAndCloseMessageBox(const std::function<void()>& action);

// Clicks "Open Mysql Schema File" with `path` picked.
void OpenSchema(CQuerrinFLTK* window, const std::string& path);

}  // namespace uitest

// Read access to the main window's members.
struct CQuerrinFLTKTestPeer {
  static CDBTableNames* Names(CQuerrinFLTK* w) { return w->m_pTableNames; }
  static CDBTableProperties* Fields(CQuerrinFLTK* w) { return w->m_pTableProperties; }
  static Fl_Button* CreateCode(CQuerrinFLTK* w) { return w->m_pBtnCreateCode; }
  static Fl_Button* OpenButton(CQuerrinFLTK* w) { return w->m_pBtnOpenSchema; }
  static Fl_Button* ExitButton(CQuerrinFLTK* w) { return w->m_pBtnExit; }
  static Fl_Button* WebUpdateButton(CQuerrinFLTK* w) { return w->m_pBtnWebUpdate; }
  static Fl_Progress* Progress(CQuerrinFLTK* w) { return w->m_pProgress; }
  static Fl_Box* OutputFolder(CQuerrinFLTK* w) { return w->m_pBoxOutputFolder; }
  static Fl_Box* Picture(CQuerrinFLTK* w) { return w->m_pBoxPicture; }
  static Fl_Input_Choice* Language(CQuerrinFLTK* w) { return w->m_pChoiceLanguage; }
  static CDbTableList& Model(CQuerrinFLTK* w) { return w->m_dbTables; }
  static LanguageMap& Languages(CQuerrinFLTK* w) { return w->m_mapLanguages; }
  static const std::string& SchemaPath(CQuerrinFLTK* w) { return w->m_strSchemaPath; }
  static uint16_t SlideIndex(CQuerrinFLTK* w) { return w->m_nSlideIndex; }
  static Fl_Image* SlideImage(CQuerrinFLTK* w) { return w->m_pSlideImage; }
  static CToolDllLoader* ToolLoader(CQuerrinFLTK* w) { return w->m_pToolLoader; }
  static Fl_Callback* LanguageCallback() { return &CQuerrinFLTK::OnLanguageChosen; }
};
