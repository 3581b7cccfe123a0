// Reading the language list and fetching the libraries it names.
#include "ui/LanguageList.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/system/error_code.hpp>

#include "log/FileUtil.h"
#include "platform/PathSeparator.h"

namespace pt = boost::property_tree;

namespace {

// Keys are looked up by their exact text: no '.' path splitting.
std::string Text(const pt::ptree& entry, const char* key) {
  return entry.get<std::string>(pt::ptree::path_type(key, '\0'));
}

}  // namespace

bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A zero byte would end the name early for the file system, so "..\0x"
  // would become "..".
  return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool ReadLanguageList(const std::string& programFolder, const std::string& fileName, LanguageMap* languages,
                      const LibraryDownloader& download) {
  const std::string sep = platform::kPathSeparator;
  const std::string pluginFolder = programFolder + sep + "VornakDLLs";
  if (!CFileUtil::PathExists(pluginFolder)) return false;

  languages->clear();
  try {
    pt::ptree document;
    pt::read_json(programFolder + sep + fileName, document);
    const pt::ptree& entries = document.get_child(pt::ptree::path_type("Vornak", '\0'));
    for (const auto& child : entries) {
      const pt::ptree& entry = child.second;
      LanguageEntry item;
      item.language = Text(entry, "language");
      item.localfolder = Text(entry, "localfolder");
      if (!IsPlainName(item.localfolder)) return false;

      const std::string entryFolder = pluginFolder + sep + item.localfolder;
      if (!CFileUtil::PathExists(entryFolder)) {
        boost::system::error_code ignored;
        boost::filesystem::create_directory(entryFolder, ignored);
      }

      item.remotefolder = Text(entry, "remotefolder");
      item.dll_file = Text(entry, "dll_file");
      if (!IsPlainName(item.dll_file)) return false;
      if (!download(item.remotefolder + "//" + item.dll_file, entryFolder + sep + item.dll_file)) return false;

      languages->emplace(Text(entry, "CLSID"), item);
    }
  } catch (const pt::ptree_error&) {
    // Unreadable or malformed list, or a missing key.
    return false;
  }
  return true;
}
