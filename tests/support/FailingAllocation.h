// Makes a chosen allocation fail, for tests of what code does when memory runs
// out part-way through building something.
#pragma once

#include <cstddef>

namespace testsupport {

// While the object lives, the `nth` allocation through the global operator new
// (plain, array and nothrow forms) made by this thread throws std::bad_alloc
// (the nothrow forms give null) instead of allocating; allocations before it,
// after it (unless `everyLaterToo`: then they fail as well, as when memory
// has run out for good) and those of other threads go through. `nth` counts
// from 1.
//
// A test binary that uses this gets the replaced operator new and delete for
// all its code; they allocate with malloc.
class FailingAllocation {
 public:
  explicit FailingAllocation(long nth, bool everyLaterToo = false);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;

  // Whether the chosen allocation has been reached (and failed).
  bool Fired() const;
};

// Bytes held through the global operator new by all threads, counted as
// malloc_usable_size counts them: equal before and after code that frees all
// it allocated.
std::size_t NewBytesInUse();

}  // namespace testsupport
