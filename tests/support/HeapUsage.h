// How much heap memory the process has in use, for tests of steady memory.
#pragma once

#include <cstddef>

namespace testsupport {

// Bytes currently allocated through malloc/new and not yet freed (under
// AddressSanitizer: by its allocator, memory in its quarantine not counted).
std::size_t HeapBytesInUse();

}  // namespace testsupport
