// libFuzzer target: the schema reader over arbitrary files, the token reader
// over arbitrary lines, and the model's column and index builders over
// arbitrary texts.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "schema/DbTable.h"
#include "schema/SqlLine.h"

namespace {

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader traces every token to standard output; libFuzzer reports on
  // standard error.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  g_path = (std::filesystem::temp_directory_path() / ("querrin-schema-fuzz-" + std::to_string(getpid()) + ".sql"))
               .string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {  // a whole script, read from a file
      std::FILE* file = std::fopen(g_path.c_str(), "wb");
      if (!file) return 0;
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
      CDbTableList model;
      model.ReadDbTable(g_path);
      // Removed at once: libFuzzer may end the process without running exit handlers.
      std::remove(g_path.c_str());
      break;
    }
    case 1: {  // one line of tokens
      const std::size_t n = text.size() < kSqlLineSize - 1 ? text.size() : kSqlLineSize - 1;
      std::memcpy(g_szSqlLine, text.data(), n);
      g_szSqlLine[n] = '\0';
      g_nSqlLinePos = 0;
      static char token[kSqlTokenSize];
      for (std::size_t count = 0; count <= n + 1; ++count) {
        NextSqlToken(token);
        if (!token[0]) break;
      }
      break;
    }
    default: {  // column name, type text and index column list, separated by NUL bytes
      const char* name = text.c_str();
      const char* rest = name + std::strlen(name);
      const char* type = rest < text.c_str() + text.size() ? rest + 1 : rest;
      rest = type + std::strlen(type);
      const char* list = rest < text.c_str() + text.size() ? rest + 1 : rest;
      CDbTable table;
      table.AddField(name, type, false);
      table.AddField(type, name, true);
      table.AddIndex(true, true, name, list);
      IsTypeInList(type, name);
      break;
    }
  }
  return 0;
}
