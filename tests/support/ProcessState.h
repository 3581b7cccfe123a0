// Process-wide state that a test must leave as it found it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// For the object's life the process is in the "C" locale a program starts
// in; afterwards the locale and the locale variables of the environment
// (LC_ALL, LC_*, LANG, LANGUAGE) are back as they were. Under it a test of
// code that switches the process locale (Format_File does) sees that code's
// first call again, and leaves no other test in a changed locale.
class StartLocale {
 public:
  StartLocale();
  ~StartLocale();
  StartLocale(const StartLocale&) = delete;
  StartLocale& operator=(const StartLocale&) = delete;

 private:
  std::string m_locale;
  std::vector<std::pair<std::string, std::string>> m_variables;  // name, value ("" and unset alike)
  std::vector<std::string> m_unset;
};

// For set-up that lasts the rest of the run and changes the locale as the
// program's own does (opening the test display: FLTK then takes the user's
// character type, LC_CTYPE): the locale as it now is becomes the one that the
// running test and every later one must leave behind.
void AdoptProcessLocale();

// Installed by the test programs' main (support/TestMain.cpp): fails the test
// that changed the process locale or the current folder without putting it
// back, and restores both so the tests after it start as the first one did.
void InstallProcessStateCheck();

}  // namespace testsupport
