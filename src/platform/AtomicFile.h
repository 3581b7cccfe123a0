// Whole-file replacement that never leaves a half-written file behind.
#pragma once

#include <cstddef>
#include <string>

#include "platform/FileDescriptor.h"

namespace platform {

// Writes `bytes` to a new temporary file beside the file at `path`, flushes
// it to disk and renames it over the file, so a reader finds the old content
// or the new, never a mix, and a failure never leaves a partial file:
// - A symbolic link at `path` stays a link: the file it leads to is replaced,
//   in that file's own folder (a dangling link gets its file created there).
// - An existing file is replaced only when it is a regular file that a plain
//   open for writing would accept (its access rights, a read-only file
//   system); its owner and access rights pass to the new file before the
//   first byte is written. A new file gets the rights a plain create gives
//   (0666 less the umask).
// - Writing needs the right to create a file in that folder; the folder is
//   never created.
// - Temporary names are unique (retried when taken, so leftovers of an
//   earlier run never matter) and short enough for any name the file system
//   accepts; they begin with '.'.
// On failure the result is false, `*error` (when given) names the file and
// the reason, the file keeps its earlier content (or stays missing) and no
// temporary file remains.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error);

// ReplaceFileAtomically for content that arrives in pieces and is never held
// whole (a download, say). Begin checks the file at `path` as
// ReplaceFileAtomically does and creates the temporary file beside it, with
// the old file's owner and rights; Append adds bytes to it; Commit flushes it
// to disk and renames it over the file. The same rules hold for links,
// rights, temporary names and error texts.
// Until Commit succeeds the file at `path` keeps its earlier content (or
// stays missing). The temporary file is removed on every failure, by
// Discard, and when the object goes without a successful Commit, so none
// remains whichever way the writing ends (short of the process being
// killed). After Commit or Discard the object may Begin again.
class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool Begin(const std::string& path, std::string* error);
  // False (and the replacement discarded) when the bytes cannot be written,
  // or when no replacement is under way.
  bool Append(const char* data, std::size_t size, std::string* error);
  // False when no replacement is under way or the file cannot be put in
  // place; either way the replacement is over.
  bool Commit(std::string* error);
  // Abandons the replacement under way (if any): the file stays as it was.
  void Discard();
  // Whether a replacement has begun and is not yet over.
  bool active() const { return !m_temp.empty(); }

 private:
  std::string m_path;    // as the caller named it, for error texts
  std::string m_target;  // the file that is replaced, links resolved
  std::string m_temp;    // the temporary file; empty when none is under way
  UniqueFd m_fd;
};

// Whether ReplaceFileAtomically would accept the file at `path` as it is now
// (the folder's rights are not looked at). False, with `*error` (when
// given) naming the file and the reason, when it would refuse it.
bool MayReplaceFile(const std::string& path, std::string* error);

// Makes `to` hold what the file at `from` (links followed) holds now: a
// second name of that file (a hard link) where the file system allows one,
// else a copy with the same owner and access rights. A file already at `to`
// is replaced in one step. False, with `*error` (when given), when neither
// works; `from` is never changed.
bool LinkOrCopyFile(const std::string& from, const std::string& to, std::string* error);

// Test seam: temporary names take their 12-character suffix from `source`
// instead of the random one; nullptr restores the random suffix.
using TemporarySuffixSource = std::string (*)();
void SetTemporarySuffixSourceForTesting(TemporarySuffixSource source);

}  // namespace platform
