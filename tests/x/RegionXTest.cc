// The floating region against the real server: placing, lifting, moving,
// flipping, turning, pasting down, copying out, cropping, the window at
// zoom 1 and zoomed, and dragging it and its grips with real input.
#include <cmath>
#include <memory>

#include "PaintTestShell.h"
// after gtest, which the X headers' macros would trip
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Region.h"
#include "paint/RegionReshape.h"
#include "paint/Undo.h"

using namespace painttest;

namespace {

// The usual picture size; a test passes its own where a drag or crop needs another.
constexpr int PW_ = 40, PH_ = 30;

// The column goes into the red byte and the row into the low bits, so a wrong pixel tells where it
// came from. Red is full at x = 49 (49 * 5 + 10 = 255); expected colours should not use columns
// beyond that.
unsigned long Colour(int x, int y) {
  return 0x010000ul * static_cast<unsigned long>(x * 5 + 10) +
         static_cast<unsigned long>(y * 7 + 1);
}

struct RegionFixture : testing::Test {
  std::unique_ptr<Shell> s;
  Pixmap start = None;

  void Make(int zoom = 1, int width = PW_, int height = PH_) {
    start = MakePixmap(width, height, Colour);
    s = std::make_unique<Shell>(std::vector<Arg>{A(XtNpixmap, static_cast<XtArgVal>(start)),
                                                 A(XtNundoSize, 4), A(XtNzoom, zoom)});
    // A higher zoom makes the paint widget ask for more room, and a shell refuses such requests
    // unless this is set.
    XtVaSetValues(s->top, XtNallowShellResize, True, nullptr);
    s->Realize();
  }
  void TearDown() override {
    // The widget goes before the pixmap it was given at creation.
    s.reset();
    if (start) XFreePixmap(TheApp().dpy, start);
  }
  PaintPart& P() { return s->pw()->paint; }
  Pixels Picture() {
    Pump();
    return Read(PaintCurrentPicture(s->paint), 0, 0, P().drawWidth, P().drawHeight);
  }
  // Cut to 24 bits so that it compares with the values Read returns.
  unsigned long Bg() { return s->paint->core.background_pixel & 0xffffff; }
  void Place(short x, short y, unsigned short w, unsigned short h, Pixmap mask = None) {
    // RegionPlace writes the clipped rectangle back, here into a local that is dropped; a test
    // that needs the result calls RegionPlace itself.
    XRectangle r = {x, y, w, h};
    RegionPlace(s->paint, &r, None, mask);
    Pump();
  }
};

TEST_F(RegionFixture, CommitWithoutMovingPastesNothing) {
  Make();
  Place(0, 0, PW_, PH_);
  EXPECT_TRUE(RegionIsActive(s->paint));
  EXPECT_TRUE(P().regionInPicture);
  // Nothing has left its place yet, so the commit must not add an undo state.
  int undo = P().undoCount;
  RegionCommit(s->paint, True);
  EXPECT_FALSE(RegionIsActive(s->paint));
  EXPECT_EQ(P().undoCount, undo);
  Pixels pic = Picture();
  EXPECT_EQ(pic.at(3, 4), Colour(3, 4));
}

TEST_F(RegionFixture, MoveLeavesAHoleAndPastesIntoTheSamePicture) {
  Make();
  Place(2, 3, 6, 5);
  // The first move lifts the content and leaves the hole. The 6 x 5 area at (2, 3) lands at (12,
  // 7).
  RegionMoveBy(s->paint, 10, 4);
  EXPECT_EQ(P().undoCount, 1) << "one undo state for the hole";
  RegionCommit(s->paint, True);
  EXPECT_EQ(P().undoCount, 1) << "the paste goes into the hole's picture";
  Pixels pic = Picture();
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 6; x++) EXPECT_EQ(pic.at(12 + x, 7 + y), Colour(2 + x, 3 + y));
  EXPECT_EQ(pic.at(2, 3), Bg()) << "background where it was";
  EXPECT_EQ(pic.at(11, 6), Colour(11, 6)) << "nothing around it changed";
  // Hole and paste share one undo state, so a single revert must bring back both places.
  UndoRevert(s->paint);
  pic = Picture();
  EXPECT_EQ(pic.at(2, 3), Colour(2, 3));
  EXPECT_EQ(pic.at(12, 7), Colour(12, 7));
}

