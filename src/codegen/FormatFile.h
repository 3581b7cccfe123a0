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
// - a file whose formatted text differs keeps its previous text under its
//   name + ".orig" (an older ".orig" is removed first; the backup is a second
//   name of the file, or a copy), then the formatted text replaces the file
//   in one step, with its owner and access rights (a symbolic link stays a
//   link), and "Formatted  <path>\n" goes to standard output. The file never
//   leaves its path: when the new text cannot be written it keeps the old;
// - an already formatted file is left untouched and "Unchanged  <path>\n" is
//   printed.
// With a pattern, every matching regular file of the folder whose name does
// not begin with '.' is processed in name order and printed by its name within
// the folder, after a line of 60 '-'.
// A missing path, a path that is not a regular file (a FIFO or device is
// never opened for long or read), a file that cannot be read or a backup or
// output that cannot be made writes a message to standard error and ends the
// call; what was done before stays done. A UTF-16 file
// (by its byte-order mark) is formatted as text and written back in UTF-16;
// files in UTF-32, or holding NUL characters, are reported and left alone.
// Every call switches the whole process to the user's default locale
// (setlocale for all categories with ""), which stays after the call.
// Not for concurrent calls (the locale is process-wide).
void FormatSourceFile(std::string filePath);
