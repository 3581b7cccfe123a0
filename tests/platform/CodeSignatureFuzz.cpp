// Fuzzes the signature-block check with arbitrary file contents against a real
// trusted key; a downloaded plug-in file is outside input.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/CodeSignature.h"

namespace {

std::string TrustedKey() {
  std::ifstream in(QUERRIN_TEST_PUBLIC_KEY, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string key = TrustedKey();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::size_t covered = 0;
  std::string error;
  if (platform::VerifySignedBytes(bytes, key, &covered, &error) && covered > bytes.size()) __builtin_trap();
  // Inputs that end like a signed file reach the key and signature parsers.
  bytes.append(platform::kSignatureTrailer, 8);
  platform::VerifySignedBytes(bytes, key, &covered, &error);
  return 0;
}
