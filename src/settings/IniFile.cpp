// Settings values through the platform's private-profile reader and writer.
#include "settings/IniFile.h"

#include <cstdio>

#include "platform/ProfileFile.h"
#include "settings/Cipher.h"

namespace {

const char kMissing[] = "Error";

// The original platform read copies into a fixed buffer and cuts the value
// to the buffer size less its terminating zero.
std::string ReadProfile(const std::string& file, const std::string& section, const std::string& key,
                        size_t bufferSize, platform::ProfileRead* how) {
  std::string value;
  *how = platform::ReadProfileString(file, section, key, &value);
  if (*how != platform::ProfileRead::kFound) value = kMissing;
  // The value ends at its first zero byte, as the C text it was on the platform.
  value = value.substr(0, value.find('\0'));
  if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
  return value;
}

// The callers go on with the value in memory, but the user learns that the
// file did not take it.
void Store(const std::string& file, const std::string& section, const std::string& key,
           const std::string& value) {
  std::string error;
  if (!platform::WriteProfileString(file, section, key, value, &error))
    std::fprintf(stderr, "Settings not saved: %s\n", error.c_str());
}

}  // namespace

std::string ReadIni(std::string file, std::string section, std::string key) {
  platform::ProfileRead how;
  std::string value = ReadProfile(file, section, key, 2024, &how);
  if (how == platform::ProfileRead::kNoFile) return "File Not Found";
  return value;
}

std::string ReadIniRaw(std::string section, std::string key, std::string file) {
  platform::ProfileRead how;
  return ReadProfile(file, section, key, 255, &how);
}

void WriteIni(std::string file, std::string section, std::string key, std::string value) {
  Store(file, section, key, value);
}

std::string ReadIniValue(bool decipher, std::string section, std::string key, std::string file,
                         std::string keyText) {
  std::string stored = ReadIniRaw(section, key, file);
  if (stored == kMissing) return stored;
  if (!decipher) return stored;
  Cipher::GetInstance();
  std::string plain = Cipher::Decrypt(keyText.c_str(), stored);
  plain = plain.substr(0, plain.find('\0'));
  if (plain.empty()) return kMissing;
  return plain;
}

void WriteIniValue(const char* keyText, bool encipher, std::string section, std::string key,
                   std::string value, std::string file) {
  std::string stored = value;
  if (encipher) {
    Cipher::GetInstance();
    stored = Cipher::Encrypt(keyText, value);
    // Only a key text that gives no cipher key enciphers to nothing; storing
    // the empty text would look like a value.
    if (stored.empty()) return;
  }
  Store(file, section, key, stored);
}
