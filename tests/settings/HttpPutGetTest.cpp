// CCurl_Util::HttpPutGet against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "settings/Curl_Util.h"
#include "settings/IniFile.h"
#include "support/CaptureOutput.h"
#include "support/HttpServer.h"
#include "support/ProgramFolder.h"
#include "CurlUtilTestPeer.h"

namespace {

class HttpPutGetTest : public ::testing::Test {
 protected:
  // Settings as a first run writes them, then pointed at `server`.
  void UseServer(const testsupport::HttpServer& server) {
    { CCurl_Util firstRun; }
    WriteIni(folder.File("AppConfig.ini"), "HTTP_SERVER_DATA", "HttpURL", server.BaseUrl());
  }

  testsupport::ProgramFolder folder;
  std::string local = folder.File("Vornak.json");
};

TEST_F(HttpPutGetTest, Status200SavesTheBodyByteForByte) {
  testsupport::HttpServer server;
  UseServer(server);
  std::string body;
  for (int i = 0; i < 70000; ++i) body += static_cast<char>(i * 7 % 256);  // zero bytes included
  server.AddFile("/Telvarine/Vornak/Vornak.json", body);

  CCurl_Util curl;
  std::string error = "stale";
  EXPECT_TRUE(curl.HttpPutGet(error, "//Vornak//Vornak.json", local));
  EXPECT_EQ(error, "");
  EXPECT_EQ(testsupport::ReadFile(local), body);
  // The data address and the remote path go out as they stand, doubled separators too.
  EXPECT_EQ(server.RequestPaths(), std::vector<std::string>{"//Telvarine//Vornak//Vornak.json"});
}

TEST_F(HttpPutGetTest, EmptyBodyCreatesOrTruncatesTheFile) {
  testsupport::HttpServer server;
  UseServer(server);
  server.Respond("//Telvarine//empty", 200, "");
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed);
    if (existed) testsupport::WriteFile(local, "earlier copy");
    CCurl_Util curl;
    std::string error;
    EXPECT_TRUE(curl.HttpPutGet(error, "//empty", local));
    EXPECT_TRUE(boost::filesystem::exists(local));
    EXPECT_EQ(testsupport::ReadFile(local), "");
  }
}

TEST_F(HttpPutGetTest, OtherStatusesAndRedirectsLeaveTheFileAndReturnTheBody) {
  testsupport::HttpServer server;
  UseServer(server);
  server.Respond("//Telvarine//missing", 404, "no such file");
  server.Redirect("//Telvarine//moved", 301, server.BaseUrl() + "/elsewhere", "moved permanently");
  server.Redirect("//Telvarine//found", 302, "/elsewhere", "found elsewhere");
  server.Respond("//Telvarine//broken", 500, std::string("bin\0ary", 7));
  const struct {
    const char* path;
    std::string error;
  } rows[] = {
      {"//missing", "no such file"},
      {"//moved", "moved permanently"},
      {"//found", "found elsewhere"},
      {"//broken", std::string("bin\0ary", 7)},
  };
  testsupport::WriteFile(local, "earlier copy");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    CCurl_Util curl;
    std::string error;
    EXPECT_FALSE(curl.HttpPutGet(error, row.path, local));
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(testsupport::ReadFile(local), "earlier copy");
  }
  // No redirect was followed.
  for (const std::string& path : server.RequestPaths()) EXPECT_EQ(path.find("elsewhere"), std::string::npos);
  EXPECT_EQ(server.RequestPaths().size(), 4u);
}

