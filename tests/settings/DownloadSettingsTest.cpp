// CCurl_Util's constructor: creating, reading and repairing "AppConfig.ini".
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/ExecutablePath.h"
#include "platform/FileLock.h"
#include "settings/Cipher.h"
#include "settings/Curl_Util.h"
#include "settings/IniFile.h"
#include "support/CaptureOutput.h"
#include "support/ForkedChild.h"
#include "support/ProgramFolder.h"
#include "support/SpecialFiles.h"
#include "CurlUtilTestPeer.h"

namespace {

const std::string kServer = QUERRIN_DEFAULT_SERVER;
const std::string kKeyText = KeyTextFromSeed(QUERRIN_SETTINGS_SEED);

class DownloadSettingsTest : public ::testing::Test {
 protected:
  testsupport::ProgramFolder folder;
  std::string settings = folder.File("AppConfig.ini");

  std::string Enciphered(const std::string& plain) { return Cipher::Encrypt(kKeyText.c_str(), plain); }
};

TEST_F(DownloadSettingsTest, FirstRunWritesTheDefaultsInOrder) {
  CCurl_Util curl;
  EXPECT_EQ(CCurl_UtilTestPeer::DataUrl(curl), kServer + "//Telvarine");
  EXPECT_EQ(CCurl_UtilTestPeer::PostUrl(curl), kServer + "//api//example//jsondata");
  EXPECT_EQ(CCurl_UtilTestPeer::HttpSSL(curl), "true");
  EXPECT_EQ(CCurl_UtilTestPeer::RespWait(curl), "1000");

  const std::string dataFolder = ReadIni(settings, "HTTP_SERVER_DATA", "DataFolder");
  const std::string postMsg = ReadIni(settings, "HTTP_SERVER", "PostMsg");
  EXPECT_EQ(dataFolder.size(), 24u);
  EXPECT_EQ(postMsg.size(), 44u);
  EXPECT_EQ(testsupport::ReadFile(settings),
            "[HTTP_SERVER_DATA]\n"
            "HttpURL=" + kServer + "\n"
            "DataFolder=" + dataFolder + "\n"
            "[HTTP_SERVER]\n"
            "HttpURL=" + kServer + "\n"
            "PostMsg=" + postMsg + "\n"
            "HttpSSL=true\n"
            "HttpRespWait=1000\n");
  // The stored values are the enciphered defaults, not the plain texts.
  EXPECT_EQ(dataFolder, Enciphered("//Telvarine"));
  EXPECT_EQ(postMsg, Enciphered("//api//example//jsondata"));

  // A second construction reads the file back, changing nothing.
  const std::string before = testsupport::ReadFile(settings);
  CCurl_Util again;
  EXPECT_EQ(CCurl_UtilTestPeer::DataUrl(again), kServer + "//Telvarine");
  EXPECT_EQ(CCurl_UtilTestPeer::PostUrl(again), kServer + "//api//example//jsondata");
  EXPECT_EQ(testsupport::ReadFile(settings), before);
}

TEST_F(DownloadSettingsTest, TheProbeDecidesBetweenReadingAndRewriting) {
  const std::string data = "[HTTP_SERVER_DATA]\nHttpURL=http://mirror.example\nDataFolder=" +
                           Enciphered("//Mirror") + "\n";
  const struct {
    const char* name;
    std::string file;
    bool rewritten;
    std::string dataUrl;
  } rows[] = {
      {"no HTTP_SERVER section", data, true, kServer + "//Telvarine"},
      {"probe holds the sentinel", data + "[HTTP_SERVER]\nHttpURL=Error\n", true, kServer + "//Telvarine"},
      {"probe empty counts as present", data + "[HTTP_SERVER]\nHttpURL=\n", false,
       "http://mirror.example//Mirror"},
      {"probe with any text", data + "[HTTP_SERVER]\nHttpURL=x\nHttpSSL=false\nHttpRespWait=5\n", false,
       "http://mirror.example//Mirror"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::WriteFile(settings, row.file);
    CCurl_Util curl;
    EXPECT_EQ(CCurl_UtilTestPeer::DataUrl(curl), row.dataUrl);
    if (row.rewritten) {
      EXPECT_EQ(ReadIni(settings, "HTTP_SERVER_DATA", "HttpURL"), kServer);
      EXPECT_EQ(ReadIniValue(true, "HTTP_SERVER_DATA", "DataFolder", settings, kKeyText), "//Telvarine");
      EXPECT_EQ(ReadIni(settings, "HTTP_SERVER", "HttpURL"), kServer);
      EXPECT_EQ(ReadIni(settings, "HTTP_SERVER", "HttpRespWait"), "1000");
    } else {
      EXPECT_EQ(testsupport::ReadFile(settings), row.file);
    }
  }
}

TEST_F(DownloadSettingsTest, MissingOrBadValuesStandInTheAddressAsError) {
  const struct {
    const char* name;
    std::string dataSection;
    std::string dataUrl;
  } rows[] = {
      {"no DataFolder", "HttpURL=http://a.example\n", "http://a.example" "Error"},
      {"no HttpURL", "DataFolder=" + Enciphered("//D") + "\n", "Error//D"},
      {"DataFolder not Base64", "HttpURL=http://a.example\nDataFolder=%%%\n", "http://a.exampleError"},
      {"DataFolder shorter than a block", "HttpURL=http://a.example\nDataFolder=QUJD\n", "http://a.exampleError"},
      {"DataFolder without leading separators", "HttpURL=http://a.example\nDataFolder=" + Enciphered("files") + "\n",
       "http://a.examplefiles"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::WriteFile(settings, "[HTTP_SERVER_DATA]\n" + row.dataSection + "[HTTP_SERVER]\nHttpURL=x\n");
    CCurl_Util curl;
    EXPECT_EQ(CCurl_UtilTestPeer::DataUrl(curl), row.dataUrl);
  }
}

TEST_F(DownloadSettingsTest, UnwritableFolderKeepsTheDefaultsInMemory) {
  // Tests may run as root, so the unwritable folder is a path under a plain file.
  testsupport::WriteFile(folder.File("plain"), "not a folder");
  platform::SetExecutablePathForTesting(folder.File("plain/querrin"));
  testsupport::CaptureStderr err;
  CCurl_Util curl;
  // Each of the six writes says that it failed, and why.
  const std::string reported = err.Finish();
  EXPECT_EQ(6, std::count(reported.begin(), reported.end(), '\n')) << reported;
  EXPECT_NE(std::string::npos, reported.find("Settings not saved: cannot write '" + folder.File("plain//AppConfig.ini") +
                                              "': Not a directory\n"))
      << reported;
  EXPECT_EQ(CCurl_UtilTestPeer::DataUrl(curl), kServer + "//Telvarine");
  EXPECT_EQ(CCurl_UtilTestPeer::PostUrl(curl), kServer + "//api//example//jsondata");
  EXPECT_EQ(CCurl_UtilTestPeer::HttpSSL(curl), "true");
  EXPECT_EQ(CCurl_UtilTestPeer::RespWait(curl), "1000");
  // Nothing half-written remains anywhere.
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(folder.path()),
                          boost::filesystem::directory_iterator()),
            1);
  EXPECT_EQ(testsupport::ReadFile(folder.File("plain")), "not a folder");
}

// As the user would run it: rights bind for the unprivileged user only.
TEST_F(DownloadSettingsTest, AReadOnlySettingsFileOfTheUsersStaysAsItIs) {
  testsupport::GiveToUnprivilegedUser(folder.path());
  // The user's own server, but no "HttpURL" under "HTTP_SERVER": the probe
  // asks for the defaults to be written over it.
  const std::string own = "[HTTP_SERVER_DATA]\nHttpURL=http://my.own.server\nDataFolder=" +
                          Enciphered("//Mine") + "\n";
  std::string outcome = testsupport::RunUnprivileged([&] {
    testsupport::WriteFile(settings, own);
    chmod(settings.c_str(), 0444);
    testsupport::CaptureStderr err;
    CCurl_Util curl;
    return CCurl_UtilTestPeer::DataUrl(curl) + "|" + err.Finish();
  });
  const std::string refused =
      "Settings not saved: cannot write '" + folder.path() + "//AppConfig.ini': Permission denied\n";
  std::string sixTimes;
  for (int i = 0; i < 6; ++i) sixTimes += refused;
  EXPECT_EQ(kServer + "//Telvarine|" + sixTimes, outcome);
  EXPECT_EQ(own, testsupport::ReadFile(settings));
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(folder.path()),
                          boost::filesystem::directory_iterator()),
            1);
}

