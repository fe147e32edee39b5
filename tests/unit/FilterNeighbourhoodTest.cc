#include <algorithm>
#include <cmath>
#include <map>
#include <stdlib.h>

#include "FilterTestSupport.h"

using namespace filtertest;

namespace {

// Oil paint as the rule reads: three fresh 64-bin histograms per pixel,
// window visited row by row, first bin to reach the best count wins.
RasterImage* ReferenceOil(const RasterImage* in, int mask) {
  int w = in->width, h = in->height, half = mask / 2;
  RasterImage* out = ImageCreateRgb(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        int count[64] = {0}, best = 0, chosen = 0;
        for (int r = std::max(0, y - half); r <= std::min(h - 1, y + half); r++)
          for (int q = std::max(0, x - half); q <= std::min(w - 1, x + half); q++) {
            int v = ImagePixelColor(in, q, r)[c];
            if (++count[v >> 2] > best) best = count[v >> 2], chosen = v;
          }
        out->pixels[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>(chosen);
      }
  return out;
}

// Median by sorting the whole window.
RasterImage* ReferenceMedian(const RasterImage* in, int mask) {
  int w = in->width, h = in->height;
  int n = std::min(mask, std::min(w, h)), half = n / 2;
  RasterImage* out = ImageCreateRgb(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        std::vector<int> v;
        for (int r = std::max(0, y - half); r <= std::min(h - 1, y + half); r++)
          for (int q = std::max(0, x - half); q <= std::min(w - 1, x + half); q++)
            v.push_back(ImagePixelColor(in, q, r)[c]);
        std::sort(v.begin(), v.end());
        size_t m = v.size();
        int o = m % 2 ? v[m / 2] : (v[m / 2 - 1] + v[m / 2]) / 2;
        out->pixels[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<unsigned char>(o);
      }
  return out;
}

// Spread with the library's own drand48 calls.
void ReferenceSpread(RasterImage* im, int d) {
  int w = im->width, h = im->height, bpp = im->mapSize ? im->bytesPerPixel : 3;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int xlo = std::max(0, x - d), xhi = x + d < w ? x + d : w - 1;
      int px = xlo + static_cast<int>((xhi - xlo) * drand48());
      int ylo = std::max(0, y - d), yhi = y + d < h ? y + d : h - 1;
      int py = ylo + static_cast<int>((yhi - ylo) * drand48());
      for (int k = 0; k < bpp; k++)
        std::swap(im->pixels[(static_cast<size_t>(y) * w + x) * bpp + k],
                  im->pixels[(static_cast<size_t>(py) * w + px) * bpp + k]);
    }
}

double ReferenceGauss() {
  long s = 0;
  for (int i = 0; i < 4; i++) s += lrand48() & 0x7fff;
  return s * 5.28596089837e-05 - 3.46410161514;
}

RasterImage* ReferenceNoise(const RasterImage* in, int variance) {
  RasterImage* out = ImageCreateRgb(in->width, in->height);
  int k = 2 * variance;
  for (int y = 0; y < in->height; y++)
    for (int x = 0; x < in->width; x++)
      for (int c = 0; c < 3; c++) {
        int v = static_cast<int>(ReferenceGauss() * k + ImagePixelColor(in, x, y)[c]);
        out->pixels[(static_cast<size_t>(y) * in->width + x) * 3 + c] =
            static_cast<unsigned char>(std::clamp(v, 0, 255));
      }
  return out;
}

RasterImage* Apply(ImageFilterProc f, RasterImage* in) {
  RasterImage* out;
  Traced(f, in, &out);
  return out;
}

}  // namespace

TEST(FilterNeighbourhood, TracesAndResultKinds) {
  struct T {
    ImageFilterProc f;
    const char* trace;
  } cases[] = {{ImagePaintByNumbers, "paint-by-numbers, BKA oil  \n"},
               {ImageMedianDespeckle, "de-speckle\n"},
               {ImagePixelBlocks, "pixelize\n"},
               {ImageGaussNoise, "image noise added\n"},
               {ImageBlendArea, "blend an area\n"},
               {ImageEdgeSmooth, "dirfilt, AKA edge smooth\n"},
               {ImageSpreadPixels, "spreading pixels\n"}};
  RasterImage* rgb = Random(6, 5, 1);
  for (const T& c : cases) {
    SCOPED_TRACE(c.trace);
    RasterImage* mapped = MappedCopy(rgb, 30);
    RasterImage* out;
    EXPECT_EQ(Traced(c.f, mapped, &out), c.trace);
    if (c.f == ImageSpreadPixels) {
      EXPECT_EQ(out, mapped);
      EXPECT_EQ(out->mapSize, 30);
    } else {
      EXPECT_NE(out, mapped);
      EXPECT_EQ(out->mapSize, 0);
      EXPECT_EQ(out->references, 1);
    }
    Done(mapped, out);
  }
  ImageRelease(rgb);
}

TEST(FilterNeighbourhood, OilPaintPicksFullestBinFirstReached) {
  ParamGuard guard;
  oilMaskSize = 3;
  struct Case {
    const char* name;
    std::vector<int> in;  // 3 x 3 grey
    int centre;
  } cases[] = {
      {"flat", {77, 77, 77, 77, 77, 77, 77, 77, 77}, 77},
      // 10 and 11 share bin 2: five pixels there beat four of 200; the
      // value is that of the pixel that made it five.
      {"fuller bin", {200, 10, 200, 11, 200, 10, 200, 11, 10}, 10},
      // Four in bin 2 and four in bin 50, one in bin 0: bin 50 reaches four
      // at (1, 2), bin 2 only at (2, 2); the value is that of (1, 2).
      {"tie", {9, 200, 8, 201, 0, 10, 202, 203, 11}, 203},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage* in = Grey(3, 3, c.in);
    RasterImage* out = Apply(ImagePaintByNumbers, in);
    EXPECT_EQ(out->pixels[3 * 4], c.centre);
    Done(in, out);
  }
}

TEST(FilterNeighbourhood, OilPaintMatchesDirectRule) {
  ParamGuard guard;
  struct Pic {
    int w, h, levels;
  } pics[] = {{23, 19, 256}, {31, 17, 8}, {1, 9, 4}, {12, 1, 256}, {40, 33, 3}, {70, 9, 2}};
  std::vector<int> masks;
  for (int m = 0; m <= 25; m++) masks.push_back(m);
  masks.insert(masks.end(), {41, 999});
  for (int mask : masks) {
    for (const Pic& p : pics) {
      SCOPED_TRACE(testing::Message()
                   << "mask " << mask << " " << p.w << "x" << p.h << " levels " << p.levels);
      oilMaskSize = mask;
      RasterImage* in =
          p.levels == 3 ? Smooth(p.w, p.h, mask) : Random(p.w, p.h, mask + p.w, p.levels);
      RasterImage* out = Apply(ImagePaintByNumbers, in);
      RasterImage* ref = ReferenceOil(in, mask);
      EXPECT_EQ(FirstDifference(out, ref), -1);
      ImageRelease(ref);
      Done(in, out);
    }
  }
}

TEST(FilterNeighbourhood, DespeckleCases) {
  ParamGuard guard;
  despeckleMaskSize = 3;
  // A white speck in black goes; the corner window holds 4 values and
  // takes the mean of the middle two.
  RasterImage* in = Grey(3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0});
  RasterImage* out = Apply(ImageMedianDespeckle, in);
  EXPECT_EQ(Channel(out, 0), std::vector<int>(9, 0));
  Done(in, out);
  in = Grey(2, 2, {10, 20, 30, 41});
  out = Apply(ImageMedianDespeckle, in);
  EXPECT_EQ(Channel(out, 0), (std::vector<int>{25, 25, 25, 25}));
  Done(in, out);
  // One pixel wide: the mask shrinks to 1.
  in = Grey(1, 4, {5, 200, 7, 90});
  out = Apply(ImageMedianDespeckle, in);
  EXPECT_EQ(Channel(out, 0), (std::vector<int>{5, 200, 7, 90}));
  Done(in, out);
}

