// The program's one main window with its buttons, views and chooser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <FL/Fl_Double_Window.H>

#include "FtpClient/FTPClient.h"
#include "schema/DbTable.h"
#include "ui/LanguageList.h"

class CDBTableNames;
class CDBTableProperties;
class CToolDllLoader;
class Fl_Box;
class Fl_Button;
class Fl_Image;
class Fl_Input_Choice;
class Fl_Progress;
class Fl_Widget;

class CQuerrinFLTK : public Fl_Double_Window {
 public:
  // Builds the 610 x 560 window with its widgets and shows it. `title` must
  // outlive the window: FLTK keeps the pointer.
  explicit CQuerrinFLTK(const char* title);
  ~CQuerrinFLTK() override;

  CQuerrinFLTK(const CQuerrinFLTK&) = delete;
  CQuerrinFLTK& operator=(const CQuerrinFLTK&) = delete;

  // "Exit": asks "Do you want to exit application?"; on Yes the process ends
  // at once with status 3, without destructors.
  static void OnExit(Fl_Widget* widget, void* userData);

  // "Open Mysql Schema File": picks a schema script, reads it into the model,
  // lists its tables and makes "&Create Code" active. `userData` is the window.
  static void OnOpenSchema(Fl_Widget* widget, void* userData);

  // "Start Web Update" and "&Create Code"; `userData` is the window.
  static void OnWebUpdate(Fl_Widget* widget, void* userData);
  static void OnCreateCode(Fl_Widget* widget, void* userData);

  // Reads the language list `fileName` from the program folder into the
  // language map; true when every entry was read.
  bool ReadLanguageConfig(std::string fileName);

  // Shows in the columns view the columns of every table of the model named
  // exactly `tableName`; the last such table in file order stays shown. No
  // such table: the view keeps its rows.
  void ShowTableDetails(std::string tableName);

  // Puts one picture (a complete JPEG file of `size` bytes) into the picture
  // box, scaled to the box's current size; the copy shown before is deleted
  // first. Bytes that do not decode leave the box empty.
  void SetSlidePicture(const unsigned char* jpeg, std::size_t size);

  // The slideshow's timeout; `userData` is the window. Lets pending events
  // run, shows the next picture and arms itself again for 5 seconds later.
  static void OnSlideTimer(void* userData);

 private:
  friend struct CQuerrinFLTKTestPeer;

  // The language chooser's callback: nothing happens while its text changes.
  static void OnLanguageChosen(Fl_Widget* widget, void* userData);

  // Steps of Open schema after a file was picked.
  void OpenSchemaFile(const std::string& path);

  // Adds the language text of every entry of the language map to the
  // chooser's menu, in map order.
  void FillLanguageMenu();

  LanguageMap m_mapLanguages;               // CLSID text -> entry of the language list
  CToolDllLoader* m_pToolLoader = nullptr;  // created at start, never destroyed by the window
  nsFTP::CFTPClient m_ftpClient;            // lives and dies with the window; nothing connects it
  uint16_t m_nSlideIndex = 0;
  Fl_Button* m_pBtnOpenSchema = nullptr;
  CDBTableNames* m_pTableNames = nullptr;
  CDBTableProperties* m_pTableProperties = nullptr;
  Fl_Button* m_pBtnCreateCode = nullptr;
  Fl_Progress* m_pProgress = nullptr;
  Fl_Box* m_pBoxOutputFolder = nullptr;
  Fl_Button* m_pBtnExit = nullptr;
  Fl_Button* m_pBtnWebUpdate = nullptr;
  Fl_Input_Choice* m_pChoiceLanguage = nullptr;
  Fl_Box* m_pBoxPicture = nullptr;
  Fl_Image* m_pSlideImage = nullptr;  // owned: the picture copy the picture box shows
  CDbTableList m_dbTables;            // the schema last opened
  std::string m_strSchemaPath;        // path of the schema last read successfully
};

// Reads `path` into `tables` as Open schema does; false when the file cannot
// be read. Test seam: lets a test make the read fail in ways a file cannot,
// such as running out of memory. The program never changes it.
using SchemaReader = bool (*)(CDbTableList& tables, const std::string& path);
void SetSchemaReaderForTesting(SchemaReader reader);  // null restores the real reader
