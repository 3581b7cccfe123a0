// ASCII-only character tests and case folding for the schema code: the
// reader must classify bytes the same way whatever locale the process runs in.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace schematext {

inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool IsQuote(char c) { return c == '`' || c == '"' || c == '\''; }
// White space between the tokens of CStrTokenizer and the words of a word
// list: blank, tab, CR and LF.
constexpr bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whole-text comparison, folding only ASCII letters. Inline: the reader
// makes several for every token.
inline bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (ToLowerAscii(*a) != ToLowerAscii(*b)) return false;
  }
  return *a == *b;
}

// True when `text` starts with `prefix`, folding only ASCII letters.
inline bool BeginsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (!*text || ToLowerAscii(*text) != ToLowerAscii(*prefix)) return false;
  }
  return true;
}

// Copies `n` bytes, n <= kShortCopy, without a call to memcpy: two
// overlapping fixed-size copies compile to single moves. Inline: the reader
// copies every token it reads, and most tokens are short.
constexpr std::size_t kShortCopy = 16;
inline void CopyShort(char* out, const char* in, std::size_t n) {
  if (n >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = in[i];
  }
}

// Copies at most size - 1 characters of `src` into `dst`, zero-terminated.
void CopyCut(char* dst, std::size_t size, const char* src);
void CopyCut(char* dst, std::size_t size, const std::string& src);

// The text without its first and last characters when it begins with a
// quote; a lone quote gives the empty text.
std::string Unquoted(const std::string& text);

}  // namespace schematext
