// Re-indenting one source file in place with Artistic Style's default options.
#pragma once

#include <string>

// Exported from the program by its plain C name for other modules to call;
// nothing in the program calls it. Formats the file at `filePath` (a
// zero-terminated path; a file name holding '*' or '?' is a pattern over the
// files of its folder) as FormatSourceFile does. No exception leaves it: a
// failure such as exhausted memory is written to standard error and the call
// returns with the file as it was.
extern "C" void Format_File(const char* filePath);

// Formats the file(s) named by `filePath` with Artistic Style's defaults
// (C/C++ mode, or Java / C# mode by the ".java" / ".cs" suffix):
// - a file whose formatted text differs keeps exactly the text this call
//   read under its name + ".orig" (an older ".orig" is replaced in one step;
//   the backup is a second name of the file read, or a copy of the bytes
//   read), then the formatted text replaces the file in one step, with its
//   owner, group, access-control list and access rights (a symbolic link
//   stays a link), and "Formatted  <path>\n" goes to standard output. The
//   file never leaves its path: when the new text cannot be written, or the
//   file cannot keep its owner and group (a user formatting another user's
//   file), it keeps the old. The file is replaced only while it is still the
//   file read: when another call (or program) replaced or changed it
//   meanwhile, it is left as it stands and standard error says so;
// - an already formatted file is left untouched and "Unchanged  <path>\n" is
//   printed.
// With a pattern, every matching regular file of the folder whose name does
// not begin with '.' is processed in name order and printed by its name within
// the folder, after a line of 60 '-'.
// A missing path, a path that is not a regular file (a FIFO or device is
// never opened for long or read), a file that cannot be read or a backup or
// output that cannot be made writes a message to standard error and ends the
// call; what was done before stays done (with a pattern, earlier files). A UTF-16 file
// (by its byte-order mark) is formatted as text and written back in UTF-16;
// files in UTF-32, or holding NUL characters, are reported and left alone.
// Every call switches the whole process to the user's default locale
// (setlocale for all categories with ""), which stays after the call.
// Not for concurrent calls within one process (the locale is process-wide);
// calls in several processes take turns with each file (a lock on it).
void FormatSourceFile(std::string filePath);
