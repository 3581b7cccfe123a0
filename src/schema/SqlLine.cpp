// The schema reader's line buffer and token reader.
#include "schema/SqlLine.h"

#include <cstring>

char g_szSqlLine[kSqlLineSize];
int32_t g_nSqlLinePos = 0;

namespace {

// Byte classes, ASCII only, so the tokens do not depend on the locale.
enum : unsigned char { kOther = 0, kLetter = 1, kDigit = 2 };

struct ByteClasses {
  unsigned char of[256] = {};
  constexpr ByteClasses() {
    for (int c = 'a'; c <= 'z'; ++c) of[c] = kLetter;
    for (int c = 'A'; c <= 'Z'; ++c) of[c] = kLetter;
    of[static_cast<unsigned char>('_')] = kLetter;
    for (int c = '0'; c <= '9'; ++c) of[c] = kDigit;
  }
};
constexpr ByteClasses kClasses;

inline unsigned char ClassOf(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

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
  while (line[i] == ' ' || line[i] == '\t') ++i;
  if (line[i] == '\0') {
    token[0] = '\0';
    g_nSqlLinePos = i;
    return 0;
  }

  const char c = line[i];
  int32_t end = i + 1;
  const unsigned char kind = ClassOf(c);
  if (kind == kLetter) {
    while (ClassOf(line[end]) != kOther) ++end;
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
  std::memcpy(token, line + i, static_cast<std::size_t>(length));
  token[length] = '\0';
  g_nSqlLinePos = end;
  return length;
}
