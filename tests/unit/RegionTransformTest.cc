// The region's geometry and resampling on small client-side pictures whose
// every pixel is known: flips of odd and even sides, quarter and eighth
// turns, scales, and regions shown in a window larger than themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "paint/RegionTransform.h"

namespace {

// An XImage without a server: Xlib's accessors work on it after XInitImage.
struct Img {
  // im.data points into the vector beside it, so a copied Img would still point at the first one's
  // buffer.
  XImage im{};
  std::vector<char> data;
  Img(int width, int height, int depth) {
    im.width = width;
    im.height = height;
    im.format = ZPixmap;
    im.byte_order = LSBFirst;
    im.bitmap_unit = 32;
    im.bitmap_bit_order = LSBFirst;
    im.bitmap_pad = 32;
    im.depth = depth;
    im.bits_per_pixel = depth == 1 ? 1 : depth <= 8 ? 8 : 32;
    // Rows are padded to whole 32-bit units: 5 pixels at 32 bits take 20 bytes, and 10 pixels at 1
    // bit take 4.
    im.bytes_per_line = ((width * im.bits_per_pixel + 31) / 32) * 4;
    // The filler is neither zero nor a source value, so a pixel the resampler fails to write shows
    // up. A height of zero still gets one row.
    data.assign(static_cast<size_t>(im.bytes_per_line) * static_cast<size_t>(height ? height : 1),
                static_cast<char>(0x5a));
    im.data = data.data();
    // Has to come after the fields are set, because XInitImage chooses the pixel accessors from
    // them.
    XInitImage(&im);
  }
  unsigned long at(int x, int y) { return XGetPixel(&im, x, y); }
  void set(int x, int y, unsigned long v) { XPutPixel(&im, x, y, v); }
};

// Gives each pixel its own value as long as x stays below 64, and never 0, the value expected
// outside the source. (3, 2) gives 0x100000 + 132.
unsigned long Value(int x, int y) {
  return 0x100000ul + static_cast<unsigned long>(y * 64 + x + 1);
}

// At depth 8 the values are numbered from 1 and must fit in a byte, so w * h may be at most 255.
std::unique_ptr<Img> Source(int w, int h, int depth = 24) {
  auto s = std::make_unique<Img>(w, h, depth);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      s->set(x, y, depth == 8 ? static_cast<unsigned long>(y * w + x + 1) : Value(x, y));
  return s;
}

const double kPi = 3.14159265358979323846;

// The matrix is stored row by row: x' = m[0] * x + m[1] * y and y' = m[2] * x + m[3] * y.
void Rotation(double a, float m[4]) {
  m[0] = static_cast<float>(cos(a));
  m[1] = static_cast<float>(-sin(a));
  m[2] = static_cast<float>(sin(a));
  m[3] = static_cast<float>(cos(a));
}

// Where output pixel (x, y) must come from; false = outside the source.
using Rule = std::function<bool(int x, int y, int W, int H, int* sx, int* sy)>;

struct Case {
  const char* name;
  int W, H;
  // Maps source to output, whereas rule goes the other way, from an output pixel back to its
  // source pixel.
  float matrix[4];
  int outW, outH;  // expected bounding size
  Rule rule;
};

std::vector<Case> Cases() {
  float r90[4], r180[4], r270[4];
  Rotation(kPi / 2, r90);
  Rotation(kPi, r180);
  Rotation(-kPi / 2, r270);
  auto same = [](int x, int y, int, int, int* sx, int* sy) {
    *sx = x;
    *sy = y;
    return true;
  };
  // At width 5, output column 0 reads source column 4 and column 2 reads itself.
  auto flipX = [](int x, int y, int W, int, int* sx, int* sy) {
    *sx = W - 1 - x;
    *sy = y;
    return true;
  };
  auto flipY = [](int x, int y, int, int H, int* sx, int* sy) {
    *sx = x;
    *sy = H - 1 - y;
    return true;
  };
  auto both = [](int x, int y, int W, int H, int* sx, int* sy) {
    *sx = W - 1 - x;
    *sy = H - 1 - y;
    return true;
  };
  // y grows downward, so a positive angle turns clockwise on the screen.
  auto clockwise = [](int x, int y, int, int H, int* sx, int* sy) {
    *sx = y;
    *sy = H - 1 - x;
    return true;
  };
  // A 6 x 2 source becomes 2 x 6, and output (0, 0) reads source (5, 0), the old top right corner.
  auto counter = [](int x, int y, int W, int, int* sx, int* sy) {
    *sx = W - 1 - y;
    *sy = x;
    return true;
  };
  auto twice = [](int x, int y, int, int, int* sx, int* sy) {
    *sx = x / 2;
    *sy = y / 2;
    return true;
  };
  auto threeX = [](int x, int y, int, int, int* sx, int* sy) {
    *sx = x / 3;
    *sy = y;
    return true;
  };
  // Sampling is at pixel centres: output 0 has its centre at 0.5, which maps back to 1.0 and so
  // falls in source pixel 1, not 0.
  auto half = [](int x, int y, int, int, int* sx, int* sy) {
    *sx = 2 * x + 1;
    *sy = 2 * y + 1;
    return true;
  };
  std::vector<Case> c = {
      {"identity 5x3", 5, 3, {1, 0, 0, 1}, 5, 3, same},
      {"identity 4x4", 4, 4, {1, 0, 0, 1}, 4, 4, same},
      {"flipX odd width", 5, 3, {-1, 0, 0, 1}, 5, 3, flipX},
      {"flipX even width", 4, 3, {-1, 0, 0, 1}, 4, 3, flipX},
      {"flipX width 2", 2, 1, {-1, 0, 0, 1}, 2, 1, flipX},
      {"flipY odd height", 3, 5, {1, 0, 0, -1}, 3, 5, flipY},
      {"flipY even height", 3, 4, {1, 0, 0, -1}, 3, 4, flipY},
      {"both flips even", 4, 6, {-1, 0, 0, -1}, 4, 6, both},
      {"90 odd x even", 5, 4, {r90[0], r90[1], r90[2], r90[3]}, 4, 5, clockwise},
      {"90 even x odd", 4, 3, {r90[0], r90[1], r90[2], r90[3]}, 3, 4, clockwise},
      {"90 odd x odd", 3, 5, {r90[0], r90[1], r90[2], r90[3]}, 5, 3, clockwise},
      {"-90 even x even", 6, 2, {r270[0], r270[1], r270[2], r270[3]}, 2, 6, counter},
      {"180 odd", 5, 3, {r180[0], r180[1], r180[2], r180[3]}, 5, 3, both},
      {"180 even", 4, 2, {r180[0], r180[1], r180[2], r180[3]}, 4, 2, both},
      {"scale 2", 3, 2, {2, 0, 0, 2}, 6, 4, twice},
      {"scale 3 x only", 3, 2, {3, 0, 0, 1}, 9, 2, threeX},
      {"scale half", 4, 4, {0.5f, 0, 0, 0.5f}, 2, 2, half},
      {"1x1 flipped", 1, 1, {-1, 0, 0, -1}, 1, 1, both},
  };
  return c;
}

TEST(RegionTransform, TableOfExactTransforms) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    int bw = 0, bh = 0;
    // The bounding size is needed to build the images below, so a refusal ends the test here.
    ASSERT_TRUE(RegionBoundingSize(c.matrix, c.W, c.H, REGION_MAX_SIDE, &bw, &bh));
    EXPECT_EQ(bw, c.outW);
    EXPECT_EQ(bh, c.outH);
    float inv[4];
    ASSERT_TRUE(RegionMatrixInverse(c.matrix, inv));
    auto src = Source(c.W, c.H);
    Img out(bw, bh, 24), mask(bw, bh, 1), shape(bw, bh, 1);
    // The matrix acts about the centres, so the output's centre is passed in halves: an output 5
    // wide has it at 2.5. The result counts the output pixels that fall outside the source.
    long outside = RegionResampleImages(inv, &src->im, nullptr, &out.im, bw / 2.0f, bh / 2.0f,
                                        &mask.im, &shape.im);
    EXPECT_EQ(outside, 0);
    for (int y = 0; y < bh; y++)
      for (int x = 0; x < bw; x++) {
        int sx, sy;
        ASSERT_TRUE(c.rule(x, y, c.W, c.H, &sx, &sy));
        EXPECT_EQ(out.at(x, y), Value(sx, sy)) << "output (" << x << ", " << y << ")";
        EXPECT_EQ(mask.at(x, y), 1u);
        EXPECT_EQ(shape.at(x, y), 1u);
      }
  }
}