// The constructor runs at every start: nothing in the settings file's place
// may make it wait (a FIFO) or read without end (a device).
TEST_F(DownloadSettingsTest, SpecialFilesInTheSettingsPlaceNeitherHangNorGetReplaced) {
  for (testsupport::SpecialFile kind : testsupport::kSpecialFiles) {
    testsupport::TempDir program;
    platform::SetExecutablePathForTesting(program.File("querrin"));
    const std::string path = program.File("AppConfig.ini");
    SCOPED_TRACE(testsupport::MakeSpecialFile(kind, path));
    std::string outcome = testsupport::RunInChild(
        [&] {
          testsupport::CaptureStderr err;
          CCurl_Util curl;
          std::string text = err.Finish();
          return CCurl_UtilTestPeer::DataUrl(curl) + "|" +
                 std::to_string(std::count(text.begin(), text.end(), '\n'));
        },
        false, 10);
    EXPECT_EQ(kServer + "//Telvarine|6", outcome);
    EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(program.path()),
                            boost::filesystem::directory_iterator()),
              1);
  }
}

// Another copy that keeps the settings locked (hanging, say) delays this one
// by the wait only; this one then says what happened and goes on.
TEST_F(DownloadSettingsTest, AnotherCopyHoldingTheSettingsIsToldAndThisOneGoesOn) {
  platform::FileLock otherCopy(folder.path(), 0);
  ASSERT_TRUE(otherCopy.locked()) << otherCopy.error();
  platform::SetDefaultLockWaitForTesting(1);
  testsupport::CaptureStderr err;
  std::string dataUrl;
  {
    CCurl_Util curl;
    dataUrl = CCurl_UtilTestPeer::DataUrl(curl);
  }
  const std::string told = err.Finish();
  platform::SetDefaultLockWaitForTesting(-1);
  EXPECT_EQ("Another copy of the program holds the settings in '" + folder.path() +
                "' (the lock on its folder); after waiting 1 s this copy went on without the lock.\n",
            told);
  EXPECT_EQ(kServer + "//Telvarine", dataUrl);
  EXPECT_EQ(kServer, ReadIni(settings, "HTTP_SERVER", "HttpURL"));
}

