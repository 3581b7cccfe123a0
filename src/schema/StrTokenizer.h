// A small string tokenizer over white space and an optional separator set.
#pragma once

#include <cstddef>

// Splits a text into tokens separated by white space (blank, tab, CR, LF) and
// by the characters of an optional separator set. Works on its own copy of
// the text; a token always fits its buffer.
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
  // True when `c` is in the separator set (false without one).
  bool IsSeparator(char c) const;

  // The current token, zero-terminated.
  const char* Token() const { return m_pToken; }

 private:
  char* m_pText;
  char* m_pSeparators;
  char* m_pToken;
  std::size_t m_nPos;  // read position
};
