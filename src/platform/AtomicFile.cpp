// Whole-file replacement through a temporary file and rename(), keeping the file the user's.
#include "platform/AtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/FileLock.h"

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
    // Only a name this call created is handed out: a taken one is someone else's.
    std::string candidate = folder + "/" + TemporaryName(name);
    fd->reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd->valid()) {
      *tempPath = std::move(candidate);  // no allocation: the file must not go unrecorded
      return true;
    }
    if (errno != EEXIST) break;
  }
  *reason = "cannot create a file in '" + folder + "': " + Reason(errno);
  return false;
}

// A temporary file that is removed again unless it was renamed into place.
class Temporary {
 public:
  Temporary() = default;
  ~Temporary() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  std::string* path() { return &m_path; }
  // Renames it over `target`; afterwards nothing is left to remove.
  bool RenameOver(const std::string& target, std::string* reason) {
    if (::rename(m_path.c_str(), target.c_str()) != 0) {
      *reason = Reason(errno);
      return false;
    }
    m_path.clear();
    return true;
  }

 private:
  std::string m_path;
};

// The regular file that a new one takes the place of: open, and as it was.
struct OldFile {
  UniqueFd fd;
  struct stat st {};
};

std::string UserName(uid_t uid) {
  char buffer[4096];
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  char buffer[4096];
  struct group entry;
  struct group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

constexpr char kAccessList[] = "system.posix_acl_access";

bool NoAccessList(int err) { return err == ENODATA || err == ENOTSUP; }

// The file's access-control list as the kernel stores it; empty when it has
// none beyond its access rights (or its file system keeps none).
bool AccessListOf(int fd, std::string* list, std::string* reason) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = ::fgetxattr(fd, kAccessList, nullptr, 0);
    if (size >= 0) {
      list->resize(static_cast<std::size_t>(size));
      size = ::fgetxattr(fd, kAccessList, &(*list)[0], list->size());
      if (size >= 0) {
        list->resize(static_cast<std::size_t>(size));
        return true;
      }
    }
    if (NoAccessList(errno)) {
      list->clear();
      return true;
    }
    if (errno != ERANGE) break;  // ERANGE: the list grew between the two calls
  }
  *reason = "cannot read the access-control list of the old file: " + Reason(errno);
  return false;
}

// Gives the new file exactly the old one's access-control list: one the
// folder's default list gave it goes when the old file had none.
bool TakeAccessListOf(int fd, int likeFd, std::string* reason) {
  std::string list;
  if (!AccessListOf(likeFd, &list, reason)) return false;
  if (list.empty()) {
    if (::fremovexattr(fd, kAccessList) == 0 || NoAccessList(errno)) return true;
    *reason = "cannot remove the access-control list the folder gives a new file: " + Reason(errno);
    return false;
  }
  if (::fsetxattr(fd, kAccessList, list.data(), list.size(), 0) == 0) return true;
  *reason = "cannot give the new file the old one's access-control list: " + Reason(errno);
  return false;
}

// Gives the new file the owner, group, access-control list and rights of
// `like` before anything is written to it.
bool TakeRightsOf(int fd, const OldFile& like, std::string* reason) {
  struct stat now;
  if (::fstat(fd, &now) != 0) {
    *reason = "cannot look at the new file: " + Reason(errno);
    return false;
  }
  // Compared with what the new file got, not with this process's ids: a
  // set-group-ID folder or a "grpid" mount gives a new file the folder's
  // group. Only root can give a file to another user, and a user can give
  // it only a group they are in: a file that cannot keep its owner and
  // group is not replaced at all.
  if (now.st_uid != like.st.st_uid || now.st_gid != like.st.st_gid) {
    uid_t uid = now.st_uid != like.st.st_uid ? like.st.st_uid : static_cast<uid_t>(-1);
    gid_t gid = now.st_gid != like.st.st_gid ? like.st.st_gid : static_cast<gid_t>(-1);
    if (::fchown(fd, uid, gid) != 0) {
      const std::string why = Reason(errno);  // before the name look-ups change errno
      *reason = "a file written by this user cannot keep the owner and group of the old one (user " +
                UserName(like.st.st_uid) + ", group " + GroupName(like.st.st_gid) + "): " + why +
                "; it is left as it is";
      return false;
    }
  }
  if (!TakeAccessListOf(fd, like.fd.get(), reason)) return false;
  // After fchown, which clears set-user-ID and set-group-ID bits, and after
  // the access list, whose mask then follows the group bits as it did.
  if (::fchmod(fd, like.st.st_mode & 07777) == 0) return true;
  int err = errno;
  struct stat after;
  if (::fstat(fd, &after) == 0 && (after.st_mode & ~like.st.st_mode & 07777) == 0) return true;
  *reason = "cannot give the new file the old one's access rights: " + Reason(err);
  return false;
}

