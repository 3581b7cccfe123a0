// The settings value cipher against published vectors and its stored-form rules.
#include "settings/Cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/SeedCheck.h"
#include "support/HeapUsage.h"

namespace {

// A key text used only by these tests.
const char kKeyText[] = "5A17C3E2";

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

TEST(CipherTest, CrcRegisterIsCrc32WithoutTheFinalInversion) {
  EXPECT_EQ(CrcRegister("123456789", 9), ~0xCBF43926u);
  EXPECT_EQ(CrcRegister("", 0), 0xFFFFFFFFu);
  // The compile-time copy behind the build's seed check agrees with Boost.CRC.
  for (const char* text : {"", "123456789", "7d216af2-185c-45c3-a81d-ae9277c87857", "\xFF\x80 high bytes"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(seedcheck::CrcRegister(text, std::strlen(text)), CrcRegister(text, std::strlen(text)));
  }
}

TEST(CipherTest, KeyTextIsAlwaysEightUpperCaseDigits) {
  const struct {
    std::string seed;
    const char* keyText;
  } rows[] = {
      {"123456789", "340BC6D9"},
      {"seed-32", "0E950DB4"},  // leading zero kept
      {"", "FFFFFFFF"},
      {std::string(300, 'a'), nullptr},  // cut to 255 characters
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seed.substr(0, 40));
    std::string keyText = KeyTextFromSeed(row.seed);
    ASSERT_EQ(keyText.size(), 8u);
    EXPECT_EQ(keyText.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    if (row.keyText) {
      EXPECT_EQ(keyText, row.keyText);
    } else {
      EXPECT_EQ(keyText, KeyTextFromSeed(std::string(255, 'a')));
    }
  }
}

TEST(CipherTest, SeedCheckTellsFullFromShortCipherKeys) {
  EXPECT_TRUE(seedcheck::IsLowerCaseGuid("7d216af2-185c-45c3-a81d-ae9277c87857"));
  EXPECT_FALSE(seedcheck::IsLowerCaseGuid("7D216AF2-185C-45C3-A81D-AE9277C87857"));
  EXPECT_FALSE(seedcheck::IsLowerCaseGuid("7d216af2185c-45c3-a81d-ae9277c87857-"));
  EXPECT_TRUE(seedcheck::GivesFullCipherKey("7d216af2-185c-45c3-a81d-ae9277c87857"));
  // This seed's key text gives a register starting with 0 or F.
  EXPECT_FALSE(seedcheck::GivesFullCipherKey("cc2f9073-c045-4e4c-8149-803c7b06cab3"));
}

TEST(CipherTest, AesBlockMatchesFips197) {
  // FIPS-197 Appendix B: the key bytes hold no zero, so they pass as a C text.
  const std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::string input = FromHex("3243f6a8885a308d313198a2e0370734");
  unsigned char output[16];
  Cipher::AesEncryptBlock(reinterpret_cast<const unsigned char*>(input.data()), key.c_str(), output);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(output), 16), FromHex("3925841d02dc09fbdc118597196a0b32"));
  EXPECT_EQ(Cipher::EncryptBlock(reinterpret_cast<const unsigned char*>(input.data()), key.c_str()),
            FromHex("3925841d02dc09fbdc118597196a0b32"));
  EXPECT_EQ(Cipher::DecryptBlock(key.c_str(), FromHex("3925841d02dc09fbdc118597196a0b32")), input);
}

TEST(CipherTest, DecryptBlockStopsAfterTheFirstZeroByte) {
  const std::string key = "0123456789ABCDEF";
  const std::string plain = std::string("abc\0def\0ghijklmn", 16);
  std::string block = Cipher::EncryptBlock(reinterpret_cast<const unsigned char*>(plain.data()), key.c_str());
  EXPECT_EQ(Cipher::DecryptBlock(key.c_str(), block), std::string("abc\0", 4));
  EXPECT_EQ(Cipher::DecryptBlock(key.c_str(), block.substr(0, 15)), "");
}

TEST(CipherTest, Base64MatchesRfc4648) {
  const struct {
    const char* bytes;
    const char* text;
  } rows[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bytes);
    std::string bytes = row.bytes;
    EXPECT_EQ(Cipher::Base64Encode(std::vector<unsigned char>(bytes.begin(), bytes.end())), row.text);
    EXPECT_EQ(Cipher::Base64EncodeBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<uint16_t>(bytes.size())),
              row.text);
    EXPECT_EQ(Cipher::Base64Decode(row.text), bytes);
  }
}

TEST(CipherTest, Base64BreaksLinesAfterSeventyTwoCharacters) {
  std::vector<unsigned char> bytes(54, 0xFF);  // exactly 72 characters: no line feed
  EXPECT_EQ(Cipher::Base64Encode(bytes), std::string(72, '/'));
  bytes.push_back(0xFF);
  EXPECT_EQ(Cipher::Base64Encode(bytes), std::string(72, '/') + "\n/w==");
  EXPECT_EQ(Cipher::Base64Decode(std::string(72, '/') + "\n/w=="), std::string(55, '\xFF'));
}

