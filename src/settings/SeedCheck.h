// Compile-time checks of the settings seed, so a seed that gives no usable
// cipher key stops the build instead of failing at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace seedcheck {

// The CRC register of Cipher.h, computed bit by bit so that it can run at
// compile time (the run-time code uses Boost.CRC; a test keeps both equal).
constexpr uint32_t CrcRegister(const char* text, size_t length) {
  uint32_t r = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    r ^= static_cast<unsigned char>(text[i]);
    for (int bit = 0; bit < 8; ++bit) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1u)));
  }
  return r;
}

constexpr size_t Length(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// Five groups of 8, 4, 4, 4 and 12 lower-case hexadecimal digits joined by hyphens.
constexpr bool IsLowerCaseGuid(const char* text) {
  if (Length(text) != 36) return false;
  for (size_t i = 0; i < 36; ++i) {
    char c = text[i];
    bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The cipher key is "%04X%04X" of the register r over the key text and ~r:
// 16 characters exactly when the top hexadecimal digit of r is neither 0 nor F.
constexpr bool GivesFullCipherKey(const char* seed) {
  uint32_t keyRegister = CrcRegister(seed, Length(seed));
  char keyText[8] = {};
  for (int i = 0; i < 8; ++i) {
    unsigned digit = (keyRegister >> (28 - 4 * i)) & 0xFu;
    keyText[i] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
  }
  uint32_t r = CrcRegister(keyText, 8);
  unsigned top = r >> 28;
  return top != 0x0 && top != 0xF;
}

}  // namespace seedcheck
