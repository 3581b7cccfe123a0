// The descriptor owner, whole reads and writes, and regular-file-only opens.
#include "platform/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "support/ForkedChild.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

namespace {

using platform::OpenRegular;
using platform::UniqueFd;
using testsupport::TempDir;

// F_GETFD fails with EBADF on a number that is not open, so this tests openness without reading or
// changing the file.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFdTest, ClosesWhatItOwnsExactlyOnce) {
  int raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    // Each move empties its source, so when the scope ends only `assigned` still holds the number
    // and the descriptor is closed exactly once, by its destructor.
    UniqueFd owner(raw);
    UniqueFd moved(std::move(owner));
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(raw, moved.get());
    UniqueFd assigned;
    assigned = std::move(moved);
    EXPECT_EQ(raw, assigned.get());
    EXPECT_TRUE(IsOpen(raw));
  }
  // The number is closed here, after the scope, and not earlier by a moved-from owner.
  EXPECT_FALSE(IsOpen(raw));

  raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
  UniqueFd released(raw);
  // release hands the number back without closing it, so the caller owns it again; `closer` takes
  // it over below.
  EXPECT_EQ(raw, released.release());
  EXPECT_FALSE(released.valid());
  EXPECT_TRUE(IsOpen(raw));
  UniqueFd closer(raw);
  std::string error;
  EXPECT_TRUE(closer.Close(&error));
  EXPECT_FALSE(IsOpen(raw));
  // A second Close on an owner the first Close emptied still reports success.
  EXPECT_TRUE(closer.Close(&error));  // nothing left to close
}

TEST(ReadWriteAllTest, MoveEveryByteThroughShortReadsAndWrites) {
  // A pipe takes 64 KiB at a time, so both sides see partial transfers.
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  // 3 MiB + 17 bytes, far more than the pipe holds, and of odd length, so the last transfer is a
  // partial one.
  std::string data(3 * 1024 * 1024 + 17, '\0');
  // Bytes vary one by one, so a lost, repeated or reordered chunk shows; e.g. i = 7 gives 7*131 +
  // 1 = 918, kept as 918 mod 256 = 150.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + i / 7);
  bool written = false;
  // WriteAll blocks once the pipe is full until ReadAll drains it, so the two must run on separate
  // threads or they would wait on each other for ever.
  std::thread writer([&] {
    written = platform::WriteAll(writeEnd.get(), data.data(), data.size(), nullptr);
    // Closing the write end gives the reader end-of-file; without it ReadAll would never return.
    writeEnd.reset();
  });
  // The "kept " prefix shows ReadAll appends to the string instead of replacing it.
  std::string read = "kept ";
  std::string error;
  EXPECT_TRUE(platform::ReadAll(readEnd.get(), &read, &error)) << error;
  // Joining before reading `written` makes the thread's store to it visible here.
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ("kept " + data, read);
}

TEST(ReadWriteAllTest, FailuresCarryTheReason) {
  TempDir dir;
  testsupport::WriteFile(dir.File("f"), std::string(100, 'x'));
  UniqueFd fd(open(dir.File("f").c_str(), O_RDONLY | O_CLOEXEC));
  std::string bytes, error;
  // The 100-byte file is one byte over the cap of 99 passed to this overload.
  EXPECT_FALSE(platform::ReadAll(fd.get(), &bytes, 99, &error));
  EXPECT_EQ("file too large", error);
  // The descriptor was opened read-only, so write fails with EBADF and its system text becomes the
  // reason.
  EXPECT_FALSE(platform::WriteAll(fd.get(), "x", 1, &error));  // opened read-only
  EXPECT_EQ("Bad file descriptor", error);
  EXPECT_FALSE(platform::ReadAll(-1, &bytes, &error));
}

