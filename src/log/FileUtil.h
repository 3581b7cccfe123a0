// File and folder operations shared by code generation and web download.
#pragma once

#include <cstdint>
#include <string>

// Stateless file operations. None lets a file-system failure escape as an
// exception: each writes such a failure to standard error as one line and
// returns false.
class CFileUtil {
 public:
  // Makes sure the single instance exists; the operations do not need it.
  static CFileUtil* GetInstance();

  // True when there is an entry of any kind at `path` (also one whose kind
  // cannot be told). An empty path does not exist.
  static bool PathExists(const std::string& path);
  // True when `path` exists and is a directory.
  static bool IsDirectory(const std::string& path);
  // Removes the folder with everything in it. False when it is missing or
  // when something could not be removed (what was removed stays removed).
  // Symbolic links are removed as links, never followed: a link at `path`
  // that leads to a folder is removed itself, and what any link leads to
  // keeps every file. The removal stays on the file system of `path`: a
  // folder mounted inside (a bind mount too) is neither entered nor removed,
  // and the removal fails there; so does a mount point at `path` itself.
  // When something could not be removed, `*error` (when given) says which
  // entry and why ("<entry>: <reason>"); otherwise it is left empty.
  static bool DeleteFolder(const std::string& path, std::string* error = nullptr);
  // Replaces the file at `path` with `data` (every byte, zero bytes too),
  // preceded by MaskedChecksum16 of the data, low byte first, when `checksum`
  // is set. The file is written to a temporary file beside it and renamed
  // over it, so on any failure the earlier file stays as it was; the folder
  // is never created. A link at `path` stays a link to the replaced file,
  // which keeps its owner, group, access-control list and rights; a file the
  // user may not write, or could not keep so (another user's), is not
  // replaced. True only when the whole file was written (see
  // platform/AtomicFile.h).
  static bool WriteFile(const std::string& data, bool checksum, std::string path);

 private:
  CFileUtil() = default;
};

// A 16-bit checksum of `length` bytes from `data`: their sum, masked to 16 bits.
uint16_t MaskedChecksum16(const unsigned char* data, uint32_t length);
