// The fractal generators: the FFT against a direct transform, the spectrum's
// symmetry, and the plasma and terrain images' determinism and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "image/Image.h"
#include "tools/Fractal.h"

namespace {

// Takes over the caller's reference and gives it back at the end of the test, also when an ASSERT
// returns early. A copied holder would release the same picture twice.
struct ImageHolder {
  RasterImage* im;
  explicit ImageHolder(RasterImage* i) : im(i) {}
  ~ImageHolder() {
    if (im) ImageRelease(im);
  }
  // Rows follow each other without padding: a 57x41 plasma has 2337 bytes, a 64x40 RGB picture
  // 7680.
  size_t bytes() const { return static_cast<size_t>(im->width) * im->height * im->bytesPerPixel; }
};

}  // namespace

TEST(FractalFft, MatchesTheDirectTransform) {
  const int rows = 4, cols = 8;
  for (int sign : {-1, 1}) {
    srand48(5);
    // The array counts from 1: complex number k has its real part at 2k + 1 and its imaginary part
    // at 2k + 2. For 4x8 points that uses slots 1 to 64 and leaves slot 0 alone.
    std::vector<float> data(2 * rows * cols + 2, 0.0f);
    for (int k = 1; k <= 2 * rows * cols; k++)
      data[static_cast<size_t>(k)] = static_cast<float>(drand48() - 0.5);
    // The transform works in place, so the input is copied first for the direct sum.
    std::vector<std::complex<double>> in(static_cast<size_t>(rows) * cols);
    for (int k = 0; k < rows * cols; k++)
      in[static_cast<size_t>(k)] = {data[static_cast<size_t>(2 * k + 1)],
                                    data[static_cast<size_t>(2 * k + 2)]};
    // The dimensions count from 1 as well, so dims[0] is a filler.
    const int dims[3] = {0, rows, cols};
    FractalFft(data.data(), dims, 2, sign);
    for (int i = 0; i < rows; i++)
      for (int j = 0; j < cols; j++) {
        // The sum is not divided by the number of points for either sign, so FractalFft is
        // expected not to scale.
        std::complex<double> sum = 0;
        for (int a = 0; a < rows; a++)
          for (int b = 0; b < cols; b++)
            sum += in[static_cast<size_t>(a) * cols + b] *
                   std::polar(1.0, sign * 2 * M_PI *
                                       (static_cast<double>(i) * a / rows +
                                        static_cast<double>(j) * b / cols));
        size_t k = static_cast<size_t>(i) * cols + j;
        // The transform runs on float data and the direct sum in double, so they agree only to
        // within a tolerance.
        EXPECT_NEAR(data[2 * k + 1], sum.real(), 1e-4) << sign << " " << i << "," << j;
        EXPECT_NEAR(data[2 * k + 2], sum.imag(), 1e-4) << sign << " " << i << "," << j;
      }
  }
}

TEST(FractalSpectrum, IsHermitianSoTheSurfaceIsReal) {
  srand48(9);
  // The function allocates the array and the caller frees it with free(). It has the same layout,
  // counted from 1, here with 32 * 32 complex numbers.
  float* a = nullptr;
  FractalSynthesizeSpectrum(&a, 32, 1.2);
  ASSERT_NE(a, nullptr);
  double maxRe = 0, maxIm = 0;
  for (int k = 0; k < 32 * 32; k++) {
    maxRe = std::fmax(maxRe, std::fabs(a[2 * k + 1]));
    maxIm = std::fmax(maxIm, std::fabs(a[2 * k + 2]));
  }
  EXPECT_GT(maxRe, 0.0);
  // Rounding leaves small imaginary parts, so they are measured against the largest real part.
  EXPECT_LT(maxIm, maxRe * 1e-4);
  free(a);
}

TEST(FractalPlasma, DeterministicAndWithinTheMap) {
  srand48(1234);
  ImageHolder a(FractalPlasmaImage(57, 41));
  srand48(1234);
  ImageHolder b(FractalPlasmaImage(57, 41));
  // No srand48 before this one: the generator runs on from b, so c has to differ.
  ImageHolder c(FractalPlasmaImage(57, 41));
  ASSERT_TRUE(a.im && b.im && c.im);
  EXPECT_EQ(a.im->mapSize, FRACTAL_PLASMA_COLORS);
  EXPECT_EQ(a.im->bytesPerPixel, 1);
  EXPECT_EQ(memcmp(a.im->pixels, b.im->pixels, a.bytes()), 0) << "same seed, same image";
  EXPECT_NE(memcmp(a.im->pixels, c.im->pixels, a.bytes()), 0) << "the next press differs";
  for (int y = 0; y < 41; y++)
    for (int x = 0; x < 57; x++) {
      int v = a.im->pixels[static_cast<size_t>(y) * 57 + x];
      // The four corners hold random values directly and may be 0. The other pixels are computed
      // and are at least 1.
      bool corner = (x == 0 || x == 56) && (y == 0 || y == 40);
      ASSERT_LT(v, FRACTAL_PLASMA_COLORS);
      if (!corner) {
        ASSERT_GT(v, 0) << "computed values are never 0, at " << x << "," << y;
      }
    }
}

