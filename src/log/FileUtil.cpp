// File and folder operations: tests on Boost.Filesystem, removal and
// replacement through the platform layer.
#include "log/FileUtil.h"

#include <iostream>
#include <mutex>

#include <boost/filesystem.hpp>

#include "platform/AtomicFile.h"
#include "platform/FolderTree.h"

namespace fs = boost::filesystem;

namespace {

// Prints one line, "<operation>: <path>: <message>", and returns false so that a caller can return
// its result directly.
bool Report(const boost::system::error_code& ec, const char* operation, const std::string& path) {
  std::cerr << operation << ": " << path << ": " << ec.message() << std::endl;
  return false;
}

}  // namespace

// Created on the first call and never deleted; the initialisation of a function-local static
// happens only once, even when threads race.
CFileUtil* CFileUtil::GetInstance() {
  static CFileUtil* instance = new CFileUtil();
  return instance;
}

bool CFileUtil::PathExists(const std::string& path) {
  if (path.empty()) return false;
  boost::system::error_code ec;
  fs::file_status st = fs::status(path, ec);
  // A missing entry gives false without a report. Any other failure to read the status is reported
  // and also gives false.
  if (st.type() == fs::file_not_found) return false;
  if (st.type() == fs::status_error) return Report(ec, "PathExists", path);
  // Every other kind counts as existing, an unknown kind included.
  return true;
}

bool CFileUtil::IsDirectory(const std::string& path) {
  if (path.empty()) return false;
  boost::system::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::status_error) return Report(ec, "IsDirectory", path);
  return st.type() == fs::directory_file;
}

bool CFileUtil::DeleteFolder(const std::string& path, std::string* error) {
  if (error) error->clear();
  // A missing folder gives false and leaves *error empty. The kMissing case below does the same
  // when the folder goes away between this check and the removal.
  if (!PathExists(path)) return false;
  // A link, at the top or inside, goes as a link: the output folder may lead
  // to a folder of the user's elsewhere. A mount inside is the user's too.
  std::string failedPath, reason;
  switch (platform::RemoveFolderTree(path, &failedPath, &reason)) {
    case platform::RemoveTree::kRemoved:
      return true;
    case platform::RemoveTree::kMissing:
      return false;
    case platform::RemoveTree::kFailed:
      break;
  }
  // Only a failed removal reaches this point. The text names the entry that stopped the removal,
  // together with its reason.
  const std::string text = failedPath + ": " + reason;
  std::cerr << "DeleteFolder: " << text << std::endl;
  if (error) *error = text;
  return false;
}

namespace {

bool Replace(const std::string& path, const std::string& bytes) {
  std::string error;
  if (platform::ReplaceFileAtomically(path, bytes, &error)) return true;
  std::cerr << "WriteFile: " << error << std::endl;
  return false;
}

}  // namespace

bool CFileUtil::WriteFile(const std::string& data, bool checksum, std::string path) {
  if (!checksum) return Replace(path, data);
  uint16_t sum = MaskedChecksum16(reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<uint32_t>(data.size()));
  std::string bytes;
  bytes.reserve(data.size() + 2);
  // The checksum is written low byte first. For example, data "AB" sums to 0x41 + 0x42 = 0x83, so
  // the file holds the bytes 83 00 41 42.
  bytes.push_back(static_cast<char>(sum & 0xFF));
  bytes.push_back(static_cast<char>(sum >> 8));
  bytes += data;
  return Replace(path, bytes);
}

// The sum is kept in 32 bits and then masked. For example, 600 bytes of 0xFF sum to 153000 =
// 0x255A8, which gives 0x55A8.
uint16_t MaskedChecksum16(const unsigned char* data, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += data[i];
  return static_cast<uint16_t>(sum & 0xFFFF);
}
