// The main window: its construction, Exit, Open schema and the table click.
#include "ui/QuerrinFLTK.h"

#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Input_Choice.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Progress.H>
#include <FL/fl_ask.H>

#include "FtpClient/BlockingSocket.h"
#include "codegen/ToolDllLoader.h"
#include "platform/ProcessExit.h"
#include "ui/DBTableNames.h"
#include "ui/DBTableProperties.h"
#include "ui/FileChooser.h"
#include "ui/MessageBox.h"
#include "ui/SlidePictures.h"
#include "ui/TableViewDrawing.h"

namespace {

bool ReadWithSchemaReader(CDbTableList& tables, const std::string& path) { return tables.ReadDbTable(path); }

SchemaReader g_schemaReader = &ReadWithSchemaReader;

// The exit status a Windows build ends with when its quit message reaches
// the event loop (a raised SIGTERM with no handler).
constexpr int kQuitExitStatus = 3;

}  // namespace

void SetSchemaReaderForTesting(SchemaReader reader) {
  g_schemaReader = reader != nullptr ? reader : &ReadWithSchemaReader;
}

CQuerrinFLTK::CQuerrinFLTK(const char* title)
    : Fl_Double_Window(610, 560, title), m_ftpClient(nsSocket::CreateDefaultSocket(), 10, 2048, 0, "/") {
  // The window's own look and behaviour.
  box(FL_FLAT_BOX);
  color(FL_BACKGROUND_COLOR);
  selection_color(FL_BACKGROUND_COLOR);
  labeltype(FL_NO_LABEL);
  labelfont(FL_HELVETICA);
  labelsize(14);
  labelcolor(FL_FOREGROUND_COLOR);
  align(Fl_Align(FL_ALIGN_TOP));
  when(FL_WHEN_RELEASE);

  m_pBtnWebUpdate = new Fl_Button(15, 520, 141, 31, "Start Web Update");
  m_pBtnWebUpdate->callback(&CQuerrinFLTK::OnWebUpdate, this);

  m_pProgress = new Fl_Progress(15, 478, 587, 30);
  m_pProgress->minimum(0.0f);
  m_pProgress->maximum(1.0f);
  m_pProgress->color(fl_rgb_color(136, 136, 136));
  m_pProgress->selection_color(fl_rgb_color(68, 68, 255));
  m_pProgress->labelcolor(FL_WHITE);

  m_pBtnOpenSchema = new Fl_Button(165, 520, 177, 31, "Open Mysql Schema File");
  m_pBtnOpenSchema->callback(&CQuerrinFLTK::OnOpenSchema, this);

  m_pTableNames = new CDBTableNames();
  m_pTableNames->selection_color(FL_YELLOW);
  m_pTableNames->col_header(1);
  m_pTableNames->col_resize(1);
  m_pTableNames->cols(3);
  m_pTableNames->when(FL_WHEN_RELEASE);
  m_pTableNames->end();

  m_pTableProperties = new CDBTableProperties();
  m_pTableProperties->selection_color(FL_YELLOW);
  m_pTableProperties->col_header(1);
  m_pTableProperties->col_resize(1);
  m_pTableProperties->cols(4);
  m_pTableProperties->when(FL_WHEN_RELEASE);
  m_pTableProperties->end();

  // Inactive until a schema file has been read.
  m_pBtnCreateCode = new Fl_Button(496, 303, 99, 31, "&Create Code");
  m_pBtnCreateCode->deactivate();
  m_pBtnCreateCode->callback(&CQuerrinFLTK::OnCreateCode, this);

  m_pBoxPicture = new Fl_Box(250, 15, 320, 240);
  m_pBoxPicture->box(FL_BORDER_BOX);

  m_pBoxOutputFolder = new Fl_Box(240, 265, 350, 30, "Output Folder:");
  m_pBoxOutputFolder->box(FL_UP_BOX);
  m_pBoxOutputFolder->labelfont(FL_HELVETICA_BOLD_ITALIC);
  m_pBoxOutputFolder->labelsize(12);

  // The optional tool plug-in; its loader stays for the rest of the process.
  m_pToolLoader = CToolDllLoader::CreateForProcess();

  m_pChoiceLanguage = new Fl_Input_Choice(264, 305, 223, 30, "Select:");
  m_pChoiceLanguage->menubutton()->down_box(FL_BORDER_BOX);

  // The texts go to FLTK's menu unchanged, so '|', '/', '&', '\' and a
  // leading '_' keep their menu meanings and equal texts share one item.
  if (ReadLanguageConfig("Vornak.json")) FillLanguageMenu();
  m_pChoiceLanguage->callback(&CQuerrinFLTK::OnLanguageChosen, this);
  m_pChoiceLanguage->value("Select Language");

  m_pBtnExit = new Fl_Button(500, 520, 97, 31, "Exit");
  m_pBtnExit->callback(&CQuerrinFLTK::OnExit, this);

  SetSlidePicture(kSlidePictures[0].bytes, kSlidePictures[0].size);
  Fl::add_timeout(5.0, &CQuerrinFLTK::OnSlideTimer, this);

  end();
  set_modal();
  resizable(this);
  show();
}

