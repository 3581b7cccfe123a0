// An advisory lock that serialises a read-modify-write of files across processes.
#pragma once

#include <string>

#include "platform/FileDescriptor.h"

namespace platform {

// Holds an exclusive advisory lock (flock) on the existing folder or regular
// file at `path` for as long as the object lives, waiting while another
// process holds it, at most `waitSeconds` (DefaultLockWaitSeconds() when not
// given). Locking a folder leaves no file behind; it needs only the right to
// read the folder, not to write in it.
//
// Every process that changes the guarded files must take the same lock.
// When `path` cannot be opened, is neither a folder nor a regular file, or
// the wait runs out (timedOut()), locked() is false, error() says why and
// the caller goes on without the lock. Nothing at `path` ever makes the
// constructor block beyond the wait (a FIFO is refused at once).
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  FileLock(const std::string& path, int waitSeconds);
  // Locks the file that `file` has open (not whatever is at its path now);
  // `name` names it in error(). The lock is released when this object goes,
  // though `file` stays open.
  FileLock(const UniqueFd& file, const std::string& name);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool locked() const { return m_locked; }
  // Whether another holder kept the lock for the whole wait.
  bool timedOut() const { return m_timedOut; }
  // How long the wait lasted at most, in seconds.
  int waitSeconds() const { return m_waitSeconds; }
  const std::string& error() const { return m_error; }

 private:
  void Lock(const std::string& name);

  UniqueFd m_fd;
  int m_waitSeconds;
  bool m_locked = false;
  bool m_timedOut = false;
  std::string m_error;
};

// The wait of a FileLock made without one: 30 s.
int DefaultLockWaitSeconds();

// Test seam: FileLocks made without a wait wait `seconds` instead (0: one
// attempt); a negative value restores the 30 s.
void SetDefaultLockWaitForTesting(int seconds);

}  // namespace platform
