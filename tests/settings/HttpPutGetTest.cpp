// CCurl_Util::HttpPutGet against a real server on 127.0.0.1.
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "settings/Curl_Util.h"
#include "settings/IniFile.h"
#include "support/CaptureOutput.h"
#include "support/FailingAllocation.h"
#include "support/ForkedChild.h"
#include "support/HeapUsage.h"
#include "support/HttpServer.h"
#include "support/ProgramFolder.h"
#include "CurlUtilTestPeer.h"

namespace {

// Names of temporary files (they begin with '.') left in `folder`.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : boost::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // directory_iterator never yields "." or "..", so a leading dot marks a real entry; every
    // download test expects this list to be empty afterwards.
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

// Whether `actual` is `expected`, told by size and first difference: bodies
// here are too large to print whole.
::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual) {
  // Equal texts return at once, so the byte-by-byte scan below only runs on a mismatch.
  if (expected == actual) return ::testing::AssertionSuccess();
  // Stops at the first differing byte or at the end of the shorter text: "abc" against "abd" gives
  // 2, and "ab" against "abc" also gives 2.
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return ::testing::AssertionFailure() << "expected " << expected.size() << " bytes, got " << actual.size()
                                       << ", first difference at byte " << at;
}

// Lowers the bound on a download for the object's life.
class DownloadBound {
 public:
  // Set here and cleared with 0 in the destructor, so an assertion that leaves the test early
  // still undoes the lowered bound for later tests.
  explicit DownloadBound(std::uint64_t bytes) { CCurl_Util::SetMaxDownloadBytesForTesting(bytes); }
  ~DownloadBound() { CCurl_Util::SetMaxDownloadBytesForTesting(0); }
};

class HttpPutGetTest : public ::testing::Test {
 protected:
  // Settings as a first run writes them, then pointed at `server`.
  void UseServer(const testsupport::HttpServer& server) {
    { CCurl_Util firstRun; }
    // Only the data section's address changes, so the data address becomes the server's base
    // followed by "//Telvarine", as the request paths checked below show.
    WriteIni(folder.File("AppConfig.ini"), "HTTP_SERVER_DATA", "HttpURL", server.BaseUrl());
  }

  testsupport::ProgramFolder folder;
  // A fresh folder per test, so the target file is absent unless a test writes an earlier copy
  // itself.
  std::string local = folder.File("Vornak.json");
};

TEST_F(HttpPutGetTest, Status200SavesTheBodyByteForByte) {
  testsupport::HttpServer server;
  UseServer(server);
  std::string body;
  // i * 7 % 256 gives a zero byte at i = 0, 256, 512 and so on, so a copy that stopped at the
  // first zero byte would fail the comparison.
  for (int i = 0; i < 70000; ++i) body += static_cast<char>(i * 7 % 256);  // zero bytes included
  server.AddFile("/Telvarine/Vornak/Vornak.json", body);

  CCurl_Util curl;
  // Starts non-empty so that the check below shows success actually clears the error text.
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
  // First run without a file, then with one: an empty body must create the file in one case and
  // cut it to zero bytes in the other.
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
  // Neither the absolute target of the 301 nor the relative target of the 302 may be fetched; the
  // request count below catches any follow-up.
  server.Redirect("//Telvarine//moved", 301, server.BaseUrl() + "/elsewhere", "moved permanently");
  server.Redirect("//Telvarine//found", 302, "/elsewhere", "found elsewhere");
  // The embedded zero byte checks that the error text keeps the whole body, all 7 bytes, and not
  // just what comes before the zero.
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
  // Written once before the loop; every row checks that a failed call leaves this copy untouched.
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
  // Exactly one request per row, so no redirect was followed and no request was retried.
  EXPECT_EQ(server.RequestPaths().size(), 4u);
}