TEST(CipherTest, Base64DecodeEdgeCases) {
  const struct {
    const char* text;
    std::string bytes;
  } rows[] = {
      {"Zm9vYg", "foob"},          // lost padding is tolerated
      {"Zg=", "f"},                // and so is half of it
      {"Zm9v\r\n Yg==", "foob"},   // white space anywhere is skipped
      {"Zm9vYg= =\n", "foob"},     // also inside and after the padding
      {"====", ""},                // padding fills a whole group
      {"Zm9v=", ""},               // the same after filling up to four
      {"Z", ""},                   // one character carries no whole byte
      {"Zg==Zm9v", ""},            // "=" inside the text
      {"Zm=9", ""},                // "=" before the last character
      {"=Zm9", ""},                // "=" first
      {"Zm9v!mFy", ""},            // not in the alphabet
      {"Zm9v\xC3\xA4", ""},        // bytes above 127
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Cipher::Base64Decode(row.text), row.bytes);
  }
}

TEST(CipherTest, StoredFormLengthsFollowTheBlockCount) {
  const struct {
    size_t plainLength;
    size_t storedLength;
    const char* ending;
  } rows[] = {
      {0, 24, "=="}, {15, 24, "=="}, {16, 44, "="}, {31, 44, "="},
      {32, 64, ""},  {47, 64, ""},   {48, 89, "=="}, {63, 89, "=="},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.plainLength);
    std::string plain(row.plainLength, 'x');
    std::string stored = Cipher::Encrypt(kKeyText, plain);
    EXPECT_EQ(stored.size(), row.storedLength);
    const std::string ending = row.ending;
    EXPECT_EQ(stored.substr(stored.size() - 2).find_first_of('='),
              ending.empty() ? std::string::npos : 2 - ending.size());
    if (row.plainLength < 48) {
      EXPECT_EQ(stored.find('\n'), std::string::npos);
    } else {
      EXPECT_EQ(stored.find('\n'), 72u);
      EXPECT_EQ(stored.rfind('\n'), 72u);
    }
    EXPECT_EQ(Cipher::Decrypt(kKeyText, stored), plain);
    EXPECT_EQ(Cipher::Encrypt(kKeyText, plain), stored);  // same text, same stored form
  }
}

TEST(CipherTest, DecryptEdgeCases) {
  const std::string stored = Cipher::Encrypt(kKeyText, "//Telvarine");
  ASSERT_EQ(stored.substr(22), "==");

  // A zero byte inside the plain text ends what comes back.
  EXPECT_EQ(Cipher::Decrypt(kKeyText, Cipher::Encrypt(kKeyText, std::string("ab\0cd", 5))), "ab");
  // Trailing "=" lost on the way still deciphers.
  EXPECT_EQ(Cipher::Decrypt(kKeyText, stored.substr(0, 22)), "//Telvarine");
  // 20 decoded bytes: only the first block is deciphered.
  std::string bytes = Cipher::Base64Decode(stored) + "\x01\x02\x03\x04";
  std::string twenty = Cipher::Base64Encode(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  EXPECT_EQ(Cipher::Decrypt(kKeyText, twenty), "//Telvarine");
  // Fewer than 16 bytes, no Base64 at all, or nothing: the empty text.
  EXPECT_EQ(Cipher::Decrypt(kKeyText, stored.substr(0, 20)), "");
  EXPECT_EQ(Cipher::Decrypt(kKeyText, "===="), "");
  EXPECT_EQ(Cipher::Decrypt(kKeyText, "not*base64"), "");
  EXPECT_EQ(Cipher::Decrypt(kKeyText, ""), "");
  // Another key text is no error, but does not give the text back.
  EXPECT_NE(Cipher::Decrypt("00C0FFEE", stored), "//Telvarine");
}

TEST(CipherTest, KeyTextWithoutAFullCipherKeyEnciphersNothing) {
  // "0000000C" gives a register starting with F: a 15-character cipher key,
  // which AES rejects. Nothing may be enciphered with it, and nothing crashes.
  EXPECT_EQ(Cipher::Encrypt("0000000C", "//Telvarine"), "");
  EXPECT_EQ(Cipher::Decrypt("0000000C", Cipher::Encrypt(kKeyText, "//Telvarine")), "");
  unsigned char output[16] = {1};
  Cipher::AesEncryptBlock(reinterpret_cast<const unsigned char*>("0123456789abcdef"), "short", output);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(output), 16), std::string(16, '\0'));
  EXPECT_EQ(Cipher::DecryptBlock("short", std::string(16, 'x')), "");
}

TEST(CipherTest, GetInstanceMakesOneInstanceForTheWholeRun) {
  Cipher::GetInstance();  // the run's first call may make it
  EXPECT_TRUE(testsupport::HeapStaysSteadyOver([] {
    for (int i = 0; i < 1000; ++i) Cipher::GetInstance();
  }));
}

}  // namespace
