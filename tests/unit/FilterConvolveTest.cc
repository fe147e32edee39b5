#include <algorithm>
#include <cmath>

#include "FilterTestSupport.h"

using namespace filtertest;

namespace {

// The convolution rule as written: extended-precision sums over the taps
// inside the picture, divisor at least 1, truncation, offsets, clamp.
RasterImage* ReferenceKernel(RasterImage* in, const float* k, int n, const unsigned char* offsets,
                             bool absolute) {
  int w = in->width, h = in->height;
  RasterImage* out = ImageCreateRgb(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      long double d = 0, s[3] = {0, 0, 0};
      for (int ky = std::max(0, n / 2 - y); ky < n && y + ky - n / 2 < h; ky++)
        for (int kx = std::max(0, n / 2 - x); kx < n && x + kx - n / 2 < w; kx++) {
          int sx = x + kx - n / 2, sy = y + ky - n / 2;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          long double wt = k[ky * n + kx];
          const unsigned char* p = ImagePixelColor(in, sx, sy);
          d += wt;
          for (int c = 0; c < 3; c++) s[c] += wt * p[c];
        }
      if (!(d > 0)) d = 1;
      for (int c = 0; c < 3; c++) {
        long double v = s[c];
        if (absolute && v < 0) v = -v;
        long long q = static_cast<long long>(v / d) + (offsets ? offsets[c] : 0);
        out->pixels[(static_cast<size_t>(y) * w + x) * 3 + c] =
            static_cast<unsigned char>(q < 0     ? 0
                                       : q > 255 ? 255
                                                 : q);
      }
    }
  return out;
}

const float SHARPEN[9] = {-1, -2, -1, -2, 20, -2, -1, -2, -1};
const float ABUSER[9] = {-2, -2, 4, -3, -7, -2, -1, 2, 6};
const float EDGE[9] = {-1, -2, 0, -2, 0, 2, 0, 2, 1};
// Weights at the edge of the 16-bit sample loop (|weights| add up to 127
// and 128) and just past it (129), an odd divisor with negative taps.
const float WIDE127[9] = {10, 10, 10, 10, 40, 10, 10, 10, 17};
const float WIDE128[9] = {-20, -20, -20, -20, 7, 10, 10, 10, 11};
const float WIDE129[9] = {10, 10, 10, 10, 40, 10, 10, 10, 19};
const float ODD17[9] = {-3, 5, -3, 5, 9, 5, -3, 5, -3};

struct Case {
  const char* name;
  ImageFilterProc filter;
  RasterImage* (*input)();
  std::vector<int> expected;  // one grey value per pixel (all channels)
  const char* trace;
};

RasterImage* Flat4x3() { return Flat(4, 3, 100, 100, 100); }
RasterImage* Flat4x4() { return Flat(4, 4, 50, 50, 50); }
RasterImage* Black3x3() { return Flat(3, 3, 0, 0, 0); }
RasterImage* Dot3x3() { return Grey(3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0}); }
RasterImage* Column1x6() { return Grey(1, 6, {0, 10, 20, 30, 40, 50}); }
RasterImage* Blur5(RasterImage* in) {
  int saved = smoothMaskSize;
  smoothMaskSize = 5;
  RasterImage* out = ImageBoxBlur(in);
  smoothMaskSize = saved;
  return out;
}

}  // namespace

