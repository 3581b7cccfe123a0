// dlopen/dlsym behind the task-level library calls.
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace platform {

LoadedLibrary* LoadLibraryFile(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "empty library path";
    return nullptr;
  }
  // dlopen searches the library path for a bare name; a name without a folder
  // is meant as a file in the current folder here, as on the original system.
  std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
  // The loader opens what it is given and reads it with blocking calls: a
  // FIFO there would hold the program forever, a device could feed it
  // without end.
  struct stat st;
  if (stat(loadPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (error) *error = path + ": not a regular file";
    return nullptr;
  }
  dlerror();
  void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      const char* reason = dlerror();
      *error = reason ? reason : "cannot load " + path;
    }
    return nullptr;
  }
  return static_cast<LoadedLibrary*>(handle);
}

void* FindLibrarySymbol(LoadedLibrary* library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(static_cast<void*>(library), name);
}

void* FindProgramSymbol(const char* name) {
  if (!name) return nullptr;
  // The program's own handle: never closed, like every other handle here.
  static void* const program = dlopen(nullptr, RTLD_NOW);
  return program ? dlsym(program, name) : nullptr;
}

}  // namespace platform
