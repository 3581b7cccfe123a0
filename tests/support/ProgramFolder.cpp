// Points the executable path at a temporary folder for one test.
#include "support/ProgramFolder.h"

#include "platform/ExecutablePath.h"

namespace testsupport {

ProgramFolder::ProgramFolder() { platform::SetExecutablePathForTesting(m_dir.File("querrin")); }

ProgramFolder::~ProgramFolder() { platform::SetExecutablePathForTesting(std::string()); }

}  // namespace testsupport
