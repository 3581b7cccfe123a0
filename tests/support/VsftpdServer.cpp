// Runs vsftpd through its small start-up script as a child process.
#include "support/VsftpdServer.h"

namespace testsupport {

VsftpdServer::VsftpdServer(int maxSeconds)
    : process_(new ServerProcess({"/usr/bin/python3", std::string(QUERRIN_TEST_SUPPORT_DIR) + "/vsftpd_test_server.py",
                                  folder_.path(), std::to_string(maxSeconds)},
                                 30000)) {
  if (process_->port() > 0) {
    port_ = static_cast<unsigned short>(process_->port());
  } else {
    error_ = "vsftpd did not start: " + process_->error();
  }
}

// The server goes before its folder.
VsftpdServer::~VsftpdServer() { process_.reset(); }

}  // namespace testsupport
