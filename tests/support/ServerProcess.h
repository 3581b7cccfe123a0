// A loopback test server run as a child program that names its port.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Reads from `fd` until a line end (not returned), the end of the input or
// `timeoutMs` milliseconds, and returns what came.
std::string ReadLineWithin(int fd, int timeoutMs);

// Starts `argv` (argv[0] a full path) with its standard input a pipe that the
// object holds open, so a server watching it ends with the test process, and
// waits up to `startTimeoutMs` for its first output line, "PORT <n>".
// Standard error stays the test's. The child is killed and reaped when the
// object goes.
class ServerProcess {
 public:
  ServerProcess(const std::vector<std::string>& argv, int startTimeoutMs);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The port the server named; 0 when it did not start (error() tells why).
  int port() const { return m_port; }
  const std::string& error() const { return m_error; }

 private:
  int m_pid = -1;
  int m_stdin = -1;
  int m_port = 0;
  std::string m_error;
};

}  // namespace testsupport