TEST_F(RegionFixture, ClippedToThePictureAndTheCallerSeesIt) {
  Make();
  XRectangle r = {-3, 25, 10, 10};
  RegionPlace(s->paint, &r, None, None);
  // Columns -3 to -1 fall away and leave 10 - 3 = 7; rows 25 to 29 are the last five of 30.
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 25);
  EXPECT_EQ(r.width, 7);
  EXPECT_EQ(r.height, 5);
  EXPECT_EQ(P().regionOrigin.width, 7);
}

// x tells the direction: true mirrors left to right, false top to bottom.
struct FlipCase {
  const char* name;
  int w, h;
  bool x;
};

TEST_F(RegionFixture, FlipsOfOddAndEvenSidesAreExact) {
  Make();
  // An even side has its centre between two pixels and an odd one on a pixel, so a centre that is
  // half a pixel off would fail one of each pair.
  for (FlipCase c :
       {FlipCase{"even width", 12, 11, true}, FlipCase{"odd width", 13, 11, true},
        FlipCase{"even height", 11, 12, false}, FlipCase{"odd height", 11, 13, false}}) {
    SCOPED_TRACE(c.name);
    // Read anew in each round, because the earlier flips stay in the picture and the areas
    // overlap.
    Pixels before = Picture();
    Place(10, 10, static_cast<unsigned short>(c.w), static_cast<unsigned short>(c.h));
    float m1 = -1;
    if (c.x)
      RegionScaleBy(s->paint, &m1, nullptr);
    else
      RegionScaleBy(s->paint, nullptr, &m1);
    Pump();
    EXPECT_EQ(P().regionMask, static_cast<Pixmap>(None)) << "a flip keeps the region rectangular";
    RegionCommit(s->paint, True);
    Pixels pic = Picture();
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        // In a width of 12, shown column 0 comes from column 11.
        int sx = c.x ? c.w - 1 - x : x, sy = c.x ? y : c.h - 1 - y;
        EXPECT_EQ(pic.at(10 + x, 10 + y), before.at(10 + sx, 10 + sy)) << x << ", " << y;
      }
  }
}

TEST_F(RegionFixture, QuarterTurnOfARectangle) {
  Make();
  Place(4, 4, 12, 11);
  float r[4] = {0, -1, 1, 0};
  RegionApplyMatrix(s->paint, r);
  Pump();
  EXPECT_EQ(P().regionMask, static_cast<Pixmap>(None));
  // Copied before the commit, which ends the region.
  XRectangle rr = P().regionRect;
  RegionCommit(s->paint, True);
  Pixels pic = Picture();
  // The sides swap. The centre (10, 9.5) would put the 11 x 12 box at (4.5, 3.5), and whole pixels
  // make that (4, 4).
  ASSERT_EQ(rr.width, 11);
  ASSERT_EQ(rr.height, 12);
  // Clockwise on the screen: shown (x, y) = source (y, 10 - x).
  int x0 = rr.x, y0 = rr.y;
  EXPECT_EQ(x0, 4);  // the centre stays within half a pixel
  EXPECT_EQ(y0, 4);
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 11; x++) EXPECT_EQ(pic.at(x0 + x, y0 + y), Colour(4 + y, 4 + 10 - x));
}

TEST_F(RegionFixture, TinyRegionWindowPixelsAreMaskedOut) {
  Make();
  Place(20, 20, 3, 2);
  // The factor is -1, so this is a mirror image at the same size.
  float half = -1;
  RegionScaleBy(s->paint, &half, nullptr);  // a relayout makes the 10-pixel window
  Pump();
  XRectangle rr = P().regionRect;
  EXPECT_EQ(rr.width, 10);
  EXPECT_EQ(rr.height, 10);
  EXPECT_NE(P().regionMask, static_cast<Pixmap>(None)) << "the extra window pixels are masked out";
  RegionMoveBy(s->paint, -15, -15);
  // Taken after the move, with the hole already in the picture, so the count below sees the paste
  // alone.
  Pixels before = Picture();
  RegionCommit(s->paint, True);
  Pixels pic = Picture();
  int changed = 0;
  for (int y = 0; y < PH_; y++)
    for (int x = 0; x < PW_; x++) changed += pic.at(x, y) != before.at(x, y);
  EXPECT_EQ(changed, 6) << "only the 3 x 2 region is pasted";
  // Source columns 20 to 22 are mirrored, so the first pasted pixel comes from column 22.
  EXPECT_EQ(pic.at(rr.x - 15, rr.y - 15), Colour(22, 20));
}

