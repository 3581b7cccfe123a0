// Reading the language list and fetching the libraries it names.
#include "ui/LanguageList.h"

#include <exception>
#include <sstream>

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/system/error_code.hpp>

#include "log/FileUtil.h"
#include "platform/FileDescriptor.h"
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

bool JsonNestsDeeperThan(const std::string& text, int limit) {
  // Brackets inside strings do not nest; an escaped quote does not end one.
  // Closing brackets that match nothing are left to the JSON reader to refuse.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

bool ReadLanguageList(const std::string& programFolder, const std::string& fileName, LanguageMap* languages,
                      const LibraryDownloader& download) {
  const std::string sep = platform::kPathSeparator;
  const std::string pluginFolder = programFolder + sep + "VornakDLLs";
  try {
    if (!CFileUtil::PathExists(pluginFolder)) return false;
    languages->clear();

    // A FIFO or device in the list's place would block the start for good;
    // a huge list would cost the start minutes and gigabytes. An oversized
    // list is refused by its size, before a byte of it is read.
    std::string text;
    if (platform::ReadRegularFile(programFolder + sep + fileName, &text, kMaxLanguageListBytes, nullptr) !=
        platform::OpenRegular::kOpened) {
      return false;
    }
    // The JSON reader recurses once per level, and a stack overflow cannot be
    // caught: a list nested deep enough would end the program at every start.
    if (JsonNestsDeeperThan(text, kMaxLanguageListDepth)) return false;

    pt::ptree document;
    std::istringstream json(text);
    pt::read_json(json, document);
    const pt::ptree& entries = document.get_child(pt::ptree::path_type("Vornak", '\0'));
    for (const auto& child : entries) {
      const pt::ptree& entry = child.second;
      LanguageEntry item;
      item.language = Text(entry, "language");
      item.localfolder = Text(entry, "localfolder");
      if (!IsPlainName(item.localfolder)) return false;
      item.remotefolder = Text(entry, "remotefolder");
      item.dll_file = Text(entry, "dll_file");
      // Both names pass before anything of the entry is made: an entry that
      // is refused leaves no folder behind.
      if (!IsPlainName(item.dll_file)) return false;

      const std::string entryFolder = pluginFolder + sep + item.localfolder;
      if (!CFileUtil::PathExists(entryFolder)) {
        boost::system::error_code ignored;
        boost::filesystem::create_directory(entryFolder, ignored);
      }
      if (!download(item.remotefolder + "//" + item.dll_file, entryFolder + sep + item.dll_file)) return false;

      languages->emplace(Text(entry, "CLSID"), item);
    }
  } catch (const std::exception&) {
    // A malformed list or a missing key (ptree_error), and running out of
    // memory on the way: the read has failed, whatever was read stays.
    return false;
  }
  return true;
}