TEST_F(HttpPutGetTest, ErrorBodyIsLoggedAtInfo) {
  // The log folders are made before the call; the loop below reads only regular files directly
  // inside Querrin_Log, not those inside INFO.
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
  // Both lines end in "\r\n\r\n": one names the local path, the other carries the server's body.
  EXPECT_NE(log.find(" CCurl_Util::HttpPutGet:xml:" + local + "\r\n\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" CCurl_Util::HttpPutGet::the server's answer\r\n\r\n"), std::string::npos) << log;
}

TEST_F(HttpPutGetTest, TransferFailuresGoToStandardError) {
  // The server is destroyed at the end of this block, so its port has no listener and a connection
  // to it is refused.
  int closedPort;
  {
    testsupport::HttpServer gone;
    closedPort = gone.port();
  }
  // A TLS server whose certificate is self-signed, so certificate checking stops the transfer
  // during the handshake.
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
    // Bypasses the settings file so each row can use an address the file-based set-up could not
    // produce, such as a malformed one.
    CCurl_UtilTestPeer::SetDataUrl(curl, row.dataUrl);
    std::string error = "unchanged";
    testsupport::CaptureStderr err;
    EXPECT_FALSE(curl.HttpPutGet(error, "//file", local));
    // The text after the prefix is libcurl's standard description of the error code.
    EXPECT_EQ(err.Finish(), std::string("curl_easy_perform() failed: ") + row.message + "\n");
    // Transfer failures are reported only on standard error; the error argument is left as it was.
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(testsupport::ReadFile(local), "earlier copy");
  }
  EXPECT_TRUE(tls.RequestPaths().empty());  // the handshake failed before any request
}

// Each row sends its status and then fewer body bytes than the response announced, which libcurl
// reports as a partial file.
TEST_F(HttpPutGetTest, BodyCutShortByTheServerIsAFailedTransfer) {
  testsupport::HttpServer server;
  UseServer(server);
  std::string body;
  for (int i = 0; i < 5000; ++i) body += static_cast<char>(i % 251);
  const struct {
    const char* path;
    int status;
    std::size_t sent;
  } rows[] = {
      {"//half", 200, 2500},
      {"//headers-only", 200, 0},
      {"//all-but-one", 200, 4999},
      {"//missing", 404, 100},  // an error page cut short is no answer either
  };
  // The same 5000-byte body is used for every row and cut after a different count; the 404 row
  // shows that an error page cut short also fails the transfer.
  for (const auto& row : rows) server.CutShort(std::string("//Telvarine") + row.path, row.status, body, row.sent);
  testsupport::WriteFile(local, "earlier copy");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    CCurl_Util curl;
    std::string error = "unchanged";
    testsupport::CaptureStderr err;
    EXPECT_FALSE(curl.HttpPutGet(error, row.path, local));
    EXPECT_EQ(err.Finish(), "curl_easy_perform() failed: Transferred a partial file\n");
    EXPECT_EQ(error, "unchanged");
    EXPECT_EQ(testsupport::ReadFile(local), "earlier copy");
    // What had arrived went to a temporary file, which goes with the failure.
    EXPECT_EQ(Leftovers(folder.path()), std::vector<std::string>{});
  }
  // Four requests for four rows: a cut-short response is not retried.
  EXPECT_EQ(server.RequestPaths().size(), 4u);
}

TEST_F(HttpPutGetTest, StalledServerHitsTheTimeOut) {
  EXPECT_EQ(CCurl_Util::TransferTimeoutSeconds(), 60);  // what the program ships with
  testsupport::HttpServer server;
  UseServer(server);
  // The server holds the answer for 5 s, longer than the 1 s timeout set next, so the timeout
  // always fires first.
  server.Stall("//Telvarine//slow", 5);
  CCurl_Util::SetTransferTimeoutForTesting(1);
  CCurl_Util curl;
  std::string error;
  testsupport::CaptureStderr err;
  EXPECT_FALSE(curl.HttpPutGet(error, "//slow", local));
  EXPECT_EQ(err.Finish(), "curl_easy_perform() failed: Timeout was reached\n");
  // Passing 0 returns the timeout to the shipped value, as the next line confirms.
  CCurl_Util::SetTransferTimeoutForTesting(0);
  EXPECT_EQ(CCurl_Util::TransferTimeoutSeconds(), 60);
  // Nothing was written because the fixture's folder starts without this file and the stalled
  // transfer produced no body.
  EXPECT_FALSE(boost::filesystem::exists(local));
}

