// File utilities: existence tests, folder removal and whole-file replacement.
#include "log/FileUtil.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "support/CaptureOutput.h"
#include "support/ForkedChild.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using testsupport::CaptureStderr;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Counts a folder's entries, so a test can tell that no temporary file was left beside the target;
// the boost iterator throws if the folder cannot be opened.
size_t EntriesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Each row checks both lookups on one path: a dangling link counts as missing, so the lookups
// follow links, and a path that continues below a regular file or is empty reads as missing rather
// than failing.
TEST(FileUtilTest, PathExistsAndIsDirectory) {
  TempDir dir;
  testsupport::WriteFile(dir.File("file"), "x");
  fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
  struct {
    std::string path;
    bool exists;
    bool isDirectory;
  } rows[] = {
      {dir.path(), true, true},
      {dir.File("file"), true, false},
      {dir.File("missing"), false, false},
      {dir.File("missing/deeper"), false, false},
      {dir.File("file/under-a-file"), false, false},
      {dir.File("dangling"), false, false},
      {"", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(row.exists, CFileUtil::PathExists(row.path));
    EXPECT_EQ(row.isDirectory, CFileUtil::IsDirectory(row.path));
  }
}

TEST(FileUtilTest, DeleteFolderRemovesWholeTrees) {
  TempDir dir;
  CaptureStderr err;
  // A missing folder gives false, yet writes nothing to stderr, as the empty capture at the end
  // shows.
  EXPECT_FALSE(CFileUtil::DeleteFolder(dir.File("missing")));

  MakeDir(dir.File("empty"));
  EXPECT_TRUE(CFileUtil::DeleteFolder(dir.File("empty")));

  MakeDir(dir.File("tree/a/b/c"));
  testsupport::WriteFile(dir.File("tree/a/b/c/f"), "1");
  testsupport::WriteFile(dir.File("tree/top"), "2");
  fs::create_symlink(dir.path(), dir.File("tree/link-out"));  // removed as a link, not followed
  EXPECT_TRUE(CFileUtil::DeleteFolder(dir.File("tree")));
  EXPECT_FALSE(fs::exists(dir.File("tree")));
  // Only the named tree goes; its parent and the folder the link leads to stay.
  EXPECT_TRUE(fs::exists(dir.path()));
  EXPECT_EQ("", err.Finish());
}

// An output folder that is a link to a folder of the user's: the link goes,
// the user's files stay, wherever a link is met.
TEST(FileUtilTest, DeleteFolderRemovesLinksNeverWhatTheyLeadTo) {
  TempDir dir;
  MakeDir(dir.File("users/sub"));
  testsupport::WriteFile(dir.File("users/keep.txt"), "mine");
  testsupport::WriteFile(dir.File("users/sub/deep.txt"), "mine too");
  fs::create_symlink(dir.File("users"), dir.File("cpp_SRC_schema"));
  MakeDir(dir.File("tree"));
  fs::create_symlink(dir.File("users/sub"), dir.File("tree/inner-link"));

  CaptureStderr err;
  // The link to a folder counts as a folder, yet the deletion below must remove only the link
  // itself.
  EXPECT_TRUE(CFileUtil::IsDirectory(dir.File("cpp_SRC_schema")));
  EXPECT_TRUE(CFileUtil::DeleteFolder(dir.File("cpp_SRC_schema")));
  EXPECT_TRUE(CFileUtil::DeleteFolder(dir.File("tree")));
  EXPECT_EQ("", err.Finish());
  // symlink_status does not follow the link, so this checks the link itself is gone; exists() on
  // the path would look at the kept target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("cpp_SRC_schema"))));
  EXPECT_FALSE(fs::exists(dir.File("tree")));
  EXPECT_EQ("mine", ReadFile(dir.File("users/keep.txt")));
  EXPECT_EQ("mine too", ReadFile(dir.File("users/sub/deep.txt")));
}

TEST(FileUtilTest, DeleteFolderOfAPlainFileReportsAndKeepsIt) {
  TempDir dir;
  testsupport::WriteFile(dir.File("plain"), "keep");
  CaptureStderr err;
  EXPECT_FALSE(CFileUtil::DeleteFolder(dir.File("plain")));
  std::string text = err.Finish();
  EXPECT_NE(std::string::npos, text.find(dir.File("plain"))) << text;
  // The report is one line ending in a newline and naming the path.
  EXPECT_EQ('\n', text.back());
  EXPECT_EQ("keep", ReadFile(dir.File("plain")));
}

// Makes the platform refuse to remove `file` until destroyed: the immutable
// attribute binds root as well, a read-only folder binds everyone else.
class RemovalRefused {
 public:
  // An unprivileged process cannot unlink an entry of a folder without write access, hence mode
  // 0555 on the parent; root ignores modes, so for root the immutable flag is set on the file
  // itself. m_refused records whether either step worked, so the test can skip and the destructor
  // undoes only what was done.
  explicit RemovalRefused(const std::string& file) : m_file(file), m_folder(fs::path(file).parent_path().string()) {
    if (geteuid() != 0) {
      m_refused = chmod(m_folder.c_str(), 0555) == 0;
      return;
    }
    int fd = open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      m_refused = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
  }
  // Without this undo the pinned file or its read-only folder would stay unremovable once the test
  // ends.
  ~RemovalRefused() {
    if (!m_refused) return;
    if (geteuid() != 0) {
      chmod(m_folder.c_str(), 0755);
      return;
    }
    int fd = open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      // Clears just the immutable bit and keeps any other flags the file had.
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
  }
  bool refused() const { return m_refused; }

 private:
  std::string m_file;
  std::string m_folder;
  bool m_refused = false;
};

TEST(FileUtilTest, DeleteFolderStopsAtAnEntryThePlatformRefuses) {
  TempDir dir;
  MakeDir(dir.File("tree/locked"));
  testsupport::WriteFile(dir.File("tree/locked/pinned"), "stays");
  RemovalRefused pin(dir.File("tree/locked/pinned"));
  if (!pin.refused()) GTEST_SKIP() << "this file system cannot refuse a removal here";

  CaptureStderr err;
  bool removed = CFileUtil::DeleteFolder(dir.File("tree"));
  std::string text = err.Finish();
  EXPECT_FALSE(removed);
  EXPECT_NE(std::string::npos, text.find(dir.File("tree/locked"))) << text;
  // Exactly one line: the deletion stops at the first refused entry instead of reporting each one
  // it meets.
  EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << text;
  EXPECT_EQ("stays", ReadFile(dir.File("tree/locked/pinned")));
  EXPECT_TRUE(fs::is_directory(dir.File("tree")));
}

// The caller names the folder that could not go to the user, and why.
TEST(FileUtilTest, DeleteFolderTellsTheCallerWhichEntryStayedAndWhy) {
  TempDir dir;
  const std::string tree = dir.File("tree");
  MakeDir(tree + "/locked");
  testsupport::WriteFile(tree + "/locked/pinned", "stays");
  for (const std::string& path : {tree, tree + "/locked", tree + "/locked/pinned"})
    testsupport::GiveToUnprivilegedUser(path);
  // The unprivileged user owns the files but cannot unlink from a read-only folder.
  chmod((tree + "/locked").c_str(), 0555);
  const std::string outcome = testsupport::RunUnprivileged([&] {
    // The reason is filled in ahead of time to show that DeleteFolder replaces it instead of
    // appending to it.
    std::string error = "earlier text";
    CaptureStderr quiet;
    const bool removed = CFileUtil::DeleteFolder(tree, &error);
    return std::string(removed ? "removed " : "kept ") + error;
  });
  // Restored so the privileged call below can remove the whole tree.
  chmod((tree + "/locked").c_str(), 0755);
  EXPECT_EQ("kept " + tree + "/locked/pinned: Permission denied", outcome);
  EXPECT_EQ("stays", ReadFile(tree + "/locked/pinned"));

  // Removed, or nothing there: no reason.
  std::string error = "earlier text";
  EXPECT_TRUE(CFileUtil::DeleteFolder(tree, &error));
  EXPECT_EQ("", error);
  error = "earlier text";
  // The tree is gone now, so this gives false and still clears the reason.
  EXPECT_FALSE(CFileUtil::DeleteFolder(tree, &error));
  EXPECT_EQ("", error);
}

TEST(FileUtilTest, WriteFileReplacesContentWholly) {
  TempDir dir;
  const std::string path = dir.File("out.bin");
  testsupport::WriteFile(path, std::string(1000, 'x'));
  // Embedded zero bytes and 0xff check a binary write; the length 5 is given so the string does
  // not stop at the first zero.
  const std::string data("a\0b\0\xff", 5);
  EXPECT_TRUE(CFileUtil::WriteFile(data, false, path));
  EXPECT_EQ(data, ReadFile(path));

  EXPECT_TRUE(CFileUtil::WriteFile("", false, path));
  EXPECT_EQ("", ReadFile(path));
  // Only out.bin remains in the folder.
  EXPECT_EQ(1u, EntriesIn(dir.path()));  // no temporary file left behind
}

TEST(FileUtilTest, WriteFileWithChecksumPutsItFirstLowByteFirst) {
  TempDir dir;
  // Empty data still gets a checksum of two zero bytes.
  EXPECT_TRUE(CFileUtil::WriteFile("", true, dir.File("empty")));
  EXPECT_EQ(std::string("\0\0", 2), ReadFile(dir.File("empty")));

  std::string data(300, '\xff');  // 300 * 255 = 76500 = 0x12AD4, masked 0x2AD4
  EXPECT_TRUE(CFileUtil::WriteFile(data, true, dir.File("sum")));
  // 0x2AD4 is stored as 0xD4 then 0x2A, ahead of the data.
  EXPECT_EQ(std::string("\xd4\x2a", 2) + data, ReadFile(dir.File("sum")));
}

TEST(FileUtilTest, WriteFileIntoMissingFolderFailsAndCreatesNothing) {
  TempDir dir;
  CaptureStderr err;
  EXPECT_FALSE(CFileUtil::WriteFile("x", false, dir.File("no/such/file")));
  EXPECT_NE(std::string::npos, err.Finish().find(dir.File("no/such/file")));
  // No part of the missing path is created, not even the first folder.
  EXPECT_FALSE(fs::exists(dir.File("no")));
  EXPECT_EQ(0u, EntriesIn(dir.path()));
}

TEST(FileUtilTest, FailedWriteKeepsTheEarlierFile) {
  TempDir dir;
  const std::string path = dir.File("keep.bin");
  testsupport::WriteFile(path, "earlier");

  // A file-size limit makes the write itself fail, as a full disk would.
  struct sigaction ignore {}, old {};
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG ("File too large") instead of
  // ending the process.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // A 4096-byte limit, well under the 100000 bytes written.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  CaptureStderr err;
  bool written = CFileUtil::WriteFile(std::string(100000, 'n'), false, path);
  // Limit and handler go back before any expectation runs, so a failing check cannot leave them in
  // place.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_FALSE(written);
  EXPECT_NE(std::string::npos, err.Finish().find("File too large"));
  // The earlier content and the single entry show the failed data never replaced the file in place
  // and no partial file was left.
  EXPECT_EQ("earlier", ReadFile(path));
  EXPECT_EQ(1u, EntriesIn(dir.path()));
}

// Run as the unprivileged user, so that access rights bind.
TEST(FileUtilTest, WriteFileReportsWhatItCannotReplaceAndKeepsTheFile) {
  TempDir dir;
  const std::string path = dir.File("download.bin");
  testsupport::WriteFile(path, "earlier");
  // The file itself is writable; the expected message says the refusal comes from creating a new
  // file in the folder, so WriteFile does not write over the old file directly.
  chmod(path.c_str(), 0666);  // writable, in a folder the user may not write
  // When RunUnprivileged does not switch users, the folder is made read-only so that the create is
  // still refused.
  if (!testsupport::DropsPrivileges()) chmod(dir.path().c_str(), 0555);
  std::string outcome = testsupport::RunUnprivileged([&] {
    CaptureStderr err;
    bool written = CFileUtil::WriteFile("later", false, path);
    return std::string(written ? "written" : "refused") + "|" + err.Finish();
  });
  // Restores the folder so the temporary folder can be removed afterwards.
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ("refused|WriteFile: cannot write '" + path + "': cannot create a file in '" + dir.path() +
                "': Permission denied\n",
            outcome);
  EXPECT_EQ("earlier", ReadFile(path));
  EXPECT_EQ(1u, EntriesIn(dir.path()));
}

TEST(FileUtilTest, MaskedChecksumIsTheByteSumMaskedTo16Bits) {
  const unsigned char bytes[] = {1, 2, 250};
  // 1 + 2 + 250 = 253; zero bytes give 0.
  EXPECT_EQ(253, MaskedChecksum16(bytes, 3));
  EXPECT_EQ(0, MaskedChecksum16(bytes, 0));
}

}  // namespace
