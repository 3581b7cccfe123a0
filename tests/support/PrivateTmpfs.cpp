// A tmpfs in a mount namespace of the process's own.
#include "support/PrivateTmpfs.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

PrivateTmpfs::PrivateTmpfs(const std::string& path, std::size_t bytes) : m_path(path) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  const char* step = nullptr;
  if (unshare(CLONE_NEWNS) != 0)
    step = "cannot take a mount namespace of its own";
  // Mounts made here must not reach the rest of the system through shared
  // mount points.
  else if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    step = "cannot make the mounts private";
  else if (mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    step = "cannot mount a tmpfs";
  if (step) {
    m_refused = errno == EPERM || errno == EACCES;
    m_error = std::string(step) + " on " + path + ": " + std::strerror(errno);
  }
}

PrivateTmpfs::~PrivateTmpfs() {
  if (mounted()) umount2(m_path.c_str(), MNT_DETACH);
}

}  // namespace testsupport
