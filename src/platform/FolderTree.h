// Removing a folder with everything below it, never following a symbolic link
// and never entering another file system.
#pragma once

#include <string>

namespace platform {

enum class RemoveTree {
  kRemoved,  // the folder (or the link to it) is gone
  kMissing,  // nothing was there, or it went while being emptied
  kFailed,   // something could not be removed; see the failed path and reason
};

// Removes the folder at `path` and everything in it, entry by entry in the
// order the folder lists them; sub-folders are emptied first. A symbolic link
// is removed itself, never followed, wherever it is met: at `path` (when it
// leads to a folder), or anywhere inside, so whatever a link leads to keeps
// every file. A folder swapped for a link while the tree is removed is caught
// too (every folder is opened without following links). Trailing slashes are
// ignored ("link/" is the link); a path whose last name is "." or "..", and
// "/" itself, is a failure (EINVAL) and nothing is removed; an empty path
// names nothing (kMissing).
//
// The removal stays on the mount that holds `path` (as `rm --one-file-system`
// does, and bind mounts of the same device count as other mounts too): an
// entry on which something is mounted is never entered or removed, and the
// removal fails there, naming it. `path` itself must lie on the same mount as
// the folder that holds it; a mount point at `path` is left untouched.
//
// Stops at the first failure: what was removed stays removed, the rest stays.
// `*failedPath` (when given) then names the entry and `*reason` (when given)
// says why. A `path` that is no folder (a plain file, or a link to one) is a
// failure and stays as it is.
RemoveTree RemoveFolderTree(const std::string& path, std::string* failedPath, std::string* reason);

// The reason given for an entry on which another file system (or another
// mount of this one) is mounted.
extern const char kMountedElsewhereReason[];

}  // namespace platform
