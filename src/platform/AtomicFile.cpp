// Whole-file replacement through a temporary file and rename().
#include "platform/AtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<unsigned> g_counter{0};

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
  if (error) *error = what + " '" + path + "': " + strerror(err);
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  // Same folder as the target, so the rename stays on one file system.
  std::string temp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(g_counter++);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetError(error, "cannot create", temp, errno);
    return false;
  }
  // An existing file keeps its access rights.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);

  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      unlink(temp.c_str());
      SetError(error, "cannot write", temp, err);
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) {
    int err = errno;
    close(fd);
    unlink(temp.c_str());
    SetError(error, "cannot flush", temp, err);
    return false;
  }
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    SetError(error, "cannot close", temp, err);
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    SetError(error, "cannot replace", path, err);
    return false;
  }
  return true;
}

}  // namespace platform
