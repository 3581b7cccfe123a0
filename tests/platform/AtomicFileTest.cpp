// Whole-file replacement: links kept; owner, group, access lists and rights kept or the
// file refused; no partial or stray files; replacing only the file as it was read.
#include "platform/AtomicFile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <gtest/gtest.h>

#include "platform/FileLock.h"
#include "support/AccessLists.h"
#include "support/ForkedChild.h"
#include "support/OwnMounts.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using testsupport::AccessListOf;
using testsupport::EntriesOf;
using testsupport::OwnerOf;
using testsupport::Ownership;
using testsupport::ReadFile;
using testsupport::RightsOf;
using testsupport::RunInChild;
using testsupport::RunUnprivileged;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string Replace(const std::string& path, const std::string& bytes) {
  std::string error;
  return platform::ReplaceFileAtomically(path, bytes, &error) ? "ok" : error;
}

// Replaces the file at `path` in a child whose file-size limit of zero
// stops the writer at its first byte: the temporary file it leaves shows
// what the new file had before any byte was written. What the child came to.
std::string ReplaceStoppedAtTheFirstByte(const std::string& path, const std::string& bytes) {
  return RunInChild([&] {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none);
    signal(SIGXFSZ, SIG_DFL);
    return Replace(path, bytes);
  });
}

TEST(AtomicFileTest, ALinkStaysALinkAndItsFileIsReplacedInItsOwnFolder) {
  TempDir dir;
  testsupport::MakeDir(dir.File("real"));
  testsupport::MakeDir(dir.File("links"));
  WriteFile(dir.File("real/settings.ini"), "old text\n");
  chmod(dir.File("real/settings.ini").c_str(), 0640);
  ASSERT_EQ(0, symlink("../real/settings.ini", dir.File("links/relative").c_str()));
  ASSERT_EQ(0, symlink(dir.File("links/relative").c_str(), dir.File("links/chained").c_str()));

  for (const char* name : {"relative", "chained"}) {
    SCOPED_TRACE(name);
    const std::string link = dir.File(std::string("links/") + name);
    EXPECT_EQ("ok", Replace(link, std::string("new text via ") + name));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(std::string("new text via ") + name, ReadFile(dir.File("real/settings.ini")));
    EXPECT_EQ(0640u, RightsOf(dir.File("real/settings.ini")));
  }
  EXPECT_EQ(std::vector<std::string>({"settings.ini"}), EntriesOf(dir.File("real")));
  EXPECT_EQ(std::vector<std::string>({"chained", "relative"}), EntriesOf(dir.File("links")));

  // A dangling link gets its file, where it leads.
  ASSERT_EQ(0, symlink("../real/new.ini", dir.File("links/dangling").c_str()));
  EXPECT_EQ("ok", Replace(dir.File("links/dangling"), "created"));
  EXPECT_TRUE(fs::is_symlink(dir.File("links/dangling")));
  EXPECT_EQ("created", ReadFile(dir.File("real/new.ini")));
}

TEST(AtomicFileTest, TheNewFileKeepsOwnerAndRightsFromBeforeItsFirstByte) {
  const mode_t rows[] = {0600, 0640, 0644, 0755, 0700, 0604};
  for (mode_t rights : rows) {
    SCOPED_TRACE(rights);
    TempDir dir;
    const std::string path = dir.File("target.txt");
    WriteFile(path, "old");
    chmod(path.c_str(), rights);
    testsupport::GiveToUnprivilegedUser(path);

    // The temporary file left shows the rights it had before its first byte.
    std::string outcome = ReplaceStoppedAtTheFirstByte(path, "new text");
    EXPECT_NE(std::string::npos, outcome.find("child killed by signal " + std::to_string(SIGXFSZ))) << outcome;
    std::vector<std::string> names = EntriesOf(dir.path());
    ASSERT_EQ(2u, names.size());
    const std::string temp = dir.File(names[0]);
    EXPECT_EQ(0u, names[0].find(".target.txt.tmp-")) << names[0];
    EXPECT_EQ(0u, fs::file_size(temp));
    EXPECT_EQ(rights, RightsOf(temp));
    struct stat st;
    ASSERT_EQ(0, stat(temp.c_str(), &st));
    if (testsupport::DropsPrivileges()) {
      EXPECT_EQ(testsupport::kUnprivilegedId, st.st_uid);
      EXPECT_EQ(testsupport::kUnprivilegedId, st.st_gid);
    }

    // That leftover never gets in the way of the next write.
    EXPECT_EQ("ok", Replace(path, "new text"));
    EXPECT_EQ("new text", ReadFile(path));
    EXPECT_EQ(rights, RightsOf(path));
    ASSERT_EQ(0, stat(path.c_str(), &st));
    if (testsupport::DropsPrivileges()) {
      EXPECT_EQ(testsupport::kUnprivilegedId, st.st_uid);
    }
  }
}

