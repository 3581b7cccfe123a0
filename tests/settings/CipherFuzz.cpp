// Fuzzes the decoding of stored forms: Base64Decode and Decrypt must take any text.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/Cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kKeyText[] = "5A17C3E2";
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::string bytes = Cipher::Base64Decode(text);
  if (bytes.size() > size) std::abort();
  // Only a text whose "=" all stand at its end (white space aside) decodes.
  if (!bytes.empty()) {
    std::string packed;
    for (char c : text)
      if (!std::isspace(static_cast<unsigned char>(c))) packed += c;
    const size_t pad = packed.find('=');
    if (pad != std::string::npos && packed.find_first_not_of('=', pad) != std::string::npos) std::abort();
  }
  // Whatever decodes encodes back to a text that decodes to the same bytes.
  if (bytes.size() <= 0xFFFF &&
      Cipher::Base64Decode(Cipher::Base64Encode(std::vector<unsigned char>(bytes.begin(), bytes.end()))) != bytes)
    std::abort();

  const std::string plain = Cipher::Decrypt(kKeyText, text);
  if (plain.find('\0') != std::string::npos || plain.size() > bytes.size()) std::abort();
  if (!plain.empty() && Cipher::Decrypt(kKeyText, Cipher::Encrypt(kKeyText, plain)) != plain) std::abort();
  return 0;
}
