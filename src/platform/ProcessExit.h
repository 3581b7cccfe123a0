// Ending the program at once, the way the desktop's quit request does.
#pragma once

namespace platform {

// Ends the process immediately with `status`: no destructors, no handlers
// registered with atexit, no flushing of stdio buffers. Never returns.
[[noreturn]] void EndProcessNow(int status);

}  // namespace platform
