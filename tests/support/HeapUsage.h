// How much heap and resident memory the process has in use, for tests of
// steady and bounded memory.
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

// The most heap the process held above its figure at the start while `work`
// ran, in bytes, sampled every millisecond by a second thread (and at the
// end): memory that grows with what `work` receives shows, a peak briefer
// than a millisecond may not.
std::size_t PeakHeapGrowthDuring(const std::function<void()>& work);

// The resident set size of this process now, in bytes; 0 when the system
// does not tell. Allocates nothing, so it does not disturb what it measures.
std::size_t ResidentBytes();
// The peak resident set size since the last ResetPeakResident (or since the
// process began), in bytes, as the kernel reports it (VmHWM of
// /proc/self/status).
std::size_t PeakResidentBytesSinceReset();
// Makes the peak the current resident size, so PeakResidentBytesSinceReset
// then covers only what runs after it. False when the kernel does not allow
// it (before Linux 4.0).
bool ResetPeakResident();

}  // namespace testsupport
