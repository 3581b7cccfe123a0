// The generation runs behind "&Create Code", apart from its message boxes.
#pragma once

#include <string>
#include <vector>

#include "ui/LanguageList.h"

struct CreateCodeOutcome {
  // Whether at least one generation ran, handed the schema's tables over
  // and left its output folder in place.
  bool generated = false;
  // Bare name of the output folder of the last such generation.
  std::string outputFolder;
  // A matching entry was found, but no trusted signing key was given, so no
  // library was even tried.
  bool noTrustedKey = false;
  // A library was loaded but the schema file could not be read, so no table
  // was handed over; when that showed before the plug-in was told the output
  // folder, the last generation's folder was kept.
  bool schemaUnreadable = false;
  // Matching entries whose library could not be loaded, with the reason;
  // nothing was generated or removed for them.
  struct Failure {
    std::string language;
    std::string library;
    std::string reason;
  };
  std::vector<Failure> failures;
  // Generations that stopped before their end, none of them counted in
  // `generated`: the old output folder could not be removed (nothing was
  // generated into it), a table could not be written for the plug-in, or the
  // plug-in threw. `reason` tells the user what happened.
  struct Stopped {
    std::string language;
    std::string reason;
  };
  std::vector<Stopped> stopped;
  // Full paths of output folders that were not there after their plug-in
  // ran (it wrote nothing, or could not write): such a generation is not
  // counted in `generated`.
  std::vector<std::string> nothingWritten;
};

// Runs one generation for every entry of `languages` (ascending CLSID) whose
// language text equals `language` exactly, each with the entry's own library
// (programFolder/VornakDLLs/<localfolder>/<dll_file>, loaded once per run
// when its signature verifies against `trustedKey`) into the output folder
// <localfolder>_SRC_<schema base name> inside `programFolder`. Nothing runs
// when "VornakDLLs" is missing, and nothing is loaded when `trustedKey` is
// empty. A generation counts only when it ran to its end and its output
// folder is there afterwards.
CreateCodeOutcome GenerateCode(const LanguageMap& languages, const std::string& language,
                               const std::string& schemaPath, const std::string& programFolder,
                               const std::string& trustedKey);

// The texts of the message boxes that tell the user about `outcome`, in the
// order they are shown: that no trusted key is configured, which libraries
// could not be loaded (each path once), that the schema file at `schemaPath`
// could not be read, each generation that stopped and why, each output folder
// that no code was written to; when nothing was generated and none of these
// applies, that the plug-ins must be downloaded first. The closing question
// follows them when outcome.generated.
std::vector<std::string> CreateCodeReports(const CreateCodeOutcome& outcome, const std::string& schemaPath);
