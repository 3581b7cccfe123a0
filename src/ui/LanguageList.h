// The language list "Vornak.json": its entries and how they are read.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

// One entry of the language list.
struct LanguageEntry {
  std::string language;      // menu text of the language chooser
  std::string localfolder;   // sub-folder of "VornakDLLs" holding the library
  std::string remotefolder;  // folder of the library on the server
  std::string dll_file;      // file name of the library, here and there
};

// Language entries keyed by their CLSID text; traversal is ascending CLSID.
using LanguageMap = std::map<std::string, LanguageEntry>;

// True when `name` can stand alone as one folder or file name inside
// "VornakDLLs": not empty, not "." or "..", and free of '/', '\', ':' and
// zero bytes. Everything the list names on disk must pass this before it is
// created or written, so the list can never reach outside "VornakDLLs".
bool IsPlainName(const std::string& name);

// The deepest nesting of arrays and objects a language list may have. A real
// list has three levels ({"Vornak":[{...}]}); the bound leaves ample room.
constexpr int kMaxLanguageListDepth = 64;

// The largest language list that is read: 16 MiB. A real list is a few KB;
// a larger file is refused like a list that is not JSON, before it is read.
constexpr std::size_t kMaxLanguageListBytes = std::size_t{16} << 20;

// True when the JSON text `text` opens more than `limit` arrays or objects
// inside one another at some point (brackets inside strings do not count).
// Reads the text once, without recursion, whatever its depth.
bool JsonNestsDeeperThan(const std::string& text, int limit);

// Fetches the file at `remotePath` (relative to the server's data address)
// into `localPath`; true when it was fetched.
using LibraryDownloader = std::function<bool(const std::string& remotePath, const std::string& localPath)>;

// Reads the language list `fileName` from `programFolder` into `*languages`
// and downloads every library it names (again, every time) into
// programFolder/VornakDLLs/<localfolder>/<dll_file>, creating the entry
// folders as needed.
//
// Returns false, leaving `*languages` untouched, when "VornakDLLs" is missing.
// Otherwise the map is cleared first and the entries are read in document
// order; the read stops with false at the first entry that lacks a key, names
// a localfolder or dll_file that is not a plain name, or whose download
// fails. Both names and "remotefolder" are read and checked before the
// entry's folder is created or its library downloaded. Entries read before
// that stay in the map. Of several entries with one CLSID the first stays.
// True when every entry was read (also for none).
//
// A list that cannot be read, is larger than kMaxLanguageListBytes, is not
// JSON, lacks "Vornak" or nests deeper than kMaxLanguageListDepth gives false
// with an empty map; a larger list is refused before it is read, a deeper one
// before the JSON reader sees it. No exception leaves the call: one
// raised while reading (running out of memory included, in `download` too)
// ends the read with false, keeping the entries read before.
bool ReadLanguageList(const std::string& programFolder, const std::string& fileName, LanguageMap* languages,
                      const LibraryDownloader& download);
