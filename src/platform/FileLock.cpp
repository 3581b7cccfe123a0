// Advisory file locks with flock().
#include "platform/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

constexpr int kDefaultWaitSeconds = 30;
std::atomic<int> g_defaultWaitSeconds{kDefaultWaitSeconds};

}  // namespace

int DefaultLockWaitSeconds() { return g_defaultWaitSeconds.load(); }

void SetDefaultLockWaitForTesting(int seconds) {
  g_defaultWaitSeconds.store(seconds >= 0 ? seconds : kDefaultWaitSeconds);
}

FileLock::FileLock(const std::string& path) : FileLock(path, DefaultLockWaitSeconds()) {}

FileLock::FileLock(const std::string& path, int waitSeconds) : m_waitSeconds(waitSeconds) {
  // Non-blocking: a FIFO in the file's place must not hold the program. A
  // read-only descriptor takes an exclusive flock as well.
  m_fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!m_fd.valid()) {
    m_error = "cannot open '" + path + "' to lock it: " + strerror(errno);
    return;
  }
  Lock(path);
}

FileLock::FileLock(const UniqueFd& file, const std::string& name) : m_waitSeconds(DefaultLockWaitSeconds()) {
  // The copy shares the open file with `file`, so the lock is on that file;
  // the destructor unlocks explicitly, since closing the copy alone would not.
  m_fd.reset(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
  if (!m_fd.valid()) {
    m_error = "cannot lock '" + name + "': " + strerror(errno);
    return;
  }
  Lock(name);
}

FileLock::~FileLock() {
  if (m_locked) ::flock(m_fd.get(), LOCK_UN);
}

void FileLock::Lock(const std::string& name) {
  struct stat st;
  if (::fstat(m_fd.get(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
    m_error = "cannot lock '" + name + "': neither a folder nor a regular file";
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
    const long long waitedNs = (now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec);
    if (waitedNs >= m_waitSeconds * 1000000000LL) {
      m_timedOut = true;
      m_error = "cannot lock '" + name + "': another process held it for the whole wait of " +
                std::to_string(m_waitSeconds) + " s";
      m_fd.reset();
      return;
    }
    timespec pause{0, 2 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  m_error = "cannot lock '" + name + "': " + strerror(errno);
  m_fd.reset();
}

}  // namespace platform
