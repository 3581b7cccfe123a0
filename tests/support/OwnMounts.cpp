// Mount namespaces for tests: mounts that cannot outlive the child that made them.
#include "support/OwnMounts.h"

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>

#include "support/ForkedChild.h"

namespace testsupport {

const char kMountingNotAllowed[] = "mounting is not allowed here: ";

namespace {

bool Refused(int err) { return err == EPERM || err == EACCES; }

bool Failed(const std::string& what, int err, std::string* error) {
  if (error) *error = (Refused(err) ? std::string(kMountingNotAllowed) : std::string()) + what + ": " + strerror(err);
  return false;
}

}  // namespace

std::string RunWithOwnMounts(const std::function<std::string()>& body, int timeoutSeconds) {
  return RunInChild(
      [&body]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) {
          const int err = errno;
          // EINVAL: a kernel without mount namespaces, as good as a refusal.
          return std::string(Refused(err) || err == EINVAL ? kMountingNotAllowed : "") +
                 "cannot make a mount namespace: " + strerror(err);
        }
        // Mounts under a shared "/" would propagate back to the system's
        // namespace; private ones stay in this child's.
        std::string error;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
          Failed("cannot make the mounts private", errno, &error);
          return error;
        }
        return body();
      },
      false, timeoutSeconds);
}

bool BindMount(const std::string& from, const std::string& onto, std::string* error) {
  if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) == 0) return true;
  return Failed("cannot bind-mount " + from + " onto " + onto, errno, error);
}

bool MountTmpfs(const std::string& onto, std::string* error, std::size_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("querrin-test", onto.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) return true;
  return Failed("cannot mount a tmpfs onto " + onto, errno, error);
}

}  // namespace testsupport
