// The generation runs behind "&Create Code", apart from its message boxes.
#pragma once

#include <string>
#include <vector>

#include "ui/LanguageList.h"

struct CreateCodeOutcome {
  // Whether at least one generation ran.
  bool generated = false;
  // Bare name of the output folder of the last generation that ran.
  std::string outputFolder;
  // Matching entries whose library could not be loaded, with the reason;
  // nothing was generated or removed for them.
  struct Failure {
    std::string language;
    std::string library;
    std::string reason;
  };
  std::vector<Failure> failures;
};

// Runs one generation for every entry of `languages` (ascending CLSID) whose
// language text equals `language` exactly, each with the entry's own library
// (programFolder/VornakDLLs/<localfolder>/<dll_file>) into the output folder
// <localfolder>_SRC_<schema base name> inside `programFolder`. Nothing runs
// when "VornakDLLs" is missing.
CreateCodeOutcome GenerateCode(const LanguageMap& languages, const std::string& language,
                               const std::string& schemaPath, const std::string& programFolder);

// What the user is told about `failures` (not empty): the code generator of
// the language could not be loaded, why, and that Start Web Update fetches it
// again.
std::string LoadFailureText(const std::vector<CreateCodeOutcome::Failure>& failures);
