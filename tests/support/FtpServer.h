// A real FTP server (pyftpdlib) on 127.0.0.1 for tests that need one.
#pragma once

#include <memory>
#include <string>

#include "support/ServerProcess.h"

namespace testsupport {

// Starts an anonymous, read-only FTP server that serves `root` on a free port of
// 127.0.0.1 and stops it when the object dies. The server also stops by itself
// when the test process ends or after `maxSeconds`. When the server cannot be
// started, port() is 0 and error() tells why.
class FtpServer {
 public:
  explicit FtpServer(const std::string& root, int maxSeconds = 120);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  unsigned short port() const { return port_; }
  const std::string& error() const { return error_; }
  // The greeting the server sends after "220 ".
  static const char* banner() { return "querrin test server ready"; }

 private:
  std::unique_ptr<ServerProcess> process_;
  unsigned short port_ = 0;
  std::string error_;
};

}  // namespace testsupport
