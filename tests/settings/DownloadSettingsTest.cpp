// CCurl_Util's constructor: creating, reading and repairing "AppConfig.ini".
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "platform/ExecutablePath.h"
#include "settings/Cipher.h"
#include "settings/Curl_Util.h"
#include "settings/IniFile.h"
#include "support/ProgramFolder.h"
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
  CCurl_Util curl;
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

TEST(DownloadSettingsBuildTest, DefaultServerIsAnHttpHostWithoutPath) {
  ASSERT_EQ(kServer.rfind("http://", 0), 0u);
  EXPECT_EQ(kServer.find('/', 7), std::string::npos);
  EXPECT_EQ(kKeyText.size(), 8u);
}

}  // namespace
