// Enciphering of settings values: AES-128 (ECB) over the zero-filled text, then Base64.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The key text for the enciphered settings values: the CRC register (the
// CRC-32 register without its final inversion) over `seed` up to its first
// zero byte (at most 255 characters), printed as exactly 8 upper-case
// hexadecimal digits. The same seed always gives the same key text: the key
// obscures stored values, it does not protect them.
std::string KeyTextFromSeed(std::string seed);

// The CRC register over `length` bytes: reflected CRC-32 (polynomial
// 0xEDB88320, start 0xFFFFFFFF) without the final inversion. An empty input
// gives 0xFFFFFFFF.
uint32_t CrcRegister(const void* bytes, size_t length);

// The stored form of a settings value and back. Every operation is static
// and keeps nothing between calls; none throws on bad input. The one
// process-wide instance exists only because callers create it before use.
class Cipher {
 public:
  virtual ~Cipher();

  // Creates the process-wide instance when there is none yet; it is never
  // destroyed.
  static void GetInstance();

  // The stored form of `plain` under `keyText`: Base64 (72-character lines)
  // of the AES encryption of the text, a zero byte and zero fill to whole
  // 16-byte blocks. Empty when the key text does not give a 16-character
  // cipher key, or when the cipher text would exceed 65,535 bytes.
  static std::string Encrypt(const char* keyText, std::string plain);
  // The plain text of a stored form: every deciphered byte before the first
  // zero byte. Empty when the stored form is not Base64, decodes to fewer
  // than 16 bytes or the key text gives no valid cipher key. Another key text
  // gives meaningless bytes, not an error.
  static std::string Decrypt(const char* keyText, std::string stored);

  // The 16 cipher bytes of one 16-byte block.
  static std::string EncryptBlock(const unsigned char* block, const char* cipherKey);
  // Encrypts one 16-byte block with the characters of `cipherKey` as the AES
  // key (8 bits per character). When that is no valid AES key size the
  // output is 16 zero bytes.
  static void AesEncryptBlock(const unsigned char* input, const char* cipherKey, unsigned char* output);
  // The plain bytes of the first 16 bytes of `block`, up to and including the
  // first zero byte, or all 16 when none is zero. Empty when `block` is
  // shorter than 16 bytes or the cipher key is no valid AES key.
  static std::string DecryptBlock(const char* cipherKey, std::string block);

  // Standard Base64 with "=" padding and a line feed after every 72
  // characters when more follow.
  static std::string Base64EncodeBytes(const unsigned char* bytes, uint16_t count);
  static std::string Base64Encode(std::vector<unsigned char> bytes);
  // The bytes of a Base64 text. White space anywhere is skipped; missing
  // trailing "=" are tolerated. "=" stands only at the end, as the padding of
  // the last group of four (at most two); one anywhere else, like any other
  // fault, gives the empty result.
  static std::string Base64Decode(std::string text);

 private:
  Cipher() = default;
};
