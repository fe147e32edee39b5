// The oval tools through real pointer input: ellipses and circles against
// plain XDrawArc/XFillArc, "pull from center", button 2's swapped colours,
// the band leaving nothing behind, undo, and a zoomed canvas.
#include "ShapeFixture.h"
#include "tools/Oval.h"
#include "tools/ToolSupport.h"

using namespace shapetest;

namespace {

// Checks the oval tools by driving them with pointer input and drawing the expected ellipse on a
// model pixmap with plain Xlib calls. Geometry turns a drag into a bounding box, ModelOval draws
// that box, and the fixture's mismatch counts compare the model with the picture and the window.
// The pull-from-center setting lives outside the fixture, so it is reset around each test.
const ToolPair kOval{OvalToolAttach, OvalToolDetach};
const ToolPair kFOval{FilledOvalToolAttach, FilledOvalToolDetach};

struct OvalBox {
  int x, y, w, h;
};

// The bounding box of the ellipse a drag from (x0, y0) to (x1, y1) gives.
OvalBox Geometry(int x0, int y0, int x1, int y1, bool shift, bool centre) {
  int dx = abs(x1 - x0), dy = abs(y1 - y0);
  // Shift makes both extents the larger one, but the corner below still comes from the smaller
  // coordinates, so the box need not end at the press point: (100, 100) to (50, 90) gives 50x50 at
  // (50, 90), reaching down to y 140.
  if (shift) dx = dy = std::max(dx, dy);
  // The press point is the centre here, so the extents act as radii and the box is twice as large.
  if (centre) return {x0 - dx, y0 - dy, 2 * dx, 2 * dy};
  return {std::min(x0, x1), std::min(y0, y1), dx, dy};
}

struct OvalTool : ShapeFixture {
  void SetUp() override { OvalToolSetFromCenter(False); }
  void TearDown() override {
    ShapeFixture::TearDown();
    OvalToolSetFromCenter(False);
  }
  void ModelOval(bool filled, unsigned button, OvalBox b) {
    GC line = Pen(button == 2 ? kBlue : kRed), fill = Pen(button == 2 ? kRed : kBlue);
    // The fill goes first so that the outline lies on top where they overlap.
    if (filled)
      XFillArc(D(), model, fill, b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h),
               0, 360 * 64);
    XDrawArc(D(), model, line, b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h), 0,
             360 * 64);
  }
};

TEST(OvalGeometry, CircleTakesTheLargerExtent) {
  // From (100, 100) up to (50, 90) with Shift: the box reaches down.
  OvalBox b = Geometry(100, 100, 50, 90, true, false);
  EXPECT_EQ(b.x, 50);
  EXPECT_EQ(b.y, 90);
  EXPECT_EQ(b.w, 50);
  EXPECT_EQ(b.h, 50);
  b = Geometry(100, 100, 50, 90, true, true);
  EXPECT_EQ(b.x, 50);
  EXPECT_EQ(b.y, 50);
  EXPECT_EQ(b.w, 100);
}

TEST_F(OvalTool, DragsOfEveryKind) {
  struct Case {
    bool filled;
    unsigned button;
    int lw;
    bool shift, centre;
    int x0, y0, x1, y1;
  } cases[] = {
      {false, 1, 0, false, false, 10, 10, 60, 40},
      {false, 2, 3, false, false, 70, 50, 20, 8},
      {true, 1, 0, false, false, 5, 5, 50, 30},
      {true, 2, 2, false, false, 60, 10, 15, 45},
      {false, 1, 0, true, false, 50, 40, 30, 30},
      {true, 1, 0, true, true, 40, 30, 30, 45},
      {false, 1, 1, false, true, 40, 30, 55, 20},
      {false, 1, 0, false, false, 10, 30, 70, 30},  // zero height
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filled << c.button << c.lw << c.shift << c.centre);
    // Set again in each round because the TearDown at the end of the loop clears it.
    OvalToolSetFromCenter(c.centre);
    Make(c.filled ? kFOval : kOval, 1, c.lw);
    if (c.shift) Shift(true);
    DragHeld(c.x0, c.y0, c.x1, c.y1, c.button);
    EXPECT_GT(WindowDifferences(), 0) << "the band shows";
    EXPECT_TRUE(PictureIsStart());
    Up(c.button);
    // Shift is let go only after the button, so the release still sees it held.
    if (c.shift) Shift(false);
    ModelOval(c.filled, c.button, Geometry(c.x0, c.y0, c.x1, c.y1, c.shift, c.centre));
    EXPECT_EQ(PictureMismatches(), 0);
    EXPECT_EQ(WindowMismatches(), 0);
    Undo();
    EXPECT_TRUE(PictureIsStart());
    // Gives each case a fresh canvas; the framework calls TearDown once more after the last one,
    // so it must stand being repeated.
    TearDown();
  }
}

TEST_F(OvalTool, ClickDrawsNothingButIsAnUndoStep) {
  Make(kFOval);
  Drag(10, 10, 40, 30);
  Pixels drawn = Picture();
  Click(50, 50);
  EXPECT_EQ(Picture().v, drawn.v);
  EXPECT_EQ(WindowMismatches(), 0);
  Undo();  // steps back over the unchanged picture
  EXPECT_EQ(Picture().v, drawn.v);
  Undo();
  EXPECT_TRUE(PictureIsStart());
}

TEST_F(OvalTool, DrawsWithTheRasterOperationOfThePress) {
  Make(kOval, 1, 0, true);
  // Set after the tool is attached, so the drag passes only if the tool picks up the function
  // later than that.
  gcFunction = GXxor;
  Drag(10, 10, 60, 40);
  XSetFunction(D(), Pen(kRed), GXxor);
  XDrawArc(D(), model, pens[0], 10, 10, 50, 30, 0, 360 * 64);
  EXPECT_EQ(PictureMismatches(), 0);
}

TEST_F(OvalTool, ZoomedCanvasGetsTheOvalThroughTheRefresh) {
  OvalToolSetFromCenter(True);
  Make(kFOval, 2);
  DragHeld(30, 25, 45, 35);
  EXPECT_GT(WindowDifferences(), 0);
  Up();
  // Drag extents of 15 and 10 around (30, 25) give this box, in picture pixels whatever the zoom.
  ModelOval(true, 1, {15, 15, 30, 20});
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

}  // namespace