TEST(AtomicFileTest, ANewFileGetsWhatAPlainCreateGives) {
  TempDir dir;
  mode_t old = umask(027);
  std::string outcome = Replace(dir.File("new"), "x");
  umask(old);
  EXPECT_EQ("ok", outcome);
  EXPECT_EQ(0640u, RightsOf(dir.File("new")));
}

// Run as the unprivileged user: as root every write would be allowed.
TEST(AtomicFileTest, AFileTheUserMayNotWriteIsRefusedAndKept) {
  TempDir dir;
  const std::string folder = dir.File("home");
  testsupport::MakeDir(folder);
  testsupport::GiveToUnprivilegedUser(folder);
  const std::string path = folder + "/AppConfig.ini";
  std::string outcome = RunUnprivileged([&] {
    WriteFile(path, "[HTTP_SERVER_DATA]\nHttpURL=http://my.own.server\n");
    chmod(path.c_str(), 0444);
    return Replace(path, "defaults");
  });
  EXPECT_EQ("cannot write '" + path + "': Permission denied", outcome);
  EXPECT_EQ("[HTTP_SERVER_DATA]\nHttpURL=http://my.own.server\n", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>({"AppConfig.ini"}), EntriesOf(folder));
}

TEST(AtomicFileTest, AWritableFileInAFolderTheUserMayNotWriteFailsAndSaysWhy) {
  TempDir dir;
  const std::string folder = dir.File("shared");
  testsupport::MakeDir(folder);
  chmod(folder.c_str(), 0755);
  const std::string path = folder + "/data.bin";
  WriteFile(path, "earlier");
  chmod(path.c_str(), 0666);
  if (!testsupport::DropsPrivileges()) chmod(folder.c_str(), 0555);
  std::string outcome = RunUnprivileged([&] { return Replace(path, "later"); });
  chmod(folder.c_str(), 0755);
  EXPECT_EQ("cannot write '" + path + "': cannot create a file in '" + folder + "': Permission denied", outcome);
  EXPECT_EQ("earlier", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>({"data.bin"}), EntriesOf(folder));
}

TEST(AtomicFileTest, OnlyRegularFilesAreReplaced) {
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles) {
    TempDir dir;
    const std::string path = dir.File("target");
    SCOPED_TRACE(testsupport::MakeSpecialFile(kind, path));
    std::string outcome = RunInChild([&] { return Replace(path, "text"); }, false, 10);
    EXPECT_EQ(0u, outcome.find("cannot write '" + path + "': ")) << outcome;
    EXPECT_EQ(std::vector<std::string>({"target"}), EntriesOf(dir.path()));
  }
}

TEST(AtomicFileTest, AnyNameTheFileSystemTakesWorks) {
  TempDir dir;
  const std::string longName(255, 'n');
  EXPECT_EQ("ok", Replace(dir.File(longName), "first"));
  EXPECT_EQ("ok", Replace(dir.File(longName), "second"));
  EXPECT_EQ("second", ReadFile(dir.File(longName)));

}

// Suffixes "000000000000", "000000000001", ... in turn.
int g_nextSuffix = 0;
std::string CountingSuffix() {
  char text[13];
  std::snprintf(text, sizeof text, "%012d", g_nextSuffix++);
  return text;
}

