// How much heap memory the process has in use, for tests of steady memory.
#pragma once

#include <cstddef>
#include <functional>

namespace testsupport {

// Bytes currently allocated through malloc/new and not yet freed (under
// AddressSanitizer: by its allocator, memory in its quarantine not counted).
std::size_t HeapBytesInUse();

// Whether running `work` leaves the heap exactly as it found it. Other
// threads of the process (a name lookup libcurl left running after an
// earlier test, say) may allocate or free meanwhile; a leak of `work` shows
// in every round, such noise not, so up to `rounds` rounds are tried and one
// steady round is enough.
bool HeapStaysSteadyOver(const std::function<void()>& work, int rounds = 3);

}  // namespace testsupport
