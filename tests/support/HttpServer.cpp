// The loopback HTTP(S) server: a Python child process driven through files.
#include "support/HttpServer.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include <boost/filesystem.hpp>

#include "platform/AtomicFile.h"
#include "support/XDisplay.h"

namespace testsupport {
namespace {

const char kPython[] = "/usr/bin/python3";

// A JSON string whose characters are the bytes of `bytes` (the server reads
// them back as Latin-1, so every byte value survives).
std::string JsonString(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void MakeSelfSignedCertificate(const std::string& cert, const std::string& key) {
  int status = RunCommand({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                           "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                           "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                          "", nullptr, 30000);
  if (status != 0) throw std::runtime_error("openssl could not make a test certificate");
}

}  // namespace

HttpServer::HttpServer() : HttpServer(Options()) {}

// These members are built from m_dir, which works only because m_dir is declared before them in
// the class.
HttpServer::HttpServer(const Options& options)
    : m_root(m_dir.File("root")),
      m_script(m_dir.File("script.json")),
      m_requests(m_dir.File("requests.txt")),
      m_https(options.https) {
  MakeDir(m_root);
  // The script and the requests file exist before the server starts; an empty map writes "{}", so
  // nothing is scripted yet.
  WriteScript();
  WriteFile(m_requests, "");
  std::vector<std::string> args = {kPython, QUERRIN_HTTP_SERVER_SCRIPT, "--root", m_root,
                                    "--script", m_script, "--requests", m_requests};
  if (m_https) {
    m_cert = m_dir.File("cert.pem");
    std::string key = m_dir.File("key.pem");
    MakeSelfSignedCertificate(m_cert, key);
    args.insert(args.end(), {"--cert", m_cert, "--key", key});
  }

  // The server names its port once it listens; give up after 20 seconds.
  m_process.reset(new ServerProcess(args, 20000));
  m_port = m_process->port();
  // As the exception leaves, m_process is destroyed along with the other members already built.
  if (m_port == 0) throw std::runtime_error("the test HTTP server did not start: " + m_process->error());
}

HttpServer::~HttpServer() = default;

std::string HttpServer::BaseUrl() const {
  return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

void HttpServer::AddFile(const std::string& path, const std::string& bytes) {
  boost::filesystem::path file = boost::filesystem::path(m_root) / path;
  boost::filesystem::create_directories(file.parent_path());
  WriteFile(file.string(), bytes);
}

void HttpServer::Respond(const std::string& path, int status, const std::string& body,
                         const std::map<std::string, std::string>& headers) {
  // operator[] adds the entry when new; resetting it to a fresh Answer drops stall, cut, length
  // and endless left by earlier calls, so Respond replaces an answer whole.
  Answer& answer = m_answers[path];
  answer = Answer();
  answer.status = status;
  answer.body = body;
  answer.headers = headers;
  // The script is rewritten on each change, so the running server uses it from its next request
  // on.
  WriteScript();
}

void HttpServer::Redirect(const std::string& path, int status, const std::string& location,
                          const std::string& body) {
  Respond(path, status, body, {{"Location", location}});
}

void HttpServer::Stall(const std::string& path, double seconds, const std::string& body) {
  Respond(path, 200, body);
  // Respond has already written the plain answer once; a request arriving between the two writes
  // gets it without the stall. The same holds for the calls below.
  m_answers[path].stall = seconds;
  WriteScript();
}

void HttpServer::CutShort(const std::string& path, int status, const std::string& body, std::size_t sent) {
  Respond(path, status, body);
  // Stored as long long so that -1 can mean "send everything"; e.g. body "abcdef" with sent 2
  // announces 6 bytes and sends "ab".
  m_answers[path].cut = static_cast<long long>(sent);
  WriteScript();
}

void HttpServer::Unannounced(const std::string& path, int status, const std::string& body) {
  Respond(path, status, body);
  m_answers[path].length = false;
  WriteScript();
}

void HttpServer::Endless(const std::string& path, int status, const std::string& pattern) {
  Respond(path, status, pattern);
  m_answers[path].endless = true;
  WriteScript();
}

std::vector<std::string> HttpServer::RequestPaths() const {
  std::vector<std::string> paths;
  std::istringstream in(ReadFile(m_requests));
  // The whole file is read on each call, so the result holds every request recorded up to now, one
  // path a line.
  for (std::string line; std::getline(in, line);) paths.push_back(line);
  return paths;
}

void HttpServer::WriteScript() const {
  std::string json = "{";
  const char* comma = "";
  for (const auto& [path, answer] : m_answers) {
    // std::to_string prints a double with six decimals, 0.25 as "0.250000", still a valid JSON
    // number.
    json += comma + JsonString(path) + ": {\"status\": " + std::to_string(answer.status) +
            ", \"stall\": " + std::to_string(answer.stall) + ", \"cut\": " + std::to_string(answer.cut) +
            ", \"length\": " + (answer.length ? "true" : "false") +
            ", \"endless\": " + (answer.endless ? "true" : "false") +
            ", \"body\": " + JsonString(answer.body) +
            ", \"headers\": {";
    const char* sep = "";
    for (const auto& [name, value] : answer.headers) {
      json += sep + JsonString(name) + ": " + JsonString(value);
      sep = ", ";
    }
    json += "}}";
    comma = ", ";
  }
  json += "}";
  // The server reads the script on every request: never let it see half a file.
  std::string error;
  if (!platform::ReplaceFileAtomically(m_script, json, &error)) throw std::runtime_error(error);
}

}  // namespace testsupport