// Every mask up to 25 (each of the sorting-network sides, the plain
// windows and the column histograms), on pictures whose rows span several
// 64-sample chunks of the network and on pictures narrower than a window.
TEST(FilterNeighbourhood, DespeckleMatchesSortedWindow) {
  ParamGuard guard;
  struct Pic {
    int w, h;
  } pics[] = {{37, 26}, {90, 12}, {6, 30}, {23, 4}};
  std::vector<int> masks;
  for (int m = 0; m <= 25; m++) masks.push_back(m);
  masks.insert(masks.end(), {31, 999});
  for (int mask : masks) {
    for (const Pic& p : pics) {
      for (int levels : {256, 2}) {
        SCOPED_TRACE(testing::Message()
                     << "mask " << mask << " " << p.w << "x" << p.h << " levels " << levels);
        despeckleMaskSize = mask;
        RasterImage* in = Random(p.w, p.h, mask * 3 + levels + p.w, levels);
        RasterImage* out = Apply(ImageMedianDespeckle, in);
        RasterImage* ref = ReferenceMedian(in, mask);
        EXPECT_EQ(FirstDifference(out, ref), -1);
        ImageRelease(ref);
        Done(in, out);
      }
    }
  }
}

// Large masks on pictures several histogram strips wide: the windows at
// the strip joins read columns of the strips on either side.
TEST(FilterNeighbourhood, DespeckleWidePicturesMatchSortedWindow) {
  ParamGuard guard;
  for (int mask : {8, 25}) {
    for (int levels : {256, 3}) {
      SCOPED_TRACE(testing::Message() << "mask " << mask << " levels " << levels);
      despeckleMaskSize = mask;
      RasterImage* in = Random(1000, 25, mask + levels, levels);
      RasterImage* out = Apply(ImageMedianDespeckle, in);
      RasterImage* ref = ReferenceMedian(in, mask);
      EXPECT_EQ(FirstDifference(out, ref), -1);
      ImageRelease(ref);
      Done(in, out);
    }
  }
}

