// The autocrop content box: the corner-colour rule and the scan, checked
// against an obvious full scan on generated pictures.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "paint/Crop.h"

namespace {

// Checks CropFindContent, which sees a picture only as an opaque pointer and a pixel-reading
// callback. Tests paint a Pic, stored row by row, through at(), and Find hands it over with
// PicPixel. Fixed pictures pin the background rule and the boxes at the edges; seeded random ones
// then go through Find and SlowFind, which must agree on the answer and on any box.
struct Pic {
  int w, h;
  std::vector<unsigned long> px;
  Pic(int w_, int h_, unsigned long fill) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, fill) {}
  unsigned long& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

// data must be the Pic that Find passes as &p; the cast cannot check this.
unsigned long PicPixel(const void* data, int x, int y) {
  const Pic* p = static_cast<const Pic*>(data);
  return p->px[static_cast<size_t>(y) * p->w + x];
}

bool Find(const Pic& p, XRectangle* box) { return CropFindContent(p.w, p.h, PicPixel, &p, box); }

// The same rule written the slow way.
bool SlowFind(const Pic& p, XRectangle* box) {
  // Corners run top-left, top-right, bottom-left, bottom-right. The picture needs at least one
  // pixel, or these reads leave the vector.
  unsigned long c[4] = {p.px[0], p.px[p.w - 1], p.px[static_cast<size_t>(p.h - 1) * p.w],
                        p.px[static_cast<size_t>(p.h) * p.w - 1]};
  // The first matching pair in this order wins: corners 1, 2, 2, 1 give background 1.
  unsigned long bg;
  if (c[0] == c[1] || c[0] == c[2] || c[0] == c[3])
    bg = c[0];
  else if (c[1] == c[2] || c[1] == c[3])
    bg = c[1];
  else if (c[2] == c[3])
    bg = c[2];
  else
    return false;
  // The box starts inside out, so the first content pixel sets all four sides, and r still being
  // -1 means there was none.
  int l = p.w, t = p.h, r = -1, b = -1;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++)
      if (p.px[static_cast<size_t>(y) * p.w + x] != bg) {
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
      }
  if (r < 0) return false;
  // A box as large as the picture leaves nothing to crop, so it counts as not found.
  if (l == 0 && t == 0 && r == p.w - 1 && b == p.h - 1) return false;
  *box = {static_cast<short>(l), static_cast<short>(t), static_cast<unsigned short>(r - l + 1),
          static_cast<unsigned short>(b - t + 1)};
  return true;
}

void ExpectBox(const XRectangle& b, int x, int y, int w, int h) {
  EXPECT_EQ(b.x, x);
  EXPECT_EQ(b.y, y);
  EXPECT_EQ(b.width, w);
  EXPECT_EQ(b.height, h);
}

TEST(Autocrop, CornerRule) {
  XRectangle box;
  Pic all4(10, 10, 0);
  all4.at(9, 0) = 1, all4.at(0, 9) = 2, all4.at(9, 9) = 3;
  all4.at(5, 5) = 7;
  EXPECT_FALSE(Find(all4, &box)) << "four different corners are not cropped";

  // Top-right and bottom-right share a colour: that is the background, and
  // the two odd corners on the left are content.
  Pic right(10, 10, 5);
  right.at(0, 0) = 1, right.at(0, 9) = 2;
  ASSERT_TRUE(Find(right, &box));
  ExpectBox(box, 0, 0, 1, 10);

  // Only the bottom two share a colour.
  Pic bottom(8, 6, 4);
  bottom.at(0, 0) = 1, bottom.at(7, 0) = 2;
  ASSERT_TRUE(Find(bottom, &box));
  ExpectBox(box, 0, 0, 8, 1);
}

TEST(Autocrop, BoxesFromTheEdgeCases) {
  XRectangle box;
  Pic dot(20, 15, 9);
  dot.at(11, 7) = 3;
  ASSERT_TRUE(Find(dot, &box));
  ExpectBox(box, 11, 7, 1, 1);

  Pic column(20, 15, 9);
  // Rows 2 to 12 are painted, so the height is 12 - 2 + 1 = 11.
  for (int y = 2; y < 13; y++) column.at(4, y) = 1;
  ASSERT_TRUE(Find(column, &box));
  ExpectBox(box, 4, 2, 1, 11);

  Pic plain(20, 15, 9);
  EXPECT_FALSE(Find(plain, &box)) << "only background";

  // Content that touches every edge is the whole picture.
  Pic frame(6, 6, 9);
  // One dot per edge, none on a corner: the background stays 9 and the box grows to the full 6x6.
  frame.at(0, 3) = 1, frame.at(5, 2) = 1, frame.at(2, 0) = 1, frame.at(3, 5) = 1;
  EXPECT_FALSE(Find(frame, &box));

  Pic one(1, 1, 4);
  EXPECT_FALSE(Find(one, &box));
  Pic line(1, 9, 4);
  line.at(0, 4) = 2;
  ASSERT_TRUE(Find(line, &box));
  ExpectBox(box, 0, 4, 1, 1);
}

TEST(Autocrop, AgreesWithAFullScan) {
  // The fixed seed makes case n the same picture on every run, so a reported number can be
  // replayed.
  std::mt19937 rng(7);
  for (int n = 0; n < 400; n++) {
    int w = 1 + static_cast<int>(rng() % 24), h = 1 + static_cast<int>(rng() % 24);
    Pic p(w, h, 0);
    int dots = static_cast<int>(rng() % 6);
    for (int i = 0; i < dots; i++)
      p.at(static_cast<int>(rng() % w), static_cast<int>(rng() % h)) = 1 + rng() % 3;
    XRectangle fast{}, slow{};
    bool a = Find(p, &fast), b = SlowFind(p, &slow);
    ASSERT_EQ(a, b) << "case " << n;
    if (a) {
      EXPECT_EQ(fast.x, slow.x) << n;
      EXPECT_EQ(fast.y, slow.y) << n;
      EXPECT_EQ(fast.width, slow.width) << n;
      EXPECT_EQ(fast.height, slow.height) << n;
    }
  }
}

}  // namespace
