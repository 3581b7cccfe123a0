// The loopback HTTP(S) server: a Python child process driven through files.
#include "support/HttpServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include <boost/filesystem.hpp>

#include "platform/AtomicFile.h"

extern char** environ;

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

// Runs a program with its standard input from /dev/null and its standard
// output into `stdoutFd` (or /dev/null when negative); standard error stays.
pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, bool quiet) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    posix_spawn_file_actions_addclose(&actions, stdoutFd);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

void MakeSelfSignedCertificate(const std::string& cert, const std::string& key) {
  pid_t pid = Spawn({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-days",
                     "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                    -1, true);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("openssl could not make a test certificate");
}

}  // namespace

HttpServer::HttpServer() : HttpServer(Options()) {}

HttpServer::HttpServer(const Options& options)
    : m_root(m_dir.File("root")),
      m_script(m_dir.File("script.json")),
      m_requests(m_dir.File("requests.txt")),
      m_https(options.https) {
  MakeDir(m_root);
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

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  m_pid = Spawn(args, fds[1], false);
  close(fds[1]);
  // The server names its port once it listens; give up after 20 seconds.
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    char buffer[64];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (std::sscanf(line.c_str(), "PORT %d", &m_port) != 1) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    throw std::runtime_error("the test HTTP server did not start");
  }
}

HttpServer::~HttpServer() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
}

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
  Answer& answer = m_answers[path];
  answer = Answer();
  answer.status = status;
  answer.body = body;
  answer.headers = headers;
  WriteScript();
}

void HttpServer::Redirect(const std::string& path, int status, const std::string& location,
                          const std::string& body) {
  Respond(path, status, body, {{"Location", location}});
}

void HttpServer::Stall(const std::string& path, double seconds, const std::string& body) {
  Respond(path, 200, body);
  m_answers[path].stall = seconds;
  WriteScript();
}

std::vector<std::string> HttpServer::RequestPaths() const {
  std::vector<std::string> paths;
  std::istringstream in(ReadFile(m_requests));
  for (std::string line; std::getline(in, line);) paths.push_back(line);
  return paths;
}

void HttpServer::WriteScript() const {
  std::string json = "{";
  const char* comma = "";
  for (const auto& [path, answer] : m_answers) {
    json += comma + JsonString(path) + ": {\"status\": " + std::to_string(answer.status) +
            ", \"stall\": " + std::to_string(answer.stall) + ", \"body\": " + JsonString(answer.body) +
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
