/*
 * Starts the shared X server before the tests run, and exits with 1 if that fails.
 */
#include <gtest/gtest.h>

#include "XServer.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing tests needs no server.
  if (!testing::GTEST_FLAG(list_tests)) {
    if (!dorvtest::DefaultServer().ok()) {
      fprintf(stderr, "cannot start Xvfb\n");
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}
