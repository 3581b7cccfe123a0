// One owner for an open file descriptor, whole reads and writes through it,
// and opening files that must be regular without ever blocking.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Owns one open descriptor (or none, -1) and closes it when it goes.
// Movable, not copyable.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return m_fd; }
  bool valid() const { return m_fd >= 0; }
  // Gives the descriptor up without closing it.
  int release();
  // Closes the descriptor held (if any) and takes `fd`.
  void reset(int fd = -1);
  // Closes now. False, with the system's reason in `*error` (when given),
  // when close() reports a failure: for a file just written that can mean
  // the data never reached the disk.
  bool Close(std::string* error);

 private:
  int m_fd = -1;
};

// Reads from the descriptor's position to the end of the file, appending to
// `*bytes`; interrupted reads are retried. False, with the reason in `*error`
// (when given), on a read failure or once more than `maxBytes` would be
// held. What was read before a failure stays in `*bytes`.
bool ReadAll(int fd, std::string* bytes, std::size_t maxBytes, std::string* error);
bool ReadAll(int fd, std::string* bytes, std::string* error);

// Writes all `size` bytes; short and interrupted writes are continued.
// False, with the reason in `*error` (when given), on a write failure.
bool WriteAll(int fd, const char* data, std::size_t size, std::string* error);

enum class OpenRegular {
  kOpened,      // a regular file, open for reading
  kMissing,     // nothing at the path (or a path component is no folder)
  kNotRegular,  // a folder, FIFO, device, socket...: not opened for long, never read
  kFailed,      // there is a file but it cannot be opened (rights, say)
};

// Opens the regular file at `path` (symbolic links followed) for reading.
// Anything else at the path is refused without blocking and without reading
// a byte of it: a FIFO without a writer, a device or a socket never makes
// the call wait. On kOpened `*fd` owns a blocking descriptor positioned at
// the start; otherwise `*error` (when given) names the path and the reason.
OpenRegular OpenRegularFileForReading(const std::string& path, UniqueFd* fd, std::string* error);

// Opens the regular file at `path` and reads it whole into `*bytes`
// (replacing what it held). kFailed also for a read failure or a file larger
// than `maxBytes`.
OpenRegular ReadRegularFile(const std::string& path, std::string* bytes, std::size_t maxBytes,
                            std::string* error);
OpenRegular ReadRegularFile(const std::string& path, std::string* bytes, std::string* error);

// Makes sure that what a caller is about to append to at `path` is a
// regular file, creating an empty one when nothing is there, without
// blocking: a FIFO nobody reads, a device or a socket is kNotRegular and is
// not written to. kOpened when the path then holds a regular file the user
// may append to.
OpenRegular CheckRegularFileForAppending(const std::string& path, std::string* error);

// The same opening for callers that read through a C stream ("r" mode).
// Null, with `*error` (when given), unless the path holds a regular file that
// could be opened.
std::FILE* OpenRegularFileStream(const std::string& path, std::string* error);

}  // namespace platform
