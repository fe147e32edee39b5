/*
 * Checks the perspective tilt, its bilinear sampler and the histogram quantizer. Tilt tests use a
 * ramp whose colours encode coordinates, so an output pixel tells where it was sampled. Quantizer
 * tests compare the library with RefQuant, a single-threaded model that counts colours in a cell
 * table, walks the cells to choose colours, corrects those colours and maps the pixels again.
 * RefQuant keeps its state between steps, so each picture needs a fresh object.
 */
#include <climits>
#include <cmath>
#include <set>

#include "FilterTestSupport.h"

using namespace filtertest;

namespace {

// Red = 2x, green = 2y: a bilinear sample shows where it was taken.
RasterImage* Ramp(int w, int h) {
  // Doubling makes half-pixel positions visible, but a byte holds 2x only up to x = 127, so sides
  // must not exceed 128. The constant blue shows whether the sample weights add up to one.
  RasterImage* im = ImageCreateRgb(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char* p = im->pixels + (static_cast<size_t>(y) * w + x) * 3;
      p[0] = static_cast<unsigned char>(2 * x), p[1] = static_cast<unsigned char>(2 * y), p[2] = 9;
    }
  return im;
}

void SetTilt(int x1, int y1, int x2, int y2) { tiltX1 = x1, tiltY1 = y1, tiltX2 = x2, tiltY2 = y2; }

// Reads the pixel bytes as RGB triples, so it must not be used on a mapped picture, whose pixels
// are indexes.
const unsigned char* At(const RasterImage* im, int x, int y) {
  return im->pixels + (static_cast<size_t>(y) * im->width + x) * 3;
}

}  // namespace

// Y1 is a percentage of the height and X2 of the width. With 50 x 40, 99 percent gives row 39 or
// column 49, still inside, and the filter returns the input itself. That is why the input is
// released only once.
TEST(FilterTilt, VanishingPointInsideTheSpanLeavesInputUntouched) {
  ParamGuard guard;
  RasterImage* in = Ramp(50, 40);
  struct P {
    int x1, y1, x2, y2;
  } params[] = {{0, 0, 0, 0},      {10, 0, -100, 5}, {10, 99, -100, 5}, {10, -200, 0, 5},
                {10, -200, 99, 5}, {10, -1, -100, 5}};  // -1 percent of 40 rows is row 0
  for (const P& p : params) {
    SetTilt(p.x1, p.y1, p.x2, p.y2);
    RasterImage* out;
    EXPECT_EQ(Traced(ImageTiltWarp, in, &out), "tilting\n");
    EXPECT_EQ(out, in);
  }
  ImageRelease(in);
}

// The expected column is where the line from (X1, Y1) through the pixel crosses row 0; the
// expected row is where the line from (X2, Y2) crosses column 0. For (0, 99) the column is 50 - 50
// * 100 / 199 = 24.874, and red is 49 after doubling and truncation.
TEST(FilterTilt, TwoPointPerspectiveSamples) {
  ParamGuard guard;
  SetTilt(50, -100, -100, 50);  // X1 = 50, Y1 = -100, X2 = -100, Y2 = 50
  RasterImage* in = Ramp(100, 100);
  RasterImage* out;
  Traced(ImageTiltWarp, in, &out);
  ASSERT_NE(out, in);
  struct S {
    int x, y, red, green;
  } samples[] = {
      {0, 0, 0, 0},        // samples (0, 0)
      {0, 99, 49, 198},    // (24.874..., 99)
      {99, 0, 198, 49},    // (99, 24.874...)
      {99, 99, 149, 149},  // (74.623..., 74.623...)
      {50, 50, 100, 100},  // (50, 50)
  };
  for (const S& s : samples) {
    SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
    EXPECT_EQ(At(out, s.x, s.y)[0], s.red);
    EXPECT_EQ(At(out, s.x, s.y)[1], s.green);
    EXPECT_EQ(At(out, s.x, s.y)[2], 9);
  }
  Done(in, out);
}