TEST_F(HttpPutGetTest, BodyThatCannotBeSavedIsAFailure) {
  testsupport::HttpServer server;
  UseServer(server);
  server.AddFile("/Telvarine/file", "content");
  testsupport::WriteFile(folder.File("plain"), "not a folder");
  // A path under a plain file can never be created (ENOTDIR), even when the tests run as root.
  const std::string unsavable = folder.File("plain/file");
  CCurl_Util curl;
  std::string error;
  testsupport::CaptureStderr err;
  EXPECT_FALSE(curl.HttpPutGet(error, "//file", unsavable));
  err.Finish();
  // The error text must name the path that could not be written.
  EXPECT_NE(error.find(unsavable), std::string::npos) << error;
  EXPECT_EQ(testsupport::ReadFile(folder.File("plain")), "not a folder");
}

TEST_F(HttpPutGetTest, EndlessBodyFailsAtTheBoundWithFlatMemory) {
  // 256 << 20 is 268,435,456 bytes.
  EXPECT_EQ(CCurl_Util::MaxDownloadBytes(), 256u << 20);  // what the program ships with
  testsupport::HttpServer server;
  UseServer(server);
  std::string pattern;
  for (int i = 0; i < 4096; ++i) pattern += static_cast<char>(i * 13 % 256);
  // Both paths stream the 4096-byte pattern forever, one under 200 and one under 404, so each must
  // be stopped by a bound and not by the end of the body.
  server.Endless("//Telvarine//library", 200, pattern);
  server.Endless("//Telvarine//error-page", 404, pattern);
  std::string earlier;
  for (int i = 0; i < 3000; ++i) earlier += static_cast<char>(i % 253);
  for (const char* path : {"//library", "//error-page"}) {
    SCOPED_TRACE(path);
    testsupport::WriteFile(local, earlier);
    CCurl_Util curl;
    std::string error = "unchanged";
    ASSERT_TRUE(testsupport::ResetPeakResident());
    const std::size_t before = testsupport::ResidentBytes();
    testsupport::CaptureStderr err;
    EXPECT_FALSE(curl.HttpPutGet(error, path, local));
    const std::size_t peak = testsupport::PeakResidentBytesSinceReset();
    EXPECT_EQ(err.Finish(), "curl_easy_perform() failed: Maximum file size exceeded\n");
    // The peak must stay below 64 MiB above the starting level, a quarter of the 256 MiB bound, so
    // a body collected in memory would fail this check.
    EXPECT_LT(peak, before + (64u << 20)) << "before " << before << ", peak " << peak;
    EXPECT_EQ(error, "unchanged");
    // The 3000-byte earlier copy must survive unchanged; SameBytes reports only the size and the
    // first difference instead of printing the whole file.
    EXPECT_TRUE(SameBytes(earlier, testsupport::ReadFile(local)));
    EXPECT_EQ(Leftovers(folder.path()), std::vector<std::string>{});
  }
}

