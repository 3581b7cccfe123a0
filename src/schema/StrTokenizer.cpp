// Tokenizer used to split type texts, enum values and index column lists.
#include "schema/StrTokenizer.h"

#include <cstring>

#include "schema/AsciiText.h"

namespace {

// The white-space characters as bits of the first word of a byte set (all
// of them are below 64).
constexpr std::uint64_t WhiteSpaceBits() {
  std::uint64_t bits = 0;
  for (int c = 0; c < 64; ++c) {
    if (schematext::IsWhiteSpace(static_cast<char>(c))) bits |= std::uint64_t{1} << c;
  }
  return bits;
}

}  // namespace

CStrTokenizer::CStrTokenizer(const char* text) : CStrTokenizer(text, nullptr) {}

CStrTokenizer::CStrTokenizer(const char* text, const char* separators) {
  if (!text) text = "";
  const std::size_t n = std::strlen(text);
  char* storage = m_inline;
  if (n > kInlineText) storage = m_pHeap = new char[2 * (n + 1)];
  m_pText = storage;
  m_pToken = storage + n + 1;
  std::memcpy(m_pText, text, n + 1);
  m_pToken[0] = '\0';

  m_splits[0] = WhiteSpaceBits();
  if (separators) {
    for (const char* s = separators; *s; ++s) {
      const auto byte = static_cast<unsigned char>(*s);
      m_separators[byte >> 6] |= std::uint64_t{1} << (byte & 63);
      m_splits[byte >> 6] |= std::uint64_t{1} << (byte & 63);
    }
  }
}

CStrTokenizer::~CStrTokenizer() { delete[] m_pHeap; }

void CStrTokenizer::NextToken() {
  // The terminating zero is in no set: it ends the text.
  const char* p = m_pText + m_nPos;
  while (In(m_splits, *p)) ++p;
  char* out = m_pToken;
  for (char c = *p; c && !In(m_splits, c); c = *++p) *out++ = c;
  *out = '\0';
  m_nTokenLength = static_cast<std::size_t>(out - m_pToken);
  m_nPos = static_cast<std::size_t>(p - m_pText);
}

void CStrTokenizer::NextTokenCopy(char* out) {
  NextToken();
  std::memcpy(out, m_pToken, m_nTokenLength + 1);
}

void CStrTokenizer::NextTokenCopy(char* out, std::size_t outSize) {
  NextToken();
  std::size_t n = m_nTokenLength;
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, m_pToken, n);
  out[n] = '\0';
}