TEST(FilterTilt, OutsideSourceShowsBackgroundWhiteWhenMissing) {
  ParamGuard guard;
  SetTilt(200, -100, -100, 50);  // (99, 99) has S = 149, beyond the picture
  RasterImage* in = Ramp(100, 100);
  XColor bg;
  // XColor channels have 16 bits and the picture takes the high byte without rounding: 0xabff
  // gives 0xab, not 0xac.
  bg.red = 0x1234, bg.green = 0xabff, bg.blue = 0x0100;
  filterBackground = &bg;
  RasterImage* out;
  Traced(ImageTiltWarp, in, &out);
  EXPECT_EQ(std::vector<int>(At(out, 99, 99), At(out, 99, 99) + 3),
            (std::vector<int>{0x12, 0xab, 0x01}));
  ImageRelease(out);
  filterBackground = nullptr;
  Traced(ImageTiltWarp, in, &out);
  EXPECT_EQ(std::vector<int>(At(out, 99, 99), At(out, 99, 99) + 3),
            (std::vector<int>{255, 255, 255}));
  Done(in, out);
}

// INT_MAX times a width of 60 does not fit an int. The exact picture is not checked, only that a
// new one of the same width comes back.
TEST(FilterTilt, HugePercentagesDoNotOverflow) {
  ParamGuard guard;
  SetTilt(INT_MAX, INT_MIN, INT_MIN, INT_MAX);
  RasterImage* in = Ramp(60, 45);
  RasterImage* out;
  Traced(ImageTiltWarp, in, &out);
  EXPECT_NE(out, in);
  EXPECT_EQ(out->width, 60);
  Done(in, out);
}

TEST(FilterTilt, BilinearSampling) {
  RasterImage* in = Random(7, 5, 4);
  // With 35 entries for 35 pixels each pixel has its own map entry, so both pictures show the same
  // colours.
  RasterImage* mapped = MappedCopy(in, 35);
  unsigned char out[3];
  for (RasterImage* im : {in, mapped}) {
    // Integral points give the pixel itself.
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 7; x++) {
        ImageSampleBilinear(static_cast<float>(x), static_cast<float>(y), im, out);
        EXPECT_EQ(std::vector<int>(out, out + 3), std::vector<int>(At(in, x, y), At(in, x, y) + 3));
      }
  }
  // Between two columns: weights (x - x0) and (x1 - x).
  RasterImage* two = Rgb(2, 1, {0, 100, 200, 100, 0, 50});
  // At 0.25 the left pixel weighs 0.75 and the right 0.25: blue is 150 + 12.5, truncated to 162.
  ImageSampleBilinear(0.25f, 0.0f, two, out);
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{25, 75, 162}));
  // Past the last column and row the neighbours are clamped to them.
  ImageSampleBilinear(6.5f, 4.5f, in, out);
  EXPECT_EQ(std::vector<int>(out, out + 3), std::vector<int>(At(in, 6, 4), At(in, 6, 4) + 3));
  ImageRelease(two);
  ImageRelease(mapped);
  ImageRelease(in);
}

namespace {

// The quantizer as written, on one thread, with the cell table reused as
// the nearest-colour cache.
struct RefQuant {
  // One slot per 5-6-5 bit colour cell, 32 * 64 * 32. A slot holds a pixel count, then a weight,
  // and after the walk either -1 or the index of the nearest colour.
  std::vector<long long> cells = std::vector<long long>(65536, 0);
  std::vector<int> colors;
  int n, chosen = 0;
  // A cell must exceed threshold to become a colour, and take is the weight it then pays.
  long long threshold = 0, take = 0;
  int r = 0, g = 0, b = 0, dR = 0, dG = 0, dB = 0;
  std::string lost;