TEST(RegionTransform, FlipOfEvenWidthKeepsEveryColumn) {
  // The first and last source columns both survive a flip of width 4.
  auto src = Source(4, 1);
  float m[4] = {-1, 0, 0, 1}, inv[4];
  ASSERT_TRUE(RegionMatrixInverse(m, inv));
  Img out(4, 1, 24);
  // Output pixel 0 has its centre at 0.5, which is 1.5 left of the middle at 2. Flipped, that is
  // 3.5, inside column 3. Both masks are optional and left out here.
  EXPECT_EQ(RegionResampleImages(inv, &src->im, nullptr, &out.im, 2, 0.5f, nullptr, nullptr), 0);
  EXPECT_EQ(out.at(0, 0), Value(3, 0));
  EXPECT_EQ(out.at(3, 0), Value(0, 0));
  // Flipping twice gives the source back.
  Img back(4, 1, 24);
  auto again = std::make_unique<Img>(4, 1, 24);
  for (int x = 0; x < 4; x++) again->set(x, 0, out.at(x, 0));
  // A flip is its own inverse, so the same matrix undoes it.
  RegionResampleImages(inv, &again->im, nullptr, &back.im, 2, 0.5f, nullptr, nullptr);
  for (int x = 0; x < 4; x++) EXPECT_EQ(back.at(x, 0), Value(x, 0));
}

