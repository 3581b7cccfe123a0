// The one separator placed between the parts of a local path.
#pragma once

namespace platform {

// Local paths are built by concatenation from the program folder; this is the
// separator put between their parts. Remote paths keep their own "//".
constexpr char kPathSeparator[] = "/";

}  // namespace platform
