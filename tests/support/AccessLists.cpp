// Owners, groups and rights through (l)stat, access-control lists through getfacl and setfacl.
#include "support/AccessLists.h"

#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/FileDescriptor.h"

extern char** environ;

namespace testsupport {
namespace {

// Runs the tool with `args` and returns its standard output; throws unless it
// exits with 0.
std::string Run(std::vector<std::string> args) {
  // The pointers point into `args`' own strings, which is why `args` is taken by value and kept
  // until the spawn. The list ends with a null, as posix_spawnp requires.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  platform::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  // Only the parent keeps the read end; the child writes its standard output into the pipe.
  posix_spawn_file_actions_addclose(&actions, readEnd.get());
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or ReadAll would never see end of file
  // after the tool exits.
  writeEnd.reset();
  if (spawned != 0) throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(spawned));
  std::string out;
  platform::ReadAll(readEnd.get(), &out, nullptr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(args[0] + " failed on " + args.back() + " (is the package \"acl\" installed?)");
  return out;
}

}  // namespace

Ownership OwnerOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot look at " + path + ": " + std::strerror(errno));
  return {st.st_uid, st.st_gid};
}

unsigned RightsOf(const std::string& path) {
  struct stat st;
  // 07777 drops the file-type bits, so a regular file with mode 0100640 gives 0640.
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Without the header, two lists of the same file compare equal as plain text.
std::string AccessListOf(const std::string& path) { return Run({"getfacl", "--omit-header", "--absolute-names", path}); }

void AddAccessEntries(const std::string& path, const std::string& entries) { Run({"setfacl", "-m", entries, path}); }

unsigned StaffGroup() {
  struct group* staff = getgrnam("staff");
  if (!staff) throw std::runtime_error("this system has no group \"staff\"");
  return staff->gr_gid;
}

}  // namespace testsupport