  static int Cell(const unsigned char* c) {
    return (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | (c[2] >> 3);
  }
  long long& At(int rr, int gg, int bb) { return cells[rr << 11 | gg << 5 | bb]; }
  // Handles one cell of the walk. A cell above the threshold gives its midpoint as a colour; what
  // remains is spread over the seven neighbours ahead, and nothing is lost to rounding: 100 gives
  // 3 * 21, 3 * 9 and 10. When threshold is below take the remainder can be negative, and that
  // debt is spread the same way.
  void Step() {
    long long& c = At(r, g, b);
    if (chosen < n) {
      if (c > threshold) {
        colors[3 * chosen] = r * 8 + 4, colors[3 * chosen + 1] = g * 4 + 2,
                   colors[3 * chosen + 2] = b * 8 + 4;
        chosen++;
        c -= take;
      }
      long long v = c, a = 7 * v / 32, q = 3 * v / 32, rest = v - 3 * (a + q);
      // Must be cleared before the additions: where a direction is 0 at an edge, shares land back
      // in this cell, and the check below finds them and pushes them to one neighbour.
      c = 0;
      At(r, g, b + dB) += a, At(r, g + dG, b) += a, At(r + dR, g, b) += a;
      At(r, g + dG, b + dB) += q, At(r + dR, g, b + dB) += q, At(r + dR, g + dG, b) += q;
      At(r + dR, g + dG, b + dB) += rest;
      if (c != 0) {
        if (dG)
          At(r, g + dG, b) += c;
        else if (dR)
          At(r + dR, g, b) += c;
        else if (dB)
          At(r, g, b + dB) += c;
        else
          lost += "lost error term\n";
      }
    }
    // Marks the cell as having no cached colour. The directions point only to cells still ahead,
    // so later steps do not overwrite the mark.
    c = -1;
  }
  // The first pixel to reach a cell decides the answer for the whole cell, so pixels must be
  // visited in picture order. On equal distance the lower index wins.
  int Nearest(const unsigned char* p) {
    long long& c = cells[Cell(p)];
    if (c >= 0) return static_cast<int>(c);
    long long best = -1;
    int k = 0;
    for (int i = 0; i < n; i++) {
      long long dr = p[0] - colors[3 * i], dg = p[1] - colors[3 * i + 1],
                db = p[2] - colors[3 * i + 2];
      long long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (best < 0 || d < best) best = d, k = i;
    }
    c = k;
    return k;
  }
  std::vector<int> Run(const RasterImage* in, int colorsWanted) {
    n = colorsWanted;
    // Entries the walk does not fill stay black and still compete in Nearest.
    colors.assign(3 * n, 0);
    int w = in->width, h = in->height;
    std::vector<const unsigned char*> px;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) px.push_back(ImagePixelColor(in, x, y));
    for (auto p : px) cells[Cell(p)]++;
    long long scale = std::max(1LL, static_cast<long long>(w) * h / 512), total = 0, occupied = 0,
              cum[64];
    for (g = 0; g < 64; g++) {
      for (r = 0; r < 32; r++)
        for (b = 0; b < 32; b++) {
          long long v = At(r, g, b) * 2048 / scale;
          if (v) occupied++;
          v = std::min(v, 127LL);
          // The clip at 127 limits a weight to 484. A scaled count of 1 has logarithm 0, so that
          // cell is occupied but weighs nothing.
          At(r, g, b) = v ? static_cast<long long>(100 * std::log(static_cast<double>(v))) : 0;
          total += At(r, g, b);
        }
      cum[g] = total;
    }
    take = total / n;
    threshold = ((110000 / occupied) + 28) * total / 95000;
    // The walk snakes through the cells so that each step moves to an adjacent one. A direction
    // becomes 0 on the last row, column or plane, which keeps Step inside the table.
    dG = 1;
    for (g = 0; g < 64; g++) {
      if (g == 63) dG = 0;
      for (int k = 0; k < 32; k++) {
        r = g % 2 == 0 ? k : 31 - k;
        dR = k == 31 ? 0 : g % 2 == 0 ? 1 : -1;
        for (int m = 0; m < 32; m++) {
          b = k % 2 == 0 ? m : 31 - m;
          dB = m == 31 ? 0 : k % 2 == 0 ? 1 : -1;
          Step();
        }
      }
      // Compares the colours chosen so far with the share due for the weight passed. With n = 64
      // and half the weight passed 32 are due; 34 chosen raises the threshold by 8, and too few
      // lowers it.
      long long e = chosen - n * cum[g] / total;
      if (e) threshold += 4 * e;
    }
    // Four sums per entry: the red, green and blue differences and the pixel count.
    std::vector<long long> corr(4 * n, 0);
    for (auto p : px) {
      int i = Nearest(p);
      for (int c = 0; c < 3; c++) corr[4 * i + c] += p[c] - colors[3 * i + c];
      corr[4 * i + 3]++;
    }
    for (int i = 0; i < n; i++) {
      // Moves an entry by its mean difference, cut to a multiple of 4. An entry without pixels has
      // zero sums, so the divisor 1 only avoids dividing by zero.
      long long d = corr[4 * i + 3] > 0 ? 4 * corr[4 * i + 3] : 1;
      for (int c = 0; c < 3; c++)
        colors[3 * i + c] =
            static_cast<unsigned char>(colors[3 * i + c] + (corr[4 * i + c] / d) * 4);
    }
    // The colours have moved, so indexes cached for the old ones must go before the final mapping.
    std::fill(cells.begin(), cells.end(), -1);
    std::vector<int> out;
    for (auto p : px) {
      int i = Nearest(p);
      out.insert(out.end(), {colors[3 * i], colors[3 * i + 1], colors[3 * i + 2]});
    }
    return out;
  }
};

RasterImage* Quantize(RasterImage* in, std::string* err = nullptr) {
  RasterImage* out;
  testing::internal::CaptureStderr();
  std::string trace = Traced(ImageHistogramQuantize, in, &out);
  std::string e = testing::internal::GetCapturedStderr();
  EXPECT_EQ(trace, "quantize\n");
  if (err) *err = e;
  return out;
}

}  // namespace