void SyncFolder(const std::string& folder) {
  // Makes the rename itself durable; a failure costs only that.
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

// Creates the temporary file that is to replace `target`, beside it. `like`
// (when given) supplies owner, group, access list and rights, before its
// first byte.
bool CreateReplacement(const std::string& target, const OldFile* like, UniqueFd* fd, Temporary* temp,
                       std::string* reason) {
  // A file that replaces another starts private and takes the old rights
  // before its first byte; a new one gets what a plain create would give.
  if (!CreateTemporary(FolderOf(target), NameOf(target), like ? 0600 : 0666, fd, temp->path(), reason))
    return false;
  return !like || TakeRightsOf(fd->get(), *like, reason);
}

// Flushes the filled temporary file open at `fd` to disk and closes it.
bool FlushReplacement(UniqueFd* fd, std::string* reason) {
  if (::fsync(fd->get()) != 0) {
    *reason = "cannot flush to disk: " + Reason(errno);
    return false;
  }
  std::string why;
  if (!fd->Close(&why)) {
    *reason = "cannot write: " + why;
    return false;
  }
  return true;
}

// Fills a new temporary file beside `target` with `bytes`, flushed to disk
// and closed. `like` (when given) supplies owner, group, access list and
// rights.
bool WriteTemporary(const std::string& target, const std::string& bytes, const OldFile* like, Temporary* temp,
                    std::string* reason) {
  UniqueFd fd;
  if (!CreateReplacement(target, like, &fd, temp, reason)) return false;
  std::string why;
  if (!WriteAll(fd.get(), bytes.data(), bytes.size(), &why)) {
    *reason = "cannot write: " + why;
    return false;
  }
  return FlushReplacement(&fd, reason);
}

bool RenameIntoPlace(Temporary* temp, const std::string& target, std::string* reason) {
  // Everything that may fail (an allocation too) comes before the rename:
  // once it is done, the call has succeeded.
  const std::string folder = FolderOf(target);
  std::string why;
  if (!temp->RenameOver(target, &why)) {
    *reason = "cannot rename the new file into place: " + why;
    return false;
  }
  SyncFolder(folder);
  return true;
}

// Checks what is at `target` now. False, with `*reason`, when it must not be
// replaced; `*exists` tells whether a file is there, and then `old` holds it
// open.
bool MayReplace(const std::string& target, bool* exists, OldFile* old, std::string* reason) {
  *exists = false;
  if (::stat(target.c_str(), &old->st) != 0) {
    if (errno == ENOENT) return true;  // a missing folder shows when the temporary file is made
    *reason = Reason(errno);
    return false;
  }
  if (!S_ISREG(old->st.st_mode)) {
    *reason = S_ISDIR(old->st.st_mode) ? Reason(EISDIR) : "not a regular file";
    return false;
  }
  // The kernel's own answer for this process (rights, access lists,
  // read-only mounts, immutable files), without changing the file:
  // non-blocking and without truncation.
  old->fd.reset(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!old->fd.valid()) {
    *reason = errno == ENXIO ? "not a regular file" : Reason(errno);
    return false;
  }
  if (::fstat(old->fd.get(), &old->st) != 0 || !S_ISREG(old->st.st_mode)) {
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
  OldFile old;
  Temporary temp;
  if (!ResolveFinalLinks(path, &target, &reason) || !MayReplace(target, &exists, &old, &reason) ||
      !WriteTemporary(target, bytes, exists ? &old : nullptr, &temp, &reason) ||
      !RenameIntoPlace(&temp, target, &reason)) {
    SetError(error, "cannot write '" + path + "': " + reason);
    return false;
  }
  return true;
}

OpenRegular FileAsRead::Read(const std::string& path, std::string* error) {
  m_path = path;
  m_bytes.clear();
  OpenRegular opened = OpenRegularFileForReading(path, &m_fd, error);
  if (opened != OpenRegular::kOpened) return opened;
  struct stat st;
  std::string why;
  if (::fstat(m_fd.get(), &st) != 0 || !ReadAll(m_fd.get(), &m_bytes, &why)) {
    SetError(error, "cannot read '" + path + "': " + (why.empty() ? Reason(errno) : why));
    m_fd.reset();
    return OpenRegular::kFailed;
  }
  m_read = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
            static_cast<long long>(st.st_mtim.tv_nsec)};
  return OpenRegular::kOpened;
}

FileAsRead::Outcome FileAsRead::ReplaceKeepingBackup(const std::string& bytes, const std::string& backupPath,
                                                     std::string* error) {
  auto fail = [&](Outcome outcome, const std::string& path, const std::string& reason) {
    SetError(error, "cannot write '" + path + "': " + reason);
    return outcome;
  };
  const char kChangedText[] = "it changed after it was read, so it is left as it stands";
  if (!m_fd.valid()) return fail(Outcome::kNotWritten, m_path, "it was not read");

  // Whether the path still leads to the file read, unchanged since.
  auto sameAsRead = [&](const std::string& target) {
    struct stat atPath, opened;
    return ::stat(target.c_str(), &atPath) == 0 && ::fstat(m_fd.get(), &opened) == 0 &&
           static_cast<unsigned long long>(atPath.st_dev) == m_read.device &&
           static_cast<unsigned long long>(atPath.st_ino) == m_read.inode &&
           atPath.st_dev == opened.st_dev && atPath.st_ino == opened.st_ino &&
           static_cast<long long>(opened.st_size) == m_read.size &&
           static_cast<long long>(opened.st_mtim.tv_sec) == m_read.modifiedSeconds &&
           static_cast<long long>(opened.st_mtim.tv_nsec) == m_read.modifiedNanoseconds;
  };

  std::string target, reason;
  bool exists = false;
  OldFile old;
  if (!ResolveFinalLinks(m_path, &target, &reason) || !MayReplace(target, &exists, &old, &reason))
    return fail(Outcome::kNotWritten, m_path, reason);
  if (!exists || !sameAsRead(target)) return fail(Outcome::kChanged, m_path, kChangedText);

  // The new text is ready, with the file's owner, group, access list and
  // rights, before anything about the file changes.
  Temporary temp;
  if (!WriteTemporary(target, bytes, &old, &temp, &reason)) return fail(Outcome::kNotWritten, m_path, reason);

  // From the look at the path to the rename, every other caller waits, so
  // none can put its own result in between. (A program that does not take
  // the lock can still replace the file in that short time.)
  FileLock lock(m_fd, m_path);
  if (!lock.locked()) return fail(Outcome::kNotWritten, m_path, lock.error());
  if (!ResolveFinalLinks(m_path, &target, &reason) || !sameAsRead(target))
    return fail(Outcome::kChanged, m_path, kChangedText);

  std::string backupTarget;
  if (!ResolveFinalLinks(backupPath, &backupTarget, &reason)) return fail(Outcome::kBackupFailed, backupPath, reason);
  // The backup is the file that was read, through the descriptor read from,
  // never whatever is at the path now: a second name of it where the file
  // system allows one...
  Temporary backup;
  const std::string opened = "/proc/self/fd/" + std::to_string(m_fd.get());
  bool linked = false;
  for (int attempt = 0; attempt < kMaxNameAttempts && !linked; ++attempt) {
    std::string candidate = FolderOf(backupTarget) + "/" + TemporaryName(NameOf(backupTarget));
    if (::linkat(AT_FDCWD, opened.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      *backup.path() = std::move(candidate);
      linked = true;
    } else if (errno != EEXIST) {
      break;
    }
  }
  // ...else (another file system, no hard links, no /proc) a copy of the
  // bytes read.
  if (!linked && !WriteTemporary(backupTarget, m_bytes, &old, &backup, &reason))
    return fail(Outcome::kBackupFailed, backupPath, reason);
  if (!RenameIntoPlace(&backup, backupTarget, &reason)) return fail(Outcome::kBackupFailed, backupPath, reason);

  if (!RenameIntoPlace(&temp, target, &reason)) return fail(Outcome::kNotWritten, m_path, reason);
  return Outcome::kReplaced;
}

// The temporary file of a FileReplacement, behind its header's plain members.
struct FileReplacement::State {
  std::string path;    // as the caller named it, for error texts
  std::string target;  // the file that is replaced, links resolved
  Temporary temp;      // removed again unless renamed into place
  UniqueFd fd;
};

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() = default;

bool FileReplacement::Begin(const std::string& path, std::string* error) {
  Discard();
  auto state = std::make_unique<State>();
  std::string reason;
  bool exists = false;
  OldFile old;
  if (!ResolveFinalLinks(path, &state->target, &reason) || !MayReplace(state->target, &exists, &old, &reason) ||
      !CreateReplacement(state->target, exists ? &old : nullptr, &state->fd, &state->temp, &reason)) {
    SetError(error, "cannot write '" + path + "': " + reason);
    return false;
  }
  state->path = path;
  m_state = std::move(state);
  return true;
}

bool FileReplacement::Append(const char* data, std::size_t size, std::string* error) {
  if (!m_state) {
    SetError(error, "cannot write: no replacement begun");
    return false;
  }
  std::string why;
  if (!WriteAll(m_state->fd.get(), data, size, &why)) {
    SetError(error, "cannot write '" + m_state->path + "': cannot write: " + why);
    Discard();
    return false;
  }
  return true;
}

bool FileReplacement::Commit(std::string* error) {
  if (!m_state) {
    SetError(error, "cannot write: no replacement begun");
    return false;
  }
  // The replacement is over whatever comes of it.
  std::unique_ptr<State> state = std::move(m_state);
  std::string reason;
  if (!FlushReplacement(&state->fd, &reason) || !RenameIntoPlace(&state->temp, state->target, &reason)) {
    SetError(error, "cannot write '" + state->path + "': " + reason);
    return false;
  }
  return true;
}

void FileReplacement::Discard() { m_state.reset(); }

bool FileReplacement::active() const { return m_state != nullptr; }

void SetTemporarySuffixSourceForTesting(TemporarySuffixSource source) { g_suffixSource.store(source); }

}  // namespace platform
