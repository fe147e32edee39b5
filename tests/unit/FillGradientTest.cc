// The gradient ramp at sample points of each shape, with the settings the
// "tfillparams" prompt can give.
#include <gtest/gtest.h>

#include "image/Image.h"
#include "tools/Gradient.h"

namespace {

// Red rises from 0 to 255, so a red value is the ramp position times 255, cut to a whole number.
// Green and blue both fall, which exercises the other direction.
const unsigned char kPrimary[3] = {0, 100, 200};
const unsigned char kSecondary[3] = {255, 0, 50};

class Gradient : public ::testing::Test {
 protected:
  // The gradient settings outlive a single fill, so they are put back before and after each test;
  // otherwise one test's pad or angle would leak into the next.
  void SetUp() override { GradientFillConfigure(0.0f, 0.0f, 0.0f, 0, 50); }
  void TearDown() override {
    GradientFillConfigure(0.0f, 0.0f, 0.0f, 0, 50);
    if (image) ImageRelease(image);
  }
  void Render(int w, int h, int shape) {
    // The fixture owns the current image, so rendering again frees the one before. Pixels must be
    // read before the next Render.
    if (image) ImageRelease(image);
    image = GradientFillImage(w, h, kPrimary, kSecondary, shape);
    // A failed ASSERT leaves only Render, not the test that called it.
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->mapSize, 0);
  }
  // The ramp position q of a pixel, read back from its red channel.
  int Red(int x, int y) { return ImagePixelColor(image, x, y)[0]; }
  bool IsPrimary(int x, int y) {
    const unsigned char* c = ImagePixelColor(image, x, y);
    return c[0] == kPrimary[0] && c[1] == kPrimary[1] && c[2] == kPrimary[2];
  }
  bool IsSecondary(int x, int y) {
    const unsigned char* c = ImagePixelColor(image, x, y);
    return c[0] == kSecondary[0] && c[1] == kSecondary[1] && c[2] == kSecondary[2];
  }
  RasterImage* image = nullptr;
};

struct Sample {
  const char* what;
  int shape, angle;
  float pad;
  int steps;
  int x, y;
  int red;  // trunc(q x 255)
};

}  // namespace

TEST_F(Gradient, ValuesAtSamplePoints) {
  // On a 100 x 100 box the centre is 50 and R is 50. Pixel 75 gives 25 / 50 = 0.5 and red 127;
  // with pad 0.25, pixel 62 at 0.24 is still primary and 88 at 0.76 already secondary. Fifty steps
  // round 0.99 down to 0.98, which gives 249.
  const Sample samples[] = {
      {"radial centre", GRADIENT_RADIAL, 0, 0.0f, 50, 50, 50, 0},
      {"radial half way", GRADIENT_RADIAL, 0, 0.0f, 50, 75, 50, 127},
      {"radial corner beyond R", GRADIENT_RADIAL, 0, 0.0f, 50, 0, 0, 255},
      {"radial pad: inner quarter primary", GRADIENT_RADIAL, 0, 0.25f, 50, 62, 50, 0},
      {"radial pad: outer quarter secondary", GRADIENT_RADIAL, 0, 0.25f, 50, 88, 50, 255},
      {"linear 0: top row", GRADIENT_LINEAR, 0, 0.0f, 50, 30, 0, 0},
      {"linear 0: bottom row stops at 0.98", GRADIENT_LINEAR, 0, 0.0f, 50, 30, 99, 249},
      {"linear 90: left column", GRADIENT_LINEAR, 90, 0.0f, 50, 0, 40, 0},
      {"linear 90: right column", GRADIENT_LINEAR, 90, 0.0f, 50, 99, 40, 249},
      {"linear 180: clamped to primary", GRADIENT_LINEAR, 180, 0.0f, 50, 60, 80, 0},
      {"linear 270: all primary", GRADIENT_LINEAR, 270, 0.0f, 50, 99, 99, 0},
      {"linear -90 as 270", GRADIENT_LINEAR, -90, 0.0f, 50, 99, 99, 0},
      {"conical left", GRADIENT_CONICAL, 0, 0.0f, 50, 0, 50, 0},
      {"conical above", GRADIENT_CONICAL, 0, 0.0f, 50, 50, 0, 127},
      {"conical below", GRADIENT_CONICAL, 0, 0.0f, 50, 50, 99, 127},
      {"conical right", GRADIENT_CONICAL, 0, 0.0f, 50, 99, 50, 255},
      {"conical 180 swaps the sides", GRADIENT_CONICAL, 180, 0.0f, 50, 0, 50, 255},
      {"square ring", GRADIENT_SQUARE, 0, 0.0f, 50, 70, 70, 102},
      {"square ring, other side", GRADIENT_SQUARE, 0, 0.0f, 50, 30, 50, 102},
      {"steps 1 below the end", GRADIENT_RADIAL, 0, 0.0f, 1, 99, 50, 0},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.what);
    // The settings have to be in place before Render, which passes only size, colours and shape.
    GradientFillConfigure(0.0f, 0.0f, s.pad, s.angle, s.steps);
    Render(100, 100, s.shape);
    EXPECT_EQ(Red(s.x, s.y), s.red);
  }
}

TEST_F(Gradient, OneStepGivesOnlyTheTwoColours) {
  GradientFillConfigure(0.0f, 0.0f, 0.0f, 0, 1);
  // The loop relies on the shape constants being consecutive, with radial first and square last; a
  // shape numbered outside that range would go untested.
  for (int shape = GRADIENT_RADIAL; shape <= GRADIENT_SQUARE; shape++) {
    Render(37, 23, shape);
    for (int y = 0; y < 23; y++)
      for (int x = 0; x < 37; x++) ASSERT_TRUE(IsPrimary(x, y) || IsSecondary(x, y)) << shape;
  }
}

TEST_F(Gradient, OffsetsMoveTheCentre) {
  // Quarter of the width to the right, quarter of the height up.
  GradientFillConfigure(0.25f, 0.25f, 0.0f, 0, 50);
  Render(100, 80, GRADIENT_RADIAL);
  // The centre moves from 50 to 50 + 0.25 * 100 = 75 across, and from 40 to 40 - 0.25 * 80 = 20
  // down, since a positive vertical offset points up.
  EXPECT_TRUE(IsPrimary(75, 20));
  EXPECT_FALSE(IsPrimary(50, 40));
}

TEST_F(Gradient, RampRunsFromPrimaryToSecondaryInEveryChannel) {
  GradientFillConfigure(0.0f, 0.0f, 0.0f, 0, 50);
  Render(10, 100, GRADIENT_LINEAR);
  const unsigned char* c = ImagePixelColor(image, 3, 50);  // q = 0.5
  // Halfway, red is 127.5 cut to 127, green 100 - 50 = 50 and blue 200 - 75 = 125.
  EXPECT_EQ(c[0], 127);
  EXPECT_EQ(c[1], 50);
  EXPECT_EQ(c[2], 125);
}

// Boxes one pixel wide or high leave hardly any radius to divide by. Only the checks inside Render
// apply: an image must come back, and without a colour map. The colours are left open.
TEST_F(Gradient, TinyBoxes) {
  for (int shape = GRADIENT_RADIAL; shape <= GRADIENT_SQUARE; shape++) {
    Render(1, 1, shape);
    Render(1, 7, shape);
    Render(9, 1, shape);
  }
}
