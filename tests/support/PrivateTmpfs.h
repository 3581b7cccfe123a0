// A small tmpfs mounted for one test, seen by the mounting process alone: a
// real file system that fills up.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// Mounts a tmpfs of `bytes` (whole pages) on the folder `path` for the life
// of the object. The process first takes a mount namespace of its own, so
// the mount is seen by it alone and goes with it however it ends; call it
// in a forked child (RunInChild), as a process with threads cannot take
// one.
class PrivateTmpfs {
 public:
  PrivateTmpfs(const std::string& path, std::size_t bytes);
  ~PrivateTmpfs();
  PrivateTmpfs(const PrivateTmpfs&) = delete;
  PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

  bool mounted() const { return m_error.empty(); }
  // The system refused the namespace or the mount for want of rights (a
  // container without them): a test may skip, naming error().
  bool refused() const { return m_refused; }
  // Why nothing was mounted; empty when mounted.
  const std::string& error() const { return m_error; }

 private:
  std::string m_path;
  std::string m_error;
  bool m_refused = false;
};

}  // namespace testsupport
