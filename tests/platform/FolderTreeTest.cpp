// Folder-tree removal: whole trees go, symbolic links go as links, failures stop it.
#include "platform/FolderTree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "support/ForkedChild.h"
#include "support/OwnMounts.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using platform::RemoveFolderTree;
using platform::RemoveTree;
using testsupport::MakeDir;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A folder of the user's with files and a sub-folder, that links lead to.
void MakeUsersFolder(const std::string& folder) {
  MakeDir(folder + "/sub");
  WriteFile(folder + "/keep.txt", "mine");
  WriteFile(folder + "/sub/deep.txt", "mine too");
}

void ExpectUsersFolderWhole(const std::string& folder) {
  EXPECT_EQ("mine", ReadFile(folder + "/keep.txt"));
  EXPECT_EQ("mine too", ReadFile(folder + "/sub/deep.txt"));
}

TEST(FolderTreeTest, RemovesAWholeTreeWithEveryKindOfEntry) {
  TempDir dir;
  const std::string tree = dir.File("tree");
  MakeDir(tree + "/a/b/c");
  WriteFile(tree + "/a/b/c/f", "1");
  WriteFile(tree + "/top", "2");
  MakeDir(tree + "/empty");
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles)
    testsupport::MakeSpecialFile(kind, tree + "/special" + std::to_string(static_cast<int>(kind)));

  std::string failed, reason;
  EXPECT_EQ(RemoveTree::kRemoved, RemoveFolderTree(tree, &failed, &reason)) << failed << ": " << reason;
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(RemoveTree::kMissing, RemoveFolderTree(tree, &failed, &reason));
}

TEST(FolderTreeTest, LinksAreRemovedAsLinksWhereverTheyAre) {
  TempDir dir;
  const std::string users = dir.File("users");
  MakeUsersFolder(users);
  const std::string tree = dir.File("tree");
  MakeDir(tree + "/nested/deeper");
  const struct {
    const char* name;
    std::string target;
  } links[] = {
      {"/to-folder", users},
      {"/to-file", users + "/keep.txt"},
      {"/nested/to-sub-folder", users + "/sub"},
      {"/nested/deeper/relative", "../../../users"},
      {"/nested/to-parent", ".."},
      {"/dangling", users + "/nothing"},
  };
  for (const auto& link : links) ASSERT_EQ(0, symlink(link.target.c_str(), (tree + link.name).c_str()));

  std::string failed, reason;
  EXPECT_EQ(RemoveTree::kRemoved, RemoveFolderTree(tree, &failed, &reason)) << failed << ": " << reason;
  EXPECT_FALSE(fs::exists(tree));
  ExpectUsersFolderWhole(users);
}