TEST_F(RegionFixture, EighthTurnGainsAMaskAndPastesOnlyTheTurnedSquare) {
  Make();
  Place(10, 10, 8, 8);
  // a is the sine and cosine of 45 degrees. The side of 8 becomes a box of 8 * 1.414 = 11.3, hence
  // the width of 11 below.
  float a = 0.70710678f, r[4] = {a, -a, a, a};
  RegionApplyMatrix(s->paint, r);
  Pump();
  EXPECT_NE(P().regionMask, static_cast<Pixmap>(None));
  XRectangle rr = P().regionRect;
  EXPECT_EQ(rr.width, 11);
  Pixels before = Picture();
  RegionCommit(s->paint, True);
  Pixels pic = Picture();
  // The corners of the box keep what was there (the hole's background).
  EXPECT_EQ(pic.at(rr.x, rr.y), before.at(rr.x, rr.y));
  EXPECT_EQ(pic.at(rr.x + 10, rr.y + 10), before.at(rr.x + 10, rr.y + 10));
  EXPECT_NE(pic.at(rr.x + 5, rr.y + 5), Bg());
}

TEST_F(RegionFixture, CopyOutGivesTheUnturnedSourceWithBackgroundOutsideTheMask) {
  Make();
  Display* dpy = TheApp().dpy;
  // A diagonal mask: only x >= y is selected.
  Pixmap mask = XCreatePixmap(dpy, DefaultRootWindow(dpy), 6, 6, 1);
  // A GC works with drawables of its own depth, so this one is made on the 1-bit mask and not on
  // the window.
  GC gc = XCreateGC(dpy, mask, 0, nullptr);
  XSetForeground(dpy, gc, 0);
  // New pixmaps hold undefined bits, so the mask is cleared before the selected part is drawn.
  XFillRectangle(dpy, mask, gc, 0, 0, 6, 6);
  XSetForeground(dpy, gc, 1);
  // Row y is set from column y to 5, which is x >= y.
  for (int y = 0; y < 6; y++) XDrawLine(dpy, mask, gc, y, y, 5, y);
  XFreeGC(dpy, gc);
  Place(5, 5, 6, 6, mask);
  // The turn and the doubling change what is shown; the copy must still be 6 x 6 and upright.
  float r[4] = {0, -1, 1, 0};
  RegionApplyMatrix(s->paint, r);
  float two = 2;
  RegionScaleBy(s->paint, &two, &two);
  Pump();
  Pixmap c = None, m = None;
  ASSERT_TRUE(RegionCopyOut(s->paint, &c, &m));
  ASSERT_NE(m, static_cast<Pixmap>(None));
  Pixels got = Read(c, 0, 0, 6, 6);
  Pixels bits = Read(m, 0, 0, 6, 6);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 6; x++) {
      EXPECT_EQ(bits.at(x, y) & 1, x >= y ? 1u : 0u);
      EXPECT_EQ(got.at(x, y), x >= y ? Colour(5 + x, 5 + y) : Bg()) << x << ", " << y;
    }
  // Both pixmaps are the caller's to free. With null for both, the call below just tells whether
  // there is a region.
  XFreePixmap(dpy, c);
  XFreePixmap(dpy, m);
  EXPECT_TRUE(RegionCopyOut(s->paint, nullptr, nullptr));
  RegionDelete(s->paint);
  EXPECT_FALSE(RegionCopyOut(s->paint, nullptr, nullptr));
}

