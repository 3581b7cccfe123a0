// Advisory file locks with flock().
#include "platform/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {

FileLock::FileLock(const std::string& path, int waitSeconds) {
  // Non-blocking: a FIFO in the file's place must not hold the program. A
  // read-only descriptor takes an exclusive flock as well.
  m_fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!m_fd.valid()) {
    m_error = "cannot open '" + path + "' to lock it: " + strerror(errno);
    return;
  }
  struct stat st;
  if (::fstat(m_fd.get(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
    m_error = "cannot lock '" + path + "': neither a folder nor a regular file";
    m_fd.reset();
    return;
  }
  // Polled rather than blocking, so that a holder that hangs delays this
  // process by the wait at most.
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) {
      m_locked = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec >= waitSeconds) {
      errno = ETIMEDOUT;
      break;
    }
    timespec pause{0, 2 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  m_error = "cannot lock '" + path + "': " + strerror(errno);
  m_fd.reset();
}

}  // namespace platform
