// File and folder operations on Boost.Filesystem.
#include "log/FileUtil.h"

#include <iostream>
#include <mutex>

#include <boost/filesystem.hpp>

#include "platform/AtomicFile.h"

namespace fs = boost::filesystem;

namespace {

bool Report(const boost::system::error_code& ec, const char* operation, const std::string& path) {
  std::cerr << operation << ": " << path << ": " << ec.message() << std::endl;
  return false;
}

}  // namespace

CFileUtil* CFileUtil::GetInstance() {
  static CFileUtil* instance = new CFileUtil();
  return instance;
}

bool CFileUtil::PathExists(const std::string& path) {
  if (path.empty()) return false;
  boost::system::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_not_found) return false;
  if (st.type() == fs::status_error) return Report(ec, "PathExists", path);
  return true;
}

bool CFileUtil::IsDirectory(const std::string& path) {
  if (path.empty()) return false;
  boost::system::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::status_error) return Report(ec, "IsDirectory", path);
  return st.type() == fs::directory_file;
}

bool CFileUtil::DeleteFolder(const std::string& path) {
  if (!PathExists(path)) return false;
  boost::system::error_code ec;
  fs::directory_iterator it(path, ec), end;
  if (ec) return Report(ec, "DeleteFolder", path);
  for (; it != end; it.increment(ec)) {
    if (ec) return Report(ec, "DeleteFolder", path);
    fs::remove_all(it->path(), ec);
    if (ec) return Report(ec, "DeleteFolder", it->path().string());
  }
  if (ec) return Report(ec, "DeleteFolder", path);
  bool removed = fs::remove(path, ec);
  if (ec) return Report(ec, "DeleteFolder", path);
  return removed;
}

bool CFileUtil::WriteFile(const std::string& data, bool checksum, std::string path) {
  if (!checksum) return platform::ReplaceFileAtomically(path, data, nullptr);
  uint16_t sum = MaskedChecksum16(reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<uint32_t>(data.size()));
  std::string bytes;
  bytes.reserve(data.size() + 2);
  bytes.push_back(static_cast<char>(sum & 0xFF));
  bytes.push_back(static_cast<char>(sum >> 8));
  bytes += data;
  return platform::ReplaceFileAtomically(path, bytes, nullptr);
}

uint16_t MaskedChecksum16(const unsigned char* data, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += data[i];
  return static_cast<uint16_t>(sum & 0xFFFF);
}