TEST_F(RegionFixture, DeletingAnUnmovedRegionErasesItsArea) {
  Make();
  // Covers pixels 1 to 4 both ways, so (5, 5) is the first one outside on the diagonal.
  Place(1, 1, 4, 4);
  RegionDelete(s->paint);
  EXPECT_FALSE(RegionIsActive(s->paint));
  Pixels pic = Picture();
  EXPECT_EQ(pic.at(1, 1), Bg());
  EXPECT_EQ(pic.at(4, 4), Bg());
  EXPECT_EQ(pic.at(5, 5), Colour(5, 5));
}

TEST_F(RegionFixture, DiscardKeepsTheHoleAndReportsWhetherThereWasOne) {
  Make();
  EXPECT_FALSE(RegionDiscard(s->paint, True));
  Place(1, 1, 4, 4);
  // The region now covers columns 4 to 7. Column 4 also belongs to the hole, so background there
  // shows that nothing was pasted over it.
  RegionMoveBy(s->paint, 3, 0);
  EXPECT_TRUE(RegionDiscard(s->paint, True));
  Pixels pic = Picture();
  EXPECT_EQ(pic.at(1, 1), Bg());
  EXPECT_EQ(pic.at(4, 1), Bg());
  EXPECT_EQ(pic.at(6, 1), Colour(6, 1)) << "nothing pasted";
}

TEST_F(RegionFixture, PastedContentLandsAtTheLastPress) {
  Make();
  // Sets the last press directly, without pointer input. When content is passed in, this position
  // counts and not the 0, 0 of the rectangle.
  P().downX = 7;
  P().downY = 9;
  Pixmap c = MakePixmap(3, 3, [](int, int) { return 0x123456ul; });
  XRectangle r = {0, 0, 3, 3};
  RegionPlace(s->paint, &r, c, None);
  EXPECT_EQ(P().regionRect.x, 7);
  EXPECT_EQ(P().regionRect.y, 9);
  EXPECT_FALSE(P().regionInPicture);
  RegionCommit(s->paint, True);
  Pixels pic = Picture();
  EXPECT_EQ(pic.at(7, 9), 0x123456u);
  EXPECT_EQ(pic.at(9, 11), 0x123456u);
  // The 3 x 3 content ends at (9, 11), so this pixel is just past its corner.
  EXPECT_EQ(pic.at(10, 12), Colour(10, 12));
}

TEST_F(RegionFixture, CropToARegionLargerThanThePicture) {
  Make(1, 20, 10);
  // The factor 40 is more than the width of 30, so no two pixels have the same value.
  Pixmap c = MakePixmap(
      30, 25, [](int x, int y) { return 0x200000ul + static_cast<unsigned long>(x + 40 * y); });
  XRectangle r = {0, 0, 30, 25};
  RegionPlace(s->paint, &r, c, None);
  PaintCropToRegion(s->paint);
  EXPECT_FALSE(RegionIsActive(s->paint));
  ASSERT_EQ(P().drawWidth, 30);
  ASSERT_EQ(P().drawHeight, 25);
  Pixels pic = Picture();
  // Apart from the origin, these points lie outside the old 20 x 10 picture, so they show that the
  // picture grew and was filled.
  for (auto [x, y] : {std::pair{0, 0}, {29, 24}, {25, 3}, {3, 20}})
    EXPECT_EQ(pic.at(x, y), 0x200000ul + static_cast<unsigned long>(x + 40 * y)) << x << ", " << y;
}

TEST_F(RegionFixture, CropOfATurnedRegionIsTheUnturnedSource) {
  Make();
  Place(3, 2, 7, 4);
  float r[4] = {0, -1, 1, 0};
  RegionApplyMatrix(s->paint, r);
  // The crop ignores the turn: the result is 7 x 4 and not 4 x 7, and its last pixel is (3 + 6, 2
  // + 3) in the old picture.
  PaintCropToRegion(s->paint);
  ASSERT_EQ(P().drawWidth, 7);
  ASSERT_EQ(P().drawHeight, 4);
  Pixels pic = Picture();
  EXPECT_EQ(pic.at(0, 0), Colour(3, 2));
  EXPECT_EQ(pic.at(6, 3), Colour(9, 5));
}

