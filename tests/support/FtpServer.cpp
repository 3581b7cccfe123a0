// Runs the pyftpdlib test server as a child process.
#include "support/FtpServer.h"

namespace testsupport {

FtpServer::FtpServer(const std::string& root, int maxSeconds)
    : process_(new ServerProcess({"/usr/bin/python3", std::string(QUERRIN_TEST_SUPPORT_DIR) + "/ftp_test_server.py",
                                  root, std::to_string(maxSeconds)},
                                 15000)) {
  // A port of 0 or less means the server never came up; port_ stays 0 and error_ carries the
  // reason, so this constructor reports rather than throws, unlike HttpServer's.
  if (process_->port() > 0) {
    port_ = static_cast<unsigned short>(process_->port());
  } else {
    error_ = "the FTP test server did not start (needs /usr/bin/python3 with pyftpdlib): " + process_->error();
  }
}

FtpServer::~FtpServer() = default;

}  // namespace testsupport
