// Immediate process end through _exit.
#include "platform/ProcessExit.h"

#include <unistd.h>

namespace platform {

void EndProcessNow(int status) { _exit(status); }

}  // namespace platform