TEST(OpenRegularTest, OpensRegularFilesAndLinksToThem) {
  TempDir dir;
  testsupport::WriteFile(dir.File("file"), "content");
  ASSERT_EQ(0, symlink("file", dir.File("link").c_str()));
  for (const char* name : {"file", "link"}) {
    SCOPED_TRACE(name);
    std::string bytes = "replaced", error;
    // The link is followed, and "replaced" turning into "content" shows ReadRegularFile overwrites
    // its output, unlike ReadAll.
    EXPECT_EQ(OpenRegular::kOpened, platform::ReadRegularFile(dir.File(name), &bytes, &error)) << error;
    EXPECT_EQ("content", bytes);
    UniqueFd fd;
    ASSERT_EQ(OpenRegular::kOpened, platform::OpenRegularFileForReading(dir.File(name), &fd, &error));
    // The descriptor handed back is in blocking mode.
    EXPECT_EQ(0, fcntl(fd.get(), F_GETFL) & O_NONBLOCK);
  }
  std::string bytes, error;
  // A 6-byte cap is one short of the 7 bytes of "content".
  EXPECT_EQ(OpenRegular::kFailed, platform::ReadRegularFile(dir.File("file"), &bytes, 6, &error));
  EXPECT_NE(std::string::npos, error.find("too large")) << error;
}

TEST(OpenRegularTest, MissingPathsAreTold) {
  TempDir dir;
  testsupport::WriteFile(dir.File("file"), "x");
  ASSERT_EQ(0, symlink("nowhere", dir.File("dangling").c_str()));
  // No entry, a path through a regular file and a link to nothing all count as missing, and each
  // error names the path it was given.
  for (const char* name : {"missing", "file/under-a-file", "dangling"}) {
    SCOPED_TRACE(name);
    UniqueFd fd;
    std::string error;
    EXPECT_EQ(OpenRegular::kMissing, platform::OpenRegularFileForReading(dir.File(name), &fd, &error));
    EXPECT_FALSE(fd.valid());
    EXPECT_NE(std::string::npos, error.find(dir.File(name))) << error;
  }
}

// Each kind is refused at once, without a byte read: a FIFO without a writer
// would block the open, /dev/zero would never end.
TEST(OpenRegularTest, EverythingElseIsRefusedWithoutWaiting) {
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles) {
    TempDir dir;
    const std::string path = dir.File("thing");
    const std::string name = testsupport::MakeSpecialFile(kind, path);
    SCOPED_TRACE(name);
    // A call that blocked, such as an open on a FIFO with no writer, would hang only the child and
    // not the whole test run.
    std::string outcome = testsupport::RunInChild(
        [&] {
          std::string bytes, error;
          OpenRegular opened = platform::ReadRegularFile(path, &bytes, &error);
          std::FILE* stream = platform::OpenRegularFileStream(path, nullptr);
          if (stream) std::fclose(stream);
          // "refused" with no " stream" means ReadRegularFile gave kNotRegular and the stream open
          // gave null.
          return std::string(opened == OpenRegular::kNotRegular ? "refused" : "opened") +
                 (stream ? " stream" : "") + ": " + error;
        },
        false, 10);
    EXPECT_EQ("refused: '" + path + "' is not a regular file", outcome);
  }
}

TEST(OpenRegularTest, AFileTheUserMayNotReadFails) {
  TempDir dir;
  const std::string path = dir.File("private");
  testsupport::WriteFile(path, "secret");
  chmod(path.c_str(), 0600);  // root's own, so unreadable to nobody
  // With no change of user, mode 0 takes the read right from the owner as well.
  if (!testsupport::DropsPrivileges()) chmod(path.c_str(), 0);
  std::string outcome = testsupport::RunUnprivileged([&] {
    std::string bytes, error;
    OpenRegular opened = platform::ReadRegularFile(path, &bytes, &error);
    return std::string(opened == OpenRegular::kFailed ? "failed" : "other") + ": " + error;
  });
  EXPECT_EQ("failed: cannot open '" + path + "': Permission denied", outcome);
  // The rights come back so this process can open the file and check that the stream really reads
  // it.
  chmod(path.c_str(), 0600);
  std::FILE* stream = platform::OpenRegularFileStream(path, nullptr);
  ASSERT_NE(nullptr, stream);
  char line[16] = {};
  EXPECT_NE(nullptr, std::fgets(line, sizeof line, stream));
  EXPECT_STREQ("secret", line);
  std::fclose(stream);
}

}  // namespace
