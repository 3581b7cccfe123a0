// Xvfb servers, child programs, xdotool and xwd for window tests.
#include "support/XDisplay.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds since `since`, truncated.
int Elapsed(Clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// fork + exec with DISPLAY set and the output redirected; -1 on failure.
int Spawn(const std::vector<std::string>& argv, const std::string& display, int stdoutFd,
          const std::vector<std::string>& environment) {
  // Both pointer lists are built before the fork, so the child allocates nothing for them.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> extra;
  for (const std::string& e : environment) extra.push_back(const_cast<char*>(e.c_str()));
  pid_t pid = fork();
  // The parent gets the child's pid, or -1 when fork fails; only the child goes on past this line.
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls from here on.
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (stdoutFd >= 0) {
    // Standard output and standard error share the one file; standard input comes from /dev/null.
    dup2(stdoutFd, 1);
    dup2(stdoutFd, 2);
  }
  int devnull = open("/dev/null", O_RDONLY);
  if (devnull >= 0) dup2(devnull, 0);
  // The sanitizer runtime of the test program must not load into the
  // programs it starts.
  unsetenv("LD_PRELOAD");
  // Applied after LD_PRELOAD is removed, so an entry in `environment` can still set it.
  for (char* e : extra) putenv(e);
  execvp(args[0], args.data());
  // Exit code 127 when the exec fails, which DecodeStatus passes on unchanged.
  _exit(127);
}

// The exit code, or 128 plus the signal number in the manner of shells (SIGKILL, signal 9, gives
// 137); -1 for any other state.
int DecodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

// `ready` is tried before any wait, so a timeout of 0 still checks once. The last sleep can
// overrun timeoutMs by up to one step.
bool PollUntil(const std::function<bool()>& ready, int timeoutMs, int stepMs) {
  Clock::time_point start = Clock::now();
  for (;;) {
    if (ready()) return true;
    if (Elapsed(start) >= timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
}

XvfbServer::XvfbServer() {
  int fds[2];
  // On pipe or fork failure m_display stays empty, and so does m_pid's pid, which stays unset.
  if (pipe(fds) != 0) return;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    close(fds[0]);
    // The server writes its display number to this descriptor once it
    // accepts clients, so nobody needs to guess a free number.
    char fdText[16];
    // The write end, opened without close-on-exec, survives the exec; its descriptor number goes
    // to Xvfb as text.
    std::snprintf(fdText, sizeof fdText, "%d", fds[1]);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    unsetenv("LD_PRELOAD");
    // "-r": no key auto-repeat. A server starved of the processor on a busy
    // machine can pass the repeat delay between a key's press and release
    // sent by xdotool, and would then type that key twice.
    execlp("Xvfb", "Xvfb", "-displayfd", fdText, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
           "-r", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes the write end so the read below sees the end of input if Xvfb exits without
  // writing.
  close(fds[1]);
  m_pid = pid;
  // Waits up to 10 seconds. A line of "1" becomes display ":1"; no line leaves the display empty.
  const std::string number = ReadLineWithin(fds[0], 10000);
  close(fds[0]);
  if (!number.empty()) m_display = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (m_pid > 0) {
    // SIGTERM, then a blocking wait, so the server is reaped even when it never named a display.
    kill(m_pid, SIGTERM);
    int raw;
    waitpid(m_pid, &raw, 0);
  }
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& display,
                           const std::string& outputPath, const std::vector<std::string>& environment) {
  int out = -1;
  // Close-on-exec on the file; the child's dup2 copies onto 1 and 2 keep it open across the exec.
  // An empty path leaves the child the test's own output.
  if (!outputPath.empty()) out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  m_pid = Spawn(argv, display, out, environment);
  if (out >= 0) close(out);
}

ChildProcess::~ChildProcess() {
  // Not killed once reaped, since its pid may by then belong to another process.
  if (m_pid > 0 && !m_reaped) {
    kill(m_pid, SIGKILL);
    int raw;
    waitpid(m_pid, &raw, 0);
  }
}

// False when there is no child or it is still running after timeoutMs; a later call can wait
// again. Once reaped, the stored status is returned with no further waitpid.
bool ChildProcess::Wait(int timeoutMs, int* status) {
  if (m_pid <= 0) return false;
  if (!m_reaped) {
    bool ended = PollUntil(
        [this] {
          int raw;
          // WNOHANG returns 0 while the child runs; the wait is polled in 2 ms steps.
          if (waitpid(m_pid, &raw, WNOHANG) != m_pid) return false;
          m_status = DecodeStatus(raw);
          return true;
        },
        timeoutMs, 2);
    if (!ended) return false;
    m_reaped = true;
  }
  if (status != nullptr) *status = m_status;
  return true;
}

// The child writes to a file in a temporary folder, which is read only after the child has ended.
// Returns -1 on timeout, and then `output` is left untouched.
int RunCommand(const std::vector<std::string>& argv, const std::string& display, std::string* output, int timeoutMs) {
  TempDir dir;
  const std::string outputPath = dir.File("output");
  int status = -1;
  {
    // The scope ends before the read, so a child that timed out is killed and reaped first.
    ChildProcess child(argv, display, outputPath);
    if (!child.Wait(timeoutMs, &status)) return -1;
  }
  if (output != nullptr) *output = ReadFile(outputPath);
  return status;
}

namespace {

// A nonzero exit status is still parsed. Only lines made wholly of digits are taken as window ids;
// empty or other lines are dropped, and a timeout gives no ids.
std::vector<std::string> Search(const std::string& display, const std::vector<std::string>& argv) {
  std::string output;
  std::vector<std::string> ids;
  if (RunCommand(argv, display, &output) < 0) return ids;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) ids.push_back(line);
  }
  return ids;
}

}  // namespace

std::vector<std::string> FindWindows(const std::string& display, const std::string& name, bool onlyVisible) {
  std::vector<std::string> argv = {"xdotool", "search"};
  // Without it, windows that are not shown are found as well.
  if (onlyVisible) argv.push_back("--onlyvisible");
  argv.push_back("--name");
  argv.push_back(name);
  return Search(display, argv);
}

std::vector<std::string> FindWindowsOfProcess(const std::string& display, int pid) {
  return Search(display, {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
}

// Counts distinct 24-bit values; CaptureWindow has already dropped the top byte.
size_t WindowImage::DistinctColours() const { return std::set<uint32_t>(pixels.begin(), pixels.end()).size(); }

namespace {

// The caller must make sure bytes at..at+3 exist; the 100-byte check covers every field read
// below.
uint32_t BigEndian32(const std::string& bytes, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

}  // namespace

bool CaptureWindow(const std::string& display, const std::string& windowId, WindowImage* image, std::string* error,
                   const std::string& keepAs) {
  TempDir dir;
  // With keepAs the file outlives `dir`; otherwise it goes with the folder.
  const std::string path = keepAs.empty() ? dir.File("shot.xwd") : keepAs;
  // A timeout shows up here as status -1.
  int status = RunCommand({"xwd", "-silent", "-id", windowId, "-out", path}, display);
  if (status != 0) {
    *error = "xwd ended with status " + std::to_string(status);
    return false;
  }
  const std::string bytes = ReadFile(path);
  // The xwd file: a header of 25 big-endian 32-bit fields (and the window
  // name), a colour table of 12-byte entries, then the pixel rows.
  if (bytes.size() < 100) {
    *error = "xwd file too short";
    return false;
  }
  // Each offset is the field's index times 4: offset 8 is field 2 and offset 76 is field 19.
  const uint32_t headerSize = BigEndian32(bytes, 0);
  const uint32_t format = BigEndian32(bytes, 8);
  const uint32_t width = BigEndian32(bytes, 16);
  const uint32_t height = BigEndian32(bytes, 20);
  const uint32_t byteOrder = BigEndian32(bytes, 28);
  const uint32_t bitsPerPixel = BigEndian32(bytes, 44);
  const uint32_t bytesPerLine = BigEndian32(bytes, 48);
  const uint32_t colourCount = BigEndian32(bytes, 76);
  // Only 32-bit pixels are accepted, which the x * 4 step below relies on.
  if (format != 2 || bitsPerPixel != 32) {
    *error = "unexpected xwd pixel format";
    return false;
  }
  // Pixels follow the header, which includes the window name, and the colour table. A 108-byte
  // header with 0 colours starts the pixels at byte 108.
  const size_t start = headerSize + static_cast<size_t>(colourCount) * 12;
  // Checks that every row fits, with each row's padding counted through bytesPerLine.
  if (bytes.size() < start + static_cast<size_t>(bytesPerLine) * height) {
    *error = "xwd file truncated";
    return false;
  }
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  image->pixels.assign(static_cast<size_t>(width) * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Rows step by bytesPerLine, which can exceed width * 4.
      const size_t at = start + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * 4;
      const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
      // byteOrder 0: least significant byte first.
      uint32_t value = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24))
                                      : ((static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
      // Keeps the low 24 bits so a varying top byte cannot make equal colours differ.
      image->pixels[static_cast<size_t>(y) * width + x] = value & 0xFFFFFFu;
    }
  }
  return true;
}

}  // namespace testsupport
