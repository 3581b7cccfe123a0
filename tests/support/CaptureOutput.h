// Captures what the code under test writes to standard output or error.
#pragma once

#include <string>

namespace testsupport {

// Redirects the file descriptor (1 or 2) into a temporary file until Finish()
// or destruction; C stdio and iostreams are flushed at both ends.
class CaptureOutput {
 public:
  explicit CaptureOutput(int fd);
  ~CaptureOutput();
  CaptureOutput(const CaptureOutput&) = delete;
  CaptureOutput& operator=(const CaptureOutput&) = delete;

  // Stops capturing (once) and returns everything written meanwhile.
  std::string Finish();

 private:
  int m_fd;
  int m_saved;
  std::string m_path;
  std::string m_text;
  bool m_done = false;
};

struct CaptureStdout : CaptureOutput {
  CaptureStdout() : CaptureOutput(1) {}
};
struct CaptureStderr : CaptureOutput {
  CaptureStderr() : CaptureOutput(2) {}
};

}  // namespace testsupport
