// Folder-tree removal through descriptors (openat/unlinkat), links never followed.
#include "platform/FolderTree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/FileDescriptor.h"

namespace platform {
namespace {

struct Failure {
  std::string path;
  int err = 0;
};

bool Fail(const std::string& path, int err, Failure* failure) {
  failure->path = path;
  failure->err = err;
  return false;
}

bool ListNames(int dirFd, const std::string& path, std::vector<std::string>* names, Failure* failure) {
  // fdopendir takes the descriptor it is given; the caller keeps its own.
  UniqueFd listFd(::dup(dirFd));
  if (!listFd.valid()) return Fail(path, errno, failure);
  DIR* dir = ::fdopendir(listFd.get());
  if (!dir) return Fail(path, errno, failure);
  listFd.release();  // closedir closes it
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) break;
    if (::strcmp(entry->d_name, ".") == 0 || ::strcmp(entry->d_name, "..") == 0) continue;
    names->emplace_back(entry->d_name);
  }
  int err = errno;
  ::closedir(dir);
  return err == 0 || Fail(path, err, failure);
}

// Removes everything inside the folder open as `dirFd` (named `path`).
bool EmptyFolder(int dirFd, const std::string& path, Failure* failure) {
  // The names are read first: what a listing gives while its folder changes
  // is not defined.
  std::vector<std::string> names;
  if (!ListNames(dirFd, path, &names, failure)) return false;
  for (const std::string& name : names) {
    const std::string entryPath = path + "/" + name;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return Fail(entryPath, errno, failure);
    }
    if (S_ISDIR(st.st_mode)) {
      UniqueFd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.valid()) {
        if (!EmptyFolder(sub.get(), entryPath, failure)) return false;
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
  if (reason) *reason = ::strerror(failure.err);
  return RemoveTree::kFailed;
}

}  // namespace

RemoveTree RemoveFolderTree(const std::string& given, std::string* failedPath, std::string* reason) {
  // "link/" names the folder the link leads to, and so do "link/." and
  // "link/x/..": every look and open below would follow the link. Trailing
  // slashes go; a last name of "." or ".." names no entry of its own.
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string last = path.substr(path.find_last_of('/') + 1);
  if (last == "." || last == "..") return Report({given, EINVAL}, failedPath, reason);

  Failure failure;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return RemoveTree::kMissing;
    return Report({path, errno}, failedPath, reason);
  }
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder goes as a link; the folder it leads to is not ours.
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return RemoveTree::kMissing;
      return Report({path, errno}, failedPath, reason);
    }
    if (!S_ISDIR(st.st_mode)) return Report({path, ENOTDIR}, failedPath, reason);
    if (::unlink(path.c_str()) != 0) {
      if (errno == ENOENT) return RemoveTree::kMissing;
      return Report({path, errno}, failedPath, reason);
    }
    return RemoveTree::kRemoved;
  }
  if (!S_ISDIR(st.st_mode)) return Report({path, ENOTDIR}, failedPath, reason);

  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) {
    if (errno == ENOENT) return RemoveTree::kMissing;
    return Report({path, errno}, failedPath, reason);
  }
  if (!EmptyFolder(dir.get(), path, &failure)) return Report(failure, failedPath, reason);
  dir.reset();
  if (::rmdir(path.c_str()) != 0) {
    if (errno == ENOENT) return RemoveTree::kMissing;
    return Report({path, errno}, failedPath, reason);
  }
  return RemoveTree::kRemoved;
}

}  // namespace platform
