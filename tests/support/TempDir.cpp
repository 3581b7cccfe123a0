// A self-deleting temporary folder and whole-file helpers.
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;

namespace testsupport {

TempDir::TempDir() : TempDir(std::string()) {}

TempDir::TempDir(const std::string& base) {
  fs::path p = (base.empty() ? fs::temp_directory_path() : fs::path(base)) /
               fs::unique_path("querrin-test-%%%%-%%%%-%%%%");
  fs::create_directories(p);
  // Whatever the umask: a test's child running as an unprivileged user must
  // reach the files the test gives it.
  fs::permissions(p, fs::owner_all | fs::group_read | fs::group_exe | fs::others_read | fs::others_exe);
  m_path = p.string();
}

TempDir::~TempDir() {
  boost::system::error_code ec;
  // Tests may leave read-only folders behind; give the rights back first.
  fs::recursive_directory_iterator it(m_path, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    boost::system::error_code ignored;
    if (fs::is_directory(it->path(), ignored)) fs::permissions(it->path(), fs::all_all, ignored);
  }
  fs::remove_all(m_path, ec);
}

std::string TempDir::File(const std::string& name) const { return m_path + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void MakeDir(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder), end; it != end; ++it) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