TEST(FractalPlasma, ColourMapRamps) {
  srand48(1);
  ImageHolder a(FractalPlasmaImage(3, 3));
  const unsigned char* m = a.im->mapColors;
  // The ramps are 20 entries long, so one step is 12.75: entry 1 has green 12. Entry 99 is 19
  // steps into the fall of blue, 255 - 242 = 13.
  auto at = [&](int i) { return std::vector<int>{m[i * 3], m[i * 3 + 1], m[i * 3 + 2]}; };
  EXPECT_EQ(at(0), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(at(1), (std::vector<int>{255, 12, 0}));
  EXPECT_EQ(at(20), (std::vector<int>{255, 255, 0}));
  EXPECT_EQ(at(40), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(at(60), (std::vector<int>{0, 0, 255}));
  EXPECT_EQ(at(80), (std::vector<int>{255, 0, 255}));
  EXPECT_EQ(at(99), (std::vector<int>{255, 0, 13}));
}

TEST(FractalPlasma, OnePixelIsTheLastCornerValue) {
  srand48(77);
  // In a 1x1 picture all four corners are the same pixel and the last one written stays. The test
  // draws the same four numbers beforehand, so the generator has to draw its corners first and in
  // this order; d[3] = 0.5 would give 49.
  double d[4];
  for (double& v : d) v = drand48();
  srand48(77);
  ImageHolder a(FractalPlasmaImage(1, 1));
  EXPECT_EQ(a.im->pixels[0], static_cast<int>(d[3] * 99));
}

TEST(FractalPlasma, ThinBoxesSubdivideAlongTheirLength) {
  srand48(3);
  ImageHolder tall(FractalPlasmaImage(1, 300));
  // The two ends are left out because they are corners and may be 0.
  for (int y = 1; y < 299; y++) ASSERT_GT(tall.im->pixels[y], 0) << y;
  // A long thin box finishes quickly: each quarter is visited once.
  ImageHolder wide(FractalPlasmaImage(20000, 2));
  for (int x = 1; x < 19999; x++) ASSERT_GT(wide.im->pixels[x], 0) << x;
}

TEST(FractalTerrain, CloudsAreWhiteOnBlue) {
  srand48(42);
  ImageHolder a(FractalTerrainImage(64, 40, true));
  srand48(42);
  ImageHolder b(FractalTerrainImage(64, 40, true));
  ASSERT_TRUE(a.im && b.im);
  EXPECT_EQ(a.im->mapSize, 0);
  EXPECT_EQ(memcmp(a.im->pixels, b.im->pixels, a.bytes()), 0);
  int white = 0, blue = 0;
  for (size_t i = 0; i < a.bytes(); i += 3) {
    // Blue is always full and red equals green, so one number says how white a pixel is: 0 is
    // plain sky, over 200 counts as near white.
    const unsigned char* p = a.im->pixels + i;
    ASSERT_EQ(p[2], 255);
    ASSERT_EQ(p[0], p[1]);
    if (p[0] == 0) blue++;
    if (p[0] > 200) white++;
  }
  EXPECT_GT(blue, 0);
  EXPECT_GT(white, 0) << "the surface spans -1..1, so some clouds are near white";
}

TEST(FractalTerrain, LandscapeIsWaterOrLand) {
  srand48(43);
  ImageHolder a(FractalTerrainImage(100, 70, false));
  ImageHolder again(FractalTerrainImage(100, 70, false));
  EXPECT_NE(memcmp(a.im->pixels, again.im->pixels, a.bytes()), 0) << "every press is new";
  std::set<int> land;
  // Each colour is packed into one int to make it a set key: (16, 32, 0) becomes 0x102000.
  for (const auto& c : landscapeColors) land.insert(c[0] << 16 | c[1] << 8 | c[2]);
  int water = 0, ground = 0;
  for (size_t i = 0; i < a.bytes(); i += 3) {
    const unsigned char* p = a.im->pixels + i;
    // The blue byte separates the classes: 255 is water, while a land colour has 0 there and has
    // to come from the table.
    if (p[2] == 255) {
      ASSERT_EQ(p[0], p[1]);
      water++;
    } else {
      ASSERT_EQ(p[2], 0);
      ASSERT_TRUE(land.count(p[0] << 16 | p[1] << 8 | p[2])) << "a colour of the land table";
      ground++;
    }
  }
  EXPECT_GT(water, 0);
  EXPECT_GT(ground, 0);
}

TEST(FractalTerrain, OnePixelBoxesUseTheGridOrigin) {
  srand48(8);
  ImageHolder a(FractalTerrainImage(1, 1, true));
  // These two are only made and released: a picture one pixel wide or high has to be finished like
  // any other.
  ImageHolder b(FractalTerrainImage(1, 33, false));
  ImageHolder c(FractalTerrainImage(33, 1, false));
  EXPECT_EQ(a.im->pixels[2], 255);
}
