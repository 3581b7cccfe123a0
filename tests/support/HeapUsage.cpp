// Heap-in-use figures from glibc's allocator or from the sanitizer's.
#include "support/HeapUsage.h"

#include <malloc.h>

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
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

bool HeapStaysSteadyOver(const std::function<void()>& work, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    const std::size_t before = HeapBytesInUse();
    work();
    if (HeapBytesInUse() == before) return true;
  }
  return false;
}

}  // namespace testsupport
