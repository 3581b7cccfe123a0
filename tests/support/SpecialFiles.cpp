// Folders, FIFOs, device links and sockets where files are expected.
#include "support/SpecialFiles.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

std::string MakeSpecialFile(SpecialFile kind, const std::string& path) {
  // strerror(errno) is read when the exception is thrown, so fail must run straight after the call
  // that failed.
  auto fail = [&](const char* what) {
    throw std::runtime_error(std::string("cannot make ") + what + " " + path + ": " + std::strerror(errno));
  };
  switch (kind) {
    case SpecialFile::kFolder:
      if (mkdir(path.c_str(), 0755) != 0) fail("folder");
      return "folder";
    case SpecialFile::kFifo:
      if (mkfifo(path.c_str(), 0666) != 0) fail("FIFO");
      return "FIFO";
    case SpecialFile::kDevZero:
      if (symlink("/dev/zero", path.c_str()) != 0) fail("link to /dev/zero");
      return "/dev/zero";
    case SpecialFile::kSocket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // sun_path must hold the path and its terminating zero; a longer path is reported as
      // ENAMETOOLONG.
      if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        fail("socket");
      }
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) fail("socket");
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved across close so the message names bind's error, not close's.
        int err = errno;
        close(fd);
        errno = err;
        fail("socket");
      }
      // Closing removes the listener but the socket file stays, so a connect to it finds nobody.
      close(fd);
      return "socket";
    }
  }
  // Reached only for a value outside the four kinds.
  return "?";
}

}  // namespace testsupport
