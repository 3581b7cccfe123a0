// A script named xdg-open first on PATH, and PATH put back afterwards.
#include "support/FakeOpener.h"

#include <stdlib.h>
#include <sys/stat.h>

namespace testsupport {

FakeOpener::FakeOpener(const std::string& body) {
  if (!body.empty()) {
    const std::string script = m_dir.File("xdg-open");
    WriteFile(script, "#!/bin/sh\n" + body);
    chmod(script.c_str(), 0755);
  }
  const char* old = getenv("PATH");
  m_hadPath = old != nullptr;
  if (old) m_oldPath = old;
  // An empty body drops the old PATH, so no xdg-open of the system can be found further along it;
  // an empty old PATH gets no trailing ':', which would add the current folder.
  const std::string path = body.empty() || m_oldPath.empty() ? m_dir.path() : m_dir.path() + ":" + m_oldPath;
  setenv("PATH", path.c_str(), 1);
}

FakeOpener::~FakeOpener() {
  // A PATH that was unset is unset again rather than set to empty, since the two are looked up
  // differently.
  if (m_hadPath) {
    setenv("PATH", m_oldPath.c_str(), 1);
  } else {
    unsetenv("PATH");
  }
}

std::string RecordingOpener(const std::string& record) {
  return "{ echo \"$#\"; printf '%s\\n' \"$@\"; } > '" + record + "'\n";
}

}  // namespace testsupport
