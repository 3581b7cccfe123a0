// A real vsftpd on 127.0.0.1 for tests of the FTP client against a server
// that nobody here wrote.
#pragma once

#include <memory>
#include <string>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace testsupport {

// Starts vsftpd (installed by scripts/install-deps.sh) on a free port of
// 127.0.0.1 with its own configuration file in a temporary folder: anonymous
// log-in ("anonymous" or "ftp", any password), nothing writable, serving an
// empty folder. It runs as the test's own user, root or not. It stops when
// the object goes, when the test process ends, or after `maxSeconds`. When it
// cannot be started, port() is 0 and error() tells why.
class VsftpdServer {
 public:
  explicit VsftpdServer(int maxSeconds = 120);
  ~VsftpdServer();
  VsftpdServer(const VsftpdServer&) = delete;
  VsftpdServer& operator=(const VsftpdServer&) = delete;

  unsigned short port() const { return port_; }
  const std::string& error() const { return error_; }
  // The folder anonymous users see as "/".
  std::string root() const { return folder_.File("root"); }

 private:
  TempDir folder_;
  std::unique_ptr<ServerProcess> process_;
  unsigned short port_ = 0;
  std::string error_;
};

}  // namespace testsupport
