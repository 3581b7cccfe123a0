// Advisory locks: waiting for the holder, giving up after the wait, refusing what cannot be locked.
#include "platform/FileLock.h"

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/FileDescriptor.h"
#include "support/ForkedChild.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Puts the 30 s default back whatever a test does.
struct DefaultWait {
  explicit DefaultWait(int seconds) { platform::SetDefaultLockWaitForTesting(seconds); }
  ~DefaultWait() { platform::SetDefaultLockWaitForTesting(-1); }
};

// Locks between two opens of one file conflict within a process as between
// processes, so a second lock object stands in for another copy.
TEST(FileLockTest, TheLockWaitsForItsHolderAndIsTakenWhenFreed) {
  TempDir dir;
  testsupport::WriteFile(dir.File("file"), "x");
  for (const std::string& path : {dir.path(), dir.File("file")}) {
    SCOPED_TRACE(path);
    auto holder = std::make_unique<platform::FileLock>(path, 0);
    ASSERT_TRUE(holder->locked()) << holder->error();
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      holder.reset();
    });
    const Clock::time_point start = Clock::now();
    platform::FileLock lock(path, 30);
    const double waited = SecondsSince(start);
    release.join();
    EXPECT_TRUE(lock.locked()) << lock.error();
    EXPECT_FALSE(lock.timedOut());
    EXPECT_GE(waited, 0.25);
    EXPECT_LT(waited, 20.0);
  }
}

TEST(FileLockTest, TheWaitRunsOutAndSaysSo) {
  TempDir dir;
  platform::FileLock holder(dir.path(), 0);
  ASSERT_TRUE(holder.locked()) << holder.error();
  EXPECT_EQ(30, platform::DefaultLockWaitSeconds());
  const struct {
    int seconds;
    double atLeast;
  } rows[] = {{0, 0.0}, {1, 1.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    DefaultWait wait(row.seconds);
    const Clock::time_point start = Clock::now();
    platform::FileLock lock(dir.path());
    const double waited = SecondsSince(start);
    EXPECT_FALSE(lock.locked());
    EXPECT_TRUE(lock.timedOut());
    EXPECT_EQ(row.seconds, lock.waitSeconds());
    EXPECT_EQ("cannot lock '" + dir.path() + "': another process held it for the whole wait of " +
                  std::to_string(row.seconds) + " s",
              lock.error());
    EXPECT_GE(waited, row.atLeast);
    EXPECT_LT(waited, row.atLeast + 10.0);
  }
  EXPECT_EQ(30, platform::DefaultLockWaitSeconds());
}

// Nothing at the path makes the lock wait: each kind is refused (or, a
// folder, locked) at once.
TEST(FileLockTest, WhatIsNeitherAFolderNorAFileIsRefusedAtOnce) {
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles) {
    TempDir dir;
    const std::string path = dir.File("target");
    const std::string name = testsupport::MakeSpecialFile(kind, path);
    SCOPED_TRACE(name);
    std::string expected = "cannot lock '" + path + "': neither a folder nor a regular file";
    if (kind == testsupport::SpecialFile::kFolder) expected = "locked";
    if (kind == testsupport::SpecialFile::kSocket)
      expected = "cannot open '" + path + "' to lock it: No such device or address";
    std::string outcome = testsupport::RunInChild(
        [&] {
          platform::FileLock lock(path, 30);
          return lock.locked() ? std::string("locked") : lock.error();
        },
        false, 10);
    EXPECT_EQ(expected, outcome);
  }
  TempDir dir;
  platform::FileLock missing(dir.File("missing"), 30);
  EXPECT_FALSE(missing.locked());
  EXPECT_FALSE(missing.timedOut());
  EXPECT_EQ("cannot open '" + dir.File("missing") + "' to lock it: No such file or directory", missing.error());
}

// The lock taken through a descriptor is on the file that descriptor has
// open, and it goes with the lock object although the descriptor stays open.
TEST(FileLockTest, ALockOnAnOpenFileHoldsThatFileAndEndsWithTheObject) {
  TempDir dir;
  const std::string path = dir.File("file");
  testsupport::WriteFile(path, "read");
  platform::UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file.valid());
  // Another file takes the path: the open one keeps its lock all the same.
  testsupport::WriteFile(dir.File("other"), "other");
  {
    platform::FileLock lock(file, path);
    ASSERT_TRUE(lock.locked()) << lock.error();
    platform::FileLock sameFile("/proc/self/fd/" + std::to_string(file.get()), 0);
    EXPECT_TRUE(sameFile.timedOut()) << sameFile.error();
    std::rename(dir.File("other").c_str(), path.c_str());
    platform::FileLock newFileAtThePath(path, 0);
    EXPECT_TRUE(newFileAtThePath.locked()) << newFileAtThePath.error();
  }
  platform::FileLock afterwards("/proc/self/fd/" + std::to_string(file.get()), 0);
  EXPECT_TRUE(afterwards.locked()) << afterwards.error();
}

}  // namespace
