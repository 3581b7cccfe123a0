// Whole-file replacement through a temporary file and rename().
#include "platform/AtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/FileDescriptor.h"

namespace platform {
namespace {

// As the kernel's own limit on symbolic links met while resolving one path.
constexpr int kMaxLinkHops = 40;
// Leaves room for the '.', the ".tmp-" and the suffix within the 255 bytes
// a file name may have.
constexpr std::size_t kMaxTempStem = 200;
constexpr int kMaxNameAttempts = 100;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string Reason(int err) { return strerror(err); }

std::string FolderOf(const std::string& path) {
  std::size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
  std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Follows symbolic links at the last component of `path` to the file they
// lead to, which need not exist.
bool ResolveFinalLinks(const std::string& path, std::string* target, std::string* reason) {
  std::string current = path;
  for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = current;
      return true;
    }
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n;
    while ((n = ::readlink(current.c_str(), buffer.data(), buffer.size())) >= 0 &&
           static_cast<std::size_t>(n) == buffer.size()) {
      buffer.resize(buffer.size() * 2);  // the link changed since lstat
    }
    if (n < 0) {
      *reason = Reason(errno);
      return false;
    }
    std::string link(buffer.data(), static_cast<std::size_t>(n));
    current = !link.empty() && link[0] == '/' ? link : FolderOf(current) + "/" + link;
  }
  *reason = Reason(ELOOP);
  return false;
}

std::atomic<TemporarySuffixSource> g_suffixSource{nullptr};

// A name no earlier run can have left behind in practice; a clash is retried anyway.
std::string TemporaryName(const std::string& name) {
  if (TemporarySuffixSource source = g_suffixSource.load()) {
    return "." + name.substr(0, kMaxTempStem) + ".tmp-" + source();
  }
  static std::atomic<std::uint64_t> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = (static_cast<std::uint64_t>(::getpid()) << 40) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                    (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  // splitmix64's finaliser spreads every input bit over the suffix.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(x));
  return "." + name.substr(0, kMaxTempStem) + ".tmp-" + std::string(suffix, 12);
}

// Creates a new, empty file beside `name` in `folder` with `mode` (less the umask).
bool CreateTemporary(const std::string& folder, const std::string& name, int mode, UniqueFd* fd,
                     std::string* tempPath, std::string* reason) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    *tempPath = folder + "/" + TemporaryName(name);
    fd->reset(::open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd->valid()) return true;
    if (errno != EEXIST) break;
  }
  *reason = "cannot create a file in '" + folder + "': " + Reason(errno);
  return false;
}

// Gives the new file the owner and rights of `like` before anything is
// written to it. Another owner can be given only by root; a group only to a
// member. The rights must then hold, or at least not be wider.
bool TakeRightsOf(int fd, const struct stat& like, std::string* reason) {
  if (like.st_uid != ::geteuid() || like.st_gid != ::getegid()) {
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) ::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
  }
  // After fchown, which clears set-user-ID and set-group-ID bits.
  if (::fchmod(fd, like.st_mode & 07777) == 0) return true;
  int err = errno;
  struct stat now;
  if (::fstat(fd, &now) == 0 && (now.st_mode & ~like.st_mode & 07777) == 0) return true;
  *reason = "cannot give the new file the old one's access rights: " + Reason(err);
  return false;
}

