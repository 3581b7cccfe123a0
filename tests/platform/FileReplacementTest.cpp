// Replacing a file with content written in pieces: nothing changes before the commit, nothing stays after a failure.
#include "platform/AtomicFile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "support/AccessLists.h"
#include "support/ForkedChild.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using testsupport::EntriesOf;
using testsupport::ReadFile;
using testsupport::RightsOf;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

TEST(FileReplacementTest, PiecesReplaceTheFileOnlyAtCommit) {
  TempDir dir;
  testsupport::MakeDir(dir.File("real"));
  const std::string file = dir.File("real/library.so");
  WriteFile(file, "old library");
  // Rights 0750 are set so the commit can be checked to carry them to the new content.
  chmod(file.c_str(), 0750);
  ASSERT_EQ(0, symlink("real/library.so", dir.File("link").c_str()));

  // Through the link, the commit must replace the file it leads to and leave the link a link.
  for (const std::string& path : {file, dir.File("link")}) {
    SCOPED_TRACE(path);
    // Rewritten each round because the round before replaced it.
    WriteFile(file, "old library");
    platform::FileReplacement replacement;
    std::string error;
    ASSERT_TRUE(replacement.Begin(path, &error)) << error;
    EXPECT_TRUE(replacement.active());
    // Embedded NUL bytes, an empty piece and a 100000-byte piece: Append must go by length, accept
    // zero and write large pieces whole.
    const std::string pieces[] = {"first ", std::string("\0zero\0", 6), "", std::string(100000, 'x')};
    std::string whole;
    for (const std::string& piece : pieces) {
      ASSERT_TRUE(replacement.Append(piece.data(), piece.size(), &error)) << error;
      whole += piece;
      // Readers see the earlier file until the commit; the new one grows beside it.
      EXPECT_EQ("old library", ReadFile(file));
    }
    std::vector<std::string> during = EntriesOf(dir.File("real"));
    ASSERT_EQ(2u, during.size());
    // The temporary lies beside the real file, even when Begin got the link, named with a dot, the
    // file name and ".tmp-".
    EXPECT_EQ(0u, during[0].find(".library.so.tmp-")) << during[0];

    ASSERT_TRUE(replacement.Commit(&error)) << error;
    EXPECT_FALSE(replacement.active());
    EXPECT_EQ(whole, ReadFile(file));
    EXPECT_EQ(0750u, RightsOf(file));
    // Only the file is left: the temporary became it at the commit.
    EXPECT_EQ(std::vector<std::string>({"library.so"}), EntriesOf(dir.File("real")));
    EXPECT_TRUE(fs::is_symlink(dir.File("link")));
  }
}

TEST(FileReplacementTest, ANewFileAppearsOnlyAtCommit) {
  TempDir dir;
  const std::string path = dir.File("new.json");
  // 0666 masked by 027 gives the 0640 checked below, so the new file takes the umask in force at
  // Begin.
  mode_t old = umask(027);
  platform::FileReplacement replacement;
  std::string error;
  const bool begun = replacement.Begin(path, &error);
  // The umask goes back before the assertion so a failing Begin cannot leave it changed.
  umask(old);
  ASSERT_TRUE(begun) << error;
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(replacement.Commit(&error)) << error;  // nothing appended: an empty file
  EXPECT_EQ("", ReadFile(path));
  EXPECT_EQ(0640u, RightsOf(path));
}