TEST(RegionTransform, EightBitImagesAndSourceMasks) {
  auto src = Source(4, 3, 8);
  Img srcMask(4, 3, 1);
  // A checkerboard, so a mask that is not flipped along with the picture differs at every pixel of
  // this even width.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) srcMask.set(x, y, (x + y) % 2);
  float m[4] = {-1, 0, 0, 1}, inv[4];
  ASSERT_TRUE(RegionMatrixInverse(m, inv));
  Img out(4, 3, 8), mask(4, 3, 1);
  RegionResampleImages(inv, &src->im, &srcMask.im, &out.im, 2, 1.5f, &mask.im, nullptr);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 4; x++) {
      // Colours are copied for every pixel, including those the source mask hides.
      EXPECT_EQ(out.at(x, y), static_cast<unsigned long>(y * 4 + (3 - x) + 1));
      EXPECT_EQ(mask.at(x, y), static_cast<unsigned long>((3 - x + y) % 2));
    }
}

TEST(RegionTransform, EighthTurnMasksTheCorners) {
  float m[4], inv[4];
  Rotation(kPi / 4, m);
  int bw, bh;
  ASSERT_TRUE(RegionBoundingSize(m, 8, 8, REGION_MAX_SIDE, &bw, &bh));
  EXPECT_EQ(bw, 11);  // 8 * sqrt(2) rounded
  EXPECT_EQ(bh, 11);
  ASSERT_TRUE(RegionMatrixInverse(m, inv));
  auto src = Source(8, 8);
  Img out(bw, bh, 24), mask(bw, bh, 1), shape(bw, bh, 1);
  long outside = RegionResampleImages(inv, &src->im, nullptr, &out.im, bw / 2.0f, bh / 2.0f,
                                      &mask.im, &shape.im);
  int in = 0;
  for (int y = 0; y < bh; y++)
    for (int x = 0; x < bw; x++) {
      // With no source mask, the mask and the plain shape have to agree everywhere.
      EXPECT_EQ(mask.at(x, y), shape.at(x, y));
      if (mask.at(x, y)) {
        in++;
        // Every shown pixel is a source pixel.
        unsigned long v = out.at(x, y) - 0x100000ul - 1;
        // With the base taken off, v is y * 64 + x, so the remainder is the source column and the
        // quotient the row. A value below the base wraps to a huge number and fails the row check.
        EXPECT_LT(v % 64, 8u);
        EXPECT_LT(v / 64, 8u);
      } else {
        EXPECT_EQ(out.at(x, y), 0u) << "pixels outside the source are defined";
      }
    }
  EXPECT_EQ(outside, static_cast<long>(bw) * bh - in);
  for (auto [x, y] : {std::pair{0, 0}, {bw - 1, 0}, {0, bh - 1}, {bw - 1, bh - 1}})
    EXPECT_EQ(mask.at(x, y), 0u) << "corner " << x << ", " << y;
  EXPECT_EQ(mask.at(bw / 2, bh / 2), 1u);
  EXPECT_EQ(mask.at(bw / 2, 0), 1u) << "the rotated corner reaches the top edge";
  // The area is kept within the jaggies of nearest-neighbour sampling.
  EXPECT_GT(in, 64 - 12);
  EXPECT_LT(in, 64 + 12);
}

TEST(RegionTransform, TinyRegionInALargerWindowIsMaskedOutside) {
  // A 3 x 2 region whose window was made 10 x 10: the rest is defined and
  // masked out, the content stays at the top left.
  auto src = Source(3, 2);
  float m[4] = {1, 0, 0, 1}, inv[4];
  ASSERT_TRUE(RegionMatrixInverse(m, inv));
  Img out(10, 10, 24), mask(10, 10, 1), shape(10, 10, 1);
  // The centre passed is that of the 3 x 2 content, not of the window, which is what keeps the
  // content at the top left.
  long outside =
      RegionResampleImages(inv, &src->im, nullptr, &out.im, 1.5f, 1.0f, &mask.im, &shape.im);
  EXPECT_EQ(outside, 100 - 6);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) {
      bool in = x < 3 && y < 2;
      EXPECT_EQ(mask.at(x, y), in ? 1u : 0u);
      EXPECT_EQ(out.at(x, y), in ? Value(x, y) : 0u);
    }
}

