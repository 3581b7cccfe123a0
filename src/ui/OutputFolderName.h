// Names and texts of a code generation's output folder.
#pragma once

#include <string>

// The schema file's base name: the part of `schemaPath` after its last '/'
// or '\' (all of it when it has neither), and of that the part before its
// last '.' (all of it when it has none). "/w/shop.sql" gives "shop",
// "a.b.sql" gives "a.b", ".sql" gives "".
std::string SchemaBaseName(const std::string& schemaPath);

// localfolder + "_SRC_" + SchemaBaseName(schemaPath): the bare name of the
// output folder inside the program folder.
std::string OutputFolderName(const std::string& localfolder, const std::string& schemaPath);

// The question shown after a generation, naming `folderPath` and offering to
// open it; `productUrl` is where updates come from.
std::string ClosingQuestionText(const std::string& productUrl, const std::string& folderPath);
