// Benchmark helpers over the POSIX process and terminal interfaces.
#include "support/BenchmarkHelpers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/FileDescriptor.h"

extern char** environ;

namespace testsupport {

namespace {

std::vector<char*> ArgumentPointers(std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(&arg[0]);
  pointers.push_back(nullptr);
  return pointers;
}

// Waits for `pid`; its exit status, or -1 when it did not exit normally.
int ExitStatus(pid_t pid) {
  int status = 0;
  // An interrupted wait is retried; any other error gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ExitedCleanly(pid_t pid) { return ExitStatus(pid) == 0; }

}  // namespace

DiscardStdout::DiscardStdout() {
  // Output already buffered goes to the real standard output before descriptor 1 is swapped, not
  // into /dev/null.
  std::fflush(stdout);
  std::cout.flush();
  m_saved = dup(1);
  // If /dev/null cannot be opened, standard output stays where it was. If dup fails, m_saved is -1
  // and the destructor leaves descriptor 1 alone.
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    close(null);
  }
}

DiscardStdout::~DiscardStdout() {
  // Output buffered while discarding is flushed to /dev/null here, so it does not show up after
  // descriptor 1 is restored.
  std::fflush(stdout);
  std::cout.flush();
  if (m_saved >= 0) {
    dup2(m_saved, 1);
    close(m_saved);
  }
}

std::size_t PeakResidentBytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // Linux reports KiB
}

ProcessUsage CurrentUsage() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // A timeval of 1 s and 250000 µs gives 1.25.
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  ProcessUsage result;
  result.systemSeconds = seconds(usage.ru_stime);
  result.cpuSeconds = seconds(usage.ru_utime) + result.systemSeconds;
  result.minorPageFaults = usage.ru_minflt;
  return result;
}

double MonotonicSeconds() {
  // The clock's epoch is arbitrary, so only differences between two calls mean anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool RunSelf(const std::vector<std::string>& args, int stdoutFd, std::string* report) {
  report->clear();
  int pipeFds[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The copy that dup2 places on kChildReportFd
  // does not carry the flag, so that is the only one the child keeps.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    *report = "pipe failed";
    return false;
  }
  std::vector<std::string> argv{"/proc/self/exe"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers = ArgumentPointers(argv);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kChildReportFd);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so the read ends once the child and anything it started have
  // closed theirs.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    *report = "cannot start the child";
    return false;
  }
  platform::ReadAll(pipeFds[0], report, nullptr);
  close(pipeFds[0]);
  if (!ExitedCleanly(pid)) {
    *report = "the child failed: " + *report;
    return false;
  }
  return true;
}

int RunProgram(const std::vector<std::string>& argv, int stdoutFd) {
  // ArgumentPointers needs strings it may point into, so a copy is made from the const argument.
  std::vector<std::string> copy = argv;
  std::vector<char*> pointers = ArgumentPointers(copy);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  return ExitStatus(pid);
}

double TimeProgram(const std::vector<std::string>& argv, int stdoutFd) {
  const double start = MonotonicSeconds();
  const int status = RunProgram(argv, stdoutFd);
  const double seconds = MonotonicSeconds() - start;
  // A failed or abnormal run gives -1 in place of the seconds, even if time passed.
  return status == 0 ? seconds : -1;
}

PseudoTerminal::PseudoTerminal(bool keepOutput) : m_keep(keepOutput) {
  m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Each early return leaves m_slave at -1 with no reader thread, so Terminal() gives -1 and
  // Finish only closes what was opened.
  if (m_master < 0) return;
  if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
  const char* name = ptsname(m_master);
  if (!name) return;
  m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_slave < 0) return;
  m_reader = std::thread([this] {
    // Reads until the terminal side is closed for good (EIO on Linux).
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ssize_t n = read(m_master, buffer.data(), buffer.size());
      if (n > 0) {
        if (m_keep) {
          std::lock_guard<std::mutex> lock(m_mutex);
          m_kept.append(buffer.data(), static_cast<std::size_t>(n));
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // A read of 0 or any error other than EINTR ends the thread. On Linux that is EIO once every
      // holder of the terminal side has closed it.
      break;
    }
  });
}

PseudoTerminal::~PseudoTerminal() { Finish(); }

std::string PseudoTerminal::Finish() {
  // The terminal side is closed first so the reader's read can fail and the thread ends. The join
  // comes before the master is closed, so the thread never reads a closed descriptor.
  if (m_slave >= 0) {
    close(m_slave);
    m_slave = -1;
  }
  if (m_reader.joinable()) m_reader.join();
  if (m_master >= 0) {
    close(m_master);
    m_master = -1;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string text;
  text.reserve(m_kept.size());
  for (std::size_t i = 0; i < m_kept.size(); ++i) {
    // Only a CR directly before LF is dropped; "a\r\nb\r" becomes "a\nb\r".
    if (m_kept[i] == '\r' && i + 1 < m_kept.size() && m_kept[i + 1] == '\n') continue;
    text += m_kept[i];
  }
  return text;
}

}  // namespace testsupport
