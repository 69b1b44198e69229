// The main function of every test executable.
#include <gtest/gtest.h>

#include "support/test_support.h"

int main(int argc, char** argv) {
  kvelo::test::StartScratchGuardian();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