TEST_F(HttpPutGetTest, ErrorBodyIsLoggedAtInfo) {
  testsupport::MakeDir(folder.File("Querrin_Log"));
  testsupport::MakeDir(folder.File("Querrin_Log/INFO"));
  testsupport::HttpServer server;
  UseServer(server);
  server.Respond("//Telvarine//missing", 404, "the server's answer");
  testsupport::CaptureStdout quiet;  // the logger announces its file on standard output
  CCurl_Util curl;
  std::string error;
  EXPECT_FALSE(curl.HttpPutGet(error, "//missing", local));
  quiet.Finish();

  std::string log;
  for (const auto& entry : boost::filesystem::directory_iterator(folder.File("Querrin_Log"))) {
    if (boost::filesystem::is_regular_file(entry.path())) log += testsupport::ReadFile(entry.path().string());
  }
  EXPECT_NE(log.find(" CCurl_Util::HttpPutGet:xml:" + local + "\r\n\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" CCurl_Util::HttpPutGet::the server's answer\r\n\r\n"), std::string::npos) << log;
}

TEST_F(HttpPutGetTest, TransferFailuresGoToStandardError) {
  int closedPort;
  {
    testsupport::HttpServer gone;
    closedPort = gone.port();
  }
  testsupport::HttpServer tls(testsupport::HttpServer::Options{true});
  tls.AddFile("/Telvarine/file", "secret");
  const struct {
    const char* name;
    std::string dataUrl;
    const char* message;
  } rows[] = {
      {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort) + "//Telvarine",
       "Couldn't connect to server"},
      {"malformed address", "http://[127.0.0.1//Telvarine", "URL using bad/illegal format or missing URL"},
      {"self-signed certificate", tls.BaseUrl() + "//Telvarine", "SSL peer certificate or SSH remote key was not OK"},
  };
  { CCurl_Util firstRun; }
  testsupport::WriteFile(local, "earlier copy");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CCurl_Util curl;
    CCurl_UtilTestPeer::SetDataUrl(curl, row.dataUrl);
    std::string error = "unchanged";
    testsupport::CaptureStderr err;
    EXPECT_FALSE(curl.HttpPutGet(error, "//file", local));
    EXPECT_EQ(err.Finish(), std::string("curl_easy_perform() failed: ") + row.message + "\n");
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(testsupport::ReadFile(local), "earlier copy");
  }
  EXPECT_TRUE(tls.RequestPaths().empty());  // the handshake failed before any request
}

TEST_F(HttpPutGetTest, StalledServerHitsTheTimeOut) {
  EXPECT_EQ(CCurl_Util::TransferTimeoutSeconds(), 60);  // what the program ships with
  testsupport::HttpServer server;
  UseServer(server);
  server.Stall("//Telvarine//slow", 5);
  CCurl_Util::SetTransferTimeoutForTesting(1);
  CCurl_Util curl;
  std::string error;
  testsupport::CaptureStderr err;
  EXPECT_FALSE(curl.HttpPutGet(error, "//slow", local));
  EXPECT_EQ(err.Finish(), "curl_easy_perform() failed: Timeout was reached\n");
  CCurl_Util::SetTransferTimeoutForTesting(0);
  EXPECT_EQ(CCurl_Util::TransferTimeoutSeconds(), 60);
  EXPECT_FALSE(boost::filesystem::exists(local));
}

TEST_F(HttpPutGetTest, BodyThatCannotBeSavedIsAFailure) {
  testsupport::HttpServer server;
  UseServer(server);
  server.AddFile("/Telvarine/file", "content");
  testsupport::WriteFile(folder.File("plain"), "not a folder");
  const std::string unsavable = folder.File("plain/file");
  CCurl_Util curl;
  std::string error;
  testsupport::CaptureStderr err;
  EXPECT_FALSE(curl.HttpPutGet(error, "//file", unsavable));
  err.Finish();
  EXPECT_NE(error.find(unsavable), std::string::npos) << error;
  EXPECT_EQ(testsupport::ReadFile(folder.File("plain")), "not a folder");
}

TEST(WriteCallbackTest, TakesEveryByte) {
  std::string body = "ab";
  const char data[] = {'c', '\0', 'd', 'e', 'f', 'g'};
  EXPECT_EQ(CCurl_Util::WriteCallback(const_cast<char*>(data), 3, 2, &body), 6u);
  EXPECT_EQ(body, std::string("abc\0defg", 8));
}

TEST(WriteCallbackTest, BytesTheBodyCannotHoldAreRefusedWithoutAnException) {
  // More than a string may hold: the append throws before it reads a byte,
  // and the exception must not reach libcurl.
  std::string body = "ab";
  const char data[] = "x";
  size_t taken = 1;
  EXPECT_NO_THROW(taken = CCurl_Util::WriteCallback(const_cast<char*>(data), 1, body.max_size(), &body));
  EXPECT_EQ(taken, 0u);
  EXPECT_EQ(body, "ab");
}

}  // namespace
