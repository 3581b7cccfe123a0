// Points the executable path at a temporary folder for one test.
#include "support/ProgramFolder.h"

#include "log/FileLogMsg.h"
#include "platform/ExecutablePath.h"

namespace testsupport {

// The logger tests the program folder once, when it is created: each program
// folder gets a logger of its own, and none outlives the folder it writes in.
ProgramFolder::ProgramFolder() {
  CFileLogMsg::ResetForTesting();
  platform::SetExecutablePathForTesting(m_dir.File("querrin"));
}

ProgramFolder::~ProgramFolder() {
  CFileLogMsg::ResetForTesting();
  platform::SetExecutablePathForTesting(std::string());
}

}  // namespace testsupport