TEST(RegionTransform, SingularAndNonFiniteMatricesAreRefused) {
  // The sevens show whether a refused inversion writes to its output.
  float inv[4] = {7, 7, 7, 7};
  float zero[4] = {0, 0, 0, 1};
  EXPECT_FALSE(RegionMatrixInverse(zero, inv));
  EXPECT_EQ(inv[0], 7) << "left alone";
  float nan = std::numeric_limits<float>::quiet_NaN();
  float inf = std::numeric_limits<float>::infinity();
  float bad[4] = {nan, 0, 0, 1}, huge[4] = {inf, 0, 0, 1};
  EXPECT_FALSE(RegionMatrixInverse(bad, inv));
  EXPECT_FALSE(RegionMatrixInverse(huge, inv));
  int bw, bh;
  EXPECT_FALSE(RegionBoundingSize(bad, 4, 4, REGION_MAX_SIDE, &bw, &bh));
  EXPECT_FALSE(RegionBoundingSize(huge, 4, 4, REGION_MAX_SIDE, &bw, &bh));
  float big[4] = {10000, 0, 0, 1};
  // 4 * 10000 = 40000 is over the side limit, while 3 * 10000 = 30000 is still accepted.
  EXPECT_FALSE(RegionBoundingSize(big, 4, 4, REGION_MAX_SIDE, &bw, &bh));
  EXPECT_TRUE(RegionBoundingSize(big, 3, 4, REGION_MAX_SIDE, &bw, &bh));
  EXPECT_EQ(bw, 30000);
  float flat[4] = {1, 0, 0, 0.01f};
  // 4 * 0.01 = 0.04 rounds to a height of 0, which is refused.
  EXPECT_FALSE(RegionBoundingSize(flat, 4, 4, REGION_MAX_SIDE, &bw, &bh)) << "no zero-high box";
  // NaN becomes 0, values beyond int stop at its ends, and the fraction is cut toward zero, so
  // -2.7 gives -2 and not -3.
  EXPECT_EQ(RegionTruncate(nan), 0);
  EXPECT_EQ(RegionTruncate(1e300), INT_MAX);
  EXPECT_EQ(RegionTruncate(-1e300), INT_MIN);
  EXPECT_EQ(RegionTruncate(-2.7), -2);
}

// Grips are numbered row by row over a 3 x 3 grid, from 0 at the top left through 4 in the centre
// to 8 at the bottom right. Both matrices must give the same positions, so a grip keeps its place
// on the screen when the picture is flipped.
TEST(RegionTransform, GripPointsFollowTheScreenWhateverTheFlips) {
  float id[4] = {1, 0, 0, 1}, flipped[4] = {-1, 0, 0, -1};
  for (float* m : {id, flipped}) {
    float g[9][2];
    RegionGripsOf(m, 40, 20, 1, g);
    EXPECT_FLOAT_EQ(g[0][0], -20);
    EXPECT_FLOAT_EQ(g[0][1], -10);
    EXPECT_FLOAT_EQ(g[2][0], 20);
    EXPECT_FLOAT_EQ(g[8][1], 10);
    EXPECT_FLOAT_EQ(g[4][0], 0);
    EXPECT_FLOAT_EQ(g[7][1], 10);
  }
  float g[9][2];
  RegionGripsOf(id, 40, 20, 4, g);
  // Half the width times the zoom: 20 * 4 = 80.
  EXPECT_FLOAT_EQ(g[8][0], 80) << "zoomed";
  float c[4][2];
  RegionCornersOf(flipped, 5, 3, 2.5f, 1.5f, 1, c);
  // Unlike grips, corners follow the source: its top left is (-2.5, -1.5) from the centre, flips
  // to (2.5, 1.5), and adding the centre gives (5, 3).
  EXPECT_FLOAT_EQ(c[0][0], 5);  // the source's top-left lands at the right
  EXPECT_FLOAT_EQ(c[0][1], 3);
  EXPECT_FLOAT_EQ(c[2][0], 0);
}

TEST(RegionTransform, MatrixComposition) {
  float r[4], s[4], out[4];
  Rotation(kPi / 2, r);
  // The scales apply before the turn, so they multiply the columns: {0, -1, 1, 0} with 2 and -1
  // gives {0, 1, 2, 0}. Scaling after the turn would give {0, -2, -1, 0}.
  RegionMatrixCompose(r, 2, -1, out);
  EXPECT_NEAR(out[0], 0, 1e-6);
  EXPECT_NEAR(out[1], 1, 1e-6);
  EXPECT_NEAR(out[2], 2, 1e-6);
  EXPECT_NEAR(out[3], 0, 1e-6);
  Rotation(kPi / 4, s);
  RegionMatrixMultiply(s, s, out);
  // Two eighth turns make a quarter turn; the tolerance absorbs float rounding.
  for (int i = 0; i < 4; i++) EXPECT_NEAR(out[i], r[i], 1e-6);
  RegionMatrixIdentity(out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
}

}  // namespace
