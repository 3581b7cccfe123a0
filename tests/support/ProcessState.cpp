// Keeping the process locale and current folder the same from test to test.
#include "support/ProcessState.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// StartLocale saves each of these, set or unset, so its destructor can put the environment back
// exactly.
const char* const kLocaleVariables[] = {"LC_ALL",     "LC_CTYPE",    "LC_NUMERIC", "LC_TIME",
                                        "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LANG",
                                        "LANGUAGE"};

std::string CurrentLocale() {
  const char* name = std::setlocale(LC_ALL, nullptr);
  // Passing null only queries the locale; a null result becomes "" so the comparison still works.
  return name ? name : "";
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  // A folder path too long for 4096 bytes makes getcwd fail and gives "", so two such folders
  // compare equal.
  return getcwd(buffer.data(), buffer.size()) ? buffer.data() : "";
}

// Global rather than a member of the listener, so AdoptProcessLocale can change what the running
// test is held to.
std::string g_expectedLocale;  // what the running test must leave

class ProcessStateCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    // Taken as each test starts, so a test is blamed only for changes it made itself.
    g_expectedLocale = CurrentLocale();
    m_folder = CurrentFolder();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    const std::string locale = CurrentLocale();
    if (locale != g_expectedLocale) {
      ADD_FAILURE() << "The test left the process locale at \"" << locale << "\" instead of \"" << g_expectedLocale
                    << "\"; testsupport::StartLocale puts it back";
      // The expected locale is put back after the report, so the next test does not start in the
      // leaked one and fail as well.
      std::setlocale(LC_ALL, g_expectedLocale.c_str());
    }
    const std::string folder = CurrentFolder();
    if (folder != m_folder) {
      ADD_FAILURE() << "The test left the current folder at " << folder << " instead of " << m_folder;
      if (chdir(m_folder.c_str()) != 0) ADD_FAILURE() << "Cannot go back to " << m_folder;
    }
  }

  std::string m_folder;
};

}  // namespace

StartLocale::StartLocale() : m_locale(CurrentLocale()) {
  for (const char* name : kLocaleVariables) {
    if (const char* value = std::getenv(name))
      m_variables.emplace_back(name, value);
    else
      m_unset.emplace_back(name);
  }
  // Each test under a StartLocale begins in the "C" locale, whatever the environment says.
  std::setlocale(LC_ALL, "C");
}

StartLocale::~StartLocale() {
  // The variables are restored, those set and those unset, before the saved locale is applied
  // again.
  for (const auto& variable : m_variables) setenv(variable.first.c_str(), variable.second.c_str(), 1);
  for (const std::string& name : m_unset) unsetenv(name.c_str());
  std::setlocale(LC_ALL, m_locale.c_str());
}

// For a test that changes the process locale on purpose: the end-of-test check then expects the
// locale as it is now.
void AdoptProcessLocale() { g_expectedLocale = CurrentLocale(); }

void InstallProcessStateCheck() {
  // Appended after the result printer, so its failures count for the test
  // that is ending (end events reach listeners in reverse order).
  ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateCheck);
}

}  // namespace testsupport
