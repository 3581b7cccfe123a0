// Folder opener: xdg-open started directly with posix_spawnp.
#include "platform/FolderOpener.h"

#include <errno.h>
#include <spawn.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>

#include <mutex>
#include <vector>

extern char** environ;

namespace platform {
namespace {

// Openers still running when their wait ended; reaped on later calls so they
// do not stay behind as zombies.
std::mutex g_pendingMutex;
std::vector<pid_t> g_pending;

void ReapFinishedOpeners() {
  std::lock_guard<std::mutex> lock(g_pendingMutex);
  for (auto it = g_pending.begin(); it != g_pending.end();) {
    int status = 0;
    pid_t r = waitpid(*it, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) {
      ++it;
    } else {
      it = g_pending.erase(it);
    }
  }
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

bool OpenFolderInFileBrowser(const std::string& path, std::string* error) {
  ReapFinishedOpeners();

  std::string argument = path;
  if (!argument.empty() && argument[0] == '-') argument = "./" + argument;

  std::string program = "xdg-open";
  std::vector<char*> argv = {&program[0], &argument[0], nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    SetError(error, "cannot start xdg-open: " + std::string(strerror(rc)));
    return false;
  }

  // xdg-open normally hands the folder to the browser and ends at once; its
  // exit status is the only failure report there is, so wait briefly for it.
  const int kPolls = 100;
  const struct timespec kPollInterval = {0, 10 * 1000 * 1000};
  for (int i = 0; i < kPolls; ++i) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      SetError(error, "cannot wait for xdg-open: " + std::string(strerror(errno)));
      return false;
    }
    if (r == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
      if (WIFEXITED(status)) {
        // posix_spawnp reports a missing program this way on glibc.
        if (WEXITSTATUS(status) == 127) {
          SetError(error, "xdg-open could not be run");
        } else {
          SetError(error, "xdg-open failed with status " + std::to_string(WEXITSTATUS(status)));
        }
      } else {
        SetError(error, "xdg-open ended by signal " + std::to_string(WTERMSIG(status)));
      }
      return false;
    }
    nanosleep(&kPollInterval, nullptr);
  }

  std::lock_guard<std::mutex> lock(g_pendingMutex);
  g_pending.push_back(pid);
  return true;
}

}  // namespace platform
