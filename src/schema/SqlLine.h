// The schema reader's process-wide line buffer and its token reader.
#pragma once

#include <cstdint>

// Size of the line buffer: a line holds at most 29,999 characters; longer
// lines are read in pieces of that size.
constexpr int kSqlLineSize = 30000;
// Size of a token buffer given to NextSqlToken: always enough for any token
// of the line buffer.
constexpr int kSqlTokenSize = 32000;

// The line being read, zero-terminated, its trailing CR and LF removed.
extern char g_szSqlLine[kSqlLineSize];
// Where NextSqlToken goes on in g_szSqlLine; 0 at the start of each line.
extern int32_t g_nSqlLinePos;

// Stores the next token of g_szSqlLine into `token` (which holds at least
// kSqlTokenSize bytes) and moves past it; stores the empty token at the end
// of the line. Tokens: an identifier (ASCII letters, digits, "_"), a run of
// digits, "/*" or "*/", a quoted text up to and including the same quote (or
// to the end of the line), or any other single byte (bytes 0x80 and above
// included).
void NextSqlToken(char* token);

// NextSqlToken, returning the token's length (0 for the empty token).
int32_t NextSqlTokenLength(char* token);
