// Runs the pyftpdlib test server as a child process.
#include "support/FtpServer.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testsupport {

FtpServer::FtpServer(const std::string& root, int maxSeconds) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);

  const std::string script = std::string(QUERRIN_TEST_SUPPORT_DIR) + "/ftp_test_server.py";
  const std::string seconds = std::to_string(maxSeconds);
  std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                             const_cast<char*>(root.c_str()), const_cast<char*>(seconds.c_str()),
                             nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  stdinFd_ = in[1];
  if (rc != 0) {
    close(out[0]);
    error_ = std::string("cannot start /usr/bin/python3: ") + std::strerror(rc);
    return;
  }
  pid_ = pid;

  // Wait up to 15 seconds for "PORT <n>\n".
  std::string text;
  for (int waited = 0; waited < 15000 && text.find('\n') == std::string::npos;) {
    pollfd entry{out[0], POLLIN, 0};
    int ready = poll(&entry, 1, 100);
    waited += 100;
    if (ready <= 0) continue;
    char buffer[64];
    ssize_t count = read(out[0], buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  close(out[0]);
  if (text.compare(0, 5, "PORT ") == 0) {
    port_ = static_cast<unsigned short>(std::atoi(text.c_str() + 5));
  } else {
    error_ = "the FTP test server did not start (needs /usr/bin/python3 with pyftpdlib)";
  }
}

FtpServer::~FtpServer() {
  if (stdinFd_ >= 0) close(stdinFd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace testsupport
