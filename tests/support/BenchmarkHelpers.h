// Helpers for benchmark programs: a silenced standard output and the
// process's peak memory.
#pragma once

#include <cstddef>

namespace testsupport {

// Sends standard output (file descriptor 1) to /dev/null while the object
// lives, so code that traces to stdout runs as with a redirected output;
// stdio is flushed at both ends.
class DiscardStdout {
 public:
  DiscardStdout();
  ~DiscardStdout();
  DiscardStdout(const DiscardStdout&) = delete;
  DiscardStdout& operator=(const DiscardStdout&) = delete;

 private:
  int m_saved;
};

// The peak resident set size of this process so far, in bytes.
std::size_t PeakResidentBytes();

}  // namespace testsupport
