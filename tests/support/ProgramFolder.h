// A temporary program folder: GetExeFolder() names it while the object lives.
// Like a fresh start of the program there, it begins with no process-wide
// logger, so the logger is made from this folder's "Querrin_Log" on first use;
// that logger is dropped with the folder.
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
