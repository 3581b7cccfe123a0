// Code generation for the chosen language, entry by entry.
#include "ui/CreateCode.h"

#include "codegen/CodeGenPlugin.h"
#include "log/FileUtil.h"
#include "platform/FileDescriptor.h"
#include "platform/PathSeparator.h"
#include "ui/CodeGenPluginRegistry.h"
#include "ui/OutputFolderName.h"

namespace {

// Shown only when no generation counted and no other report applies, which covers a missing
// "VornakDLLs" folder and a language that matches no entry.
const char kNothingGenerated[] = "Please download dlls! Using Start Web Update Option";

// Reported once, however many matching entries were skipped for lack of a key.
const char kNoTrustedKey[] =
    "No code generator can be loaded: this program was built without a key to check plug-in signatures "
    "against, so it trusts none.\n"
    "Build it with QUERRIN_PLUGIN_PUBLIC_KEY set to the public key the plug-ins are signed with; "
    "README.md explains how under \"Code-generation plug-ins\".";

// The loader's reason may name the library itself; the message names it once
// already.
std::string ReasonWithoutPath(std::string reason, const std::string& library) {
  // With library "/p/a.so", the reason "/p/a.so: bad signature" becomes "bad signature".
  const std::string prefix = library + ": ";
  if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
  // Every occurrence is erased. The empty-library guard is needed because find("") answers 0 each
  // time and erasing nothing would loop forever.
  for (std::string::size_type at; !library.empty() && (at = reason.find(library)) != std::string::npos;) {
    std::string::size_type from = at;
    std::string::size_type to = at + library.size();
    // The file layer quotes the paths it names: "cannot open '<path>': ...".
    if (from > 0 && to < reason.size() && reason[from - 1] == '\'' && reason[to] == '\'') {
      --from;
      ++to;
    }
    if (from > 0 && reason[from - 1] == ' ') --from;
    reason.erase(from, to - from);
  }
  return reason;
}

std::string LoadFailureText(const std::vector<CreateCodeOutcome::Failure>& failures) {
  // Callers must pass at least one failure, since front() reads the first; the heading names only
  // that failure's language.
  std::string text = "The code generator for " + failures.front().language + " could not be loaded:";
  for (const auto& failure : failures) {
    text += "\n" + failure.library + ": " + ReasonWithoutPath(failure.reason, failure.library);
  }
  text += "\nNo code was generated with it. Please download it again using Start Web Update.";
  return text;
}

}  // namespace

CreateCodeOutcome GenerateCode(const LanguageMap& languages, const std::string& language,
                               const std::string& schemaPath, const std::string& programFolder,
                               const std::string& trustedKey) {
  const std::string sep = platform::kPathSeparator;
  const std::string pluginFolder = programFolder + sep + "VornakDLLs";
  CreateCodeOutcome outcome;
  // No early stop: entries sharing a language text each generate.
  for (const auto& kv : languages) {
    const LanguageEntry& entry = kv.second;
    if (entry.language != language) continue;
    // A missing plug-in folder raises no flag, so the reports fall back to kNothingGenerated.
    if (!CFileUtil::PathExists(pluginFolder)) continue;
    if (trustedKey.empty()) {
      outcome.noTrustedKey = true;
      continue;
    }

    const std::string library = pluginFolder + sep + entry.localfolder + sep + entry.dll_file;
    std::string reason;
    // A wrapper that loaded before is returned from the registry; a failed load is tried again for
    // the next entry with the same path.
    CCodeGenPlugin* plugin = CodeGenPluginFor(library, trustedKey, &reason);
    if (!plugin) {
      outcome.failures.push_back({entry.language, library, reason});
      continue;
    }
    const std::string folder = OutputFolderName(entry.localfolder, schemaPath);
    // SetSrcFolder removes the last generation's folder; with a schema that
    // cannot be read nothing would take its place, so it is kept.
    platform::UniqueFd schema;
    // Opening the schema only tests that it can be read; the plug-in is handed the path, not the
    // descriptor.
    if (platform::OpenRegularFileForReading(schemaPath, &schema, nullptr) != platform::OpenRegular::kOpened) {
      outcome.schemaUnreadable = true;
      continue;
    }
    schema.reset();
    std::string stopped;
    // A false result with no reason is not a stop: generation goes on into CreateSources.
    if (!plugin->SetSrcFolder(folder.c_str(), &stopped) && !stopped.empty()) {
      outcome.stopped.push_back({entry.language, stopped});
      continue;
    }
    if (!plugin->CreateSources(schemaPath, &stopped)) {
      // A failure the plug-in gives no reason for is counted as an unreadable schema.
      if (stopped.empty())
        outcome.schemaUnreadable = true;
      else
        outcome.stopped.push_back({entry.language, stopped});
      continue;
    }
    // The plug-in reports nothing back: a folder that is not there shows that
    // it wrote nothing (or could not write), and there is nothing to offer.
    const std::string outputPath = programFolder + sep + folder;
    if (!CFileUtil::IsDirectory(outputPath)) {
      outcome.nothingWritten.push_back(outputPath);
      continue;
    }
    outcome.generated = true;
    // Each success overwrites this, so the folder of the last matching entry in map order is kept.
    outcome.outputFolder = folder;
  }
  return outcome;
}

std::vector<std::string> CreateCodeReports(const CreateCodeOutcome& outcome, const std::string& schemaPath) {
  std::vector<std::string> texts;
  // The texts are pushed in the order the header promises for the message boxes.
  if (outcome.noTrustedKey) texts.push_back(kNoTrustedKey);
  if (!outcome.failures.empty()) texts.push_back(LoadFailureText(outcome.failures));
  if (outcome.schemaUnreadable) {
    texts.push_back("The schema file could not be read:\n" + schemaPath +
                    "\nNo code was generated. Please open the schema file again.");
  }
  for (const auto& stopped : outcome.stopped) {
    texts.push_back("Code generation for " + stopped.language + " stopped:\n" + stopped.reason);
  }
  for (const std::string& folder : outcome.nothingWritten) {
    texts.push_back("No code was written to the folder\n" + folder +
                    "\nThe code generator did not create it: it wrote nothing, or could not write there.");
  }
  // An empty list is returned when something was generated and nothing went wrong.
  if (!outcome.generated && texts.empty()) texts.push_back(kNothingGenerated);
  return texts;
}
