// The region on a depth-8 PseudoColor server: the resampler's byte path,
// flips, quarter turns and masked pastes keep the exact pixel indexes.
#include <gtest/gtest.h>

#include "PseudoColorCanvas.h"
#include "canvas/Clipboard.h"
#include "canvas/Edit.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintP.h"
#include "paint/Region.h"
#include "paint/RegionReshape.h"

namespace {

// Values run from 20 to 219, so they fit a byte. Direct neighbours differ, so a shift by one pixel
// shows: Index(2, 2) is 40 and Index(3, 2) is 47.
unsigned long Index(int x, int y) { return static_cast<unsigned long>((x * 7 + y * 3) % 200 + 20); }

struct RegionPseudoColor : PseudoColorCanvas {
  void SetUp() override { MakeCanvas(40, 30, Index); }
  // The clipboard is not part of the widget, so what one test copies must not reach the next.
  void TearDown() override {
    PseudoColorCanvas::TearDown();
    ClipboardReset();
  }
  unsigned long At(int x, int y) {
    XImage* im = XGetImage(dpy, PaintCurrentPicture(paint), x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long v = XGetPixel(im, 0, 0);
    XDestroyImage(im);
    return v;
  }
};

TEST_F(RegionPseudoColor, FlipOfAnEvenWidthAndAQuarterTurnKeepIndexes) {
  XRectangle r = {4, 4, 12, 11};
  RegionPlace(paint, &r, None, None);
  float m1 = -1;
  RegionScaleBy(paint, &m1, nullptr);
  Pump();
  RegionCommit(paint, True);
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 12; x++)
      ASSERT_EQ(At(4 + x, 4 + y), Index(4 + 11 - x, 4 + y)) << x << "," << y;
  // This area does not overlap the flipped one, so Index still describes its source. Width and
  // height are equal and odd, so the quarter turn maps the square onto itself: shown (x, y) is
  // source (y, 10 - x).
  XRectangle q = {20, 10, 11, 11};
  RegionPlace(paint, &q, None, None);
  float turn[4] = {0, -1, 1, 0};
  RegionApplyMatrix(paint, turn);
  Pump();
  RegionCommit(paint, True);
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 11; x++) ASSERT_EQ(At(20 + x, 10 + y), Index(20 + y, 10 + 10 - x));
}

TEST_F(RegionPseudoColor, EighthTurnAndCopyPasteOnOneColormap) {
  XRectangle r = {2, 2, 12, 12};
  RegionPlace(paint, &r, None, None);
  float a = 0.70710678f, turn[4] = {a, -a, a, a};
  RegionApplyMatrix(paint, turn);
  Pump();
  EXPECT_NE(reinterpret_cast<PaintWidget>(paint)->paint.regionMask, static_cast<Pixmap>(None));
  // The copy needs the region still active, so it comes before the commit. The paste then lands at
  // downX, downY, set just above, and the last two checks compare its first and last pixel.
  editCopyCallback(nullptr, paint, nullptr);
  RegionCommit(paint, True);
  (reinterpret_cast<PaintWidget>(paint))->paint.downX = 25;
  (reinterpret_cast<PaintWidget>(paint))->paint.downY = 15;
  editPasteCallback(nullptr, paint, nullptr);
  ASSERT_TRUE(RegionIsActive(paint));
  RegionCommit(paint, True);
  EXPECT_EQ(At(25, 15), Index(2, 2)) << "the copy is the unturned source";
  EXPECT_EQ(At(25 + 11, 15 + 11), Index(13, 13));
}

}  // namespace
