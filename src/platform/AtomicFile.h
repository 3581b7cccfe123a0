// Whole-file replacement that never leaves a half-written file behind.
#pragma once

#include <cstddef>
#include <memory>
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
//   system), and only by a file that stays the user's: its owner and group
//   (whatever the folder gives a new file: a set-group-ID folder, a "grpid"
//   mount), its access-control list and its access rights pass to the new
//   file before the first byte is written. Where one of them cannot pass (a
//   user writing another user's file, or a file of a group the user is not
//   in: only the owner, or root, can give a file away), the file is left as
//   it is and the call fails saying so; a file never changes hands.
// - A new file gets what a plain create gives (0666 less the umask, the
//   folder's default access-control list).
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
// the old file's owner, group, access list and rights; Append adds bytes to
// it; Commit flushes it to disk and renames it over the file. The same rules
// hold for links, rights, temporary names and error texts.
// Until Commit succeeds the file at `path` keeps its earlier content (or
// stays missing). The temporary file is removed on every failure, by
// Discard, and when the object goes without a successful Commit, so none
// remains whichever way the writing ends (short of the process being
// killed). After Commit or Discard the object may Begin again.
class FileReplacement {
 public:
  FileReplacement();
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
  bool active() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// A regular file as one call read it, to be replaced later only while it is
// still that file: two callers working on one file at once never replace
// each other's result, and each keeps exactly the text it read.
class FileAsRead {
 public:
  FileAsRead() = default;
  ~FileAsRead() = default;
  FileAsRead(const FileAsRead&) = delete;
  FileAsRead& operator=(const FileAsRead&) = delete;

  // Opens the regular file at `path` (symbolic links followed; a FIFO,
  // device or socket is refused without blocking, as
  // OpenRegularFileForReading does) and reads it whole into bytes(). The
  // file stays open while the object lives.
  OpenRegular Read(const std::string& path, std::string* error);
  const std::string& bytes() const { return m_bytes; }

  enum class Outcome {
    kReplaced,      // the backup holds what was read, the file the new bytes
    kNotWritten,    // the file refused or the new text could not be written; nothing changed
    kChanged,       // the path no longer leads to the file as read; nothing changed
    kBackupFailed,  // the backup could not be made; the file is as it was
  };

  // Replaces the file read with `bytes` as ReplaceFileAtomically does (a
  // link stays a link; owner, group, access-control list and rights pass on
  // or nothing is written), keeping what was read under `backupPath` (links
  // followed; a file there is replaced in one step): a second name of the
  // file read where the file system allows one, else a copy of the bytes
  // read with the file's owner, group, access list and rights. The new text
  // is written first; then, holding an exclusive lock on the file read
  // (every caller of this takes it, waiting as long as a FileLock does), the
  // backup is made and the new file renamed into place only while the path
  // still leads to the file read, with the size and modification time it had
  // when read. Anything but kReplaced sets `*error` (when given) to the file
  // and the reason; a failed rename after the backup leaves the backup made.
  Outcome ReplaceKeepingBackup(const std::string& bytes, const std::string& backupPath, std::string* error);

 private:
  // What identifies the file read and tells whether it changed since.
  struct Identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0;
    long long modifiedNanoseconds = 0;
  };

  std::string m_path;
  UniqueFd m_fd;
  Identity m_read;
  std::string m_bytes;
};

// Test seam: temporary names take their 12-character suffix from `source`
// instead of the random one; nullptr restores the random suffix.
using TemporarySuffixSource = std::string (*)();
void SetTemporarySuffixSourceForTesting(TemporarySuffixSource source);

}  // namespace platform