TEST_F(RegionFixture, ReplacedContentIsShownThroughTheTransform) {
  Make();
  Place(0, 0, 4, 2);
  float m1 = -1;
  RegionScaleBy(s->paint, &m1, nullptr);
  Pixmap c =
      MakePixmap(4, 2, [](int x, int) { return 0x300000ul + static_cast<unsigned long>(x); });
  // Comes after the flip on purpose: the new content must take over the transform already set, so
  // column x shows column 3 - x.
  RegionReplaceContent(s->paint, c);
  Pump();
  RegionCommit(s->paint, True);
  Pixels pic = Picture();
  for (int x = 0; x < 4; x++)
    EXPECT_EQ(pic.at(x, 1), 0x300000ul + static_cast<unsigned long>(3 - x));
}

TEST_F(RegionFixture, RefusedTransformsLeaveTheRegionAlone) {
  Make();
  Place(0, 0, 4, 4);
  // A zero scale has no inverse, and the huge one would give a size beyond what a window can have.
  float zero = 0, huge = 1e30f;
  RegionScaleBy(s->paint, &zero, nullptr);
  EXPECT_EQ(P().regionScaleX, 1);
  RegionAssignScale(s->paint, &huge, nullptr);
  EXPECT_EQ(P().regionScaleX, 1);
  // The determinant is 1 * 1 - 1 * 1 = 0, so this matrix cannot be inverted. Element 1 staying 0
  // shows that it was not stored.
  float singular[4] = {1, 1, 1, 1};
  RegionSetBaseMatrix(s->paint, singular);
  EXPECT_EQ(P().regionBaseMatrix[1], 0);
  RegionResetTransform(s->paint);
  EXPECT_EQ(P().regionScaleX, 1);
  EXPECT_EQ(P().regionRect.width, 10) << "small regions get a window of at least 10";
}

// The window shows the region: at zoom 1 its content, zoomed its cells.
TEST_F(RegionFixture, WindowShowsContentAtZoomOneAndZoomed) {
  Make();
  // Pixels away from the grips, which cover the window's edges and middles.
  Place(2, 2, 20, 16);
  RegionMoveBy(s->paint, 10, 10);
  Pump();
  Pixels win = Read(s->window(), 0, 0, PW_, PH_);
  EXPECT_EQ(win.at(12 + 10, 12 + 7), Colour(2 + 10, 2 + 7));
  EXPECT_EQ(win.at(12 + 9, 12 + 8), Colour(2 + 9, 2 + 8));
  EXPECT_EQ(P().regionWidget->core.x, 12);
  XtVaSetValues(s->paint, XtNzoom, 4, nullptr);
  Pump();
  // The size is in window pixels, 20 columns of 4, and the widget's x is 12 * 4 = 48.
  EXPECT_EQ(P().regionRect.width, 80);
  EXPECT_EQ(P().regionWidget->core.x, 48) << "the window follows the zoom";
  // The new size is settled between widget, shell and server, so wait for it before reading the
  // whole window.
  PumpUntil([&] { return s->paint->core.width == 4 * PW_; });
  win = Read(s->window(), 0, 0, s->paint->core.width, s->paint->core.height);
  EXPECT_EQ(win.at(48 + 4 * 7 + 1, 48 + 4 * 3 + 1), Colour(2 + 7, 2 + 3));
  // Both this and the next check fall in cell (15, 12), at offsets 2 and 3.
  EXPECT_EQ(win.at(48 + 4 * 15 + 2, 48 + 4 * 12 + 2), Colour(2 + 15, 2 + 12));
  EXPECT_EQ(win.at(48 + 4 * 15 + 3, 48 + 4 * 12 + 3), Colour(2 + 15, 2 + 12)) << "cells are whole";
  RegionMoveBy(s->paint, 1, 0);
  Pump();
  EXPECT_EQ(P().regionWidget->core.x, 52) << "arrow moves are one picture pixel";
  if (const char* shot = getenv("DORV_REGION_SHOT"))
    dorvtest::Screenshot(TheApp().dpy, s->window(), shot);
}

