// ASCII-only text helpers of the schema code.
#include "schema/AsciiText.h"

#include <cstring>

namespace schematext {

// The copy stops at size - 1. Example: "hello" with size 4 gives "hel".
void CopyCut(char* dst, std::size_t size, const char* src) {
  std::size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

void CopyCut(char* dst, std::size_t size, const std::string& src) {
  // strlen stops at the first zero byte, so the text after it is not copied.
  std::size_t n = std::strlen(src.c_str());
  if (n >= size) n = size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

std::string Unquoted(const std::string& text) {
  // The last character is dropped whether or not it matches the opening quote: "\"ab" gives "a".
  if (text.empty() || !IsQuote(text[0])) return text;
  if (text.size() < 2) return std::string();
  return text.substr(1, text.size() - 2);
}

}  // namespace schematext
