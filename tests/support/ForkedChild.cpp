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

namespace testsupport {

bool DropsPrivileges() { return geteuid() == 0; }

void GiveToUnprivilegedUser(const std::string& path) {
  if (DropsPrivileges() && lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
    std::fprintf(stderr, "cannot give %s to user nobody: %s\n", path.c_str(), std::strerror(errno));
}

std::string RunInChild(const std::function<std::string()>& body, bool unprivileged, int timeoutSeconds) {
  int fds[2];
  if (pipe(fds) != 0) return std::string("child not started: ") + std::strerror(errno);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::string("child not started: ") + std::strerror(errno);
  }
  if (pid == 0) {
    close(fds[0]);
    signal(SIGALRM, SIG_DFL);
    alarm(static_cast<unsigned>(timeoutSeconds));
    if (unprivileged && DropsPrivileges() &&
        (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0)) {
      std::string text = std::string("child could not become nobody: ") + std::strerror(errno);
      (void)!write(fds[1], text.data(), text.size());
      _exit(1);
    }
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      text = std::string("child threw: ") + e.what();
    }
    std::fflush(nullptr);
    for (size_t done = 0; done < text.size();) {
      ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    if (WTERMSIG(status) == SIGALRM)
      return "child timed out after " + std::to_string(timeoutSeconds) + " s (it hung); it said: " + text;
    return "child killed by signal " + std::to_string(WTERMSIG(status)) + "; it said: " + text;
  }
  if (WEXITSTATUS(status) != 0) return "child exited with " + std::to_string(WEXITSTATUS(status)) + ": " + text;
  return text;
}

}  // namespace testsupport
