// A temporary program folder: GetExeFolder() names it while the object lives.
#pragma once

#include <string>

#include "support/TempDir.h"

namespace testsupport {

class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();

  // The folder that GetExeFolder() now returns.
  const std::string& path() const { return m_dir.path(); }
  std::string File(const std::string& name) const { return m_dir.File(name); }

 private:
  TempDir m_dir;
};

}  // namespace testsupport
