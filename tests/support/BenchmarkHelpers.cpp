// Benchmark helpers over the POSIX process interfaces.
#include "support/BenchmarkHelpers.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace testsupport {

DiscardStdout::DiscardStdout() {
  std::fflush(stdout);
  std::cout.flush();
  m_saved = dup(1);
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, 1);
    close(null);
  }
}

DiscardStdout::~DiscardStdout() {
  std::fflush(stdout);
  std::cout.flush();
  if (m_saved >= 0) {
    dup2(m_saved, 1);
    close(m_saved);
  }
}

std::size_t PeakResidentBytes() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // Linux reports KiB
}

}  // namespace testsupport
