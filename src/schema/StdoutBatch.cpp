// Gathered standard output of the schema reader.
#include "schema/StdoutBatch.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace schemaoutput {

namespace {

thread_local StdoutBatch* t_batch = nullptr;

}  // namespace

StdoutBatch::StdoutBatch() : m_buffer(new char[kBlockSize]), m_outer(t_batch) {
  if (m_outer) m_outer->Flush();
  flockfile(stdout);
  // An empty stdio buffer before the first block keeps every block on
  // stdio's block boundaries, so stdio writes a full block at once.
  std::fflush(stdout);
  t_batch = this;
}

StdoutBatch::~StdoutBatch() {
  Flush();
  t_batch = m_outer;
  funlockfile(stdout);
}

void StdoutBatch::Append(const char* text, std::size_t length) {
  while (length > 0) {
    std::size_t room = kBlockSize - m_used;
    std::size_t n = length < room ? length : room;
    std::memcpy(m_buffer.get() + m_used, text, n);
    m_used += n;
    text += n;
    length -= n;
    if (m_used == kBlockSize) Flush();
  }
}

void StdoutBatch::AppendLongTraceLine(const char* token, std::size_t length) {
  Append("<", 1);
  Append(token, length);
  Append(">\n", 2);
}

void StdoutBatch::Flush() {
  if (m_used == 0) return;
  std::fwrite(m_buffer.get(), 1, m_used, stdout);
  m_used = 0;
}

StdoutBatch* StdoutBatch::OfThisThread() { return t_batch; }

namespace {

// Ends a va_list however the scope is left.
struct VaListEnd {
  va_list& list;
  ~VaListEnd() { va_end(list); }
};

}  // namespace

void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VaListEnd endArgs{args};
  StdoutBatch* batch = t_batch;
  if (!batch) {
    std::vprintf(format, args);
    return;
  }
  va_list again;
  va_copy(again, args);
  VaListEnd endAgain{again};
  char text[512];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof text) {
    batch->Append(text, static_cast<std::size_t>(n));
  } else if (n > 0) {
    std::string longer(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(&longer[0], longer.size(), format, again);
    batch->Append(longer.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace schemaoutput