// Copies of the program started at once on a new program folder: each
// finds no settings and writes the defaults, and no copy may lose another's
// entry. Three real processes take each round's folder at the same moment.
TEST(DownloadSettingsConcurrencyTest, CopiesStartedTogetherWriteTheFirstRunFileWhole) {
  std::string firstRun;
  {
    testsupport::ProgramFolder alone;
    CCurl_Util curl;
    firstRun = testsupport::ReadFile(alone.File("AppConfig.ini"));
  }

  // The processes live through all rounds (starting one costs more than a
  // round); each round hands them a new folder through a pipe, and they all
  // wake at once.
  struct Copy {
    pid_t pid;
    int orders;
    int done;
  };
  constexpr int kCopies = 3;
  constexpr int kRounds = 150;
  std::vector<Copy> copies;
  for (int i = 0; i < kCopies; ++i) {
    int orders[2], done[2];
    ASSERT_EQ(0, pipe(orders));
    ASSERT_EQ(0, pipe(done));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (const Copy& other : copies) {
        close(other.orders);
        close(other.done);
      }
      close(orders[1]);
      close(done[0]);
      char folder[4096];
      ssize_t n;
      while ((n = read(orders[0], folder, sizeof folder)) > 0) {
        platform::SetExecutablePathForTesting(std::string(folder, static_cast<size_t>(n)) + "/querrin");
        { CCurl_Util curl; }
        if (write(done[1], "+", 1) != 1) break;
      }
      _exit(0);
    }
    close(orders[0]);
    close(done[1]);
    copies.push_back({pid, orders[1], done[0]});
  }

  // In memory when the system offers it: the race lies in the program's own
  // steps, and flushing every write to a disk would only slow the rounds.
  const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
  std::vector<std::string> wrong;
  for (int round = 0; round < kRounds; ++round) {
    testsupport::TempDir folder(base);
    for (const Copy& copy : copies) ASSERT_EQ(static_cast<ssize_t>(folder.path().size()),
                                              write(copy.orders, folder.path().data(), folder.path().size()));
    for (const Copy& copy : copies) {
      char ack;
      ASSERT_EQ(1, read(copy.done, &ack, 1)) << "a copy ended early in round " << round;
    }
    std::string text = testsupport::ReadFile(folder.File("AppConfig.ini"));
    if (text != firstRun) wrong.push_back("round " + std::to_string(round) + ":\n" + text);
  }
  for (const Copy& copy : copies) {
    close(copy.orders);
    close(copy.done);
    int status = 0;
    EXPECT_EQ(copy.pid, waitpid(copy.pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << kRounds << " rounds differ from the first-run file; first:\n"
                             << wrong.front();
}

TEST(DownloadSettingsBuildTest, DefaultServerIsAnHttpHostWithoutPath) {
  ASSERT_EQ(kServer.rfind("http://", 0), 0u);
  EXPECT_EQ(kServer.find('/', 7), std::string::npos);
  EXPECT_EQ(kKeyText.size(), 8u);
}

}  // namespace
