// Immediate process end through _exit.
#include "platform/ProcessExit.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void EndProcessNow(int status) {
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace platform
