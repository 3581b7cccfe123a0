// Private X servers, child programs on them, xdotool driving and window
// screenshots, for tests of real windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Calls `ready` every `stepMs` milliseconds until it returns true or
// `timeoutMs` has passed; the result is the last answer.
bool PollUntil(const std::function<bool()>& ready, int timeoutMs, int stepMs = 5);

// A private Xvfb (1280 x 1024, 24 bits, no TCP, no key auto-repeat) for one
// test program, so that windows, pointer and keyboard focus are not shared
// with tests running in parallel. Stopped when the object goes.
class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool running() const { return !m_display.empty(); }
  // ":N", or empty when the server did not start.
  const std::string& display() const { return m_display; }

 private:
  int m_pid = -1;
  std::string m_display;
};

// A program started on `display` with its standard output (and error)
// written to `outputPath` (none when empty) and the "NAME=value" texts of
// `environment` added to its environment. A child still running when the
// object goes is killed and reaped.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::string& display, const std::string& outputPath = "",
               const std::vector<std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return m_pid > 0; }
  int pid() const { return m_pid; }
  // Waits up to `timeoutMs` for the end. True when it ended; `*status` is
  // then its exit code, or 128 + the signal number that ended it.
  bool Wait(int timeoutMs, int* status);

 private:
  int m_pid = -1;
  bool m_reaped = false;
  int m_status = 0;
};

// Runs a command on `display` to its end (killed after `timeoutMs`), with
// its standard output in `*output` (when given). The result is the exit
// status as ChildProcess::Wait gives it, or -1 when it did not end in time.
int RunCommand(const std::vector<std::string>& argv, const std::string& display, std::string* output = nullptr,
               int timeoutMs = 10000);

// Ids of the windows whose name matches the regular expression `name`
// (xdotool search), viewable ones only when `onlyVisible`.
std::vector<std::string> FindWindows(const std::string& display, const std::string& name, bool onlyVisible = true);

// Ids of the viewable windows that process `pid` has shown.
std::vector<std::string> FindWindowsOfProcess(const std::string& display, int pid);

// A window's contents as 0xRRGGBB pixels, row by row.
struct WindowImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  size_t DistinctColours() const;
};

// Takes a screenshot of window `windowId` (decimal or 0x.. text) with xwd.
// When `keepAs` is given, the xwd file is kept there for a person to look at.
bool CaptureWindow(const std::string& display, const std::string& windowId, WindowImage* image, std::string* error,
                   const std::string& keepAs = "");

}  // namespace testsupport
