// A small string tokenizer over white space and an optional separator set.
#pragma once

#include <cstddef>
#include <cstdint>

// Splits a text into tokens separated by white space (blank, tab, CR, LF) and
// by the characters of an optional separator set. Works on its own copy of
// the text; a token always fits its buffer. Cheap enough to make for every
// column read: a text of up to kInlineText characters is held in the object
// itself, and the separator set is kept as a set of 256 bits, so making one
// builds no table and classifying a character is one bit test.
class CStrTokenizer {
 public:
  explicit CStrTokenizer(const char* text);
  CStrTokenizer(const char* text, const char* separators);
  ~CStrTokenizer();
  CStrTokenizer(const CStrTokenizer&) = delete;
  CStrTokenizer& operator=(const CStrTokenizer&) = delete;

  // Moves to the next token and leaves it in Token(); at the end of the text
  // the token is empty, and stays empty on further calls.
  void NextToken();
  // NextToken(), then copies the token into `out`, which must hold at least
  // as many bytes as the text plus one.
  void NextTokenCopy(char* out);
  // NextToken(), then copies at most outSize - 1 characters of the token
  // into `out`, zero-terminated (outSize must be at least 1).
  void NextTokenCopy(char* out, std::size_t outSize);
  // True when `c` is in the separator set (false without one, and for the
  // terminating zero).
  bool IsSeparator(char c) const { return In(m_separators, c); }

  // The current token, zero-terminated, and its length.
  const char* Token() const { return m_pToken; }
  std::size_t TokenLength() const { return m_nTokenLength; }

 private:
  static constexpr std::size_t kInlineText = 255;

  // A set of byte values, one bit each.
  using ByteSet = std::uint64_t[4];
  static bool In(const ByteSet& set, char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (set[byte >> 6] >> (byte & 63)) & 1;
  }

  char* m_pText;                   // own copy of the text
  ByteSet m_separators = {};       // own copy of the separator set
  ByteSet m_splits = {};           // the separators and white space
  char* m_pToken;                  // as long as the text plus one byte
  std::size_t m_nPos = 0;          // read position
  std::size_t m_nTokenLength = 0;
  char* m_pHeap = nullptr;         // text and token buffer of a longer text
  char m_inline[2 * (kInlineText + 1)];
};
