// querrin_sign: appends a signature block to a plug-in library so the
// program will load it.
#include <cstdio>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/CodeSignature.h"
#include "platform/FileDescriptor.h"

// Reads the private key and the library whole, has SignLibraryBytes build the library followed by
// its signature block, and hands that to ReplaceFileAtomically for the third path, so the input
// stays as it is. Because of the short-circuit, nothing is written when signing fails. Exits 2 on
// a wrong argument count. Exits 1, printing the returned error, when either read gives anything
// but kOpened or when signing or writing fails. Otherwise it exits 0.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: %s <private key (PEM or DER)> <library> <signed library>\n"
                 "Writes the library followed by its signature block; the input stays as it is.\n",
                 argv[0]);
    return 2;
  }
  std::string key, library, signedLibrary, error;
  if (platform::ReadRegularFile(argv[1], &key, &error) != platform::OpenRegular::kOpened) {
    std::fprintf(stderr, "%s: cannot read key: %s\n", argv[0], error.c_str());
    return 1;
  }
  if (platform::ReadRegularFile(argv[2], &library, &error) != platform::OpenRegular::kOpened) {
    std::fprintf(stderr, "%s: cannot read library: %s\n", argv[0], error.c_str());
    return 1;
  }
  if (!platform::SignLibraryBytes(library, key, &signedLibrary, &error) ||
      !platform::ReplaceFileAtomically(argv[3], signedLibrary, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return 0;
}
