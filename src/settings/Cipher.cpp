// AES-128 through mbedTLS, Base64 through Boost's archive iterators, the CRC through Boost.CRC.
#include "settings/Cipher.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/insert_linebreaks.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <boost/crc.hpp>
#include <mbedtls/aes.h>
#include <mbedtls/platform_util.h>

namespace {

constexpr size_t kBlock = 16;
constexpr size_t kCipherKeyLength = 16;

// Reflected CRC-32 with the start value but without the final inversion.
using CrcRegisterEngine = boost::crc_optimal<32, 0x04C11DB7, 0xFFFFFFFF, 0, true, true>;

// The AES key characters: the register over the key text, then its complement.
std::string CipherKeyFromKeyText(const char* keyText) {
  uint32_t r = CrcRegister(keyText, std::strlen(keyText));
  char text[32];
  std::snprintf(text, sizeof text, "%04X%04X", r, ~r);
  std::string key(text);
  mbedtls_platform_zeroize(text, sizeof text);
  return key;
}

// A zeroed AES context that is wiped however the block operation ends.
class AesContext {
 public:
  AesContext() { std::memset(&m_ctx, 0, sizeof m_ctx); }
  ~AesContext() { mbedtls_platform_zeroize(&m_ctx, sizeof m_ctx); }
  AesContext(const AesContext&) = delete;
  AesContext& operator=(const AesContext&) = delete;
  mbedtls_aes_context* get() { return &m_ctx; }

 private:
  mbedtls_aes_context m_ctx;
};

unsigned KeyBits(const char* cipherKey) { return static_cast<unsigned>(8 * std::strlen(cipherKey)); }

}  // namespace

uint32_t CrcRegister(const void* bytes, size_t length) {
  CrcRegisterEngine crc;
  crc.process_bytes(bytes, length);
  return crc.checksum();
}

std::string KeyTextFromSeed(std::string seed) {
  char buffer[256] = {};
  std::strncpy(buffer, seed.c_str(), sizeof buffer - 1);
  uint32_t r = CrcRegister(buffer, std::strlen(buffer));
  char text[16];
  std::snprintf(text, sizeof text, "%08X", r);
  return text;
}

Cipher::~Cipher() = default;

void Cipher::GetInstance() {
  static Cipher* instance = nullptr;
  if (!instance) instance = new Cipher();
}

std::string Cipher::Encrypt(const char* keyText, std::string plain) {
  std::string cipherKey = CipherKeyFromKeyText(keyText);
  std::string out;
  const size_t whole = plain.size() / kBlock;
  // The Base64 step counts its bytes in 16 bits.
  if (cipherKey.size() == kCipherKeyLength && (whole + 1) * kBlock <= 0xFFFF) {
    out.reserve((whole + 1) * kBlock);
    const auto* bytes = reinterpret_cast<const unsigned char*>(plain.data());
    for (size_t i = 0; i < whole; ++i) out += EncryptBlock(bytes + i * kBlock, cipherKey.c_str());
    // The final block always carries the terminating zero, so a text of whole
    // blocks gains one block of zeros.
    unsigned char last[kBlock] = {};
    std::memcpy(last, bytes + whole * kBlock, plain.size() % kBlock);
    out += EncryptBlock(last, cipherKey.c_str());
    out = Base64EncodeBytes(reinterpret_cast<const unsigned char*>(out.data()),
                            static_cast<uint16_t>(out.size()));
  }
  mbedtls_platform_zeroize(&cipherKey[0], cipherKey.size());
  mbedtls_platform_zeroize(&plain[0], plain.size());
  return out;
}

std::string Cipher::Decrypt(const char* keyText, std::string stored) {
  std::string bytes = Base64Decode(stored);
  std::string cipherKey = CipherKeyFromKeyText(keyText);
  std::string plain;
  if (bytes.size() >= kBlock && cipherKey.size() == kCipherKeyLength) {
    for (size_t at = 0; at + kBlock <= bytes.size(); at += kBlock) {
      plain += DecryptBlock(cipherKey.c_str(), bytes.substr(at, kBlock));
    }
  }
  mbedtls_platform_zeroize(&cipherKey[0], cipherKey.size());
  size_t zero = plain.find('\0');
  if (zero != std::string::npos) {
    mbedtls_platform_zeroize(&plain[zero], plain.size() - zero);
    plain.resize(zero);
  }
  return plain;
}

