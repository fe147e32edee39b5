// The spray can's dot offsets: always inside the circle, normal with a
// deviation of 0.4 radius or spread over the whole disc, and the settings'
// bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "tools/Spray.h"

namespace {

struct Spread {
  double sdX = 0, sdY = 0, meanX = 0, innerShare = 0;  // share within half the radius
  int outside = 0;
};

Spread Sample(int radius, bool gaussian, int n) {
  srand48(1234);
  double sx = 0, sy = 0, sxx = 0, syy = 0;
  int inner = 0;
  Spread s;
  for (int i = 0; i < n; i++) {
    int dx, dy;
    SprayDotOffset(radius, gaussian, &dx, &dy);
    if (dx * dx + dy * dy > radius * radius) s.outside++;
    if (4 * (dx * dx + dy * dy) <= radius * radius) inner++;
    sx += dx;
    sy += dy;
    sxx += static_cast<double>(dx) * dx;
    syy += static_cast<double>(dy) * dy;
  }
  s.meanX = sx / n;
  s.sdX = std::sqrt(sxx / n - s.meanX * s.meanX);
  s.sdY = std::sqrt(syy / n - (sy / n) * (sy / n));
  s.innerShare = static_cast<double>(inner) / n;
  return s;
}

}  // namespace

TEST(SprayOffsets, GaussianClustersAroundTheCentre) {
  Spread g = Sample(50, true, 40000);
  EXPECT_EQ(g.outside, 0);
  EXPECT_NEAR(g.meanX, 0.0, 0.5);
  // 0.4 R = 20 before truncation towards zero and the cut at the circle.
  EXPECT_NEAR(g.sdX, 19.5, 1.5);
  EXPECT_NEAR(g.sdY, 19.5, 1.5);
  // Within R/2 = 1.25 deviations: 1 - exp(-1.25^2 / 2), about 0.54.
  EXPECT_NEAR(g.innerShare, 0.54, 0.04);
}

TEST(SprayOffsets, UniformCoversTheDisc) {
  Spread u = Sample(50, false, 40000);
  EXPECT_EQ(u.outside, 0);
  EXPECT_NEAR(u.meanX, 0.0, 0.5);
  // One axis of a uniform disc: deviation R / 2.
  EXPECT_NEAR(u.sdX, 25.0, 1.5);
  EXPECT_NEAR(u.sdY, 25.0, 1.5);
  EXPECT_NEAR(u.innerShare, 0.25, 0.03);
}

TEST(SprayOffsets, SmallRadii) {
  for (bool gaussian : {true, false}) {
    srand48(9);
    for (int i = 0; i < 5000; i++) {
      int dx, dy;
      SprayDotOffset(1, gaussian, &dx, &dy);
      ASSERT_LE(std::abs(dx) + std::abs(dy), 1) << "centre or its four neighbours";
      SprayDotOffset(0, gaussian, &dx, &dy);
      ASSERT_EQ(dx, 0);
      ASSERT_EQ(dy, 0);
    }
  }
}

TEST(SprayOffsets, ConfigureKeepsEveryBurstInsideItsBuffer) {
  struct Case {
    int radius, density, rate;
    int wantRadius, wantDensity, wantInterval;
  } cases[] = {
      {10, 10, 10, 10, 10, 100},
      {100, 500, 500, 100, 500, 5000},
      {0, 0, 0, 1, 1, 10},
      {-5, 100000, 1, 1, SPRAY_MAX_DENSITY, 10},
  };
  for (const Case& c : cases) {
    SprayConfigure(c.radius, c.density, c.rate);
    EXPECT_EQ(SprayRadius(), c.wantRadius);
    EXPECT_EQ(SprayDensity(), c.wantDensity);
    EXPECT_EQ(SprayInterval(), c.wantInterval);
  }
  EXPECT_EQ(SPRAY_MAX_DENSITY, 512);
  SprayConfigure(10, 10, 10);
  EXPECT_TRUE(SprayGetGaussian()) << "normal distribution by default";
  SpraySetGaussian(False);
  EXPECT_FALSE(SprayGetGaussian());
  SpraySetGaussian(True);
}
