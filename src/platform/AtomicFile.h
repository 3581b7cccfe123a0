// Whole-file replacement that never leaves a half-written file behind.
#pragma once

#include <string>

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
