// Helpers for benchmark programs (and the tests that check what they
// measure): a silenced standard output, the process's use of memory and
// time, child processes measured from a fresh start, and a pseudo-terminal
// to write to as a shell's terminal would be written to.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Sends standard output (file descriptor 1) to /dev/null while the object
// lives, so code that traces to stdout runs as with a redirected output;
// stdio is flushed at both ends.
class DiscardStdout {
 public:
  DiscardStdout();
  ~DiscardStdout();
  DiscardStdout(const DiscardStdout&) = delete;
  DiscardStdout& operator=(const DiscardStdout&) = delete;

 private:
  int m_saved;
};

// The peak resident set size of this process so far, in bytes.
std::size_t PeakResidentBytes();

// What this process has used so far.
struct ProcessUsage {
  double cpuSeconds = 0;     // user and system
  double systemSeconds = 0;  // in the kernel (page faults, system calls)
  long minorPageFaults = 0;
};
ProcessUsage CurrentUsage();

// Seconds on a monotonic clock, for measuring spans.
double MonotonicSeconds();

// The file descriptor a child started by RunSelf writes its report to.
constexpr int kChildReportFd = 3;

// Starts this very program again (a fresh process: no heap, no page touched
// by an earlier run) with `args` after its name, standard output on
// `stdoutFd`, standard error shared; collects everything the child writes to
// kChildReportFd and waits for it to end. False, with `report` holding the
// reason, when it could not be started or did not exit with status 0.
bool RunSelf(const std::vector<std::string>& args, int stdoutFd, std::string* report);

// Runs `argv` (argv[0] a path, or a name found on PATH) with standard output
// on `stdoutFd` and standard error shared, and waits for it; its exit status,
// or -1 when it could not be started or did not exit normally.
int RunProgram(const std::vector<std::string>& argv, int stdoutFd);

// RunProgram, returning the wall-clock seconds from its start to its end; a
// negative value when it could not be started or failed.
double TimeProgram(const std::vector<std::string>& argv, int stdoutFd);

// A pseudo-terminal pair in its default settings, as a shell's terminal:
// stdio line-buffers a program writing to it, and the terminal turns each
// line feed into CR LF. A thread reads everything written to the terminal
// side as fast as it comes, the way a terminal emulator does, and keeps it
// when asked to.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(bool keepOutput = false);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The terminal's file descriptor to hand to a program as its output; -1
  // when no pseudo-terminal could be opened.
  int Terminal() const { return m_slave; }

  // Closes the terminal side (whoever else holds it must have closed it
  // too), waits until everything written has been read and returns what was
  // kept, with each CR LF turned back into a line feed.
  std::string Finish();

 private:
  int m_master = -1;
  int m_slave = -1;
  bool m_keep;
  std::mutex m_mutex;
  std::string m_kept;
  std::thread m_reader;
};

}  // namespace testsupport
