// Descriptor ownership, whole reads and writes, non-blocking regular-file opens.
#include "platform/FileDescriptor.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace platform {
namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string Reason(int err) { return strerror(err); }

OpenRegular NotRegular(const std::string& path, std::string* error) {
  SetError(error, "'" + path + "' is not a regular file");
  return OpenRegular::kNotRegular;
}

// What a non-blocking open of `path` that gave `fd` came to: kOpened only
// for a regular file. Called straight after the open, while errno still
// holds its reason.
OpenRegular RegularOrNot(const std::string& path, const UniqueFd& fd, std::string* error) {
  if (!fd.valid()) {
    int err = errno;
    if (err == ENXIO) return NotRegular(path, error);  // a socket, or a FIFO nobody reads
    SetError(error, "cannot open '" + path + "': " + Reason(err));
    return err == ENOENT || err == ENOTDIR ? OpenRegular::kMissing : OpenRegular::kFailed;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    SetError(error, "cannot open '" + path + "': " + Reason(errno));
    return OpenRegular::kFailed;
  }
  if (!S_ISREG(st.st_mode)) return NotRegular(path, error);
  return OpenRegular::kOpened;
}

}  // namespace

UniqueFd::~UniqueFd() { reset(); }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  int fd = m_fd;
  m_fd = -1;
  return fd;
}

void UniqueFd::reset(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
}

bool UniqueFd::Close(std::string* error) {
  if (m_fd < 0) return true;
  int rc = ::close(release());
  if (rc != 0) {
    SetError(error, Reason(errno));
    return false;
  }
  return true;
}

bool ReadAll(int fd, std::string* bytes, std::size_t maxBytes, std::string* error) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, Reason(errno));
      return false;
    }
    if (n == 0) return true;
    if (static_cast<std::size_t>(n) > maxBytes - std::min(maxBytes, bytes->size())) {
      SetError(error, "file too large");
      return false;
    }
    bytes->append(buffer, static_cast<std::size_t>(n));
  }
}

bool ReadAll(int fd, std::string* bytes, std::string* error) {
  return ReadAll(fd, bytes, std::numeric_limits<std::size_t>::max(), error);
}

bool WriteAll(int fd, const char* data, std::size_t size, std::string* error) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, Reason(errno));
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

OpenRegular OpenRegularFileForReading(const std::string& path, UniqueFd* fd, std::string* error) {
  fd->reset();
  // Looking first keeps devices from being opened at all: opening some has
  // effects of its own.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int err = errno;
    SetError(error, "cannot open '" + path + "': " + Reason(err));
    return err == ENOENT || err == ENOTDIR ? OpenRegular::kMissing : OpenRegular::kFailed;
  }
  if (!S_ISREG(st.st_mode)) return NotRegular(path, error);

  // Non-blocking, so that a FIFO put in the file's place since the look above
  // cannot make the open wait for a writer.
  UniqueFd opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  OpenRegular opening = RegularOrNot(path, opened, error);
  if (opening != OpenRegular::kOpened) return opening;
  // Reads of a regular file never wait anyway; the flag goes for plainness.
  int flags = ::fcntl(opened.get(), F_GETFL);
  if (flags >= 0) ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK);
  *fd = std::move(opened);
  return OpenRegular::kOpened;
}

OpenRegular ReadRegularFile(const std::string& path, std::string* bytes, std::size_t maxBytes,
                            std::string* error) {
  bytes->clear();
  UniqueFd fd;
  OpenRegular result = OpenRegularFileForReading(path, &fd, error);
  if (result != OpenRegular::kOpened) return result;
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
      SetError(error, "cannot read '" + path + "': file too large");
      return OpenRegular::kFailed;
    }
    bytes->reserve(static_cast<std::size_t>(st.st_size));
  }
  std::string reason;
  if (!ReadAll(fd.get(), bytes, maxBytes, &reason)) {
    SetError(error, "cannot read '" + path + "': " + reason);
    return OpenRegular::kFailed;
  }
  return OpenRegular::kOpened;
}

OpenRegular ReadRegularFile(const std::string& path, std::string* bytes, std::string* error) {
  return ReadRegularFile(path, bytes, std::numeric_limits<std::size_t>::max(), error);
}

OpenRegular CheckRegularFileForAppending(const std::string& path, std::string* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return NotRegular(path, error);
  // Non-blocking: a FIFO without a reader refuses at once (ENXIO) instead of
  // waiting for one.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  return RegularOrNot(path, fd, error);
}

std::FILE* OpenRegularFileStream(const std::string& path, std::string* error) {
  UniqueFd fd;
  if (OpenRegularFileForReading(path, &fd, error) != OpenRegular::kOpened) return nullptr;
  std::FILE* stream = ::fdopen(fd.get(), "r");
  if (!stream) {
    SetError(error, "cannot open '" + path + "': " + Reason(errno));
    return nullptr;
  }
  fd.release();  // the stream owns it now
  return stream;
}

}  // namespace platform