TEST(FilterQuantize, MatchesTheWalkAsWritten) {
  ParamGuard guard;
  struct Pic {
    RasterImage* (*make)(int, int, uint64_t);
    int w, h, colors;
  } pics[] = {
      {Smooth, 64, 48, 64}, {Smooth, 300, 200, 256}, {Smooth, 41, 23, 2}, {Smooth, 120, 90, 17}};
  for (const Pic& p : pics) {
    SCOPED_TRACE(testing::Message() << p.w << "x" << p.h << " N " << p.colors);
    quantizeColors = p.colors;
    RasterImage* in = p.make(p.w, p.h, static_cast<uint64_t>(p.colors));
    std::string err;
    RasterImage* out = Quantize(in, &err);
    RefQuant ref;
    EXPECT_EQ(Pixels(out), ref.Run(in, p.colors));
    // Only valid after Run, which fills lost during the walk.
    EXPECT_EQ(err, ref.lost);
    std::set<std::vector<int>> distinct;
    std::vector<int> px = Pixels(out);
    for (size_t i = 0; i < px.size(); i += 3) distinct.insert({px[i], px[i + 1], px[i + 2]});
    // At most, not exactly: entries may go unused or end up equal.
    EXPECT_LE(static_cast<int>(distinct.size()), p.colors);
    // No randomness: a second run gives the same picture.
    RasterImage* again = Quantize(in);
    EXPECT_EQ(FirstDifference(out, again), -1);
    ImageRelease(again);
    Done(in, out);
  }
  // Random colours give many cells of small weight.
  quantizeColors = 100;
  RasterImage* in = Random(257, 129, 77);
  RasterImage* out = Quantize(in);
  RefQuant ref;
  EXPECT_EQ(Pixels(out), ref.Run(in, 100));
  Done(in, out);
}

TEST(FilterQuantize, MappedInputIsCountedThroughItsMap) {
  ParamGuard guard;
  quantizeColors = 8;
  RasterImage* rgb = Smooth(40, 30, 5);
  RasterImage* mapped = MappedCopy(rgb, 1200);
  RasterImage* a = Quantize(rgb);
  RasterImage* b = Quantize(mapped);
  EXPECT_EQ(b->mapSize, 0);
  EXPECT_EQ(FirstDifference(a, b), -1);
  ImageRelease(a);
  ImageRelease(b);
  ImageRelease(mapped);
  ImageRelease(rgb);
}

TEST(FilterQuantize, UnspentLastCellIsReportedAndUnchosenEntriesMoveToTheirPixels) {
  // One colour in the walk's last cell: it stays below the threshold, so no
  // entry is chosen, the remainder is lost at the end of the walk, and
  // every pixel maps to entry 0 (black), which the correction moves to
  // 4 x (255 / 4) = 252 in green.
  ParamGuard guard;
  quantizeColors = 64;
  // Both sizes clip to a weight of 484, against a threshold of 110028 * 484 / 95000 = 560, so the
  // cell is not chosen.
  for (int side : {3, 1100}) {  // 1100 x 1000: count x 2048 exceeds 32 bits
    SCOPED_TRACE(side);
    RasterImage* in = Flat(side, side == 3 ? 3 : 1000, 0, 255, 0);
    std::string err;
    RasterImage* out = Quantize(in, &err);
    EXPECT_EQ(err, "lost error term\n");
    EXPECT_EQ(std::vector<int>(out->pixels, out->pixels + 3), (std::vector<int>{0, 252, 0}));
    size_t n = static_cast<size_t>(out->width) * out->height, wrong = 0;
    for (size_t i = 0; i < n; i++) wrong += memcmp(out->pixels + 3 * i, out->pixels, 3) != 0;
    EXPECT_EQ(wrong, 0u);
    Done(in, out);
  }
}
