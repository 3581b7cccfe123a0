// A real HTTP or HTTPS server on 127.0.0.1 for download tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace testsupport {

// Starts /usr/bin/python3 with tests/support/http_server.py on a free port of
// 127.0.0.1 and stops it when the object goes (the server also ends by
// itself when the test process ends). Throws std::runtime_error when the
// server does not come up.
//
// What it answers, for a GET of a request path (the raw request target, with
// any doubled '/' as the client sent it):
//  - a scripted answer for exactly that path (Respond, Redirect, Stall,
//    CutShort, Unannounced, Endless), else
//  - status 200 with the bytes of the file below root() named by the path's
//    parts (empty parts, "." and doubled '/' ignored; ".." refused), else
//  - status 404 with the body "Not Found: <path>".
// Every request path is recorded before the answer goes out.
//
//   testsupport::HttpServer server;
//   server.AddFile("/Telvarine/Vornak/Vornak.json", json);
//   server.Respond("/missing", 404, "gone");
//   ... download server.BaseUrl() + "/Telvarine/Vornak/Vornak.json" ...
//   EXPECT_EQ(server.RequestPaths(), (std::vector<std::string>{"/Telvarine/Vornak/Vornak.json"}));
class HttpServer {
 public:
  struct Options {
    // Serve HTTPS with a self-signed certificate (made with openssl for this
    // server, for the name 127.0.0.1), which clients that verify reject.
    bool https = false;
  };

  HttpServer();
  explicit HttpServer(const Options& options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const { return m_port; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", no trailing '/'.
  std::string BaseUrl() const;
  // The folder whose files the server serves.
  const std::string& root() const { return m_root; }
  // Writes `bytes` to the file below root() named by `path` ("/a/b.bin"),
  // creating its folders.
  void AddFile(const std::string& path, const std::string& bytes);

  // A fixed answer for requests of exactly `path`. The body may hold any bytes.
  void Respond(const std::string& path, int status, const std::string& body,
               const std::map<std::string, std::string>& headers = {});
  // A redirect answer (301, 302...) to `location`; clients must not follow it
  // unless they choose to.
  void Redirect(const std::string& path, int status, const std::string& location,
                const std::string& body = "moved");
  // Waits `seconds` before answering `path` (with status 200 and `body`).
  void Stall(const std::string& path, double seconds, const std::string& body = "late");
  // Answers `path` with `status`, announcing the whole of `body` as its
  // Content-Length, but closes the connection after its first `sent` bytes:
  // a body cut short by the server.
  void CutShort(const std::string& path, int status, const std::string& body, std::size_t sent);

  // Answers `path` with `status` and `body` without a Content-Length: the
  // body ends where the server closes the connection.
  void Unannounced(const std::string& path, int status, const std::string& body);
  // Answers `path` with `status` and a body without a length that never
  // ends: `pattern` (at least one byte) over and over, as fast as the client
  // takes it, until the client hangs up.
  void Endless(const std::string& path, int status, const std::string& pattern = "endless body ");

  // Every request path received so far, in arrival order.
  std::vector<std::string> RequestPaths() const;
  // The PEM certificate of an HTTPS server (empty for HTTP).
  std::string CertificateFile() const { return m_cert; }

 private:
  struct Answer {
    int status = 200;
    std::string body;
    std::map<std::string, std::string> headers;
    double stall = 0;
    long long cut = -1;  // bytes of the body sent before closing; -1: all
    bool length = true;  // whether the length is announced
    bool endless = false;
  };
  void WriteScript() const;

  TempDir m_dir;
  std::string m_root;
  std::string m_script;
  std::string m_requests;
  std::string m_cert;
  bool m_https = false;
  std::unique_ptr<ServerProcess> m_process;
  int m_port = 0;
  std::map<std::string, Answer> m_answers;
};

}  // namespace testsupport