// However the writing stops short of a commit, the file keeps its earlier
// content and the temporary file goes.
TEST(FileReplacementTest, EveryEndWithoutCommitLeavesTheFileAsItWas) {
  // Each row ends the replacement without committing; the row without a function leaves it to the
  // destructor at the end of the scope.
  const struct {
    const char* name;
    bool (*stop)(platform::FileReplacement& replacement, const std::string& path);
  } rows[] = {
      {"discarded", [](platform::FileReplacement& r, const std::string&) {
         r.Discard();
         return true;
       }},
      {"begun again elsewhere", [](platform::FileReplacement& r, const std::string& path) {
         std::string error;
         // The second Begin must drop the first temporary and Discard the second, so only the
         // original stays in the folder.
         return r.Begin(path + ".other", &error) && (r.Discard(), true);
       }},
      {"a folder put in the file's place", [](platform::FileReplacement& r, const std::string& path) {
         // The rename cannot put a file over a folder: Commit fails and cleans up.
         fs::rename(path, path + ".moved");
         fs::create_directory(path);
         std::string error;
         const bool failed = !r.Commit(&error) && error.find("cannot rename") != std::string::npos;
         fs::remove(path);
         fs::rename(path + ".moved", path);
         return failed && !r.active();
       }},
      {"destroyed", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = dir.File("Vornak.json");
    WriteFile(path, "earlier list");
    {
      platform::FileReplacement replacement;
      std::string error;
      ASSERT_TRUE(replacement.Begin(path, &error)) << error;
      ASSERT_TRUE(replacement.Append("partial", 7, &error)) << error;
      // After any stop, Append and Commit must both fail.
      if (row.stop) {
        EXPECT_TRUE(row.stop(replacement, path));
        // Once over, there is nothing to add to or commit.
        EXPECT_FALSE(replacement.Append("x", 1, &error));
        EXPECT_FALSE(replacement.Commit(&error));
      }
    }
    // For the "destroyed" row, the destructor alone must have removed the temporary.
    EXPECT_EQ("earlier list", ReadFile(path));
    EXPECT_EQ(std::vector<std::string>({"Vornak.json"}), EntriesOf(dir.path()));
  }
}

TEST(FileReplacementTest, AWriteThatFailsEndsTheReplacement) {
  TempDir dir;
  const std::string path = dir.File("library.so");
  WriteFile(path, "earlier library");
  // The size limit and the ignored signal apply to the whole process, hence the child.
  const std::string outcome = testsupport::RunInChild([&] {
    // Files of this process may not grow past 1,000 bytes: the write past
    // that fails (EFBIG) instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    // 600 bytes fit under 1000; the second piece would reach 1200, so its write fails.
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    platform::FileReplacement replacement;
    std::string error;
    if (!replacement.Begin(path, &error)) return "begin: " + error;
    const std::string piece(600, 'x');
    if (!replacement.Append(piece.data(), piece.size(), &error)) return "first piece: " + error;
    if (replacement.Append(piece.data(), piece.size(), &error)) return std::string("second piece written");
    // The expected outcome has no " (still active)", so a failed Append must end the replacement.
    return error + (replacement.active() ? " (still active)" : "");
  });
  // Two layers wrap the system text: the path, then "cannot write: ", then EFBIG's message.
  EXPECT_EQ("cannot write '" + path + "': cannot write: File too large", outcome);
  EXPECT_EQ("earlier library", ReadFile(path));
  EXPECT_EQ(std::vector<std::string>({"library.so"}), EntriesOf(dir.path()));
}

TEST(FileReplacementTest, WhatReplaceFileAtomicallyRefusesIsRefusedAtBegin) {
  TempDir dir;
  testsupport::MakeDir(dir.File("folder"));
  const struct {
    const char* name;
    std::string path;
    const char* reason;
  } rows[] = {
      {"a folder", dir.File("folder"), "Is a directory"},
      {"a missing folder", dir.File("missing/file"), "cannot create a file in '"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    platform::FileReplacement replacement;
    std::string error;
    EXPECT_FALSE(replacement.Begin(row.path, &error));
    EXPECT_FALSE(replacement.active());
    EXPECT_EQ(0u, error.find("cannot write '" + row.path + "': ")) << error;
    EXPECT_NE(std::string::npos, error.find(row.reason)) << error;
    std::string other;
    // ReplaceFileAtomically must refuse the same paths with exactly Begin's message.
    ASSERT_EQ(false, platform::ReplaceFileAtomically(row.path, "x", &other));
    EXPECT_EQ(other, error);
  }
  // Neither refusal left a temporary file behind.
  EXPECT_EQ(std::vector<std::string>({"folder"}), EntriesOf(dir.path()));
  EXPECT_TRUE(EntriesOf(dir.File("folder")).empty());
}

}  // namespace
