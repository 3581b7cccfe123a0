// Folder opener: xdg-open runs with the path as its one argument, no shell.
#include "platform/FolderOpener.h"

#include <chrono>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "support/FakeOpener.h"
#include "support/TempDir.h"

namespace fs = boost::filesystem;
using testsupport::FakeOpener;
using testsupport::ReadFile;
using testsupport::RecordingOpener;
using testsupport::TempDir;

namespace {

TEST(FolderOpenerTest, PathReachesXdgOpenAsOneArgumentAndRunsNothingElse) {
  TempDir work;
  // The record checked below holds the number of arguments, then each argument on its own line.
  FakeOpener opener(RecordingOpener(work.File("record")));
  const std::string canary = work.File("canary");
  struct {
    std::string name;  // folder name inside `work`
  } rows[] = {
      {"plain"},
      {"with blanks  in it"},
      {"quote's \"double\""},
      {"semi; touch " + canary + ";"},
      {"$(touch " + canary + ")"},
      {"`touch " + canary + "`"},
      {"pipe | touch x & and > redirect"},
      {"percent %s %n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string folder = work.path() + "/" + row.name;
    std::string error;
    // The record is removed each round so an earlier one cannot pass the check.
    fs::remove(work.File("record"));
    ASSERT_TRUE(platform::OpenFolderInFileBrowser(folder, &error)) << error;
    EXPECT_EQ("1\n" + folder + "\n", ReadFile(work.File("record")));
    EXPECT_FALSE(fs::exists(canary));
  }
}

TEST(FolderOpenerTest, PathThatLooksLikeAnOptionIsMadeRelative) {
  TempDir work;
  FakeOpener opener(RecordingOpener(work.File("record")));
  ASSERT_TRUE(platform::OpenFolderInFileBrowser("--help", nullptr));
  // "./" keeps "--help" a path to the same relative entry instead of an option for xdg-open.
  EXPECT_EQ("1\n./--help\n", ReadFile(work.File("record")));
}

TEST(FolderOpenerTest, FailuresAreReported) {
  struct {
    const char* name;
    std::string body;  // empty: no xdg-open on PATH at all
    const char* errorPart;
  } rows[] = {
      {"failure status", "exit 3\n", "status 3"},
      {"killed", "kill -9 $$\n", "signal 9"},
      {"not on PATH", "", "xdg-open"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeOpener opener(row.body);
    std::string error;
    EXPECT_FALSE(platform::OpenFolderInFileBrowser("/tmp", &error));
    EXPECT_NE(std::string::npos, error.find(row.errorPart)) << error;
  }
}

TEST(FolderOpenerTest, LongRunningOpenerDoesNotHoldTheCaller) {
  TempDir work;
  FakeOpener opener("exec sleep 3 </dev/null >/dev/null 2>&1\n");
  auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_TRUE(platform::OpenFolderInFileBrowser("/tmp", &error)) << error;
  // The opener runs for 3 s, so returning sooner shows the caller does not wait for it to end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
