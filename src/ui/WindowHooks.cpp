// The main window's language list, "Start Web Update" and "&Create Code".
#include "ui/QuerrinFLTK.h"

#include <FL/Fl_Input_Choice.H>
#include <FL/fl_ask.H>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "log/FileLogMsg.h"
#include "log/FileUtil.h"
#include "platform/FolderOpener.h"
#include "platform/PathSeparator.h"
#include "settings/Curl_Util.h"
#include "ui/CreateCode.h"
#include "ui/OutputFolderName.h"

namespace {

const char kDownloadFailed[] = "Fail to download dll files.Please contact application provider.";
const char kDownloadDone[] = "Thanks for downloading Application files!";
const char kNothingGenerated[] = "Please download dlls! Using Start Web Update Option";

// Message boxes take a format; the texts shown here are never one.
void ShowMessage(const std::string& text) { fl_message("%s", text.c_str()); }

}  // namespace

bool CQuerrinFLTK::ReadLanguageConfig(std::string fileName) {
  // Made before anything else, so every start loads the download settings
  // (or writes them with their defaults) even without a plug-in folder.
  CCurl_Util curl;
  return ReadLanguageList(GetExeFolder(), fileName, &m_mapLanguages,
                          [&curl](const std::string& remotePath, const std::string& localPath) {
                            std::string error;
                            return curl.HttpPutGet(error, remotePath, localPath);
                          });
}

void CQuerrinFLTK::FillLanguageMenu() {
  // Equal texts share one menu item (Fl_Menu_::add), so the menu may be
  // shorter than the map.
  for (const auto& kv : m_mapLanguages) m_pChoiceLanguage->add(kv.second.language.c_str());
}

void CQuerrinFLTK::OnWebUpdate(Fl_Widget*, void* userData) {
  CQuerrinFLTK* window = static_cast<CQuerrinFLTK*>(userData);
  const std::string sep = platform::kPathSeparator;
  const std::string folder = GetExeFolder();
  {
    CCurl_Util curl;
    std::string error;
    if (!curl.HttpPutGet(error, "//Vornak//Vornak.json", folder + sep + "Vornak.json")) {
      // Map, menu and the list on disk stay as they were.
      ShowMessage(kDownloadFailed);
      return;
    }
  }

  window->m_mapLanguages.clear();
  const std::string pluginFolder = folder + sep + "VornakDLLs";
  if (!CFileUtil::PathExists(pluginFolder)) {
    // A folder that cannot be made shows up as a failed read below.
    boost::system::error_code ignored;
    boost::filesystem::create_directory(pluginFolder, ignored);
  }
  if (!window->ReadLanguageConfig("Vornak.json")) {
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
  const std::string folder = GetExeFolder();
  CreateCodeOutcome outcome =
      GenerateCode(window->m_mapLanguages, chosen ? chosen : "", window->m_strSchemaPath, folder);

  if (!outcome.failures.empty()) ShowMessage(LoadFailureText(outcome.failures));
  if (!outcome.generated) {
    // A library that would not load has been reported already.
    if (outcome.failures.empty()) ShowMessage(kNothingGenerated);
    return;
  }

  const std::string outputPath = folder + platform::kPathSeparator + outcome.outputFolder;
  const std::string question = ClosingQuestionText(QUERRIN_PRODUCT_URL, outputPath);
  if (fl_choice("%s", fl_no, fl_yes, nullptr, question.c_str()) != 1) return;
  std::string error;
  if (!platform::OpenFolderInFileBrowser(outputPath, &error)) {
    ShowMessage("The folder " + outputPath + " could not be opened: " + error);
  }
}
