// Program folder and file logger: folders, file names, record bytes, day change.
#include "log/FileLogMsg.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "platform/ExecutablePath.h"
#include "support/CaptureOutput.h"
#include "support/ForkedChild.h"
#include "support/OwnMounts.h"
#include "support/ProgramFolder.h"
#include "support/SpecialFiles.h"

// Reaches the logger's private parts so each test gets a fresh logger.
struct CFileLogMsgTestPeer {
  static CFileLogMsg* Create() { return new CFileLogMsg(); }
  static uint32_t Mask(const CFileLogMsg& l) { return l.m_nLevelMask; }
  static bool IsOn(const CFileLogMsg& l) { return l.m_pStream != nullptr; }
  static std::string Timestamp() { return CFileLogMsg::Timestamp(); }
};

namespace {

using testsupport::CaptureStderr;
using testsupport::CaptureStdout;
using testsupport::MakeDir;
using testsupport::ProgramFolder;
using testsupport::ReadFile;

std::time_t g_now;
std::time_t FixedClock() { return g_now; }

// Local time for the given calendar fields.
std::time_t Local(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = Local(2023, 12, 28, 16, 6, 6);
    logclock::SetSourceForTesting(&FixedClock);
  }
  void TearDown() override { logclock::SetSourceForTesting(nullptr); }

  std::string LogDir() const { return folder.File("Querrin_Log"); }
  std::string DayFile(const char* date) const { return LogDir() + "/Querrin_Log_" + date + ".txt"; }
  void Levels(std::initializer_list<const char*> names) {
    MakeDir(LogDir());
    for (const char* n : names) MakeDir(LogDir() + "/" + n);
  }
  CFileLogMsg* Create() {
    CaptureStdout out;  // open_ostream announces each file on stdout
    loggers.emplace_back(CFileLogMsgTestPeer::Create());
    opened = out.Finish();
    return loggers.back().get();
  }

  ProgramFolder folder;
  std::vector<std::unique_ptr<CFileLogMsg>> loggers;
  std::string opened;
};

