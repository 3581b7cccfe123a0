// An advisory lock that serialises a read-modify-write of files across processes.
#pragma once

#include <string>

#include "platform/FileDescriptor.h"

namespace platform {

// Holds an exclusive advisory lock (flock) on the existing folder or regular
// file at `path` for as long as the object lives, waiting while another
// process holds it, at most `waitSeconds`. Locking a folder leaves no file
// behind; it needs only the right to read the folder, not to write in it.
//
// Every process that changes the guarded files must take the same lock.
// When `path` cannot be opened, is neither a folder nor a regular file, or
// the wait runs out, locked() is false, error() says why and the caller goes
// on without the lock.
class FileLock {
 public:
  explicit FileLock(const std::string& path, int waitSeconds = 30);
  ~FileLock() = default;  // closing the descriptor releases the lock
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool locked() const { return m_locked; }
  const std::string& error() const { return m_error; }

 private:
  UniqueFd m_fd;
  bool m_locked = false;
  std::string m_error;
};

}  // namespace platform
