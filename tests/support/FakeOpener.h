// A stand-in for the desktop's xdg-open, for tests of opening a folder.
#pragma once

#include <string>

#include "support/TempDir.h"

namespace testsupport {

// For the object's life PATH begins with a folder of its own holding an
// executable "xdg-open" that runs `body` with /bin/sh; with an empty `body`
// there is no xdg-open at all (PATH is that empty folder alone). Afterwards
// PATH is as it was, however the test ends.
class FakeOpener {
 public:
  explicit FakeOpener(const std::string& body);
  ~FakeOpener();
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // A path inside the object's folder.
  std::string File(const std::string& name) const { return m_dir.File(name); }

 private:
  TempDir m_dir;
  std::string m_oldPath;
  bool m_hadPath = false;
};

// A FakeOpener body that writes its argument count and then each argument,
// one a line, to the file `record`.
std::string RecordingOpener(const std::string& record);

}  // namespace testsupport