TEST(FilterNeighbourhood, PixelizeWholeBlocksOnly) {
  ParamGuard guard;
  pixelizeWidth = pixelizeHeight = 2;
  std::vector<int> v(25);
  for (int i = 0; i < 25; i++) v[i] = i * 10;
  RasterImage* in = Grey(5, 5, v);
  RasterImage* out = Apply(ImagePixelBlocks, in);
  // Blocks: (0 10 50 60) -> 30, (20 30 70 80) -> 50, (100 110 150 160) -> 130,
  // (120 130 170 180) -> 150; column 4 and row 4 as they were.
  EXPECT_EQ(Channel(out, 1),
            (std::vector<int>{30,  30,  50,  50,  40,  30,  30,  50,  50,  90,  130, 130, 150,
                              150, 140, 130, 130, 150, 150, 190, 200, 210, 220, 230, 240}));
  Done(in, out);
  pixelizeWidth = 50;
  pixelizeHeight = 9;
  in = Grey(3, 2, {0, 1, 2, 3, 4, 9});
  out = Apply(ImagePixelBlocks, in);
  EXPECT_EQ(Channel(out, 2), std::vector<int>(6, 3));
  Done(in, out);
}

TEST(FilterNeighbourhood, SpreadFollowsTheDrand48Sequence) {
  ParamGuard guard;
  for (int d : {1, 2, 5}) {
    SCOPED_TRACE(d);
    spreadDistance = d;
    RasterImage* a = Random(17, 13, d);
    RasterImage* b = Random(17, 13, d);
    srand48(42 + d);
    RasterImage* out = Apply(ImageSpreadPixels, a);
    double next = drand48();
    srand48(42 + d);
    ReferenceSpread(b, d);
    EXPECT_EQ(out, a);
    EXPECT_EQ(FirstDifference(a, b), -1);
    EXPECT_EQ(next, drand48());  // the library's state moved on just as far
    ImageRelease(a);
    ImageRelease(b);
  }
}

TEST(FilterNeighbourhood, SpreadKeepsTheColours) {
  ParamGuard guard;
  spreadDistance = 3;
  srand48(7);
  RasterImage* in = Random(50, 40, 3);
  std::map<std::vector<int>, int> before, after;
  std::vector<int> p = Pixels(in);
  for (size_t i = 0; i < p.size(); i += 3) before[{p[i], p[i + 1], p[i + 2]}]++;
  Apply(ImageSpreadPixels, in);
  p = Pixels(in);
  for (size_t i = 0; i < p.size(); i += 3) after[{p[i], p[i + 1], p[i + 2]}]++;
  EXPECT_EQ(before, after);
  ImageRelease(in);

  // Mapped: only the indexes move, the map stays.
  RasterImage* rgb = Random(20, 10, 9);
  RasterImage* mapped = MappedCopy(rgb, 300);
  std::vector<unsigned char> map(mapped->mapColors, mapped->mapColors + 900);
  std::vector<unsigned> idx;
  for (int i = 0; i < 200; i++) idx.push_back(ImageIndexAt(mapped, i));
  Apply(ImageSpreadPixels, mapped);
  std::vector<unsigned> moved;
  for (int i = 0; i < 200; i++) moved.push_back(ImageIndexAt(mapped, i));
  EXPECT_EQ(std::vector<unsigned char>(mapped->mapColors, mapped->mapColors + 900), map);
  EXPECT_NE(moved, idx);
  std::sort(moved.begin(), moved.end());
  std::sort(idx.begin(), idx.end());
  EXPECT_EQ(moved, idx);
  ImageRelease(mapped);
  ImageRelease(rgb);
}

