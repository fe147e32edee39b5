// Hue, saturation and value conversions of the colour picker: known
// colours, a grid checked against a plain double-precision version, and
// the wheel's colours at known angles.
#include <gtest/gtest.h>

#include <cmath>

#include "dialogs/ColorPicker.h"

namespace {

struct Hsv {
  double h, s, v;
};
struct Rgb {
  double r, g, b;
};

// Textbook forms in double precision.
Rgb SlowHsvToRgb(double h, double s, double v) {
  double c = v * s;
  double hp = h / 60.0;
  double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
  Rgb o{0, 0, 0};
  if (hp < 1)
    o = {c, x, 0};
  else if (hp < 2)
    o = {x, c, 0};
  else if (hp < 3)
    o = {0, c, x};
  else if (hp < 4)
    o = {0, x, c};
  else if (hp < 5)
    o = {x, 0, c};
  else
    o = {c, 0, x};
  double m = v - c;
  return {o.r + m, o.g + m, o.b + m};
}

Hsv SlowRgbToHsv(double r, double g, double b) {
  double max = std::fmax(r, std::fmax(g, b)), min = std::fmin(r, std::fmin(g, b));
  double d = max - min;
  Hsv o{0, max == 0 ? 0 : d / max, max};
  if (d == 0) return o;
  // Hue as the angle of the colour in the chromaticity plane.
  double a = std::atan2(std::sqrt(3.0) * (g - b), 2 * r - g - b) * 180 / M_PI;
  o.h = a < 0 ? a + 360 : a;
  return o;
}

double HueDistance(double a, double b) {
  double d = std::fabs(a - b);
  return d > 180 ? 360 - d : d;
}

TEST(ColorPickerHsv, KnownColours) {
  struct Case {
    float r, g, b, h, s, v;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},   {1, 1, 1, 0, 0, 1},      {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
      {1, 0, 0, 0, 1, 1},   {1, 0.5f, 0, 30, 1, 1},  {1, 1, 0, 60, 1, 1},
      {0, 1, 0, 120, 1, 1}, {0, 1, 1, 180, 1, 1},    {0, 0, 1, 240, 1, 1},
      {1, 0, 1, 300, 1, 1}, {1, 0, 0.5f, 330, 1, 1}, {0.5f, 0.25f, 0.25f, 0, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    float h, s, v;
    ColorRgbToHsv(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_NEAR(h, c.h, 1e-4);
    EXPECT_NEAR(s, c.s, 1e-6);
    EXPECT_NEAR(v, c.v, 1e-6);
    float r = -1, g = -1, b = -1;
    ColorHsvToRgb(c.h, c.s, c.v, &r, &g, &b);
    EXPECT_NEAR(r, c.r, 1e-6);
    EXPECT_NEAR(g, c.g, 1e-6);
    EXPECT_NEAR(b, c.b, 1e-6);
  }
}

TEST(ColorPickerHsv, TiesAndOddHues) {
  float h, s, v;
  // Red wins a tie with green: hue from (g - b)/delta = 1 -> 60.
  ColorRgbToHsv(1, 1, 0, &h, &s, &v);
  EXPECT_FLOAT_EQ(h, 60);
  // 360 counts as 0.
  float r, g, b;
  ColorHsvToRgb(360, 1, 1, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 1);
  EXPECT_FLOAT_EQ(g, 0);
  EXPECT_FLOAT_EQ(b, 0);
  // A negative hue leaves the outputs untouched.
  r = g = b = 0.25f;
  ColorHsvToRgb(-10, 1, 1, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 0.25f);
  EXPECT_FLOAT_EQ(g, 0.25f);
  EXPECT_FLOAT_EQ(b, 0.25f);
  // Grey of any hue stays grey.
  ColorHsvToRgb(123, 0, 0.75f, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 0.75f);
  EXPECT_FLOAT_EQ(g, 0.75f);
  EXPECT_FLOAT_EQ(b, 0.75f);
}

TEST(ColorPickerHsv, GridAgreesWithPlainVersionAndRoundTrips) {
  for (int ri = 0; ri <= 255; ri += 15)
    for (int gi = 0; gi <= 255; gi += 15)
      for (int bi = 0; bi <= 255; bi += 15) {
        float r = ri / 255.0f, g = gi / 255.0f, b = bi / 255.0f;
        float h, s, v;
        ColorRgbToHsv(r, g, b, &h, &s, &v);
        Hsv want = SlowRgbToHsv(r, g, b);
        ASSERT_GE(h, 0);
        ASSERT_LT(h, 360);
        ASSERT_NEAR(s, want.s, 1e-5) << ri << " " << gi << " " << bi;
        ASSERT_NEAR(v, want.v, 1e-6);
        // The hexagonal hue matches the angle exactly at the six primaries
        // and secondaries and stays within a few degrees elsewhere.
        if (s > 0) {
          ASSERT_LT(HueDistance(h, want.h), 4.2) << ri << " " << gi << " " << bi;
        }
        float r2, g2, b2;
        ColorHsvToRgb(h, s, v, &r2, &g2, &b2);
        ASSERT_NEAR(r2, r, 1e-5);
        ASSERT_NEAR(g2, g, 1e-5);
        ASSERT_NEAR(b2, b, 1e-5);
      }
  for (int hi = 0; hi < 360; hi += 7)
    for (int si = 0; si <= 10; si += 2)
      for (int vi = 0; vi <= 10; vi += 5) {
        float r, g, b;
        ColorHsvToRgb(static_cast<float>(hi), si / 10.0f, vi / 10.0f, &r, &g, &b);
        Rgb want = SlowHsvToRgb(hi, si / 10.0, vi / 10.0);
        ASSERT_NEAR(r, want.r, 1e-5) << hi << " " << si << " " << vi;
        ASSERT_NEAR(g, want.g, 1e-5);
        ASSERT_NEAR(b, want.b, 1e-5);
      }
}

TEST(ColorPickerHsv, WheelColoursAtKnownAngles) {
  struct Case {
    int x, y;
    float r, g, b;
  } cases[] = {
      {50, 0, 1, 0, 0},     // straight up: hue 0, red
      {0, 50, 0.5f, 1, 0},  // left: hue 90, between yellow and green
      {50, 100, 0, 1, 1},   // down: hue 180, cyan
      {50, 50, 1, 1, 1},    // centre: white
  };
  for (const Case& c : cases) {
    float r, g, b;
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_TRUE(ColorWheelPoint(c.x, c.y, &r, &g, &b));
    EXPECT_NEAR(r, c.r, 1e-5);
    EXPECT_NEAR(g, c.g, 1e-5);
    EXPECT_NEAR(b, c.b, 1e-5);
  }
  float r, g, b;
  // Right is hue 270: blue-violet (0.5, 0, 1).
  ASSERT_TRUE(ColorWheelPoint(100, 50, &r, &g, &b));
  EXPECT_NEAR(r, 0.5f, 1e-5);
  EXPECT_NEAR(g, 0, 1e-5);
  EXPECT_NEAR(b, 1, 1e-5);
  // Corners lie outside the disc and are black.
  EXPECT_FALSE(ColorWheelPoint(0, 0, &r, &g, &b));
  EXPECT_EQ(r + g + b, 0);
  EXPECT_FALSE(ColorWheelPoint(99, 99, &r, &g, &b));
  // The disc holds the 7,843 points of radius 50 around (50, 50).
  int inside = 0;
  for (int y = 0; y < COLOR_WHEEL_DISC; y++)
    for (int x = 0; x < COLOR_WHEEL_DISC; x++) inside += ColorWheelPoint(x, y, &r, &g, &b);
  EXPECT_EQ(inside, 7843);
}

TEST(ColorPickerHsv, ChannelsClampToSixteenBits) {
  EXPECT_EQ(ColorChannel16(0), 0);
  EXPECT_EQ(ColorChannel16(1), 0xFFFF);
  EXPECT_EQ(ColorChannel16(0.5f), 32767);
  EXPECT_EQ(ColorChannel16(2.5f), 0xFFFF);
  EXPECT_EQ(ColorChannel16(-1), 0);
  EXPECT_EQ(ColorChannel16(NAN), 0);
}

}  // namespace