// A body of the bound's size is whole; one byte more fails, whether its
// length was announced (refused before the body) or not (cut off on the way).
TEST_F(HttpPutGetTest, BodiesAroundTheBound) {
  constexpr std::size_t kBound = 100000;
  // A 100,000-byte bound keeps every row small; the body has kBound + 1 bytes so that each row can
  // serve a prefix of it.
  DownloadBound bound(kBound);
  testsupport::HttpServer server;
  UseServer(server);
  std::string body;
  for (std::size_t i = 0; i < kBound + 1; ++i) body += static_cast<char>(i * 7 % 256);
  const struct {
    const char* path;
    std::size_t size;
    bool announced;
    int status;
    bool fits;
  } rows[] = {
      {"//announced-under", kBound - 1, true, 200, true},
      {"//announced-at", kBound, true, 200, true},
      {"//announced-over", kBound + 1, true, 200, false},
      {"//unannounced-under", kBound - 1, false, 200, true},
      {"//unannounced-at", kBound, false, 200, true},
      {"//unannounced-over", kBound + 1, false, 200, false},
      {"//error-page-at", kBound, false, 404, true},
      {"//error-page-over", kBound + 1, false, 404, false},
      {"//announced-error-page-over", kBound + 1, true, 500, false},
  };
  for (const auto& row : rows) {
    const std::string served = body.substr(0, row.size);
    // Respond announces the body length and Unannounced does not, which gives the two ways of
    // failing described above the test.
    if (row.announced) {
      server.Respond(std::string("//Telvarine") + row.path, row.status, served);
    } else {
      server.Unannounced(std::string("//Telvarine") + row.path, row.status, served);
    }
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    testsupport::WriteFile(local, "earlier copy");
    CCurl_Util curl;
    std::string error = "unchanged";
    testsupport::CaptureStderr err;
    const bool saved = curl.HttpPutGet(error, row.path, local);
    const std::string message = err.Finish();
    // A file is saved only when the body fits and the status is 200; for example "//error-page-at"
    // fits but returns false with all 100,000 bytes in the error text.
    EXPECT_EQ(saved, row.fits && row.status == 200);
    if (!row.fits) {
      EXPECT_EQ(message, "curl_easy_perform() failed: Maximum file size exceeded\n");
      EXPECT_EQ(error, "unchanged");
    } else if (row.status != 200) {
      EXPECT_TRUE(SameBytes(body.substr(0, row.size), error));
    } else {
      EXPECT_EQ(error, "");
    }
    // A saved call leaves exactly the served prefix in the file; a failed one leaves the earlier
    // copy.
    EXPECT_TRUE(SameBytes(saved ? body.substr(0, row.size) : "earlier copy", testsupport::ReadFile(local)));
    EXPECT_EQ(Leftovers(folder.path()), std::vector<std::string>{});
  }
}

// An error page is kept in memory as the error text, so its bound is lower.
TEST_F(HttpPutGetTest, ErrorPagesAroundTheirBound) {
  testsupport::HttpServer server;
  UseServer(server);
  // The error-page bound is read from the class, so the test follows it if it changes; the page is
  // kBound + 1 letters and each path serves a prefix of it.
  const std::size_t kBound = CCurl_Util::kMaxErrorBodyBytes;
  std::string page;
  for (std::size_t i = 0; i < kBound + 1; ++i) page += static_cast<char>('a' + i % 26);
  server.Unannounced("//Telvarine//at", 404, page.substr(0, kBound));
  server.Unannounced("//Telvarine//over", 404, page);
  CCurl_Util curl;
  std::string error;
  EXPECT_FALSE(curl.HttpPutGet(error, "//at", local));
  EXPECT_TRUE(SameBytes(page.substr(0, kBound), error));
  error = "unchanged";
  testsupport::CaptureStderr err;
  EXPECT_FALSE(curl.HttpPutGet(error, "//over", local));
  EXPECT_EQ(err.Finish(), "curl_easy_perform() failed: Maximum file size exceeded\n");
  EXPECT_EQ(error, "unchanged");
  // Neither call saved anything, and the fixture's folder started without the file.
  EXPECT_FALSE(boost::filesystem::exists(local));
}

