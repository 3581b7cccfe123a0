// Ending the program at once, the way the desktop's quit request does.
#pragma once

namespace platform {

// Ends the process immediately with `status`: no destructors and no handlers
// registered with atexit run. What was already written through C stdio is
// flushed first, so lines printed before reach a redirected output as they
// reach a terminal. Never returns.
[[noreturn]] void EndProcessNow(int status);

}  // namespace platform
