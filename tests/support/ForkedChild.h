// Running part of a test in a forked child: as an unprivileged user, under a
// time limit, with limits the test process itself must not take on.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// The user and group a child becomes when the test runs as root: nobody.
constexpr unsigned kUnprivilegedId = 65534;

// Runs `body` in a forked child and returns the text it returned. When
// `unprivileged` is set and the test runs as root (as CI does, which access
// rights do not bind), the child first becomes user and group nobody, so
// rights bind as they do for a user. A child still running after
// `timeoutSeconds` is killed (a hang shows as a failure, not as a stuck
// suite). A child that ends any other way than by returning gives a text
// beginning "child " that says how. The child leaves with _exit: no clean-up
// of the test process runs twice.
std::string RunInChild(const std::function<std::string()>& body, bool unprivileged = false,
                       int timeoutSeconds = 30);

inline std::string RunUnprivileged(const std::function<std::string()>& body) {
  return RunInChild(body, true);
}

// Whether the child of RunUnprivileged runs as another user than the test.
bool DropsPrivileges();

// Makes `path` (not following a link) belong to the user RunUnprivileged
// runs as; nothing to do when the test does not run as root.
void GiveToUnprivilegedUser(const std::string& path);

}  // namespace testsupport