TEST(FilterNeighbourhood, NoiseFollowsGaussSampleSequenceAndBound) {
  ParamGuard guard;
  for (int variance : {0, 1, 15, 200}) {
    SCOPED_TRACE(variance);
    noiseVariance = variance;
    RasterImage* in = Smooth(300, 250, variance);  // several pieces
    srand48(1000 + variance);
    RasterImage* out = Apply(ImageGaussNoise, in);
    long after = lrand48();
    srand48(1000 + variance);
    RasterImage* ref = ReferenceNoise(in, variance);
    EXPECT_EQ(after, lrand48());
    EXPECT_EQ(FirstDifference(out, ref), -1);
    // Truncation of a value below the channel can step one further.
    double bound = 2.0 * variance * 3.46410161514 + 1;
    size_t n = static_cast<size_t>(300) * 250 * 3, outside = 0;
    for (size_t i = 0; i < n; i++) outside += std::abs(out->pixels[i] - in->pixels[i]) > bound;
    EXPECT_EQ(outside, 0u);
    if (variance == 0) {
      EXPECT_EQ(FirstDifference(out, in), -1);
    }
    ImageRelease(ref);
    Done(in, out);
  }
}

TEST(FilterNeighbourhood, BlendShadesFromBorderAverage) {
  RasterImage* in = Grey(3, 3, {10, 20, 30, 40, 250, 60, 70, 80, 90});
  RasterImage* out = Apply(ImageBlendArea, in);
  EXPECT_EQ(Channel(out, 0), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
  Done(in, out);

  // In 6 x 6, the ray to (4, 2) reaches column 6 at the top row: it is
  // clamped to column 5 (value 100), not read from the next row (value 0).
  std::vector<int> v(36, 100);
  v[6] = 0;  // (0, 1)
  in = Grey(6, 6, v);
  out = Apply(ImageBlendArea, in);
  // Average 95; f = sqrt(2) / sqrt(13): 95 + 5 f.
  EXPECT_EQ(out->pixels[(2 * 6 + 4) * 3], 96);
  EXPECT_EQ(out->pixels[(3 * 6 + 3) * 3], 95);  // the centre
  Done(in, out);

  in = Grey(2, 1, {1, 2});
  out = Apply(ImageBlendArea, in);
  EXPECT_EQ(Channel(out, 0), (std::vector<int>{1, 2}));
  Done(in, out);
}

TEST(FilterNeighbourhood, EdgeSmoothAlongTheLeastChange) {
  struct Case {
    const char* name;
    std::vector<int> in;
    int centre;
  } cases[] = {
      {"flat", {50, 50, 50, 50, 50, 50, 50, 50, 50}, 50},
      // N and S are close to the centre: smooth along the column.
      {"column", {0, 100, 0, 0, 90, 0, 0, 100, 0}, 96},
      // NW-SE and N-S cost the same; NW-SE comes first.
      {"tie", {20, 40, 255, 255, 30, 255, 255, 40, 20}, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterImage* in = Grey(3, 3, c.in);
    RasterImage* out = Apply(ImageEdgeSmooth, in);
    std::vector<int> expect = c.in;
    expect[4] = c.centre;
    EXPECT_EQ(Channel(out, 0), expect);
    Done(in, out);
  }
  // A vertical edge stays sharp.
  std::vector<int> v;
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 6; x++) v.push_back(x < 3 ? 0 : 255);
  RasterImage* in = Grey(6, 5, v);
  RasterImage* out = Apply(ImageEdgeSmooth, in);
  EXPECT_EQ(Channel(out, 0), v);
  Done(in, out);
}
