// The shared real-world test inputs: whether they are there, and whether the
// build requires them.
#include "support/SharedTestData.h"

#include <filesystem>
#include <system_error>

#ifndef QUERRIN_SHARED_TESTDATA_REQUIRED
#error "QUERRIN_SHARED_TESTDATA_REQUIRED must be defined by the build"
#endif

namespace testsupport {

std::string MissingSharedTestData(const std::string& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return {};
  std::string shown = folder;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return "the shared real-world test inputs are missing: no folder " + shown +
         " (put the shared testdata folder there, or configure with -DQUERRIN_SHARED_TESTDATA=<its path>)";
}

bool SharedTestDataRequired() { return QUERRIN_SHARED_TESTDATA_REQUIRED != 0; }

}  // namespace testsupport