CQuerrinFLTK::~CQuerrinFLTK() {
  // The program destroys its window only after the event loop has ended, but
  // a timeout left behind would otherwise reach a destroyed window.
  Fl::remove_timeout(&CQuerrinFLTK::OnSlideTimer, this);
  if (m_pSlideImage != nullptr) {
    m_pBoxPicture->image(nullptr);
    delete m_pSlideImage;
    m_pSlideImage = nullptr;
  }
}

void CQuerrinFLTK::OnExit(Fl_Widget*, void*) {
  if (fl_choice("Do you want to exit application?", fl_no, fl_yes, nullptr) == 1) {
    platform::EndProcessNow(kQuitExitStatus);
  }
}

void CQuerrinFLTK::OnLanguageChosen(Fl_Widget*, void*) {}

void CQuerrinFLTK::OnOpenSchema(Fl_Widget*, void* userData) {
  CQuerrinFLTK* window = static_cast<CQuerrinFLTK*>(userData);
  std::unique_ptr<IFileChooser> chooser = MakeFileChooser(Fl_Native_File_Chooser::BROWSE_FILE);
  chooser->title("Pick a file");
  chooser->type(Fl_Native_File_Chooser::BROWSE_FILE);
  chooser->filter("Text\t*.sql\ndl Files\t*.{cxx,h,c,dl}");
  chooser->directory("/var/tmp");
  switch (chooser->show()) {
    case -1: {
      const char* message = chooser->errmsg();
      std::printf("ERROR: %s\n", message != nullptr ? message : "");
      return;
    }
    case 1:
      std::printf("CANCEL\n");
      return;
    default:
      break;
  }
  const char* picked = chooser->filename();
  std::string path = picked != nullptr ? picked : "";
  std::printf("PICKED: %s\n", path.c_str());
  window->OpenSchemaFile(path);
}

void CQuerrinFLTK::OpenSchemaFile(const std::string& path) {
  m_dbTables.Clear();
  // Running out of memory (or any other exception) while the script is read
  // or listed must not take the window down: the model is dropped, which also
  // gives its memory back, the views, "&Create Code" and the stored path stay
  // as they were, as after a failed read, and the user is told.
  try {
    if (!g_schemaReader(m_dbTables, path)) return;
    std::string newPath = path;
    std::map<std::string, std::string> tableList;
    int counter = 1;
    for (const CDbTable* table : m_dbTables.m_lstTables) tableList.emplace(tableview::RowKey(counter++), table->m_strName);
    m_pTableNames->SetTableList(&tableList);  // all or nothing
    m_pBtnCreateCode->activate();
    m_strSchemaPath.swap(newPath);
  } catch (const std::bad_alloc&) {
    m_dbTables.Clear();
    ShowAlert("Not enough memory to read the schema file\n" + path);
  } catch (const std::exception& e) {
    m_dbTables.Clear();
    ShowAlert("The schema file could not be read\n" + path + "\n" + e.what());
  }
}

void CQuerrinFLTK::ShowTableDetails(std::string tableName) {
  for (CDbTable* table : m_dbTables.m_lstTables) {
    if (table->m_strName == tableName) m_pTableProperties->SetFieldList(&table->m_lstFields);
  }
}
