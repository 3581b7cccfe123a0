// Tokenizer used to split type texts, word lists and index column lists.
#include "schema/StrTokenizer.h"

#include <cstring>

namespace {

// Character classes in CStrTokenizer::m_cls.
enum : unsigned char { kSplits = 1, kSeparator = 2, kEnd = 4 };

// The classes without a separator set: white space splits, zero ends.
struct WhiteSpaceClasses {
  unsigned char of[256] = {};
  constexpr WhiteSpaceClasses() {
    of[static_cast<unsigned char>(' ')] = kSplits;
    of[static_cast<unsigned char>('\t')] = kSplits;
    of[static_cast<unsigned char>('\r')] = kSplits;
    of[static_cast<unsigned char>('\n')] = kSplits;
    of[0] = kEnd;
  }
};
constexpr WhiteSpaceClasses kWhiteSpace;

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

  std::memcpy(m_cls, kWhiteSpace.of, sizeof m_cls);
  if (separators) {
    for (const char* s = separators; *s; ++s) m_cls[static_cast<unsigned char>(*s)] |= kSplits | kSeparator;
  }
}

CStrTokenizer::~CStrTokenizer() { delete[] m_pHeap; }

bool CStrTokenizer::IsSeparator(char c) const { return (m_cls[static_cast<unsigned char>(c)] & kSeparator) != 0; }

void CStrTokenizer::NextToken() {
  const char* p = m_pText + m_nPos;
  while (m_cls[static_cast<unsigned char>(*p)] & kSplits) ++p;
  char* out = m_pToken;
  while (!(m_cls[static_cast<unsigned char>(*p)] & (kSplits | kEnd))) *out++ = *p++;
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
