// The schema reader's line buffer and token reader.
#include "schema/SqlLine.h"

#include <cstring>

#include "schema/AsciiText.h"

char g_szSqlLine[kSqlLineSize];
int32_t g_nSqlLinePos = 0;

namespace {

// Byte classes, ASCII only, so the tokens do not depend on the locale.
enum : unsigned char { kOther = 0, kLetter = 1, kDigit = 2, kBlank = 4 };

struct ByteClasses {
  unsigned char of[256] = {};
  constexpr ByteClasses() {
    for (int c = 'a'; c <= 'z'; ++c) of[c] = kLetter;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = kLetter;
    of[static_cast<unsigned char>('_')] = kLetter;
    for (int c = '0'; c <= '9'; ++c) of[c] = kDigit;
    of[static_cast<unsigned char>(' ')] = kBlank;
    of[static_cast<unsigned char>('\t')] = kBlank;
  }
};
constexpr ByteClasses kClasses;

inline unsigned char ClassOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

// Copies a token of `n` bytes from the line into the token buffer.
inline void CopyToken(char* token, const char* line, int32_t at, int32_t n) {
  const std::size_t length = static_cast<std::size_t>(n);
  if (length <= schematext::kShortCopy) {
    schematext::CopyShort(token, line + at, length);
  } else {
    std::memcpy(token, line + at, length);
  }
  token[n] = '\0';
}

}  // namespace

void NextSqlToken(char* token) { NextSqlTokenLength(token); }

int32_t NextSqlTokenLength(char* token) {
  // The last byte of the buffer always ends the line, so a buffer that
  // someone filled without a terminator is never read past; fgets never
  // stores anything else there.
  g_szSqlLine[kSqlLineSize - 1] = '\0';
  const char* line = g_szSqlLine;
  int32_t i = g_nSqlLinePos;
  if (i < 0 || i >= kSqlLineSize) i = kSqlLineSize - 1;
  while (ClassOf(line[i]) == kBlank) ++i;
  const char c = line[i];
  if (c == '\0') {
    token[0] = '\0';
    g_nSqlLinePos = i;
    return 0;
  }

  int32_t end = i + 1;
  const unsigned char kind = ClassOf(c);
  if (kind == kLetter) {
    while (ClassOf(line[end]) & (kLetter | kDigit)) ++end;
  } else if (kind == kDigit) {
    while (ClassOf(line[end]) == kDigit) ++end;
  } else if ((c == '/' && line[end] == '*') || (c == '*' && line[end] == '/')) {
    ++end;
  } else if (c == '"' || c == '\'' || c == '`') {
    while (line[end] != '\0' && line[end] != c) ++end;
    if (line[end] != '\0') ++end;  // the closing quote belongs to the token
  }
  // Anything else, bytes 0x80 and above included, is a token of one byte.

  const int32_t length = end - i;
  CopyToken(token, line, i, length);
  g_nSqlLinePos = end;
  return length;
}
