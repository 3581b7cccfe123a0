// Things other than regular files, put where a test expects a file.
#pragma once

#include <string>

namespace testsupport {

enum class SpecialFile { kFolder, kFifo, kDevZero, kSocket };

// Every kind, for tables of cases.
constexpr SpecialFile kSpecialFiles[] = {SpecialFile::kFolder, SpecialFile::kFifo, SpecialFile::kDevZero,
                                         SpecialFile::kSocket};

// Puts one at `path`: an empty folder, a FIFO nobody writes to, a symbolic
// link to /dev/zero (a device that reads without end) or a bound local socket
// (the socket itself is closed again; its file stays). Returns the kind's
// name for traces; throws when it cannot be made.
std::string MakeSpecialFile(SpecialFile kind, const std::string& path);

}  // namespace testsupport