TEST(AtomicFileTest, TemporaryNamesLeftByAnEarlierRunAreRetriedNeverReused) {
  TempDir dir;
  const std::string path = dir.File("settings.ini");
  WriteFile(path, "old");
  // An earlier run left the first three names the writer will try.
  for (const char* suffix : {"000000000000", "000000000001", "000000000002"}) {
    WriteFile(dir.File(std::string(".settings.ini.tmp-") + suffix), "stale");
  }
  g_nextSuffix = 0;
  platform::SetTemporarySuffixSourceForTesting(&CountingSuffix);
  const std::string written = Replace(path, "fresh");
  const int tried = g_nextSuffix;
  const std::string allTaken = [&] {
    // Every name it tries is taken: it gives up, the file untouched.
    platform::SetTemporarySuffixSourceForTesting([] { return std::string("000000000001"); });
    return Replace(path, "lost");
  }();
  platform::SetTemporarySuffixSourceForTesting(nullptr);

  EXPECT_EQ("ok", written);
  EXPECT_EQ(4, tried);  // three taken names, then a free one
  EXPECT_NE("ok", allTaken);
  EXPECT_NE(std::string::npos, allTaken.find("File exists")) << allTaken;
  EXPECT_EQ("fresh", ReadFile(path));
  for (const char* suffix : {"000000000000", "000000000001", "000000000002"}) {
    EXPECT_EQ("stale", ReadFile(dir.File(std::string(".settings.ini.tmp-") + suffix)));
  }
  EXPECT_EQ(4u, EntriesOf(dir.path()).size());
}

// A folder that gives every new file its own group (set-group-ID, group
// staff, everybody may write), as shared folders are set up.
std::string MakeSharedFolder(const TempDir& dir) {
  const std::string folder = dir.File("shared");
  testsupport::MakeDir(folder);
  EXPECT_EQ(0, chown(folder.c_str(), 0, testsupport::StaffGroup()));
  EXPECT_EQ(0, chmod(folder.c_str(), 02777));
  return folder;
}

constexpr unsigned kNobody = testsupport::kUnprivilegedId;

