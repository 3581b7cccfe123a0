// The schema reader's line buffer and token reader.
#include "schema/SqlLine.h"

#include <cstring>

#include "schema/AsciiText.h"

char g_szSqlLine[kSqlLineSize];
int32_t g_nSqlLinePos = 0;

namespace {

// The last byte of the buffer always counts as the end of the line, so a
// buffer that someone filled without a terminator is never read past.
constexpr int32_t kLastIndex = kSqlLineSize - 1;

bool AtEnd(int32_t i) { return i >= kLastIndex || g_szSqlLine[i] == '\0'; }

bool IsWordChar(char c) { return schematext::IsAsciiLetter(c) || schematext::IsAsciiDigit(c) || c == '_'; }

}  // namespace

void NextSqlToken(char* token) {
  int32_t i = g_nSqlLinePos;
  if (i < 0) i = 0;
  while (!AtEnd(i) && (g_szSqlLine[i] == ' ' || g_szSqlLine[i] == '\t')) ++i;
  if (AtEnd(i)) {
    token[0] = '\0';
    g_nSqlLinePos = i;
    return;
  }

  const char c = g_szSqlLine[i];
  int32_t end = i + 1;
  if (schematext::IsAsciiLetter(c) || c == '_') {
    while (!AtEnd(end) && IsWordChar(g_szSqlLine[end])) ++end;
  } else if (schematext::IsAsciiDigit(c)) {
    while (!AtEnd(end) && schematext::IsAsciiDigit(g_szSqlLine[end])) ++end;
  } else if ((c == '/' || c == '*') && !AtEnd(end) && g_szSqlLine[end] == (c == '/' ? '*' : '/')) {
    ++end;
  } else if (schematext::IsQuote(c)) {
    while (!AtEnd(end) && g_szSqlLine[end] != c) ++end;
    if (!AtEnd(end)) ++end;  // the closing quote belongs to the token
  }
  // Anything else, bytes 0x80 and above included, is a token of one byte.

  const int32_t length = end - i;
  std::memcpy(token, g_szSqlLine + i, static_cast<std::size_t>(length));
  token[length] = '\0';
  g_nSqlLinePos = end;
}
