// Mounts that only a forked child sees, so they go with it however the test
// ends.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testsupport {

// The beginning of the text RunWithOwnMounts, BindMount and MountTmpfs give
// where this system does not let the test mount (not root, a container
// without the right): a test skips on it, and fails on every other text.
extern const char kMountingNotAllowed[];

// Runs `body` as RunInChild does, in a mount namespace of the child's own
// whose mounts reach no other process: every mount `body` makes is gone when
// the child ends, however it ends (returned, failed, killed, timed out), and
// the test process never sees one. When no such namespace can be made, the
// result begins with kMountingNotAllowed and `body` does not run.
std::string RunWithOwnMounts(const std::function<std::string()>& body, int timeoutSeconds = 30);

// Inside RunWithOwnMounts only: mounts the folder or file `from` onto `onto`
// (mount --bind), or a new, empty tmpfs of `bytes` (whole pages) onto the
// folder `onto`: a real file system that fills up. False, with
// `*error` saying why (beginning with kMountingNotAllowed when mounting is
// refused), otherwise.
bool BindMount(const std::string& from, const std::string& onto, std::string* error);
bool MountTmpfs(const std::string& onto, std::string* error, std::size_t bytes = 1024 * 1024);

}  // namespace testsupport