void SyncFolder(const std::string& folder) {
  // Makes the rename itself durable; a failure costs only that.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

// Creates the temporary file that is to replace `target`, beside it. `like`
// (when given) supplies owner and rights.
bool CreateReplacement(const std::string& target, const struct stat* like, UniqueFd* fd, std::string* temp,
                       std::string* reason) {
  // A file that replaces another starts private and takes the old rights
  // before its first byte; a new one gets what a plain create would give.
  if (!CreateTemporary(FolderOf(target), NameOf(target), like ? 0600 : 0666, fd, temp, reason)) return false;
  if (like && !TakeRightsOf(fd->get(), *like, reason)) {
    fd->reset();
    ::unlink(temp->c_str());
    return false;
  }
  return true;
}

// Flushes the filled temporary file `temp` (open at `fd`) to disk and
// renames it over `target`. On failure the temporary file is removed.
bool FinishReplacement(const std::string& target, const std::string& temp, UniqueFd* fd, std::string* reason) {
  // Made before the rename: nothing after it may fail (or throw) once the
  // new file is in place.
  const std::string folder = FolderOf(target);
  bool ok = true;
  std::string why;
  if (::fsync(fd->get()) != 0) {
    *reason = "cannot flush to disk: " + Reason(errno);
    ok = false;
  }
  if (ok && !fd->Close(&why)) {
    *reason = "cannot write: " + why;
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    *reason = "cannot rename the new file into place: " + Reason(errno);
    ok = false;
  }
  if (!ok) {
    fd->reset();
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

// Fills a new temporary file beside `target` with `bytes` and renames it over
// `target`. `like` (when given) supplies owner and rights.
bool WriteAndRename(const std::string& target, const std::string& bytes, const struct stat* like,
                    std::string* reason) {
  UniqueFd fd;
  std::string temp;
  if (!CreateReplacement(target, like, &fd, &temp, reason)) return false;
  std::string why;
  if (!WriteAll(fd.get(), bytes.data(), bytes.size(), &why)) {
    *reason = "cannot write: " + why;
    fd.reset();
    ::unlink(temp.c_str());
    return false;
  }
  return FinishReplacement(target, temp, &fd, reason);
}

// Checks what is at `target` now. False, with `*reason`, when it must not be
// replaced; `*exists` tells whether a file is there.
bool MayReplace(const std::string& target, bool* exists, struct stat* st, std::string* reason) {
  *exists = false;
  if (::stat(target.c_str(), st) != 0) {
    if (errno == ENOENT) return true;  // a missing folder shows when the temporary file is made
    *reason = Reason(errno);
    return false;
  }
  if (!S_ISREG(st->st_mode)) {
    *reason = S_ISDIR(st->st_mode) ? Reason(EISDIR) : "not a regular file";
    return false;
  }
  // The kernel's own answer for this process (rights, access lists,
  // read-only mounts, immutable files), without changing the file:
  // non-blocking and without truncation.
  UniqueFd probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!probe.valid()) {
    *reason = errno == ENXIO ? "not a regular file" : Reason(errno);
    return false;
  }
  if (::fstat(probe.get(), st) != 0 || !S_ISREG(st->st_mode)) {
    *reason = "not a regular file";
    return false;
  }
  *exists = true;
  return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  std::string target, reason;
  bool exists = false;
  struct stat st;
  if (!ResolveFinalLinks(path, &target, &reason) || !MayReplace(target, &exists, &st, &reason) ||
      !WriteAndRename(target, bytes, exists ? &st : nullptr, &reason)) {
    SetError(error, "cannot write '" + path + "': " + reason);
    return false;
  }
  return true;
}

bool MayReplaceFile(const std::string& path, std::string* error) {
  std::string target, reason;
  bool exists = false;
  struct stat st;
  if (!ResolveFinalLinks(path, &target, &reason) || !MayReplace(target, &exists, &st, &reason)) {
    SetError(error, "cannot write '" + path + "': " + reason);
    return false;
  }
  return true;
}

bool LinkOrCopyFile(const std::string& from, const std::string& to, std::string* error) {
  std::string target, reason;
  if (!ResolveFinalLinks(to, &target, &reason)) {
    SetError(error, "cannot write '" + to + "': " + reason);
    return false;
  }
  const std::string folder = FolderOf(target);
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const std::string temp = folder + "/" + TemporaryName(NameOf(target));
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (::rename(temp.c_str(), target.c_str()) == 0) {
        SyncFolder(folder);
        return true;
      }
      int err = errno;
      ::unlink(temp.c_str());
      SetError(error, "cannot write '" + to + "': " + Reason(err));
      return false;
    }
    if (errno != EEXIST) break;
  }
  // Another file system, or one without hard links: copy instead.
  std::string bytes;
  UniqueFd fd;
  struct stat st;
  if (OpenRegularFileForReading(from, &fd, &reason) != OpenRegular::kOpened) {
    SetError(error, reason);
    return false;
  }
  std::string why;
  if (::fstat(fd.get(), &st) != 0 || !ReadAll(fd.get(), &bytes, &why)) {
    SetError(error, "cannot read '" + from + "': " + (why.empty() ? Reason(errno) : why));
    return false;
  }
  if (!WriteAndRename(target, bytes, &st, &reason)) {
    SetError(error, "cannot write '" + to + "': " + reason);
    return false;
  }
  return true;
}

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Begin(const std::string& path, std::string* error) {
  Discard();
  std::string reason;
  bool exists = false;
  struct stat st;
  if (!ResolveFinalLinks(path, &m_target, &reason) || !MayReplace(m_target, &exists, &st, &reason) ||
      !CreateReplacement(m_target, exists ? &st : nullptr, &m_fd, &m_temp, &reason)) {
    m_temp.clear();
    SetError(error, "cannot write '" + path + "': " + reason);
    return false;
  }
  m_path = path;
  return true;
}

bool FileReplacement::Append(const char* data, std::size_t size, std::string* error) {
  if (m_temp.empty()) {
    SetError(error, "cannot write '" + m_path + "': no replacement begun");
    return false;
  }
  std::string why;
  if (!WriteAll(m_fd.get(), data, size, &why)) {
    SetError(error, "cannot write '" + m_path + "': cannot write: " + why);
    Discard();
    return false;
  }
  return true;
}

bool FileReplacement::Commit(std::string* error) {
  if (m_temp.empty()) {
    SetError(error, "cannot write '" + m_path + "': no replacement begun");
    return false;
  }
  std::string reason;
  const bool done = FinishReplacement(m_target, m_temp, &m_fd, &reason);
  m_temp.clear();  // renamed into place, or removed
  if (!done) SetError(error, "cannot write '" + m_path + "': " + reason);
  return done;
}

void FileReplacement::Discard() {
  if (m_temp.empty()) return;
  m_fd.reset();
  ::unlink(m_temp.c_str());
  m_temp.clear();
}

void SetTemporarySuffixSourceForTesting(TemporarySuffixSource source) { g_suffixSource.store(source); }

}  // namespace platform
