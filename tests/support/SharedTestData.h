// The shared real-world test inputs beside the checkout, and what a test does
// when they are missing.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Empty when `folder` (a folder of the shared real-world inputs) exists;
// otherwise the notice that names it and says how to supply it.
std::string MissingSharedTestData(const std::string& folder);

// True in a build that requires the shared inputs (CI): a missing folder then
// fails the test that reads it instead of skipping it.
bool SharedTestDataRequired();

}  // namespace testsupport

// Ends the calling test when `folder` is missing: skipped with the notice, or
// failed with it in a build that requires the inputs. Use at the start of a
// test body (it returns from the calling function).
#define QUERRIN_SKIP_WITHOUT_SHARED_TESTDATA(folder)                                  \
  do {                                                                                \
    const std::string querrin_missing_ = ::testsupport::MissingSharedTestData(folder); \
    if (!querrin_missing_.empty()) {                                                  \
      if (::testsupport::SharedTestDataRequired()) FAIL() << querrin_missing_;        \
      GTEST_SKIP() << querrin_missing_;                                               \
    }                                                                                 \
  } while (false)
