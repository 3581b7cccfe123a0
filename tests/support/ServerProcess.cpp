// Test servers as child programs: start, port line, stop.
#include "support/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

// Handed to posix_spawn so the server inherits the test's environment.
extern char** environ;

namespace testsupport {

// Reads one byte per call so nothing past the line end is taken from `fd`. The deadline is fixed
// once, and each poll gets only the time that remains; EINTR from poll or read is retried.
std::string ReadLineWithin(int fd, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string line;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    pollfd entry{fd, POLLIN, 0};
    int ready = poll(&entry, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // n == 0 is the end of input; the line end itself is dropped.
    if (n <= 0 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

ServerProcess::ServerProcess(const std::vector<std::string>& argv, int startTimeoutMs) {
  int in[2], out[2];
  // Close-on-exec keeps the pipe ends out of the child. The dup2 copies onto 0 and 1 do not carry
  // the flag, so they survive the exec.
  if (pipe2(in, O_CLOEXEC) != 0) {
    m_error = "pipe failed";
    return;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    m_error = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // args[0] is used as a path with no PATH search, hence the full path that is required.
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends; with out[1] still open here, the read below would never see
  // the end of input if the server died.
  close(in[0]);
  close(out[1]);
  // Kept even when the spawn fails; the destructor closes it.
  m_stdin = in[1];
  if (rc != 0) {
    close(out[0]);
    m_error = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return;
  }
  m_pid = pid;
  const std::string line = ReadLineWithin(out[0], startTimeoutMs);
  close(out[0]);
  // The first line must be "PORT <n>" with n above 0. On failure the child keeps running (m_pid is
  // set) until the destructor kills it.
  if (std::sscanf(line.c_str(), "PORT %d", &m_port) != 1 || m_port <= 0) {
    m_port = 0;
    m_error = "the server named no port (it printed \"" + line + "\")";
  }
}

ServerProcess::~ServerProcess() {
  if (m_stdin >= 0) close(m_stdin);
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    // Retried on EINTR so the killed child is always reaped.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace testsupport
