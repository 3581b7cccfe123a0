// Fuzzes the language list reader: any list must stay inside "VornakDLLs".
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <boost/filesystem.hpp>

#include "ui/LanguageList.h"

namespace fs = boost::filesystem;

namespace {

std::string g_root;  // holds only "prog"
std::string g_program;
std::string g_plugins;

void RemoveRoot() {
  boost::system::error_code ignored;
  fs::remove_all(g_root, ignored);
}

void Setup() {
  char pattern[] = "/tmp/querrin-langfuzz-XXXXXX";
  if (!mkdtemp(pattern)) abort();
  g_root = pattern;
  g_program = g_root + "/prog";
  g_plugins = g_program + "/VornakDLLs";
  fs::create_directories(g_plugins);
  atexit(RemoveRoot);
}

// Nothing but "prog" in the root and nothing but the list and "VornakDLLs" in it.
void CheckNothingEscaped() {
  for (fs::directory_iterator it(g_root), end; it != end; ++it) {
    if (it->path().string() != g_program) abort();
  }
  for (fs::directory_iterator it(g_program), end; it != end; ++it) {
    std::string name = it->path().filename().string();
    if (name != "Vornak.json" && name != "VornakDLLs") abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_root.empty()) Setup();
  FILE* f = fopen((g_program + "/Vornak.json").c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);

  LanguageMap languages;
  ReadLanguageList(g_program, "Vornak.json", &languages,
                   [](const std::string& /*remote*/, const std::string& local) {
                     // The library must land exactly one folder below "VornakDLLs".
                     const std::string prefix = g_plugins + "/";
                     if (local.compare(0, prefix.size(), prefix) != 0) abort();
                     std::string rest = local.substr(prefix.size());
                     std::string::size_type slash = rest.find('/');
                     if (slash == std::string::npos || slash == 0 || rest.find('/', slash + 1) != std::string::npos) abort();
                     if (rest.find('\0') != std::string::npos) abort();
                     std::string folder = rest.substr(0, slash);
                     std::string file = rest.substr(slash + 1);
                     if (folder == "." || folder == ".." || file.empty() || file == "." || file == "..") abort();
                     return true;
                   });
  CheckNothingEscaped();

  // Keep the folder of entry folders small.
  static unsigned runs = 0;
  if (++runs % 1000 == 0) {
    for (fs::directory_iterator it(g_plugins), end; it != end; ++it) fs::remove_all(it->path());
  }
  return 0;
}