TEST(FilterConvolve, SmallPicturesGiveExactPixels) {
  const Case cases[] = {
      // Border pixels use only the weights of the taps that exist, for
      // sums and divisor alike, so a flat area stays flat everywhere.
      {"sharpen flat", ImageSharpenKernel, Flat4x3, std::vector<int>(12, 100), "sharpen\n"},
      // Flat 50: inside 0, top/left 50, bottom/right 150, corners 50, 0,
      // 0 and 250; then stretched by 255 / 250.
      {"edge flat",
       ImageEdgeKernel,
       Flat4x4,
       {51, 51, 51, 0, 51, 0, 0, 153, 51, 0, 0, 153, 0, 153, 153, 255},
       "edge detect filter\n"},
      {"edge black", ImageEdgeKernel, Black3x3, std::vector<int>(9, 0), "edge detect filter\n"},
      {"emboss black", ImageEmbossKernel, Black3x3, std::vector<int>(9, 255), "emboss\n"},
      // The abuser kernel sums to -5: no division, clamps at both ends.
      {"abuser dot",
       ImageAbuserKernel,
       Dot3x3,
       {255, 255, 0, 0, 0, 0, 255, 0, 0},
       "the abuser filter, see iprocess to modify me.\n"},
      {"blur 5 column", Blur5, Column1x6, {10, 15, 20, 30, 35, 40}, "blur, AKA smooth.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage* in = c.input();
    RasterImage* out;
    std::string trace = Traced(c.filter, in, &out);
    EXPECT_EQ(trace, c.trace);
    ASSERT_NE(out, in);
    EXPECT_EQ(out->mapSize, 0);
    EXPECT_EQ(out->references, 1);
    for (int ch = 0; ch < 3; ch++) EXPECT_EQ(Channel(out, ch), c.expected);
    Done(in, out);
  }
}

TEST(FilterConvolve, MatchesDirectRuleOnRandomPictures) {
  ParamGuard guard;
  float random5[25];
  Lcg g(7);
  for (float& v : random5)
    v = static_cast<float>(static_cast<int>(g.Next() % 2001) - 1000) / 64.0f;  // fractional weights
  unsigned char offsets[3] = {128, 0, 200}, even[3] = {128, 128, 128};
  struct K {
    const float* k;
    int n;
    const unsigned char* off;
    bool abs;
  } kernels[] = {
      {SHARPEN, 3, nullptr, false}, {ABUSER, 3, nullptr, false},  {EDGE, 3, nullptr, true},
      {EDGE, 3, offsets, false},    {random5, 5, nullptr, false}, {random5, 5, offsets, true},
      {EDGE, 3, even, false},       {SHARPEN, 3, even, true},     {WIDE127, 3, nullptr, false},
      {WIDE128, 3, even, false},    {WIDE129, 3, nullptr, true},  {ODD17, 3, nullptr, false},
      {ODD17, 3, even, true}};
  for (int seed = 1; seed <= 3; seed++) {
    RasterImage* in =
        seed == 3 ? Smooth(41, 29, seed) : Random(41 - seed, 29 + seed, seed, seed == 2 ? 4 : 256);
    for (const K& k : kernels) {
      RasterImage* out = ImageApplyKernel(in, const_cast<float*>(k.k), k.n,
                                          const_cast<unsigned char*>(k.off), k.abs);
      RasterImage* ref = ReferenceKernel(in, k.k, k.n, k.off, k.abs);
      EXPECT_EQ(FirstDifference(out, ref), -1) << "seed " << seed << " kernel " << &k - kernels;
      ImageRelease(out);
      ImageRelease(ref);
    }
    ImageRelease(in);
  }
}

// The 3 x 3 sample loop divides by a multiply-shift on 32 bits: it must
// give the quotient for every sum a kernel with |weights| adding up to at
// most 128 can make, for every divisor such a kernel can have; so must the
// stretch of edge and emboss for every brightest value.
TEST(FilterConvolve, MultiplyShiftDividesExactlyOverTheWholeRange) {
  for (uint32_t most = 1; most <= 128; most++) {
    uint32_t top = most * 255;
    for (uint32_t d = 1; d <= most; d++) {
      FilterDivider div = FilterDividerFor(d, top);
      ASSERT_LE(static_cast<uint64_t>(top) * div.mul, UINT32_MAX) << d << " " << top;
      for (uint32_t a = 0; a <= top; a++)
        if ((a * div.mul) >> div.shift != a / d) FAIL() << a << " / " << d << " up to " << top;
    }
  }
  // The stretch to the brightest value m: v * 255 / m for v up to m.
  for (uint32_t m = 1; m <= 255; m++) {
    FilterDivider div = FilterDividerFor(m, 255 * m);
    ASSERT_LE(255ull * m * div.mul, UINT32_MAX) << m;
    for (uint32_t a = 0; a <= 255 * m; a++)
      if ((a * div.mul) >> div.shift != a / m) FAIL() << a << " / " << m;
  }
}

TEST(FilterConvolve, BoxBlurRunningSumsMatchDirectMean) {
  ParamGuard guard;
  RasterImage* in = Random(37, 23, 11);
  for (int n : {1, 3, 4, 5, 9, 25, 45, 999}) {
    SCOPED_TRACE(n);
    std::vector<float> ones(static_cast<size_t>(n) * n, 1.0f);
    smoothMaskSize = n;
    testing::internal::CaptureStdout();
    RasterImage* out = ImageBoxBlur(in);
    testing::internal::GetCapturedStdout();
    RasterImage* viaKernel = ImageApplyKernel(in, ones.data(), n, nullptr, False);
    RasterImage* ref = ReferenceKernel(in, ones.data(), n, nullptr, false);
    EXPECT_EQ(FirstDifference(out, ref), -1);
    EXPECT_EQ(FirstDifference(viaKernel, ref), -1);
    ImageRelease(out);
    ImageRelease(viaKernel);
    ImageRelease(ref);
  }
  ImageRelease(in);
}

TEST(FilterConvolve, LargestMaskOnLargePictureStaysCheap) {
  // Mask 999 on a picture about its size: the running sums keep this
  // linear in the picture size, whatever the mask.
  ParamGuard guard;
  smoothMaskSize = 999;
  RasterImage* in = Random(1200, 900, 5);
  testing::internal::CaptureStdout();
  RasterImage* out = ImageBoxBlur(in);
  testing::internal::GetCapturedStdout();
  // The window of (600, 450) covers all rows and the columns 101..1099.
  long long centre[3] = {0, 0, 0};
  for (int y = 0; y < 900; y++)
    for (int x = 101; x <= 1099; x++)
      for (int c = 0; c < 3; c++)
        centre[c] += in->pixels[(static_cast<size_t>(y) * 1200 + x) * 3 + c];
  const unsigned char* p = out->pixels + (static_cast<size_t>(450) * 1200 + 600) * 3;
  for (int c = 0; c < 3; c++) EXPECT_EQ(p[c], centre[c] / (900 * 999));
  Done(in, out);
}

TEST(FilterConvolve, MappedInputGivesSameRgbResult) {
  RasterImage* rgb = Random(9, 7, 3);
  for (int mapSize : {63, 300}) {
    RasterImage* mapped = MappedCopy(rgb, mapSize);
    RasterImage* expectIn = ImageCreateRgb(9, 7);
    std::vector<int> px = Pixels(mapped);
    for (size_t i = 0; i < px.size(); i++) expectIn->pixels[i] = static_cast<unsigned char>(px[i]);
    for (ImageFilterProc f : {ImageBoxBlur, ImageSharpenKernel, ImageAbuserKernel, ImageEdgeKernel,
                              ImageEmbossKernel}) {
      testing::internal::CaptureStdout();
      RasterImage* a = f(mapped);
      RasterImage* b = f(expectIn);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(a->mapSize, 0);
      EXPECT_EQ(a->width, 9);
      EXPECT_EQ(a->height, 7);
      EXPECT_EQ(FirstDifference(a, b), -1) << mapSize;
      ImageRelease(a);
      ImageRelease(b);
    }
    ImageRelease(expectIn);
    ImageRelease(mapped);
  }
  ImageRelease(rgb);
}

TEST(FilterConvolve, StretchAndGreyWorkOnTheMapOfAMappedImage) {
  RasterImage* im = ImageCreateMapped(2, 1, 2);
  const unsigned char map[6] = {10, 20, 30, 100, 50, 0};
  memcpy(im->mapColors, map, 6);
  im->pixels[0] = 1, im->pixels[1] = 0;
  ImageStretchToMax(im);
  EXPECT_EQ(std::vector<int>(im->mapColors, im->mapColors + 6),
            (std::vector<int>{25, 51, 76, 255, 127, 0}));
  ImageGreyInPlace(im);
  // (11 * 25 + 16 * 51 + 5 * 76) >> 5 = 45; (11 * 255 + 16 * 127) >> 5 = 151.
  EXPECT_EQ(std::vector<int>(im->mapColors, im->mapColors + 6),
            (std::vector<int>{45, 45, 45, 151, 151, 151}));
  EXPECT_EQ(im->pixels[0], 1);
  ImageRelease(im);

  RasterImage* black = Flat(2, 2, 0, 0, 0);
  ImageStretchToMax(black);
  EXPECT_EQ(Pixels(black), std::vector<int>(12, 0));
  ImageRelease(black);
}
