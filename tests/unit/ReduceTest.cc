/*
 * Colour reduction is checked against a slow reference written in the test. SlowReduce works out
 * the map and the index of each pixel, ExpectSame compares them entry by entry with what
 * ImageReduceColors returns, and fixed seeds supply the pictures. Since order matters as well as
 * colour, the reference has to break ties exactly as the real code does. A successful reduction
 * consumes one reference to its input, so the tests release only the result unless they took an
 * extra reference first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "app/Parallel.h"
#include "image/Reduce.h"

namespace {

using Rgb = std::array<unsigned char, 3>;

struct Reduced {
  // Colours in entry order; index holds one entry number per pixel, in the order of the pixels.
  std::vector<Rgb> map;
  std::vector<unsigned> index;
};

// The reduction rule written out plainly: exact map in first-seen order when
// the picture has at most n colours, else a median cut over 5-5-5 cells.
Reduced SlowReduce(const std::vector<Rgb>& px, int n) {
  Reduced out;
  // Maps a colour to its position in seen, which is also its entry number when the exact map is
  // used.
  std::map<Rgb, unsigned> pos;
  std::vector<Rgb> seen;
  for (const Rgb& c : px)
    if (!pos.count(c)) {
      pos[c] = static_cast<unsigned>(seen.size());
      seen.push_back(c);
    }
  if (static_cast<int>(seen.size()) <= n) {
    out.map = seen;
    for (const Rgb& c : px) out.index.push_back(pos[c]);
    return out;
  }
  // Packs the top five bits of each channel into 15 bits: {255, 0, 8} gives 31 << 10 | 0 << 5 | 1
  // = 31745.
  auto cellOf = [](const Rgb& c) { return (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3); };
  // Takes one channel's level, 0 to 31, back out of a cell number; channel 0 is shifted by 10,
  // channel 1 by 5 and channel 2 by 0.
  auto level = [](int cell, int ch) { return (cell >> (10 - 5 * ch)) & 31; };
  std::vector<long> hist(32768, 0);
  for (const Rgb& c : px) hist[static_cast<size_t>(cellOf(c))]++;
  // The cells in use, in ascending order. Boxes are slices of this array, so splitting a box only
  // reorders its own slice.
  std::vector<int> ids;
  for (int c = 0; c < 32768; c++)
    if (hist[static_cast<size_t>(c)]) ids.push_back(c);
  // A box covers ids[begin] to ids[begin + count - 1]. total is its number of pixels, not of
  // cells, and order lists the channels from widest to narrowest range.
  struct Box {
    int begin, count;
    long total;
    std::array<int, 3> order;
  };
  std::vector<Box> boxes;
  // Box numbers in the order they will be split, with the next one at the front. A box's number
  // never changes and becomes its map entry.
  std::vector<int> list;
  // Recomputes the box's total and channel order from its current slice, then queues it. It must
  // therefore run again whenever a slice has shrunk.
  auto insert = [&](int b) {
    Box& box = boxes[static_cast<size_t>(b)];
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    box.total = 0;
    for (int i = 0; i < box.count; i++) {
      int c = ids[static_cast<size_t>(box.begin + i)];
      box.total += hist[static_cast<size_t>(c)];
      for (int ch = 0; ch < 3; ch++) {
        lo[ch] = std::min(lo[ch], level(c, ch));
        hi[ch] = std::max(hi[ch], level(c, ch));
      }
    }
    // Widest range first; on ties blue, then green, then red.
    std::array<int, 3> order = {2, 1, 0};
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return hi[a] - lo[a] > hi[b] - lo[b]; });
    box.order = order;
    // A box of one cell cannot be split, so it goes to the back, behind all that can.
    if (list.empty() || box.count == 1) {
      list.push_back(b);
      return;
    }
    for (size_t i = 0; i < list.size(); i++) {
      const Box& o = boxes[static_cast<size_t>(list[i])];
      // The strict comparison puts a box behind others with the same total: 50 added to 90, 50, 20
      // lands between 50 and 20. Single-cell boxes are passed over whatever their total.
      if (o.total < box.total || o.count < 2) {
        list.insert(list.begin() + static_cast<long>(i), b);
        return;
      }
    }
    list.push_back(b);
  };
  boxes.push_back({0, static_cast<int>(ids.size()), 0, {}});
  insert(0);
  int k = 1;
  while (k < n) {
    int h = list[0];
    // A copy, because the push_back below may move the array and leave a reference dangling.
    Box head = boxes[static_cast<size_t>(h)];
    // Single-cell boxes stay at the back, so one at the front means nothing can be split and the
    // map ends up smaller than n.
    if (head.count < 2) break;
    auto key = [&](int c) {
      return level(c, head.order[0]) << 10 | level(c, head.order[1]) << 5 | level(c, head.order[2]);
    };
    // Two cells never share a key, as it holds all three levels, so the unstable sort still has
    // just one possible result.
    std::sort(ids.begin() + head.begin, ids.begin() + head.begin + head.count,
              [&](int a, int b) { return key(a) < key(b); });
    long half = head.total / 2;
    int s = 0;
    long sum = 0;
    // Takes cells until they hold at least half the pixels. Counts 5, 1, 1, 1 have half = 4, so
    // the first cell alone forms the lower part.
    while (s < head.count && sum < half)
      sum += hist[static_cast<size_t>(ids[static_cast<size_t>(head.begin + s++)])];
    // Leaves at least one cell for the upper part: counts 1, 1, 1, 5 reach half = 4 only at the
    // last cell, so s drops from 4 to 3.
    if (s == head.count) s = head.count - 1;
    if (s == 0) s = 1;
    // The upper part gets the next number, k, while the lower part keeps h.
    boxes.push_back({head.begin + s, head.count - s, 0, {}});
    boxes[static_cast<size_t>(h)].count = s;
    list.erase(list.begin());
    // The new box is queued before the old one, so on equal totals the new one is split first.
    insert(k);
    insert(h);
    k++;
  }
  std::vector<unsigned> cellBox(32768, 0);
  for (int j = 0; j < k; j++) {
    const Box& b = boxes[static_cast<size_t>(j)];
    long sum[3] = {0, 0, 0};
    for (int i = 0; i < b.count; i++) {
      int c = ids[static_cast<size_t>(b.begin + i)];
      // Averages the centres of the cells without weighting by pixels: levels 2 and 5 give 20 and
      // 44, so the entry is 32.
      for (int ch = 0; ch < 3; ch++) sum[ch] += level(c, ch) * 8 + 4;
      cellBox[static_cast<size_t>(c)] = static_cast<unsigned>(j);
    }
    Rgb m;
    for (int ch = 0; ch < 3; ch++)
      m[static_cast<size_t>(ch)] = static_cast<unsigned char>(std::min(255L, sum[ch] / b.count));
    out.map.push_back(m);
  }
  for (const Rgb& c : px) out.index.push_back(cellBox[static_cast<size_t>(cellOf(c))]);
  return out;
}

// The caller gets the reference; px must hold exactly w * h colours.
RasterImage* RgbImage(int w, int h, const std::vector<Rgb>& px) {
  RasterImage* im = ImageCreateRgb(w, h);
  memcpy(im->pixels, px.data(), px.size() * 3);
  return im;
}

// Photo-like content: smooth gradients with noise, or a few flat colours.
std::vector<Rgb> RandomPicture(std::mt19937& rng, int w, int h, int palette) {
  std::vector<Rgb> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::vector<Rgb> flat(static_cast<size_t>(std::max(palette, 1)));
  for (Rgb& c : flat)
    c = {static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
         static_cast<unsigned char>(rng())};
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Rgb& c = px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      if (palette > 0) {
        // Colours are picked at random, so a small picture may use fewer than palette of them.
        c = flat[rng() % flat.size()];
      } else {
        int r = x * 255 / w + noise(rng), g = y * 255 / h + noise(rng),
            b = (x + y) * 127 / (w + h) + noise(rng);
        c = {static_cast<unsigned char>(std::clamp(r, 0, 255)),
             static_cast<unsigned char>(std::clamp(g, 0, 255)),
             static_cast<unsigned char>(std::clamp(b, 0, 255))};
      }
    }
  return px;
}

void ExpectSame(RasterImage* got, const Reduced& want) {
  // The sizes are asserted first so that the loop cannot read past the end of the returned map.
  ASSERT_EQ(got->mapSize, static_cast<int>(want.map.size()));
  EXPECT_EQ(got->bytesPerPixel, got->mapSize > 256 ? 2 : 1);
  EXPECT_TRUE(got->mapCompact);
  for (size_t i = 0; i < want.map.size(); i++) {
    Rgb c = {got->mapColors[i * 3], got->mapColors[i * 3 + 1], got->mapColors[i * 3 + 2]};
    ASSERT_EQ(c, want.map[i]) << "entry " << i;
  }
  for (size_t i = 0; i < want.index.size(); i++)
    ASSERT_EQ(ImageIndexAt(got, i), want.index[i]) << "pixel " << i;
}

}  // namespace

TEST(Reduce, MatchesPlainVersionOnRandomPictures) {
  std::mt19937 rng(1234);
  // flatColours 0 asks for gradients. 12 colours with n = 12 sits on the exact limit, 40 with n =
  // 16 forces a cut, and 300 with n = 1000 can give an exact map with two-byte indexes.
  struct Case {
    int w, h, flatColours, n;
  } cases[] = {
      {40, 30, 0, 256}, {64, 64, 0, 16},  {50, 50, 0, 1},     {50, 50, 0, 2},
      {90, 80, 0, 300}, {30, 20, 12, 16}, {30, 20, 12, 12},   {30, 20, 40, 16},
      {1, 1, 0, 256},   {200, 3, 0, 64},  {77, 13, 300, 256}, {77, 13, 300, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.w << "x" << c.h << " flat " << c.flatColours << " n " << c.n);
    std::vector<Rgb> px = RandomPicture(rng, c.w, c.h, c.flatColours);
    Reduced want = SlowReduce(px, c.n);
    RasterImage* in = RgbImage(c.w, c.h, px);
    RasterImage* out = ImageReduceColors(in, c.n, 0);
    ASSERT_NE(out, in);
    ExpectSame(out, want);
    ImageRelease(out);
  }
}

TEST(Reduce, MappedInputReadsColoursThroughItsMap) {
  std::mt19937 rng(99);
  // A 300-entry map (16-bit indexes) of which the pixels use a random part.
  RasterImage* in = ImageCreateMapped(60, 40, 300);
  std::vector<Rgb> px;
  for (int i = 0; i < 300; i++)
    for (int ch = 0; ch < 3; ch++) in->mapColors[i * 3 + ch] = static_cast<unsigned char>(rng());
  for (size_t i = 0; i < 60 * 40; i++) {
    unsigned v = rng() % 300;
    ImageSetIndexAt(in, i, v);
    px.push_back({in->mapColors[v * 3], in->mapColors[v * 3 + 1], in->mapColors[v * 3 + 2]});
  }
  for (int n : {256, 64, 300}) {
    SCOPED_TRACE(n);
    // Each reduction consumes a reference, so one is added per round and the original lasts until
    // the final release.
    in->references++;
    RasterImage* out = ImageReduceColors(in, n, 0);
    ExpectSame(out, SlowReduce(px, n));
    ImageRelease(out);
  }
  ImageRelease(in);
}

TEST(Reduce, ImagesThatNeedNoReductionComeBackUnchanged) {
  RasterImage* bi = ImageCreateBilevel(4, 4);
  memset(bi->pixels, 1, 16);
  EXPECT_EQ(ImageReduceColors(bi, 1, 0), bi);
  EXPECT_EQ(bi->references, 1);
  ImageRelease(bi);

  RasterImage* m16 = ImageCreateMapped(4, 4, 16);
  // All sixteen entries are black, yet the same image comes back: a map that already fits is not
  // searched for duplicates.
  memset(m16->mapColors, 0, 48);
  memset(m16->pixels, 3, 16);
  EXPECT_EQ(ImageReduceColors(m16, 256, 0), m16);
  ImageRelease(m16);

  // A full 256-entry map is rebuilt with the used colours, first seen first.
  RasterImage* grey = ImageCreateGrey(3, 1);
  grey->pixels[0] = 200;
  grey->pixels[1] = 7;
  grey->pixels[2] = 200;
  RasterImage* out = ImageReduceColors(grey, 256, 0);
  ASSERT_NE(out, grey);
  ASSERT_EQ(out->mapSize, 2);
  EXPECT_EQ(out->mapColors[0], 200);
  EXPECT_EQ(out->mapColors[3], 7);
  EXPECT_EQ(out->pixels[0], 0);
  EXPECT_EQ(out->pixels[1], 1);
  EXPECT_EQ(out->pixels[2], 0);
  // The rebuilt map holds 200 and 7, so an index no longer equals its grey value.
  EXPECT_FALSE(out->greyMap);
  ImageRelease(out);
}

TEST(Reduce, ExactLimitAndExactOnly) {
  std::vector<Rgb> px;
  for (int i = 0; i < 257; i++)
    px.push_back({static_cast<unsigned char>(i), static_cast<unsigned char>(i * 7),
                  static_cast<unsigned char>(i / 2)});
  px[256] = px[5];  // 256 distinct colours exactly
  RasterImage* in = RgbImage(257, 1, px);
  // The second reference keeps the input alive for the calls further down.
  in->references = 2;
  RasterImage* out = ImageReduceColors(in, 256, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->mapSize, 256);
  EXPECT_EQ(out->bytesPerPixel, 1);
  EXPECT_EQ(out->mapColors[5 * 3 + 1], 35);
  EXPECT_EQ(out->pixels[5], 5);
  EXPECT_EQ(in->references, 1);  // consumed one reference
  ImageRelease(out);

  in->pixels[256 * 3] = 250;  // now 257 colours
  in->pixels[256 * 3 + 1] = 250;
  in->pixels[256 * 3 + 2] = 250;
  // With the last argument set, too many colours give null instead of a cut, and the input's
  // reference stays with the caller.
  EXPECT_EQ(ImageReduceColors(in, 256, 1), nullptr);
  EXPECT_EQ(in->references, 1);
  // This call succeeds and takes the last reference, so in must not be touched or released
  // afterwards.
  RasterImage* cut = ImageReduceColors(in, 256, 0);
  EXPECT_LE(cut->mapSize, 256);
  ImageRelease(cut);
}

TEST(Reduce, CutColoursAreCellCentresAndFullScaleStaysNearFull) {
  // Two colours in one cell, n = 1: one box, the cell's centre.
  RasterImage* in = RgbImage(2, 1, {Rgb{16, 32, 64}, Rgb{17, 33, 65}});
  RasterImage* out = ImageReduceColors(in, 1, 0);
  ASSERT_EQ(out->mapSize, 1);
  // Red 16 and 17 both have level 2, and 2 * 8 + 4 = 20; green and blue work out the same way from
  // levels 4 and 8.
  EXPECT_EQ(out->mapColors[0], 20);
  EXPECT_EQ(out->mapColors[1], 36);
  EXPECT_EQ(out->mapColors[2], 68);
  ImageRelease(out);

  // 150 cells of two colours each, n = 150: every box is one cell, and the
  // white cell shows as its centre instead of its low corner (248).
  std::vector<Rgb> px;
  for (int i = 0; i < 150; i++) {
    Rgb c = {static_cast<unsigned char>(255 - (i % 10) * 8),
             static_cast<unsigned char>(255 - (i / 10) * 8), 255};
    px.push_back(c);
    // 255 and 250 both have blue level 31, so the pair shares a cell while doubling the distinct
    // colours to 300, which rules out the exact map.
    c[2] = 250;
    px.push_back(c);
  }
  out = ImageReduceColors(RgbImage(300, 1, px), 150, 0);
  ASSERT_EQ(out->mapSize, 150);
  const unsigned char* white = out->mapColors + ImageIndexAt(out, 0) * 3;
  for (int ch = 0; ch < 3; ch++) EXPECT_EQ(white[ch], 252);
  ImageRelease(out);
}

TEST(Reduce, MaskMovesAndHugeCountsAreCapped) {
  // 40000 distinct colours: more than the 32768 cells of the histogram.
  std::vector<Rgb> px;
  for (int i = 0; i < 40000; i++)
    px.push_back({static_cast<unsigned char>(i & 255), static_cast<unsigned char>(i >> 8),
                  static_cast<unsigned char>(i * 37)});
  RasterImage* in = RgbImage(200, 200, px);
  unsigned char* mask = ImageAllocMask(in);
  memset(mask, 1, 40000);
  RasterImage* out = ImageReduceColors(in, 40000, 0);
  // An exact map would fit within n = 40000, so a size within 32768 shows that the limit is capped
  // before the exact pass.
  EXPECT_LE(out->mapSize, 32768);
  EXPECT_GT(out->mapSize, 256);
  EXPECT_EQ(out->bytesPerPixel, 2);
  // The result holds the very same mask pointer, not a copy.
  EXPECT_EQ(out->mask, mask);
  EXPECT_TRUE(ImageIndexesValid(out));
  ImageRelease(out);
}

namespace {
int reduceTicks = 0;
void CountReduceTick() { reduceTicks++; }
}  // namespace

TEST(Reduce, LongReductionsTickThroughTheBusyHook) {
  // 600 rows of many colours: the exact pass gives up and the cut runs.
  std::mt19937 gen(5);
  std::vector<Rgb> px(600 * 60);
  for (Rgb& p : px)
    p = {static_cast<unsigned char>(gen()), static_cast<unsigned char>(gen()),
         static_cast<unsigned char>(gen())};
  // The hook is global, so its old value is put back at the end for the tests that follow.
  void (*const before)() = filterBusyTick;
  filterBusyTick = CountReduceTick;
  reduceTicks = 0;
  ImageRelease(ImageReduceColors(RgbImage(60, 600, px), 256, 0));
  EXPECT_GT(reduceTicks, 2);  // rows 0, 256 and 512, and the cut's boxes
  // Without a hook the same reduction must still run, just without ticks.
  filterBusyTick = nullptr;
  reduceTicks = 0;
  ImageRelease(ImageReduceColors(RgbImage(60, 600, px), 256, 0));
  EXPECT_EQ(reduceTicks, 0);
  filterBusyTick = before;
}

