// Full path of the running executable.
#pragma once

#include <string>

namespace platform {

// The full path of the running program's executable file. Empty when the
// system cannot tell, or when the path is 5,120 characters or longer.
std::string GetExecutablePath();

// Test seam: makes GetExecutablePath return `path` (a program file inside a
// temporary folder, say) until called again with an empty text. The program
// itself never calls it.
void SetExecutablePathForTesting(const std::string& path);

}  // namespace platform
