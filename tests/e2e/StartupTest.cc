#include <gtest/gtest.h>

#include "XServer.h"

TEST(Startup, ProgramRuns) {
  dorvtest::DorvProcess p(dorvtest::DefaultServer().name(), {});
  EXPECT_EQ(p.wait(), 0);
}
