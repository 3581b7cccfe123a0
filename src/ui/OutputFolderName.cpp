// Output folder naming for code generation.
#include "ui/OutputFolderName.h"

std::string SchemaBaseName(const std::string& schemaPath) {
  std::string name = schemaPath;
  // Both separators count, so a path written the Windows way is cut too.
  std::string::size_type slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  std::string::size_type dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string OutputFolderName(const std::string& localfolder, const std::string& schemaPath) {
  return localfolder + "_SRC_" + SchemaBaseName(schemaPath);
}

std::string ClosingQuestionText(const std::string& productUrl, const std::string& folderPath) {
  return "Thanks for using Vornak Tool. \n Please contact provide for more updates! \n Please download updates from " +
         productUrl + " \n\n Please find source code in \n" + folderPath + " \n Do you want to open folder location?";
}