TEST(GetExeFolderTest, CutsAtTheLastSlashOnly) {
  // A backslash is an ordinary character of a Linux file name.
  struct {
    const char* path;
    const char* folder;
  } rows[] = {
      {"/opt/querrin/bin/querrin", "/opt/querrin/bin"},
      {"/opt/a\\b/querrin", "/opt/a\\b"},
      {"/opt/querrin/log\\probe", "/opt/querrin"},
      {"/opt/querrin/bin\\", "/opt/querrin"},
      {"C:\\tools\\gen.exe", "C:\\tools\\gen.exe"},
      {"querrin", "querrin"},
      {"/querrin", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(row.folder, FolderOfPath(row.path));
  }
}

TEST(GetExeFolderTest, AProgramFileNamedWithABackslashLivesInItsFolder) {
  testsupport::TempDir dir;
  platform::SetExecutablePathForTesting(dir.File("log\\probe"));
  const std::string folder = GetExeFolder();
  platform::SetExecutablePathForTesting(std::string());
  EXPECT_EQ(dir.path(), folder);
}

TEST(GetExeFolderTest, NamesTheFolderOfTheRunningProgram) {
  std::string folder = GetExeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE('/', folder.back());
  struct stat st;
  ASSERT_EQ(0, stat(folder.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(LoggerTest, NoLogFolderMeansNoFileAndNoOutput) {
  CFileLogMsg* logger = Create();
  EXPECT_EQ("", opened);
  EXPECT_FALSE(CFileLogMsgTestPeer::IsOn(*logger));
  CaptureStdout out;
  logger->Log(0, "x");
  logger->Log(LOG_INFO, "x");
  EXPECT_EQ("", out.Finish());
  EXPECT_FALSE(boost::filesystem::exists(LogDir()));
}

TEST_F(LoggerTest, RecordBytesMatchTheFormatExactly) {
  Levels({"INFO"});
  CFileLogMsg* logger = Create();
  EXPECT_EQ("\r\n CFileLogMsg::open_ostream:INFO " + DayFile("2023_12_28") + "\t \r\n", opened);
  logger->Log(LOG_INFO, "%s", "x");
  EXPECT_EQ(
      "INFO 2023-12-28 16:06:06.000\t Querrin_Log Data\r\n\n"
      "INFO 2023-12-28 16:06:06.000\t x\r\n\n",
      ReadFile(DayFile("2023_12_28")));
}

TEST_F(LoggerTest, LevelFoldersEnableTheirLevelsOnly) {
  Levels({"DEBUG", "NONE"});
  // A plain file of a level's name does not count.
  testsupport::WriteFile(LogDir() + "/INFO", "");
  CFileLogMsg* logger = Create();
  EXPECT_EQ(static_cast<uint32_t>(LOG_DEBUG | LOG_NONE), CFileLogMsgTestPeer::Mask(*logger));

  struct {
    int level;
    const char* expected;  // nullptr: dropped
  } rows[] = {
      {LOG_DEBUG, "DEBUG"}, {LOG_INFO, nullptr},   {LOG_NOTICE, nullptr}, {LOG_WARNING, nullptr},
      {LOG_ERROR, nullptr}, {LOG_SEVERE, nullptr}, {LOG_FATAL, nullptr},  {LOG_NONE, "NONE"},
      {0, "Default"},       {3, "Default"},        {-1, "Default"},       {255, "Default"},
      {65535, "Default"},   {256, "Default"},
  };
  std::string expected;
  for (const auto& row : rows) {
    logger->Log(row.level, "level %d", row.level);
    if (row.expected)
      expected += std::string(row.expected) + " 2023-12-28 16:06:06.000\t level " + std::to_string(row.level) + "\r\n\n";
  }
  // Without the INFO folder the creation record is not written.
  EXPECT_EQ(expected, ReadFile(DayFile("2023_12_28")));
}

TEST_F(LoggerTest, LevelFoldersCountOnlyAsTheyWereAtCreation) {
  Levels({"DEBUG"});
  CFileLogMsg* logger = Create();
  MakeDir(LogDir() + "/INFO");
  boost::filesystem::remove(LogDir() + "/DEBUG");
  logger->Log(LOG_INFO, "info too early");
  logger->Log(LOG_DEBUG, "debug still on");
  EXPECT_EQ("DEBUG 2023-12-28 16:06:06.000\t debug still on\r\n\n", ReadFile(DayFile("2023_12_28")));

  // The next start sees the folders as they now are.
  CFileLogMsg* next = Create();
  next->Log(LOG_INFO, "info now");
  next->Log(LOG_DEBUG, "debug gone");
  EXPECT_EQ(
      "DEBUG 2023-12-28 16:06:06.000\t debug still on\r\n\n"
      "INFO 2023-12-28 16:06:06.000\t Querrin_Log Data\r\n\n"
      "INFO 2023-12-28 16:06:06.000\t info now\r\n\n",
      ReadFile(DayFile("2023_12_28")));
}

TEST_F(LoggerTest, ExistingFileIsAppendedTo) {
  MakeDir(LogDir());
  testsupport::WriteFile(DayFile("2023_12_28"), "earlier\n");
  CFileLogMsg* logger = Create();
  logger->Log(0, "%d", 7);
  EXPECT_EQ("earlier\nDefault 2023-12-28 16:06:06.000\t 7\r\n\n", ReadFile(DayFile("2023_12_28")));
}

TEST_F(LoggerTest, NullFormatAndOverlongMessage) {
  MakeDir(LogDir());
  CFileLogMsg* logger = Create();
  // Called through a member pointer: the format check has no say over a null format.
  void (CFileLogMsg::*log)(int, const char*, ...) = &CFileLogMsg::Log;
  (logger->*log)(0, nullptr);
  std::string big(200000, 'a');
  logger->Log(0, "%s", big.c_str());
  std::string text = ReadFile(DayFile("2023_12_28"));

  const std::string first = "Default 2023-12-28 16:06:06.000\t A NULL message is sent for logging.\r\n\n";
  ASSERT_EQ(first, text.substr(0, first.size()));
  std::string second = text.substr(first.size());
  // The record text holds at most 131,071 characters and still ends CR LF; LF follows.
  ASSERT_EQ(131071u + 1u, second.size());
  EXPECT_EQ("\r\n\n", second.substr(second.size() - 3));
  EXPECT_EQ(std::string(20, 'a'), second.substr(second.size() - 23, 20));
}

TEST_F(LoggerTest, FirstCallAfterMidnightSwitchesFilesEvenWhenItsLevelIsOff) {
  MakeDir(LogDir());
  g_now = Local(2023, 12, 28, 23, 59, 59);
  CFileLogMsg* logger = Create();
  logger->Log(0, "late");

  g_now = Local(2023, 12, 29, 0, 0, 1);
  CaptureStdout out;
  logger->Log(LOG_INFO, "dropped");  // INFO is off, the file still switches
  EXPECT_EQ("\r\n CFileLogMsg::open_ostream:INFO " + DayFile("2023_12_29") + "\t \r\n", out.Finish());
  EXPECT_TRUE(boost::filesystem::exists(DayFile("2023_12_29")));
  EXPECT_EQ("", ReadFile(DayFile("2023_12_29")));
  logger->Log(0, "early");
  EXPECT_EQ("Default 2023-12-29 00:00:01.000\t early\r\n\n", ReadFile(DayFile("2023_12_29")));

  // A clock set back across midnight returns to the earlier day's file.
  g_now = Local(2023, 12, 28, 23, 59, 58);
  CaptureStdout quiet;
  logger->Log(0, "back");
  quiet.Finish();
  EXPECT_EQ(
      "Default 2023-12-28 23:59:59.000\t late\r\n\n"
      "Default 2023-12-28 23:59:58.000\t back\r\n\n",
      ReadFile(DayFile("2023_12_28")));
}

TEST_F(LoggerTest, FileThatCannotBeOpenedTurnsLoggingOff) {
  MakeDir(LogDir());
  // A folder in the log file's place makes the open fail.
  MakeDir(DayFile("2023_12_28"));
  CaptureStderr err;
  CFileLogMsg* logger = Create();
  EXPECT_EQ("LOGGER: Unable to open an output stream\n", err.Finish());
  EXPECT_FALSE(CFileLogMsgTestPeer::IsOn(*logger));
  logger->Log(0, "x");  // returns at once
}

// A FIFO nobody reads in the day file's place used to block the logger's
// first use, and with it the program's start.
TEST_F(LoggerTest, AnythingButARegularDayFileTurnsLoggingOffWithoutWaiting) {
  MakeDir(LogDir());
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles) {
    boost::filesystem::remove_all(DayFile("2023_12_28"));
    SCOPED_TRACE(testsupport::MakeSpecialFile(kind, DayFile("2023_12_28")));
    const std::string outcome = testsupport::RunInChild(
        [this] {
          CaptureStderr err;
          CFileLogMsg* logger = Create();
          logger->Log(0, "x");
          return err.Finish() + (CFileLogMsgTestPeer::IsOn(*logger) ? "on" : "off");
        },
        false, 10);
    EXPECT_EQ("LOGGER: Unable to open an output stream\noff", outcome);
  }
}

TEST_F(LoggerTest, NewDayFileThatCannotBeOpenedTurnsLoggingOffForTheRun) {
  MakeDir(LogDir());
  g_now = Local(2023, 12, 28, 23, 59, 59);
  CFileLogMsg* logger = Create();
  logger->Log(0, "late");
  // A folder in the new day's file's place makes its open fail.
  MakeDir(DayFile("2023_12_29"));

  g_now = Local(2023, 12, 29, 0, 0, 1);
  CaptureStdout out;
  CaptureStderr err;
  logger->Log(0, "lost");
  EXPECT_EQ("LOGGER: Unable to open an output stream\n", err.Finish());
  EXPECT_EQ("\r\n CFileLogMsg::open_ostream:INFO " + DayFile("2023_12_29") + "\t \r\n", out.Finish());
  EXPECT_FALSE(CFileLogMsgTestPeer::IsOn(*logger));

  // Off for the rest of the run: no later call writes or tries another file,
  // also back on the old day.
  CaptureStdout quiet;
  CaptureStderr silent;
  logger->Log(0, "after");
  g_now = Local(2023, 12, 28, 23, 59, 58);
  logger->Log(0, "back");
  EXPECT_EQ("", quiet.Finish());
  EXPECT_EQ("", silent.Finish());
  EXPECT_EQ("Default 2023-12-28 23:59:59.000\t late\r\n\n", ReadFile(DayFile("2023_12_28")));
  EXPECT_TRUE(boost::filesystem::is_empty(DayFile("2023_12_29")));
}

TEST_F(LoggerTest, TimestampUsesLocalTimeWithZeroMilliseconds) {
  g_now = Local(2024, 2, 29, 7, 5, 3);
  EXPECT_EQ("2024-02-29 07:05:03.000", CFileLogMsgTestPeer::Timestamp());
}

TEST_F(LoggerTest, GetInstanceCreatesOneLoggerAcrossThreadsAndWritesTheBanner) {
  MakeDir(LogDir());
  std::vector<CFileLogMsg*> seen(8);
  {
    CaptureStdout out;
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = CFileLogMsg::GetInstance(); });
    for (auto& t : threads) t.join();
    out.Finish();
  }
  for (CFileLogMsg* p : seen) EXPECT_EQ(seen[0], p);
  std::string text = ReadFile(DayFile("2023_12_28"));
  const std::string banner = std::string("Default 2023-12-28 16:06:06.000\t CFileLogMsg::GetInstance:(Build Date:") +
                             __DATE__ + ", Build Time:";
  EXPECT_EQ(0u, text.find(banner)) << text;
  EXPECT_NE(std::string::npos, text.find(") Fw Version <1.0.0.0>\r\n\n"));
  EXPECT_EQ(text.find("GetInstance"), text.rfind("GetInstance"));  // written once
}

TEST_F(LoggerTest, ResetForTestingStartsAnewAndSwitchesTheOldLoggerOff) {
  MakeDir(LogDir());
  CaptureStdout out;
  CFileLogMsg* first = CFileLogMsg::GetInstance();
  ASSERT_TRUE(CFileLogMsgTestPeer::IsOn(*first));
  EXPECT_EQ(first, CFileLogMsg::GetInstance());

  CFileLogMsg::ResetForTesting();
  EXPECT_FALSE(CFileLogMsgTestPeer::IsOn(*first));
  first->Log(0, "old logger");  // held on to: writes nothing, and does not crash
  MakeDir(LogDir() + "/INFO");
  CFileLogMsg* second = CFileLogMsg::GetInstance();
  EXPECT_NE(first, second);
  EXPECT_EQ(static_cast<uint32_t>(LOG_INFO), CFileLogMsgTestPeer::Mask(*second));  // the folders read again
  out.Finish();

  const std::string text = ReadFile(DayFile("2023_12_28"));
  EXPECT_EQ(std::string::npos, text.find("old logger"));
  const size_t secondStart = text.find("INFO 2023-12-28 16:06:06.000\t Querrin_Log Data\r\n\n");
  ASSERT_NE(std::string::npos, secondStart) << text;
  EXPECT_LT(text.find("GetInstance"), secondStart);               // the first logger's banner
  EXPECT_NE(std::string::npos, text.find("GetInstance", secondStart));  // and the second's
}

TEST_F(LoggerTest, ConcurrentRecordsNeverInterleave) {
  MakeDir(LogDir());
  CFileLogMsg* logger = Create();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([logger, t] {
      for (int i = 0; i < 200; ++i) logger->Log(0, "%d:%s", t, std::string(500, static_cast<char>('a' + t)).c_str());
    });
  for (auto& th : threads) th.join();
  std::string text = ReadFile(DayFile("2023_12_28"));
  size_t records = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find("\r\n\n", pos);
    ASSERT_NE(std::string::npos, end);
    std::string rec = text.substr(pos, end - pos);
    size_t colon = rec.find(':', rec.find('\t'));
    char c = rec[colon + 1];
    EXPECT_EQ(std::string(500, c), rec.substr(colon + 1));
    ++records;
    pos = end + 3;
  }
  EXPECT_EQ(800u, records);
}

