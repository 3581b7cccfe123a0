// Private-profile ("ini") files: read and write one value by section and key.
#pragma once

#include <string>

namespace platform {

// The file format, as on Windows:
// - a section starts at a line "[name]"; the name is the text between the
//   brackets with surrounding blanks removed;
// - under it, each line "key=value" holds one value; the key is the text
//   before the first '=', the value the text after it, both with blanks
//   (spaces and tabs) around them removed; a value enclosed in a pair of
//   double or single quotes is read without them;
// - section and key names are compared without regard to ASCII letter case;
//   the first matching section and, in it, the first matching key count;
// - lines starting with ';' or '#', lines without '=' and lines before the
//   first section never match; a UTF-8 byte-order mark at the start and a
//   CR before each LF are ignored.

enum class ProfileRead {
  kFound,        // the key is there; the value is its text
  kMissing,      // the file is there (or cannot be read) but not the section or key
  kNoFile,       // there is no file at the path
};

// Reads the value of `key` in `section` of the file at `path`.
ProfileRead ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key, std::string* value);

// Stores `value` under `key` in `section` of the file at `path`, replacing the
// value stored there before. Every other line of the file stays as it was, byte
// for byte. A missing key is added after the last value line of its section; a
// missing section is added at the end of the file; a missing file is created
// (its folder is not). New lines end like the file's first line (CR LF or LF).
//
// A value stays on its one line: each line break inside it (CR LF, LF or CR)
// is stored as one blank, so a value can never add keys or sections. A value
// with blanks at either end, or that is itself enclosed in quotes, is stored
// in double quotes so that it reads back unchanged. Text after a zero byte is
// not stored (the names and the value are C texts on the original platform).
//
// The new content is written to a temporary file and renamed over the old one
// (which passes its owner, group, access-control list and rights on, or is
// left as it is: see AtomicFile.h), so a failed write leaves the earlier file
// whole. False, with `*error` (when
// given) describing why, when the names cannot be stored (an empty key, a key
// holding '=' or starting with '[', ';' or '#', a name holding a line break,
// a section name holding ']'), when an existing file cannot be read, or when
// the file cannot be written.
bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value, std::string* error);

// The same rules on file contents held in memory, for callers that already
// have the text and for tests.
bool FindProfileValue(const std::string& text, const std::string& section, const std::string& key,
                      std::string* value);
bool UpdateProfileText(std::string* text, const std::string& section, const std::string& key,
                       const std::string& value, std::string* error);

}  // namespace platform
