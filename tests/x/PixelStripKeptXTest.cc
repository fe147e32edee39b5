// What a strip leaves in the display's shared segment may be put again
// later, as long as nothing else has taken the segment; the server must
// then show exactly the rows that were written.
#include "PaintTestShell.h"

#include <cstdint>
#include <cstring>

#include "app/PixelStrip.h"

using namespace painttest;

namespace {

constexpr int W = 120, ROWS = 10;

uint32_t Mark(int strip, int x, int y) {
  return static_cast<uint32_t>((strip * 0x3f0000 + x * 0x101 + y * 0x1300) & 0xffffff);
}

// Strips of ROWS rows, strip k of marks Mark(k, x, y), put to `to`; the
// strip's kept() once done.
unsigned long FillAndPut(Drawable to, GC gc, int strips, int maxRows) {
  Display* dpy = TheApp().dpy;
  PixelStrip s(dpy, nullptr, DefaultDepth(dpy, DefaultScreen(dpy)), W, maxRows, 1, ROWS);
  EXPECT_TRUE(s.shared());
  for (int k = 0; k < strips; k++) {
    XImage* im = s.image();
    for (int y = 0; y < ROWS; y++)
      for (int x = 0; x < W; x++) XPutPixel(im, x, y, Mark(k, x, y));
    s.put(to, gc, 0, k * ROWS, W, ROWS, k == strips - 1);
  }
  return s.kept();
}

struct Target {
  Display* dpy = TheApp().dpy;
  Pixmap pix = XCreatePixmap(dpy, DefaultRootWindow(dpy), W, 40 * ROWS,
                             static_cast<unsigned>(DefaultDepth(dpy, DefaultScreen(dpy))));
  GC gc = XCreateGC(dpy, pix, 0, nullptr);
  Target() {
    XSetForeground(dpy, gc, 0);
    XFillRectangle(dpy, pix, gc, 0, 0, W, 40 * ROWS);
  }
  ~Target() {
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pix);
  }
};

TEST(PixelStripKept, APartOfAKeptStripPutsTheRowsWritten) {
  ASSERT_TRUE(PixelStripSharedAvailable(TheApp().dpy));
  Target t;
  const unsigned long kept = FillAndPut(t.pix, t.gc, 3, 3 * ROWS);
  ASSERT_NE(kept, 0u);
  // Rows 2..8, columns 5..44 of the middle strip, to (60, 300).
  ASSERT_TRUE(PixelStripPutKept(t.dpy, kept, 1, t.pix, t.gc, 5, 2, 60, 300, 40, 7));
  Pixels got = Read(t.pix, 60, 300, 40, 7);
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 40; x++) ASSERT_EQ(got.at(x, y), Mark(1, x + 5, y + 2)) << x << "," << y;
  // Still there for another put.
  EXPECT_TRUE(PixelStripPutKept(t.dpy, kept, 2, t.pix, t.gc, 0, 0, 0, 300, W, ROWS));
  EXPECT_EQ(Read(t.pix, 7, 303, 1, 1).at(0, 0), Mark(2, 7, 3));
}

TEST(PixelStripKept, NothingIsPutOnceTheSegmentWasTakenOrTheRequestLeavesTheStrip) {
  Target t;
  const unsigned long kept = FillAndPut(t.pix, t.gc, 2, 2 * ROWS);
  ASSERT_NE(kept, 0u);
  struct Bad {
    int k, sx, sy, w, n;
  };
  for (Bad b : {Bad{2, 0, 0, 10, 1}, Bad{-1, 0, 0, 10, 1}, Bad{0, W - 9, 0, 10, 1},
                Bad{0, 0, ROWS - 1, 10, 2}, Bad{0, -1, 0, 10, 1}, Bad{0, 0, 0, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << b.k << " " << b.sx << " " << b.sy << " " << b.w);
    EXPECT_FALSE(PixelStripPutKept(t.dpy, kept, b.k, t.pix, t.gc, b.sx, b.sy, 0, 200, b.w, b.n));
  }
  {
    // Another user of the segment, even one that writes nothing.
    PixelStrip other(t.dpy, nullptr, DefaultDepth(t.dpy, DefaultScreen(t.dpy)), W, ROWS);
    ASSERT_TRUE(other.shared());
    EXPECT_FALSE(PixelStripPutKept(t.dpy, kept, 0, t.pix, t.gc, 0, 0, 0, 200, W, ROWS))
        << "the segment is in use";
  }
  EXPECT_FALSE(PixelStripPutKept(t.dpy, kept, 0, t.pix, t.gc, 0, 0, 0, 200, W, ROWS))
      << "the segment was taken since";
  EXPECT_EQ(Read(t.pix, 0, 200, W, ROWS).v, std::vector<unsigned long>(W * ROWS, 0));
}

TEST(PixelStripKept, ARingThatCameRoundKeepsNothing) {
  Target t;
  // 40 strips' worth, a ring of 16 slots.
  EXPECT_NE(FillAndPut(t.pix, t.gc, 16, 40 * ROWS), 0u) << "every slot put once";
  EXPECT_EQ(FillAndPut(t.pix, t.gc, 17, 40 * ROWS), 0u) << "the first slot written twice";
}

}  // namespace
