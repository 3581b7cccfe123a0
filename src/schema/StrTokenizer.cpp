// Tokenizer used to split type texts and index column lists.
#include "schema/StrTokenizer.h"

#include <cstring>

namespace {

char* CopyText(const char* text) {
  std::size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

CStrTokenizer::CStrTokenizer(const char* text) : CStrTokenizer(text, nullptr) {}

CStrTokenizer::CStrTokenizer(const char* text, const char* separators)
    : m_pText(CopyText(text ? text : "")),
      m_pSeparators(separators ? CopyText(separators) : nullptr),
      m_pToken(new char[std::strlen(m_pText) + 1]),
      m_nPos(0) {
  m_pToken[0] = '\0';
}

CStrTokenizer::~CStrTokenizer() {
  delete[] m_pText;
  delete[] m_pSeparators;
  delete[] m_pToken;
}

bool CStrTokenizer::IsSeparator(char c) const {
  return c != '\0' && m_pSeparators != nullptr && std::strchr(m_pSeparators, c) != nullptr;
}

void CStrTokenizer::NextToken() {
  const char* p = m_pText + m_nPos;
  while (*p && (IsWhiteSpace(*p) || IsSeparator(*p))) ++p;
  const char* start = p;
  while (*p && !IsWhiteSpace(*p) && !IsSeparator(*p)) ++p;
  std::size_t n = static_cast<std::size_t>(p - start);
  std::memcpy(m_pToken, start, n);
  m_pToken[n] = '\0';
  m_nPos = static_cast<std::size_t>(p - m_pText);
}

void CStrTokenizer::NextTokenCopy(char* out) {
  NextToken();
  std::strcpy(out, m_pToken);
}

void CStrTokenizer::NextTokenCopy(char* out, std::size_t outSize) {
  NextToken();
  std::size_t n = std::strlen(m_pToken);
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, m_pToken, n);
  out[n] = '\0';
}
