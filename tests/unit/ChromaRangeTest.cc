// The stored colour range before any dialog has written it.
#include <gtest/gtest.h>

#include "dialogs/ChromaRange.h"

TEST(ChromaRange, StartsAsWhiteWithNoTolerance) {
  int r = -1, g = -1, b = -1;
  ChromaGetBaseColor(&r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 255);
  ChromaGetVariance(&r, &g, &b);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  ChromaGetVariance(nullptr, nullptr, nullptr);  // any output may be left out
}
