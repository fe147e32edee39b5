// The arc tool through real pointer input: quarter arcs of every quadrant
// against plain XDrawArc, quarter circles with Shift, the band leaving
// nothing behind, button 2 drawing like button 1, undo and zoom.
#include "ShapeFixture.h"
#include "tools/Arc.h"

using namespace shapetest;

namespace {

// Drags the arc tool with real pointer events and compares picture and window with a model drawn
// by plain XDrawArc. The model takes its box and angles from the tool's own ArcQuarter, so the
// drag tests prove the drawing but not the geometry; ArcQuarterRule pins that against literal
// numbers. A drag is checked first while the button is held, when the picture must be untouched,
// and again after the release.
const ToolPair kArc{ArcToolAttach, ArcToolDetach};

struct ArcTool : ShapeFixture {
  void ModelArc(int fx, int fy, int tx, int ty, bool shift) {
    XArc a = ArcQuarter(fx, fy, tx, ty, shift);
    XDrawArc(D(), model, modelGC, a.x, a.y, a.width, a.height, a.angle1, a.angle2);
  }
};

// X angles count 1/64 degree from three o'clock. Dragging 10,10 to 40,30 gives a 60x40 box at
// -20,10, centred on 10,30, so the quarter from 0 to 90 degrees joins 40,30 to 10,10. With Shift
// the shorter distance, 20, becomes both radii and the box shrinks to 40x40.
TEST(ArcQuarterRule, BoxAndAnglesPerQuadrant) {
  struct Case {
    int tx, ty;
    bool shift;
    XArc want;
  } cases[] = {
      {40, 30, false, {-20, 10, 60, 40, 0, 90 * 64}},
      {40, 30, true, {-10, 10, 40, 40, 0, 90 * 64}},
      {40, 0, false, {10, 0, 60, 20, 90 * 64, 90 * 64}},
      {0, 30, false, {-10, -10, 20, 40, 0, -90 * 64}},
      {0, 0, false, {0, -10, 20, 20, -90 * 64, -90 * 64}},
      {0, 0, true, {0, -10, 20, 20, -90 * 64, -90 * 64}},
      {30, 10, false, {10, 10, 40, 0, 90 * 64, 90 * 64}},  // level: degenerate
  };
  for (const Case& c : cases) {
    XArc a = ArcQuarter(10, 10, c.tx, c.ty, c.shift);
    SCOPED_TRACE(testing::Message() << c.tx << "," << c.ty << " " << c.shift);
    EXPECT_EQ(a.x, c.want.x);
    EXPECT_EQ(a.y, c.want.y);
    EXPECT_EQ(a.width, c.want.width);
    EXPECT_EQ(a.height, c.want.height);
    EXPECT_EQ(a.angle1, c.want.angle1);
    EXPECT_EQ(a.angle2, c.want.angle2);
  }
}

TEST_F(ArcTool, DragsInEveryQuadrant) {
  struct Case {
    unsigned button;
    int lw;
    bool shift;
    int x0, y0, x1, y1;
  } cases[] = {
      {1, 0, false, 10, 10, 40, 30}, {1, 3, false, 60, 50, 20, 10}, {2, 0, false, 20, 50, 70, 5},
      {1, 0, true, 10, 10, 40, 30},  {1, 1, true, 70, 10, 30, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << c.lw << c.shift << " " << c.x0 << "," << c.y0);
    Make(kArc, 1, c.lw);
    if (c.shift) Shift(true);
    DragHeld(c.x0, c.y0, c.x1, c.y1, c.button);
    EXPECT_GT(WindowDifferences(), 0) << "the band shows";
    EXPECT_TRUE(PictureIsStart());
    Up(c.button);
    if (c.shift) Shift(false);
    ModelArc(c.x0, c.y0, c.x1, c.y1, c.shift);  // always the primary colour
    EXPECT_EQ(PictureMismatches(), 0);
    EXPECT_EQ(Count(Picture(), kBlue), 0);
    EXPECT_EQ(WindowMismatches(), 0);
    Undo();
    EXPECT_TRUE(PictureIsStart());
    // Each case builds its own canvas, so it is torn down here; the framework calls TearDown once
    // more after the loop.
    TearDown();
  }
}

TEST_F(ArcTool, LevelDragShowsNoBandButDrawsTheDegenerateArc) {
  Make(kArc);
  DragHeld(10, 20, 60, 20);
  // A level drag gives a box of height 0, for which no band appears, yet the release must still
  // draw.
  EXPECT_EQ(WindowDifferences(), 0);
  Up();
  ModelArc(10, 20, 60, 20, false);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(ArcTool, ZoomedCanvasGetsTheArcThroughTheRefresh) {
  Make(kArc, 3);
  DragHeld(5, 5, 25, 18);
  EXPECT_GT(WindowDifferences(), 0);
  Up();
  ModelArc(5, 5, 25, 18, false);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

}  // namespace
