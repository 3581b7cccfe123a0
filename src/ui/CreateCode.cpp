// Code generation for the chosen language, entry by entry.
#include "ui/CreateCode.h"

#include "codegen/CodeGenPlugin.h"
#include "log/FileUtil.h"
#include "platform/PathSeparator.h"
#include "ui/CodeGenPluginRegistry.h"
#include "ui/OutputFolderName.h"

CreateCodeOutcome GenerateCode(const LanguageMap& languages, const std::string& language,
                               const std::string& schemaPath, const std::string& programFolder) {
  const std::string sep = platform::kPathSeparator;
  const std::string pluginFolder = programFolder + sep + "VornakDLLs";
  CreateCodeOutcome outcome;
  // No early stop: entries sharing a language text each generate.
  for (const auto& kv : languages) {
    const LanguageEntry& entry = kv.second;
    if (entry.language != language) continue;
    if (!CFileUtil::PathExists(pluginFolder)) continue;

    const std::string library = pluginFolder + sep + entry.localfolder + sep + entry.dll_file;
    std::string reason;
    CCodeGenPlugin* plugin = CodeGenPluginFor(library, &reason);
    if (!plugin) {
      outcome.failures.push_back({entry.language, library, reason});
      continue;
    }
    const std::string folder = OutputFolderName(entry.localfolder, schemaPath);
    plugin->SetSrcFolder(folder.c_str());
    plugin->CreateSources(schemaPath);
    outcome.generated = true;
    outcome.outputFolder = folder;
  }
  return outcome;
}

std::string LoadFailureText(const std::vector<CreateCodeOutcome::Failure>& failures) {
  std::string text = "The code generator for " + failures.front().language + " could not be loaded:";
  for (const auto& failure : failures) text += "\n" + failure.library + ": " + failure.reason;
  text += "\nNo code was generated with it. Please download it again using Start Web Update.";
  return text;
}