std::string Cipher::EncryptBlock(const unsigned char* block, const char* cipherKey) {
  unsigned char output[kBlock];
  AesEncryptBlock(block, cipherKey, output);
  return std::string(reinterpret_cast<const char*>(output), kBlock);
}

void Cipher::AesEncryptBlock(const unsigned char* input, const char* cipherKey, unsigned char* output) {
  AesContext ctx;
  // A key of the wrong size leaves the context without a key schedule, which
  // mbedTLS would read through a null pointer.
  if (mbedtls_aes_setkey_enc(ctx.get(), reinterpret_cast<const unsigned char*>(cipherKey),
                             KeyBits(cipherKey)) != 0 ||
      mbedtls_internal_aes_encrypt(ctx.get(), input, output) != 0) {
    std::memset(output, 0, kBlock);
  }
}

std::string Cipher::DecryptBlock(const char* cipherKey, std::string block) {
  if (block.size() < kBlock) return std::string();
  AesContext ctx;
  unsigned char output[kBlock];
  if (mbedtls_aes_setkey_dec(ctx.get(), reinterpret_cast<const unsigned char*>(cipherKey),
                             KeyBits(cipherKey)) != 0 ||
      mbedtls_internal_aes_decrypt(ctx.get(), reinterpret_cast<const unsigned char*>(block.data()),
                                   output) != 0) {
    return std::string();
  }
  const unsigned char* zero = static_cast<const unsigned char*>(std::memchr(output, 0, kBlock));
  size_t keep = zero ? static_cast<size_t>(zero - output) + 1 : kBlock;
  std::string plain(reinterpret_cast<const char*>(output), keep);
  mbedtls_platform_zeroize(output, sizeof output);
  return plain;
}

std::string Cipher::Base64EncodeBytes(const unsigned char* bytes, uint16_t count) {
  return Base64Encode(std::vector<unsigned char>(bytes, bytes + count));
}

std::string Cipher::Base64Encode(std::vector<unsigned char> bytes) {
  using namespace boost::archive::iterators;
  using Encoder = insert_linebreaks<
      base64_from_binary<transform_width<std::vector<unsigned char>::const_iterator, 6, 8>>, 72>;
  const size_t n = bytes.size();
  const size_t fill = (3 - n % 3) % 3;
  // The zero fill gives the last partial group its zero bits; the iterators
  // stop after the characters that the n real bytes need.
  bytes.resize(n + fill, 0);
  std::string text(Encoder(bytes.cbegin()), Encoder(bytes.cbegin() + static_cast<long>(n)));
  text.append(fill, '=');
  return text;
}

std::string Cipher::Base64Decode(std::string text) {
  using namespace boost::archive::iterators;
  using Decoder = transform_width<binary_from_base64<std::string::const_iterator>, 8, 6>;
  // White space is only layout (the encoder breaks lines), so it goes before
  // the "=" fill is measured.
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }),
             text.end());
  text.append((4 - text.size() % 4) % 4, '=');
  // Padding only closes the last group: an "=" followed by data would
  // otherwise decode as zero bits and give bytes the text never held.
  const size_t firstPad = text.find('=');
  const size_t padding = firstPad == std::string::npos ? 0 : text.size() - firstPad;
  if (padding > 2 || (firstPad != std::string::npos && text.find_first_not_of('=', firstPad) != std::string::npos))
    return std::string();
  text.replace(text.size() - padding, padding, padding, 'A');
  std::string bytes;
  try {
    bytes.assign(Decoder(text.cbegin()), Decoder(text.cend()));
  } catch (...) {
    return std::string();
  }
  if (padding > bytes.size()) return std::string();
  bytes.resize(bytes.size() - padding);
  return bytes;
}
