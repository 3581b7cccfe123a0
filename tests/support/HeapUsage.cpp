// Heap-in-use figures from glibc's allocator or from the sanitizer's.
#include "support/HeapUsage.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUERRIN_HEAP_FROM_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUERRIN_HEAP_FROM_SANITIZER 1
#endif

#ifdef QUERRIN_HEAP_FROM_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace testsupport {

std::size_t HeapBytesInUse() {
#ifdef QUERRIN_HEAP_FROM_SANITIZER
  // Under AddressSanitizer, malloc goes through the sanitizer's allocator, whose blocks glibc's
  // mallinfo2 does not see.
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  // uordblks counts bytes in use in the arena chunks and hblkhd those in blocks glibc maps on
  // their own, as it does large ones; both are needed for the whole.
  return info.uordblks + info.hblkhd;
#endif
}

bool HeapStaysSteadyOver(const std::function<void()>& work, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    const std::size_t before = HeapBytesInUse();
    work();
    // The first round whose figures match exactly settles it; false only when every round
    // differed, as a leak makes them.
    if (HeapBytesInUse() == before) return true;
  }
  return false;
}

std::size_t PeakHeapGrowthDuring(const std::function<void()>& work) {
  const std::size_t before = HeapBytesInUse();
  std::atomic<std::size_t> peak{before};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      // Load and store are separate steps, but only the sampler writes peak until the join, so no
      // higher figure is lost.
      peak = std::max(peak.load(), HeapBytesInUse());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  work();
  done = true;
  sampler.join();
  // One last reading after the join catches a peak still held at the end; a heap that shrank
  // overall gives 0, not a wrapped value.
  const std::size_t most = std::max(peak.load(), HeapBytesInUse());
  return most > before ? most - before : 0;
}

namespace {

// A "kB" field of /proc/self/status, in bytes; 0 when it is missing.
std::size_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The colon keeps a longer field name that begins with `field` from matching; stoull skips the
    // spaces before the number and stops at " kB".
    if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

}  // namespace

std::size_t ResidentBytes() {
  // "size resident shared ..." in pages.
  char text[128];
  const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  unsigned long size = 0, resident = 0;
  if (std::sscanf(text, "%lu %lu", &size, &resident) != 2) return 0;
  // The second statm field counts resident pages: 2500 pages of 4096 bytes give 10240000.
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::size_t PeakResidentBytesSinceReset() { return StatusBytes("VmHWM"); }

bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  // The value clear_refs takes to reset the peak; a kernel that rejects it fails the write, which
  // shows in the stream state after the flush.
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace testsupport
