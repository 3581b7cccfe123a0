// The main window's language list, "Start Web Update" and "&Create Code".
#include "ui/QuerrinFLTK.h"

#include <exception>
#include <new>

#include <FL/Fl_Input_Choice.H>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "codegen/CodeGenPlugin.h"
#include "log/FileLogMsg.h"
#include "log/FileUtil.h"
#include "platform/FolderOpener.h"
#include "platform/PathSeparator.h"
#include "settings/Curl_Util.h"
#include "ui/CreateCode.h"
#include "ui/MessageBox.h"
#include "ui/OutputFolderName.h"

namespace {

const char kDownloadFailed[] = "Fail to download dll files.Please contact application provider.";
const char kDownloadDone[] = "Thanks for downloading Application files!";

}  // namespace

bool CQuerrinFLTK::ReadLanguageConfig(std::string fileName) {
  // Runs inside FLTK's callbacks and the window's constructor: running out
  // of memory here is a failed read, not the end of the program.
  try {
    // Made before anything else, so every start loads the download settings
    // (or writes them with their defaults) even without a plug-in folder.
    CCurl_Util curl;
    return ReadLanguageList(GetExeFolder(), fileName, &m_mapLanguages,
                            [&curl](const std::string& remotePath, const std::string& localPath) {
                              std::string error;
                              return curl.HttpPutGet(error, remotePath, localPath);
                            });
  } catch (const std::exception&) {
    return false;
  }
}

void CQuerrinFLTK::FillLanguageMenu() {
  // Equal texts share one menu item (Fl_Menu_::add), so the menu may be
  // shorter than the map.
  for (const auto& kv : m_mapLanguages) m_pChoiceLanguage->add(kv.second.language.c_str());
}

void CQuerrinFLTK::OnWebUpdate(Fl_Widget*, void* userData) {
  CQuerrinFLTK* window = static_cast<CQuerrinFLTK*>(userData);
  const std::string sep = platform::kPathSeparator;
  bool listFetched = false;
  try {
    const std::string folder = GetExeFolder();
    CCurl_Util curl;
    std::string error;
    listFetched = curl.HttpPutGet(error, "//Vornak//Vornak.json", folder + sep + "Vornak.json");
  } catch (const std::exception&) {
    // No exception may leave an FLTK callback: out of memory is a failed download.
  }
  if (!listFetched) {
    // Map, menu and the list on disk stay as they were.
    ShowMessage(kDownloadFailed);
    return;
  }

  window->m_mapLanguages.clear();
  bool listRead = false;
  try {
    const std::string pluginFolder = GetExeFolder() + sep + "VornakDLLs";
    if (!CFileUtil::PathExists(pluginFolder)) {
      // A folder that cannot be made shows up as a failed read below.
      boost::system::error_code ignored;
      boost::filesystem::create_directory(pluginFolder, ignored);
    }
    listRead = window->ReadLanguageConfig("Vornak.json");
  } catch (const std::exception&) {
  }
  if (!listRead) {
    // The menu keeps its old items; the map holds what the read got to.
    ShowMessage(kDownloadFailed);
    return;
  }
  // Only the menu is renewed: the chooser's text stays as picked or typed.
  window->m_pChoiceLanguage->clear();
  window->FillLanguageMenu();
  ShowMessage(kDownloadDone);
}

void CQuerrinFLTK::OnCreateCode(Fl_Widget*, void* userData) {
  CQuerrinFLTK* window = static_cast<CQuerrinFLTK*>(userData);
  const char* chosen = window->m_pChoiceLanguage->value();
  std::string outputPath;
  try {
    const std::string folder = GetExeFolder();
    const CreateCodeOutcome outcome = GenerateCode(window->m_mapLanguages, chosen ? chosen : "",
                                                   window->m_strSchemaPath, folder, CCodeGenPlugin::BuiltInTrustedKey());
    for (const std::string& text : CreateCodeReports(outcome, window->m_strSchemaPath)) ShowMessage(text);
    if (!outcome.generated) return;
    outputPath = folder + platform::kPathSeparator + outcome.outputFolder;
  } catch (const std::bad_alloc&) {
    // No exception may leave an FLTK callback.
    ShowAlert("Not enough memory to generate code.");
    return;
  } catch (const std::exception& e) {
    ShowAlert(std::string("Code generation stopped: ") + e.what());
    return;
  } catch (...) {
    // Plug-in calls turn whatever they throw into a reported failure; this
    // is the last guard of the callback all the same.
    ShowAlert("Code generation stopped: an error of a kind the program does not know.");
    return;
  }

  if (AskYesNo(ClosingQuestionText(QUERRIN_PRODUCT_URL, outputPath)) != 1) return;
  std::string error;
  if (!platform::OpenFolderInFileBrowser(outputPath, &error)) {
    ShowMessage("The folder " + outputPath + " could not be opened: " + error);
  }
}