TEST(FolderTreeTest, ALinkAtTheTopGoesItselfWhenItLeadsToAFolder) {
  TempDir dir;
  const std::string users = dir.File("users");
  MakeUsersFolder(users);
  ASSERT_EQ(0, symlink(users.c_str(), dir.File("cpp_SRC_schema").c_str()));
  std::string failed, reason;
  EXPECT_EQ(RemoveTree::kRemoved, RemoveFolderTree(dir.File("cpp_SRC_schema"), &failed, &reason));
  EXPECT_FALSE(fs::is_symlink(dir.File("cpp_SRC_schema")));
  ExpectUsersFolderWhole(users);

  // A link to a plain file, like the file itself, is no folder: both stay.
  ASSERT_EQ(0, symlink((users + "/keep.txt").c_str(), dir.File("file-link").c_str()));
  for (const std::string& path : {dir.File("file-link"), users + "/keep.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(RemoveTree::kFailed, RemoveFolderTree(path, &failed, &reason));
    EXPECT_EQ(path, failed);
    EXPECT_EQ("Not a directory", reason);
  }
  EXPECT_TRUE(fs::is_symlink(dir.File("file-link")));
  ExpectUsersFolderWhole(users);
}

// "link/" (or "link/.") names the folder a link leads to, not the link: such
// a path once emptied the user's folder before its removal failed.
TEST(FolderTreeTest, APathEndingInASlashOrADotNeverEmptiesTheFolderALinkLeadsTo) {
  TempDir dir;
  const std::string users = dir.File("users");
  MakeUsersFolder(users);
  const std::string link = dir.File("cpp_SRC_schema");
  const struct {
    std::string path;
    RemoveTree result;
  } rows[] = {
      {link + "/", RemoveTree::kRemoved},      // the link goes, as without the slash
      {link + "///", RemoveTree::kRemoved},
      {link + "/.", RemoveTree::kFailed},      // names no entry of its own
      {link + "/sub/..", RemoveTree::kFailed},
      {users + "/.", RemoveTree::kFailed},     // nor does it for a folder itself
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    if (!fs::is_symlink(link)) {
      ASSERT_EQ(0, symlink(users.c_str(), link.c_str()));
    }
    std::string failed, reason;
    EXPECT_EQ(row.result, RemoveFolderTree(row.path, &failed, &reason)) << failed << ": " << reason;
    if (row.result == RemoveTree::kFailed) {
      EXPECT_EQ(row.path, failed);
      EXPECT_EQ("Invalid argument", reason);
      EXPECT_TRUE(fs::is_symlink(link));
    } else {
      EXPECT_FALSE(fs::is_symlink(link));
    }
    ExpectUsersFolderWhole(users);
  }
}

TEST(FolderTreeTest, StopsAtTheFirstEntryThatCannotGoAndNamesIt) {
  TempDir dir;
  const std::string tree = dir.File("tree");
  MakeDir(tree + "/locked");
  WriteFile(tree + "/locked/pinned", "stays");
  testsupport::GiveToUnprivilegedUser(tree);
  testsupport::GiveToUnprivilegedUser(tree + "/locked");
  testsupport::GiveToUnprivilegedUser(tree + "/locked/pinned");
  chmod((tree + "/locked").c_str(), 0555);
  std::string outcome = testsupport::RunUnprivileged([&] {
    std::string failed, reason;
    RemoveTree result = RemoveFolderTree(tree, &failed, &reason);
    return std::string(result == RemoveTree::kFailed ? "failed " : "other ") + failed + ": " + reason;
  });
  chmod((tree + "/locked").c_str(), 0755);
  EXPECT_EQ("failed " + tree + "/locked/pinned: Permission denied", outcome);
  EXPECT_EQ("stays", ReadFile(tree + "/locked/pinned"));
}

// A folder of the user's mounted inside the folder being removed: its files
// were deleted through the mount before the mount point itself refused to
// go. Nothing on another mount is entered or removed, and the removal fails
// naming the mount point. The mounts live in a child's own namespace, so
// they go with it however the test ends.
TEST(FolderTreeTest, NeverEntersOrRemovesAnythingMountedInside) {
  const struct {
    const char* name;
    const char* from;  // inside the scene's folder; nullptr: a new tmpfs
    const char* onto;  // inside the scene's folder
  } rows[] = {
      {"a user's folder bind-mounted inside", "users", "cpp_SRC_shop/shared"},
      {"a user's folder bind-mounted deeper inside", "users", "cpp_SRC_shop/sub/deeper/shared"},
      {"a file system of its own inside", nullptr, "cpp_SRC_shop/shared"},
      {"a user's folder bind-mounted onto the folder removed", "users", "cpp_SRC_shop"},
      {"a user's file bind-mounted over a file inside", "users/reports/q3.txt", "cpp_SRC_shop/report.txt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    MakeDir(dir.File("users/reports"));
    WriteFile(dir.File("users/reports/q3.txt"), "third quarter");
    const std::string tree = dir.File("cpp_SRC_shop");
    MakeDir(tree + "/shared");
    MakeDir(tree + "/sub/deeper/shared");
    WriteFile(tree + "/customer.h", "generated");
    WriteFile(tree + "/report.txt", "generated");
    const std::string onto = dir.File(row.onto);

    const std::string outcome = testsupport::RunWithOwnMounts([&]() -> std::string {
      std::string error;
      if (row.from ? !testsupport::BindMount(dir.File(row.from), onto, &error)
                   : !testsupport::MountTmpfs(onto, &error))
        return error;
      if (!row.from) WriteFile(onto + "/q4.txt", "fourth quarter");
      std::string failed, reason;
      const RemoveTree result = RemoveFolderTree(tree, &failed, &reason);
      std::string text = std::string(result == RemoveTree::kFailed ? "failed " : "not failed ") + failed + ": " + reason;
      // A tmpfs goes with the child: look at its file while it is there.
      if (!row.from && !fs::exists(onto + "/q4.txt")) text += " (its file is gone)";
      return text;
    });
    if (outcome.rfind(testsupport::kMountingNotAllowed, 0) == 0) GTEST_SKIP() << outcome;

    EXPECT_EQ("failed " + onto + ": " + platform::kMountedElsewhereReason, outcome);
    EXPECT_EQ("third quarter", ReadFile(dir.File("users/reports/q3.txt")));
    EXPECT_TRUE(fs::is_directory(onto) || fs::is_regular_file(onto)) << "the mount point stays";
  }
}

}  // namespace
