// The main function of every unit-test program.
#include <gtest/gtest.h>

#include "support/ProcessState.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::InstallProcessStateCheck();
  return RUN_ALL_TESTS();
}