// A full disk used to drop every record silently while IsWriting() still
// said true. The log folder is a real file system of 64 KiB here.
TEST_F(LoggerTest, AFullDiskIsToldOnceAndTurnsLoggingOffForTheRun) {
  MakeDir(LogDir());
  const std::string record(1000, 'r');
  const std::string outcome = testsupport::RunWithOwnMounts([this, &record] {
    std::string error;
    if (!testsupport::MountTmpfs(LogDir(), &error, 64 * 1024)) return error;
    CFileLogMsg* logger = Create();
    if (!logger->IsWriting()) return std::string("not writing at the start");

    CaptureStderr err;
    std::string expected;
    int logged = 0;
    for (; logged < 200 && logger->IsWriting(); ++logged) {
      logger->Log(0, "%d %s", logged, record.c_str());
      expected += "Default 2023-12-28 16:06:06.000\t " + std::to_string(logged) + " " + record + "\r\n\n";
    }
    const std::string told = err.Finish();
    const std::string text = ReadFile(DayFile("2023_12_28"));
    std::string result = told + "writing: " + (logger->IsWriting() ? "yes" : "no");
    // What reached the disk is the records in order (the disk holds some
    // sixty), the last perhaps cut.
    if (text.size() < 10 * expected.size() / logged || text.size() >= expected.size() ||
        expected.compare(0, text.size(), text) != 0)
      result += "\nunexpected file of " + std::to_string(text.size()) + " bytes after " + std::to_string(logged) +
                " records";

    // Off for the rest of the run, also once there is room again: no file
    // is written, nothing more is told.
    boost::filesystem::remove(DayFile("2023_12_28"));
    CaptureStderr quiet;
    logger->Log(0, "after");
    result += "\nlater: " + quiet.Finish() + (boost::filesystem::exists(DayFile("2023_12_28")) ? "file" : "no file");
    return result;
  });
  if (outcome.rfind(testsupport::kMountingNotAllowed, 0) == 0) GTEST_SKIP() << outcome;
  EXPECT_EQ("LOGGER: Unable to write to " + DayFile("2023_12_28") +
                ": No space left on device; logging is off for the rest of the run\n"
                "writing: no\n"
                "later: no file",
            outcome);
}

}  // namespace

TEST_F(LoggerTest, IsWritingTellsWhetherRecordsGoToAFile) {
  EXPECT_FALSE(Create()->IsWriting());  // no log folder
  MakeDir(LogDir());
  CFileLogMsg* logger = Create();
  EXPECT_TRUE(logger->IsWriting());
  // A new day's file that cannot be opened turns it off for good.
  MakeDir(DayFile("2023_12_29"));
  g_now = Local(2023, 12, 29, 0, 0, 1);
  {
    CaptureStdout out;
    CaptureStderr err;
    logger->Log(0, "x");
  }
  EXPECT_FALSE(logger->IsWriting());
}