TEST_F(RegionFixture, MaskedRegionShowsThePictureThroughWhenZoomed) {
  Make(2);
  Display* dpy = TheApp().dpy;
  Pixmap mask = XCreatePixmap(dpy, DefaultRootWindow(dpy), 16, 16, 1);
  GC gc = XCreateGC(dpy, mask, 0, nullptr);
  XSetForeground(dpy, gc, 0);
  XFillRectangle(dpy, mask, gc, 0, 0, 16, 16);
  XSetForeground(dpy, gc, 1);
  XFillRectangle(dpy, mask, gc, 2, 0, 14, 16);  // all but the two left columns
  XFreeGC(dpy, gc);
  Place(0, 0, 16, 16, mask);
  RegionMoveBy(s->paint, 20, 0);  // over columns 20..35, clear of the hole
  Pump();
  PumpUntil([&] { return s->paint->core.width == 2 * PW_; });
  Pixels win = Read(s->window(), 0, 0, 2 * PW_, 2 * PH_);
  if (const char* shot = getenv("DORV_REGION_SHOT2"))
    dorvtest::Screenshot(TheApp().dpy, s->window(), shot);
  // Picture columns 20 and 21 lie under the two unselected columns of the region, and column 22
  // under its column 2.
  EXPECT_EQ(win.at(2 * 20, 2 * 6), Colour(20, 6)) << "the picture beneath shows through";
  EXPECT_EQ(win.at(2 * 21 + 1, 2 * 6), Colour(21, 6));
  EXPECT_EQ(win.at(2 * 22, 2 * 6), Colour(2, 6)) << "the selected part is the region";
  EXPECT_EQ(win.at(2 * 2, 2 * 6), Bg()) << "the hole";
}

TEST_F(RegionFixture, DraggingAtZoomFourMovesInWholePicturePixels) {
  Make(4);
  Place(2, 2, 12, 12);
  Display* dpy = TheApp().dpy;
  Window rw = XtWindow(P().regionWidget);
  int rx, ry;
  // Worked out once, before the drag: the region window follows the pointer, so positions relative
  // to it would shift with every move.
  dorvtest::RootPosition(dpy, rw, 10, 10, &rx, &ry);
  dorvtest::MovePointer(dpy, rx, ry);
  Pump();
  dorvtest::ButtonDown(dpy, 1);
  Pump();
  for (int i = 1; i <= 10; i++) {
    dorvtest::MovePointer(dpy, rx + i, ry);
    Pump();
  }
  dorvtest::ButtonUp(dpy, 1);
  Pump();
  // Unlike the width, the position counts picture pixels: 10 / 4 gives 2 whole pixels, and 2 + 2
  // is 4.
  EXPECT_EQ(P().regionRect.x, 4) << "10 window pixels at zoom 4 are 2 picture pixels";
  EXPECT_EQ(P().regionRect.y, 2);
  EXPECT_EQ(P().regionWidget->core.x % 4, 0) << "the window keeps to the cell grid";
}

TEST_F(RegionFixture, DraggingTheRightGripWidensFromTheLeftEdge) {
  Make(1, 100, 60);
  Place(10, 10, 40, 20);
  Display* dpy = TheApp().dpy;
  Widget grip = P().grips[5];
  ASSERT_NE(grip, nullptr);
  int gx, gy;
  // Kept in root coordinates, since the grip belongs to the edge that is being moved.
  dorvtest::RootPosition(dpy, XtWindow(grip), 0, 2, &gx, &gy);
  dorvtest::MovePointer(dpy, gx, gy);
  Pump();
  dorvtest::ButtonDown(dpy, 1);
  Pump();
  for (int i = 1; i <= 10; i++) {
    dorvtest::MovePointer(dpy, gx + i, gy);
    Pump();
  }
  dorvtest::ButtonUp(dpy, 1);
  Pump();
  EXPECT_EQ(P().regionRect.width, 50);
  EXPECT_EQ(P().regionRect.height, 20);
  EXPECT_EQ(P().regionRect.x, 10) << "the left edge stays";
  RegionCommit(s->paint, True);
  Pixels pic = Read(PaintCurrentPicture(s->paint), 0, 0, 100, 60);
  EXPECT_EQ(pic.at(10, 10), Colour(10, 10));
  // 40 columns are stretched over 50, so the last shown column, 59, still takes source column 49.
  EXPECT_EQ(pic.at(59, 29), Colour(49, 29));
}

