// querrin_sign: appends a signature block to a plug-in library so the
// program will load it.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/CodeSignature.h"

namespace {

bool ReadFile(const char* path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  *bytes = text.str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: %s <private key (PEM or DER)> <library> <signed library>\n"
                 "Writes the library followed by its signature block; the input stays as it is.\n",
                 argv[0]);
    return 2;
  }
  std::string key, library, signedLibrary, error;
  if (!ReadFile(argv[1], &key)) {
    std::fprintf(stderr, "%s: cannot read key %s\n", argv[0], argv[1]);
    return 1;
  }
  if (!ReadFile(argv[2], &library)) {
    std::fprintf(stderr, "%s: cannot read library %s\n", argv[0], argv[2]);
    return 1;
  }
  if (!platform::SignLibraryBytes(library, key, &signedLibrary, &error) ||
      !platform::ReplaceFileAtomically(argv[3], signedLibrary, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return 0;
}
