// The standard output of a schema read, gathered and handed to stdio in
// large blocks instead of one line at a time.
#pragma once

#include <cstddef>
#include <memory>

#include "schema/AsciiText.h"

namespace schemaoutput {

// While a batch lives, the text its thread prints through Print() goes into
// the batch's buffer, which is handed to stdio in whole blocks of kBlockSize
// bytes, when Flush() is called and when the batch goes. On a terminal,
// where stdio writes every line on its own, the trace of a read (one line
// per token) then costs a couple of writes per block instead of one per
// line.
//
// Order with the rest of standard output: stdio's pending output is written
// when the batch opens, and the batch holds stdout's lock for its life, so
// no other thread prints in between (this thread still can: the lock is
// recursive). Whoever else prints to standard output on this thread while a
// batch is open must Flush() it first.
class StdoutBatch {
 public:
  static constexpr std::size_t kBlockSize = 32768;

  StdoutBatch();
  ~StdoutBatch();
  StdoutBatch(const StdoutBatch&) = delete;
  StdoutBatch& operator=(const StdoutBatch&) = delete;

  void Append(const char* text, std::size_t length);
  // Appends "<token>" and a line break: the schema reader's trace line.
  // Inline: the reader appends one for every token it reads.
  void AppendTraceLine(const char* token, std::size_t length) {
    if (length > schematext::kShortCopy || kBlockSize - m_used < schematext::kShortCopy + 3) {
      AppendLongTraceLine(token, length);
      return;
    }
    char* out = m_buffer.get() + m_used;
    out[0] = '<';
    schematext::CopyShort(out + 1, token, length);
    out[length + 1] = '>';
    out[length + 2] = '\n';
    m_used += length + 3;
  }
  // Hands everything gathered so far to stdio.
  void Flush();

  // The batch open on this thread, or null.
  static StdoutBatch* OfThisThread();

 private:
  void AppendLongTraceLine(const char* token, std::size_t length);

  std::unique_ptr<char[]> m_buffer;
  std::size_t m_used = 0;
  StdoutBatch* m_outer;  // the batch this one hides, if any
};

// printf to standard output: into this thread's open batch, or straight to
// stdio when there is none.
void Print(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace schemaoutput
