// The main window's language list, "Start Web Update" and "&Create Code".
#include "ui/QuerrinFLTK.h"

#include <FL/Fl_Input_Choice.H>
#include <FL/fl_ask.H>

#include "log/FileLogMsg.h"
#include "platform/FolderOpener.h"
#include "platform/PathSeparator.h"
#include "ui/CreateCode.h"
#include "ui/OutputFolderName.h"

namespace {

const char kNothingGenerated[] = "Please download dlls! Using Start Web Update Option";

// Message boxes take a format; the texts shown here are never one.
void ShowMessage(const std::string& text) { fl_message("%s", text.c_str()); }

}  // namespace

bool CQuerrinFLTK::ReadLanguageConfig(std::string) { return false; }

void CQuerrinFLTK::FillLanguageMenu() {
  // Equal texts share one menu item (Fl_Menu_::add), so the menu may be
  // shorter than the map.
  for (const auto& kv : m_mapLanguages) m_pChoiceLanguage->add(kv.second.language.c_str());
}

void CQuerrinFLTK::OnWebUpdate(Fl_Widget*, void*) {}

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
