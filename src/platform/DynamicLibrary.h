// Loading shared libraries by path and finding their exports by name.
#pragma once

#include <string>

namespace platform {

// A loaded library. Libraries are never unloaded: a handle stays valid until
// the process ends, so code and data a library handed out stay usable.
struct LoadedLibrary;

// Loads the shared library at `path` with every symbol bound at once and kept
// private to the library. Returns null on failure, with the loader's reason
// in `*error` (when given); a path that holds no regular file (a folder, a
// FIFO, a device) is refused without being read. Loading the same file again returns the handle of
// the first load.
LoadedLibrary* LoadLibraryFile(const std::string& path, std::string* error);

// The address of the export `name` of `library`, or null when the library has
// no such export or `library` is null.
void* FindLibrarySymbol(LoadedLibrary* library, const char* name);

// The address of the export `name` of the running program itself (and of the
// libraries it was linked with), or null when there is none. The program
// exports its functions to plug-ins and other modules this way.
void* FindProgramSymbol(const char* name);

}  // namespace platform
