// Forked children for tests: privilege drop, time limit, result through a pipe.
#include "support/ForkedChild.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/FileDescriptor.h"

namespace testsupport {

bool DropsPrivileges() { return geteuid() == 0; }

void GiveToUnprivilegedUser(const std::string& path) {
  if (DropsPrivileges() && lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
    std::fprintf(stderr, "cannot give %s to user nobody: %s\n", path.c_str(), std::strerror(errno));
}

std::string RunInChild(const std::function<std::string()>& body, bool unprivileged, int timeoutSeconds) {
  int fds[2];
  if (pipe(fds) != 0) return std::string("child not started: ") + std::strerror(errno);
  // Stdio buffers are flushed before fork, so text the parent has buffered is not written twice,
  // once by each process.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::string("child not started: ") + std::strerror(errno);
  }
  if (pid == 0) {
    close(fds[0]);
    // Resetting SIGALRM to its default makes the alarm kill the child even if the test process
    // handles or ignores that signal; the parent reads the kill as a timeout.
    signal(SIGALRM, SIG_DFL);
    alarm(static_cast<unsigned>(timeoutSeconds));
    // Groups are cleared and the group set before the user, since after setuid to nobody the
    // process can no longer change them.
    if (unprivileged && DropsPrivileges() &&
        (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0)) {
      std::string text = std::string("child could not become nobody: ") + std::strerror(errno);
      platform::WriteAll(fds[1], text.data(), text.size(), nullptr);
      _exit(1);
    }
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      text = std::string("child threw: ") + e.what();
    }
    std::fflush(nullptr);
    platform::WriteAll(fds[1], text.data(), text.size(), nullptr);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  // ReadAll stops at end of file, which comes when the child's write end closes as it exits; the
  // parent closed its own copy above, without which the read would never end.
  platform::ReadAll(fds[0], &text, nullptr);  // what came before a failure counts
  close(fds[0]);
  int status = 0;
  // Only an interrupted wait is retried; any other failure leaves status 0, which reads as a
  // normal exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    if (WTERMSIG(status) == SIGALRM)
      return "child timed out after " + std::to_string(timeoutSeconds) + " s (it hung); it said: " + text;
    return "child killed by signal " + std::to_string(WTERMSIG(status)) + "; it said: " + text;
  }
  // Example: a failed privilege drop exits with 1, giving "child exited with 1: child could not
  // become nobody: ...".
  if (WEXITSTATUS(status) != 0) return "child exited with " + std::to_string(WEXITSTATUS(status)) + ": " + text;
  return text;
}

}  // namespace testsupport