// A file system that takes no more part-way through the body: the earlier
// copy stays and the part written goes.
TEST_F(HttpPutGetTest, BodyThatCannotBeWrittenToTheEndLeavesNothingBehind) {
  testsupport::HttpServer server;
  UseServer(server);
  std::string body;
  for (int i = 0; i < 1000000; ++i) body += static_cast<char>(i % 249);
  server.AddFile("/Telvarine/big.bin", body);
  testsupport::WriteFile(local, "earlier copy");
  // Runs in a child process so that the file-size limit and the ignored SIGXFSZ do not affect the
  // test process.
  const std::string outcome = testsupport::RunInChild([&] {
    // Files of this process may not grow past 300,000 bytes: a write past
    // that fails (EFBIG) instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    // 300,000 bytes is less than a third of the 1,000,000-byte body; the 12-byte earlier copy was
    // written before the limit was set.
    rlimit limit{300000, 300000};
    setrlimit(RLIMIT_FSIZE, &limit);
    CCurl_Util curl;
    std::string error;
    testsupport::CaptureStderr err;
    const bool saved = curl.HttpPutGet(error, "//big.bin", local);
    const std::string message = err.Finish();
    return std::string(saved ? "saved" : "failed") + "|" + error + "|" + message;
  });
  // The same text must come back in the error argument and be printed on standard error followed
  // by a line feed, as the expected outcome below shows.
  const std::string error = "Cannot save the downloaded file '" + local + "': cannot write '" + local +
                            "': cannot write: File too large";
  EXPECT_EQ(outcome, "failed|" + error + "|" + error + "\n");
  EXPECT_EQ(testsupport::ReadFile(local), "earlier copy");
  EXPECT_EQ(Leftovers(folder.path()), std::vector<std::string>{});
}

// Memory running out at any point of a download: the call fails or throws
// std::bad_alloc, and either way the handle, the temporary file and every
// byte it took go with it (a handle left behind shows under LeakSanitizer).
TEST_F(HttpPutGetTest, MemoryRunningOutAnywhereLeavesNothingBehind) {
  testsupport::HttpServer server;
  UseServer(server);
  const std::string body(200000, 'n');
  server.AddFile("/Telvarine/file", body);
  server.Respond("//Telvarine//missing", 404, "gone");
  CCurl_Util curl;
  {
    // What is made once per process (the logger, libcurl's set-up) is made here.
    std::string error;
    // A successful run first, so that objects made once per process already exist and are not
    // counted as leaks by the byte comparison below.
    ASSERT_TRUE(curl.HttpPutGet(error, "//file", local)) << error;
  }
  for (const char* path : {"//file", "//missing"}) {
    int failures = 0;
    // Makes the nth allocation fail, with n rising from 1 until a run in which no injected failure
    // fires; that run has passed every allocation point of the call.
    for (long nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(path) + " allocation " + std::to_string(nth));
      testsupport::WriteFile(local, "earlier copy");
      // Measured before the stderr capture starts, and compared only after the capture has been
      // destroyed, so any difference comes from the download alone.
      const std::size_t before = testsupport::NewBytesInUse();
      bool threw = false;
      bool saved = false;
      bool fired = false;
      {
        testsupport::CaptureStderr err;
        {
          testsupport::FailingAllocation failing(nth);
          try {
            std::string error;
            saved = curl.HttpPutGet(error, path, local);
          } catch (const std::bad_alloc&) {
            threw = true;
          }
          fired = failing.Fired();
        }
        err.Finish();
      }
      EXPECT_EQ(before, testsupport::NewBytesInUse());
      EXPECT_TRUE(SameBytes(saved ? body : "earlier copy", testsupport::ReadFile(local)));
      EXPECT_EQ(Leftovers(folder.path()), std::vector<std::string>{});
      // With no failure injected, the call ran to its normal end: "//file" saves the body and
      // "//missing" returns false.
      if (!fired) {
        EXPECT_EQ(saved, std::string(path) == "//file");
        break;
      }
      EXPECT_FALSE(saved && threw);
      ++failures;
    }
    // Each path must have been failed at no fewer than three distinct allocation points, so the
    // loop cannot pass by barely exercising the call.
    EXPECT_GE(failures, 3);
  }
}

}  // namespace