TEST_F(RegionFixture, RegionSetCallbackReportsComingAndGoing) {
  Make();
  std::vector<bool> seen;
  XtAddCallback(
      s->paint, XtNregionSetCallback,
      [](Widget, XtPointer list, XtPointer present) {
        static_cast<std::vector<bool>*>(list)->push_back(present != nullptr);
      },
      &seen);
  Place(0, 0, 5, 5);
  RegionCommit(s->paint, True);
  // Just the last two reports are compared, so extra ones before them do no harm.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_TRUE(seen[seen.size() - 2]);
  EXPECT_FALSE(seen.back());
}

// Real input on the region window and its grips.
struct DragInput {
  Display* dpy = TheApp().dpy;
  // The pointer is moved and pumped before the button goes down, so the press arrives at the
  // wanted spot.
  void Press(Window w, int x, int y, unsigned button) {
    int rx, ry;
    dorvtest::RootPosition(dpy, w, x, y, &rx, &ry);
    dorvtest::MovePointer(dpy, rx, ry);
    Pump();
    dorvtest::ButtonDown(dpy, button);
    Pump();
  }
  // The position is worked out from where the window is at the time of the call. For a window that
  // follows the pointer, use fixed root positions instead, as the Shift drag at the end does.
  void MoveTo(Window w, int x, int y) {
    int rx, ry;
    dorvtest::RootPosition(dpy, w, x, y, &rx, &ry);
    dorvtest::MovePointer(dpy, rx, ry);
    Pump();
  }
  void Release(unsigned button) {
    dorvtest::ButtonUp(dpy, button);
    Pump();
  }
};

TEST_F(RegionFixture, ButtonTwoDragFromRightToBelowTurnsAQuarterClockwise) {
  Make(1, 100, 80);
  Place(20, 20, 40, 40);
  Window rw = XtWindow(P().regionWidget);
  DragInput in;
  in.Press(rw, 30, 20, 2);  // right of the centre (20, 20), clear of the grips
  EXPECT_TRUE(P().rotating);
  // Around the centre to straight below, in small steps.
  for (int i = 1; i <= 12; i++) {
    // Twelve steps of 7.5 degrees on a circle of radius 10. Y grows downwards, so a rising angle
    // turns clockwise and ends at (20, 30).
    double a = i * (M_PI / 2) / 12;
    in.MoveTo(rw, 20 + static_cast<int>(lround(10 * cos(a))),
              20 + static_cast<int>(lround(10 * sin(a))));
  }
  EXPECT_TRUE(P().outlineMode) << "only the outline while turning";
  in.Release(2);
  EXPECT_FALSE(P().outlineMode);
  // The base matrix ends up as {0, -1, 1, 0}, the same quarter turn that other tests apply
  // directly. The tolerance covers pointer positions rounded to whole pixels.
  EXPECT_NEAR(P().regionBaseMatrix[0], 0, 1e-3);
  EXPECT_NEAR(P().regionBaseMatrix[1], -1, 1e-3);
  EXPECT_NEAR(P().regionBaseMatrix[2], 1, 1e-3);
  EXPECT_EQ(P().regionRect.width, 40);
  RegionCommit(s->paint, True);
  Pixels pic = Read(PaintCurrentPicture(s->paint), 0, 0, 100, 80);
  // Clockwise: shown (x, y) = source (y, 39 - x).
  EXPECT_EQ(pic.at(20, 20), Colour(20, 20 + 39));
  EXPECT_EQ(pic.at(20 + 39, 20), Colour(20, 20));
  EXPECT_EQ(pic.at(20 + 5, 20 + 7), Colour(20 + 7, 20 + 34));
}

