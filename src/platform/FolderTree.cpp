// Folder-tree removal through descriptors (openat/unlinkat): links never
// followed, mounts never entered.
#include "platform/FolderTree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/FileDescriptor.h"

namespace platform {

const char kMountedElsewhereReason[] = "another file system is mounted there; it was left as it is";

namespace {

struct Failure {
  std::string path;
  int err = 0;
  const char* text = nullptr;  // the reason, when no errno tells it
};

bool Fail(const std::string& path, int err, Failure* failure) {
  failure->path = path;
  failure->err = err;
  failure->text = nullptr;
  return false;
}

bool FailMounted(const std::string& path, Failure* failure) {
  failure->path = path;
  failure->err = 0;
  failure->text = kMountedElsewhereReason;
  return false;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// An entry's kind and the mount it lies on. Two entries share a mount when
// their devices and, where the kernel tells it, their mount ids are equal:
// a bind mount of a folder of the same file system has the same device but a
// mount of its own.
struct Look {
  mode_t mode = 0;
  dev_t dev = 0;
  bool hasMountId = false;
  uint64_t mountId = 0;

  bool SameMountAs(const Look& other) const {
    if (dev != other.dev) return false;
    return !(hasMountId && other.hasMountId) || mountId == other.mountId;
  }
};

// Looks at `name` in the folder `dirFd` without following a link or
// triggering an automount; an empty `name` looks at `dirFd` itself.
bool LookAt(int dirFd, const char* name, Look* look) {
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
  struct statx sx;
  if (::statx(dirFd, name, flags, STATX_TYPE | STATX_MNT_ID, &sx) == 0) {
    look->mode = sx.stx_mode;
    look->dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    look->hasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    look->mountId = sx.stx_mnt_id;
    return true;
  }
  if (errno != ENOSYS) return false;
  // Kernels before statx tell the device only.
  struct stat st;
  if (::fstatat(dirFd, name, &st, flags) != 0) return false;
  look->mode = st.st_mode;
  look->dev = st.st_dev;
  look->hasMountId = false;
  return true;
}

bool ListNames(int dirFd, const std::string& path, std::vector<std::string>* names, Failure* failure) {
  // fdopendir takes the descriptor it is given; the caller keeps its own.
  UniqueFd listFd(::dup(dirFd));
  if (!listFd.valid()) return Fail(path, errno, failure);
  UniqueDir dir(::fdopendir(listFd.get()));
  if (!dir) return Fail(path, errno, failure);
  listFd.release();  // closedir closes it
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir.get());
    if (!entry) break;
    if (::strcmp(entry->d_name, ".") == 0 || ::strcmp(entry->d_name, "..") == 0) continue;
    names->emplace_back(entry->d_name);
  }
  return errno == 0 || Fail(path, errno, failure);
}

// Removes everything inside the folder open as `dirFd` (named `path`), which
// lies on the mount `top`.
bool EmptyFolder(int dirFd, const std::string& path, const Look& top, Failure* failure) {
  // The names are read first: what a listing gives while its folder changes
  // is not defined.
  std::vector<std::string> names;
  if (!ListNames(dirFd, path, &names, failure)) return false;
  for (const std::string& name : names) {
    const std::string entryPath = path + "/" + name;
    Look look;
    if (!LookAt(dirFd, name.c_str(), &look)) {
      if (errno == ENOENT) continue;
      return Fail(entryPath, errno, failure);
    }
    // A folder mounted here is someone else's: emptying it would delete
    // their files, and its mount point cannot be removed anyway. A file
    // mounted over an entry is left too.
    if (!look.SameMountAs(top)) return FailMounted(entryPath, failure);
    if (S_ISDIR(look.mode)) {
      UniqueFd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.valid()) {
        // Mounted on between the look above and the open: the folder opened
        // is what counts.
        Look opened;
        if (!LookAt(sub.get(), "", &opened)) return Fail(entryPath, errno, failure);
        if (!opened.SameMountAs(top)) return FailMounted(entryPath, failure);
        if (!EmptyFolder(sub.get(), entryPath, top, failure)) return false;
        sub.reset();
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
          return Fail(entryPath, errno, failure);
        continue;
      }
      if (errno == ENOENT) continue;
      // Swapped for a link or a file since the look above: remove that itself.
      if (errno != ELOOP && errno != ENOTDIR) return Fail(entryPath, errno, failure);
    }
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) return Fail(entryPath, errno, failure);
  }
  return true;
}

RemoveTree Report(const Failure& failure, std::string* failedPath, std::string* reason) {
  if (failedPath) *failedPath = failure.path;
  if (reason) *reason = failure.text ? failure.text : ::strerror(failure.err);
  return RemoveTree::kFailed;
}

RemoveTree ReportErrno(const std::string& path, int err, std::string* failedPath, std::string* reason) {
  Failure failure;
  Fail(path, err, &failure);
  return Report(failure, failedPath, reason);
}

// The folder that holds the entry `path` (its last name cut off).
std::string HoldingFolder(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

RemoveTree RemoveFolderTree(const std::string& given, std::string* failedPath, std::string* reason) {
  // "link/" names the folder the link leads to, and so do "link/." and
  // "link/x/..": every look and open below would follow the link. Trailing
  // slashes go; a last name of "." or ".." names no entry of its own, nor
  // does "/".
  if (given.empty()) return RemoveTree::kMissing;
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string last = path.substr(path.find_last_of('/') + 1);
  if (last.empty() || last == "." || last == "..") return ReportErrno(given, EINVAL, failedPath, reason);

  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return RemoveTree::kMissing;
    return ReportErrno(path, errno, failedPath, reason);
  }
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder goes as a link; the folder it leads to is not ours.
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return RemoveTree::kMissing;
      return ReportErrno(path, errno, failedPath, reason);
    }
    if (!S_ISDIR(st.st_mode)) return ReportErrno(path, ENOTDIR, failedPath, reason);
    if (::unlink(path.c_str()) != 0) {
      if (errno == ENOENT) return RemoveTree::kMissing;
      return ReportErrno(path, errno, failedPath, reason);
    }
    return RemoveTree::kRemoved;
  }
  if (!S_ISDIR(st.st_mode)) return ReportErrno(path, ENOTDIR, failedPath, reason);

  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) {
    if (errno == ENOENT) return RemoveTree::kMissing;
    return ReportErrno(path, errno, failedPath, reason);
  }
  // The mount the folder lies on bounds the removal; a folder mounted at
  // `path` itself belongs to another file system as much as one inside it.
  Look top;
  if (!LookAt(dir.get(), "", &top)) return ReportErrno(path, errno, failedPath, reason);
  {
    const std::string holding = HoldingFolder(path);
    UniqueFd parent(::open(holding.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    Look outside;
    if (!parent.valid() || !LookAt(parent.get(), "", &outside)) return ReportErrno(holding, errno, failedPath, reason);
    if (!top.SameMountAs(outside)) {
      Failure failure;
      FailMounted(path, &failure);
      return Report(failure, failedPath, reason);
    }
  }
  Failure failure;
  if (!EmptyFolder(dir.get(), path, top, &failure)) return Report(failure, failedPath, reason);
  dir.reset();
  if (::rmdir(path.c_str()) != 0) {
    if (errno == ENOENT) return RemoveTree::kMissing;
    return ReportErrno(path, errno, failedPath, reason);
  }
  return RemoveTree::kRemoved;
}

}  // namespace platform