// Replaces files of root's and nobody's in `folder`, whose new files get the
// folder's group (staff), and checks that each keeps its owner and group.
void ExpectOwnerAndGroupKeptIn(const std::string& folder) {
  const struct {
    const char* what;
    bool unprivileged;  // written by nobody, not root
    Ownership owner;
  } rows[] = {
      {"root's file written by root", false, {0, 0}},
      {"nobody's file written by root", false, {kNobody, kNobody}},
      {"nobody's file written by nobody", true, {kNobody, kNobody}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = folder + "/settings.ini";
    WriteFile(path, "old");
    ASSERT_EQ(0, chown(path.c_str(), row.owner.user, row.owner.group));
    ASSERT_EQ(0, chmod(path.c_str(), 0640));

    EXPECT_EQ("ok", RunInChild([&] { return Replace(path, "new"); }, row.unprivileged));
    EXPECT_EQ("new", ReadFile(path));
    EXPECT_EQ(row.owner, OwnerOf(path));
    EXPECT_EQ(0640u, RightsOf(path));
    std::vector<std::string> names = EntriesOf(folder);
    names.erase(std::remove(names.begin(), names.end(), "lost+found"), names.end());
    EXPECT_EQ(std::vector<std::string>({"settings.ini"}), names);
    fs::remove(path);
  }
}

TEST(AtomicFileTest, InASetGroupIdFolderTheNewFileKeepsOwnerAndGroup) {
  if (!testsupport::DropsPrivileges()) GTEST_SKIP() << "needs root to give the files their owners";
  TempDir dir;
  ExpectOwnerAndGroupKeptIn(MakeSharedFolder(dir));
}

// A file system mounted with "grpid" gives every new file its folder's
// group, set-group-ID bit or not. It is mounted in a child's own mount
// namespace, so it goes with the child however the test ends; the checks
// run in the child while it is there, and a failed one is printed there.
TEST(AtomicFileTest, OnAGrpidMountTheNewFileKeepsOwnerAndGroup) {
  if (!testsupport::DropsPrivileges()) GTEST_SKIP() << "needs root to mount a file system";
  TempDir dir;
  const std::string image = dir.File("ext4.img");
  const std::string mountPoint = dir.File("mounted");
  testsupport::MakeDir(mountPoint);
  fs::ofstream(image).close();
  fs::resize_file(image, 8 << 20);
  if (std::system(("mkfs.ext4 -q -F '" + image + "' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "cannot make an ext4 file system here (mkfs.ext4 from e2fsprogs missing?)";
  const char kNoImageMount[] = "this process may not mount a file system image (no loop devices?)";
  const std::string outcome = testsupport::RunWithOwnMounts([&]() -> std::string {
    if (std::system(("mount -o loop,grpid '" + image + "' '" + mountPoint + "' >/dev/null 2>&1").c_str()) != 0)
      return kNoImageMount;
    const std::string folder = mountPoint + "/shared";
    testsupport::MakeDir(folder);
    if (chown(folder.c_str(), 0, testsupport::StaffGroup()) != 0 || chmod(folder.c_str(), 0777) != 0)
      return "cannot give " + folder + " to group staff, open to all";
    ExpectOwnerAndGroupKeptIn(folder);
    return ::testing::Test::HasFailure() ? "a check failed on the mounted file system (printed above)" : "ok";
  });
  if (outcome.rfind(testsupport::kMountingNotAllowed, 0) == 0 || outcome == kNoImageMount) GTEST_SKIP() << outcome;
  EXPECT_EQ("ok", outcome);
}

TEST(AtomicFileTest, TheNewFileKeepsTheAccessControlListFromBeforeItsFirstByte) {
  const struct {
    const char* what;
    const char* fileEntries;    // added to the file (null: none)
    const char* folderEntries;  // the folder's default list, set after the file was made (null: none)
  } rows[] = {
      {"an entry for another user", "u:nobody:rw-", nullptr},
      {"a mask narrower than the group", "u:nobody:rwx,g::rw-,m::r--", nullptr},
      {"a folder's default list the file never had", nullptr, "d:u:nobody:rwx"},
      {"both", "g:staff:r--", "d:u:nobody:rwx"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string path = dir.File("settings.ini");
    WriteFile(path, "old");
    chmod(path.c_str(), 0640);
    if (row.fileEntries) testsupport::AddAccessEntries(path, row.fileEntries);
    if (row.folderEntries) testsupport::AddAccessEntries(dir.path(), row.folderEntries);
    const std::string before = AccessListOf(path);
    const mode_t rights = RightsOf(path);  // the group's bits are the list's mask

    // The temporary file left shows the list it had before its first byte.
    std::string outcome = ReplaceStoppedAtTheFirstByte(path, "new");
    EXPECT_NE(std::string::npos, outcome.find("child killed by signal " + std::to_string(SIGXFSZ))) << outcome;
    std::vector<std::string> names = EntriesOf(dir.path());
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ(before, AccessListOf(dir.File(names[0])));
    EXPECT_EQ(rights, RightsOf(dir.File(names[0])));
    fs::remove(dir.File(names[0]));

    EXPECT_EQ("ok", Replace(path, "new"));
    EXPECT_EQ("new", ReadFile(path));
    EXPECT_EQ(before, AccessListOf(path));
    EXPECT_EQ(rights, RightsOf(path));
  }
}

// Where the new file cannot be what the old one was, or cannot be written,
// the old one stays as it was and nothing is left beside it.
TEST(AtomicFileTest, AFailedReplaceKeepsTheFileAndLeavesNoTemporaryFile) {
  if (!testsupport::DropsPrivileges()) GTEST_SKIP() << "needs root to give the files their owners";
  const struct {
    const char* what;
    Ownership owner;
    mode_t rights;
    bool fileSizeLimit;  // writes beyond one byte fail (EFBIG)
    std::string reason;
  } rows[] = {
      // A rename would give another user's file to the writer.
      {"another user's file everybody may write", {0, 0}, 0666, false,
       "a file written by this user cannot keep the owner and group of the old one (user root, group root): "
       "Operation not permitted; it is left as it is"},
      {"the writer's own file of a group the writer is not in", {kNobody, 0}, 0660, false,
       "a file written by this user cannot keep the owner and group of the old one (user nobody, group root): "
       "Operation not permitted; it is left as it is"},
      {"a write that fails", {kNobody, kNobody}, 0644, true, "cannot write: File too large"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string folder = dir.File("open-to-all");
    testsupport::MakeDir(folder);
    chmod(folder.c_str(), 0777);
    const std::string path = folder + "/data.ini";
    WriteFile(path, "earlier text");
    ASSERT_EQ(0, chown(path.c_str(), row.owner.user, row.owner.group));
    ASSERT_EQ(0, chmod(path.c_str(), row.rights));

    std::string outcome = testsupport::RunUnprivileged([&] {
      if (row.fileSizeLimit) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit one{1, 1};
        setrlimit(RLIMIT_FSIZE, &one);
      }
      return Replace(path, "later text");
    });
    EXPECT_EQ("cannot write '" + path + "': " + row.reason, outcome);
    EXPECT_EQ("earlier text", ReadFile(path));
    EXPECT_EQ(row.owner, OwnerOf(path));
    EXPECT_EQ(row.rights, RightsOf(path));
    EXPECT_EQ(std::vector<std::string>({"data.ini"}), EntriesOf(folder));
  }
}

// A file mounted over another (as containers get their settings) can be
// written but not renamed over. The mount lives in a child's own mount
// namespace, so it goes with the child however the test ends.
TEST(AtomicFileTest, AFileThatCannotBeRenamedOverIsKeptAndNothingIsLeft) {
  TempDir dir;
  const std::string path = dir.File("mounted.ini");
  WriteFile(path, "underneath");
  WriteFile(dir.File("source.ini"), "mounted text");
  const std::string outcome = testsupport::RunWithOwnMounts([&]() -> std::string {
    std::string error;
    if (!testsupport::BindMount(dir.File("source.ini"), path, &error)) return error;
    const std::string written = Replace(path, "new");
    return written + "|" + ReadFile(path);
  });
  if (outcome.rfind(testsupport::kMountingNotAllowed, 0) == 0) GTEST_SKIP() << outcome;
  EXPECT_EQ("cannot write '" + path + "': cannot rename the new file into place: Device or resource busy|mounted text",
            outcome);
  EXPECT_EQ("underneath", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>({"mounted.ini", "source.ini"}), EntriesOf(dir.path()));
}

using Outcome = platform::FileAsRead::Outcome;

TEST(AtomicFileTest, FileAsReadKeepsWhatWasReadAsTheBackupAndReplacesTheFile) {
  TempDir dir;
  const std::string path = dir.File("source.cpp");
  WriteFile(path, "old");
  chmod(path.c_str(), 0600);
  WriteFile(path + ".orig", "older backup");
  platform::FileAsRead file;
  std::string error;
  ASSERT_EQ(platform::OpenRegular::kOpened, file.Read(path, &error)) << error;
  EXPECT_EQ("old", file.bytes());
  ASSERT_EQ(Outcome::kReplaced, file.ReplaceKeepingBackup("new", path + ".orig", &error)) << error;
  EXPECT_EQ("new", ReadFile(path));
  EXPECT_EQ("old", ReadFile(path + ".orig"));
  EXPECT_EQ(0600u, RightsOf(path));
  EXPECT_EQ(0600u, RightsOf(path + ".orig"));
  EXPECT_EQ(std::vector<std::string>({"source.cpp", "source.cpp.orig"}), EntriesOf(dir.path()));

  // Across file systems there is no second name: the backup is a copy of
  // the bytes read, with the file's rights and access list, and a link to
  // it stays a link.
  if (fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0) {
    TempDir memory("/dev/shm");
    WriteFile(memory.File("backup"), "older backup");
    fs::remove(path + ".orig");
    fs::create_symlink(memory.File("backup"), path + ".orig");
    chmod(path.c_str(), 0604);
    testsupport::AddAccessEntries(path, "u:nobody:rw-");
    const std::string list = AccessListOf(path);
    const mode_t rights = RightsOf(path);
    platform::FileAsRead again;
    ASSERT_EQ(platform::OpenRegular::kOpened, again.Read(path, &error)) << error;
    ASSERT_EQ(Outcome::kReplaced, again.ReplaceKeepingBackup("newer", path + ".orig", &error)) << error;
    EXPECT_EQ("newer", ReadFile(path));
    EXPECT_TRUE(fs::is_symlink(path + ".orig"));
    EXPECT_EQ("new", ReadFile(memory.File("backup")));
    EXPECT_EQ(rights, RightsOf(memory.File("backup")));
    EXPECT_EQ(list, AccessListOf(memory.File("backup")));
    EXPECT_EQ(std::vector<std::string>({"backup"}), EntriesOf(memory.path()));
  }
}

TEST(AtomicFileTest, FileAsReadLeavesAFileThatChangedSinceItWasRead) {
  const struct {
    const char* what;
    void (*change)(const TempDir& dir);
  } rows[] = {
      {"replaced by another file",
       [](const TempDir& dir) {
         WriteFile(dir.File("other"), "someone else's text");
         fs::rename(dir.File("other"), dir.File("link-target.cpp"));
       }},
      {"written in place",
       [](const TempDir& dir) { WriteFile(dir.File("link-target.cpp"), "someone else's text"); }},
      {"a link now leading elsewhere",
       [](const TempDir& dir) {
         WriteFile(dir.File("elsewhere.cpp"), "someone else's text");
         fs::remove(dir.File("source.cpp"));
         fs::create_symlink("elsewhere.cpp", dir.File("source.cpp"));
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    // source.cpp -> link-target.cpp, except where a row changes that.
    WriteFile(dir.File("link-target.cpp"), "text read");
    fs::create_symlink("link-target.cpp", dir.File("source.cpp"));
    WriteFile(dir.File("source.cpp.orig"), "older backup");
    const std::string path = dir.File("source.cpp");
    platform::FileAsRead file;
    std::string error;
    ASSERT_EQ(platform::OpenRegular::kOpened, file.Read(path, &error)) << error;
    row.change(dir);
    const std::vector<std::string> entries = EntriesOf(dir.path());

    EXPECT_EQ(Outcome::kChanged, file.ReplaceKeepingBackup("formatted", path + ".orig", &error));
    EXPECT_EQ("cannot write '" + path + "': it changed after it was read, so it is left as it stands", error);
    EXPECT_EQ("someone else's text", ReadFile(path));
    EXPECT_EQ("older backup", ReadFile(path + ".orig"));
    EXPECT_EQ(entries, EntriesOf(dir.path()));
  }
}

// Every caller takes a lock on the file read before it looks and renames:
// while another holds it, nothing changes.
TEST(AtomicFileTest, FileAsReadWaitsForTheLockOnTheFileAndGivesUpUntouched) {
  TempDir dir;
  const std::string path = dir.File("source.cpp");
  WriteFile(path, "text read");
  platform::FileAsRead file;
  std::string error;
  ASSERT_EQ(platform::OpenRegular::kOpened, file.Read(path, &error)) << error;
  platform::FileLock other(path, 0);
  ASSERT_TRUE(other.locked()) << other.error();
  platform::SetDefaultLockWaitForTesting(0);
  Outcome outcome = file.ReplaceKeepingBackup("formatted", path + ".orig", &error);
  platform::SetDefaultLockWaitForTesting(-1);
  EXPECT_EQ(Outcome::kNotWritten, outcome);
  EXPECT_EQ("cannot write '" + path + "': cannot lock '" + path +
                "': another process held it for the whole wait of 0 s",
            error);
  EXPECT_EQ("text read", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>({"source.cpp"}), EntriesOf(dir.path()));
}

}  // namespace