TEST_F(RegionFixture, ShiftOnTheCornerGripScalesBothAxesAlike) {
  Make(1, 100, 80);
  Place(10, 10, 40, 20);
  Widget grip = P().grips[8];
  DragInput in;
  in.Press(XtWindow(grip), 0, 0, 1);
  XTestFakeKeyEvent(in.dpy, XKeysymToKeycode(in.dpy, XK_Shift_L), True, 0);
  for (int i = 1; i <= 20; i++) in.MoveTo(XtWindow(grip), i, i / 2);  // to (20, 10)
  // The button goes up while Shift is still down, so the end of the drag is constrained too. The
  // key must then be released, because the server keeps it down for later tests.
  in.Release(1);
  XTestFakeKeyEvent(in.dpy, XKeysymToKeycode(in.dpy, XK_Shift_L), False, 0);
  XFlush(in.dpy);
  Pump();
  // x would be 60 / 40 = 1.5, y 30 / 20 = 1.5: here both are 1.5.
  EXPECT_FLOAT_EQ(P().regionScaleX, P().regionScaleY);
  EXPECT_NEAR(P().regionScaleX, 1.5, 0.06);
  EXPECT_EQ(P().regionRect.x, 10) << "the top-left corner is the anchor";
}

TEST_F(RegionFixture, GripDraggedOntoTheAnchorKeepsOnePixel) {
  Make(1, 100, 80);
  Place(10, 10, 40, 20);
  Widget grip = P().grips[5];
  DragInput in;
  in.Press(XtWindow(grip), 0, 2, 1);
  // The region is 40 wide, so 50 to the left ends about 10 pixels beyond the left edge and passes
  // through width zero on the way.
  for (int i = 1; i <= 10; i++) in.MoveTo(XtWindow(grip), -5 * i, 2);  // 50 left: past the anchor
  in.Release(1);
  // A negative scale would be accepted here; what counts is that it is neither zero nor infinite,
  // so the matrix can still be inverted.
  EXPECT_NE(P().regionScaleX, 0);
  EXPECT_TRUE(std::isfinite(P().regionScaleX));
  EXPECT_GE(P().regionRect.width, 1);
  RegionCommit(s->paint, True);  // pastes without a singular matrix
}

TEST_F(RegionFixture, TurnedRegionWindowTakesItsOutlineAsShapeAtZoomOne) {
  Make(1, 100, 80);
  Place(20, 20, 30, 30);
  Display* dpy = TheApp().dpy;
  Window rw = XtWindow(P().regionWidget);
  auto rects = [&] {
    int count = 0, order = 0;
    // The list belongs to the caller and is freed with XFree; the count is enough, since an
    // unshaped window has one rectangle.
    XRectangle* r = XShapeGetRectangles(dpy, rw, ShapeBounding, &count, &order);
    if (r) XFree(r);
    return count;
  };
  EXPECT_EQ(rects(), 1) << "a new placement is rectangular";
  float a = 0.70710678f, turn[4] = {a, -a, a, a};
  RegionApplyMatrix(s->paint, turn);
  Pump();
  // Slanted edges change from row to row, so the outline breaks up into many rectangles.
  EXPECT_GT(rects(), 10) << "the turned square's outline";
  RegionResetTransform(s->paint);
  Pump();
  XtVaSetValues(s->paint, XtNzoom, 2, nullptr);
  Pump();
  EXPECT_EQ(rects(), 1) << "zoomed the window stays rectangular";
}

TEST_F(RegionFixture, ShiftDragMostlyRightKeepsTheRow) {
  Make(1, 100, 80);
  Place(10, 10, 30, 30);
  Window rw = XtWindow(P().regionWidget);
  DragInput in;
  int rx, ry;
  dorvtest::RootPosition(in.dpy, rw, 12, 12, &rx, &ry);  // before the window moves
  in.Press(rw, 12, 12, 1);
  XTestFakeKeyEvent(in.dpy, XKeysymToKeycode(in.dpy, XK_Shift_L), True, 0);
  for (int i = 1; i <= 10; i++) {
    // The pointer ends 30 right and 10 down. The larger part wins, so x goes from 10 to 40 and the
    // 10 down is dropped.
    dorvtest::MovePointer(in.dpy, rx + 3 * i, ry + i);
    Pump();
  }
  in.Release(1);
  XTestFakeKeyEvent(in.dpy, XKeysymToKeycode(in.dpy, XK_Shift_L), False, 0);
  XFlush(in.dpy);
  Pump();
  EXPECT_EQ(P().regionRect.x, 40);
  EXPECT_EQ(P().regionRect.y, 10) << "the move stays on one axis";
}

}  // namespace
