// The line and ray tools through real pointer input: the drawn pixels
// against plain XDrawLine, the rubber band leaving nothing behind, the
// Shift constraint, undo steps, the raster operation and zoomed canvases.
#include "ShapeFixture.h"
#include "tools/Line.h"
#include "tools/ToolSupport.h"

using namespace shapetest;

namespace {

const ToolPair kLine{LineToolAttach, LineToolDetach};
const ToolPair kRay{RayToolAttach, RayToolDetach};

struct LineTool : ShapeFixture {
  void ModelLine(int x0, int y0, int x1, int y1) { XDrawLine(D(), model, modelGC, x0, y0, x1, y1); }
};

TEST(LineConstrainRule, HorizontalVerticalOrDiagonal) {
  struct Case {
    int px, py, ex, ey;
  } cases[] = {
      {30, 14, 30, 10},  // |dx| > 2|dy|
      {30, 20, 20, 20},  // |dx| = 2|dy|: diagonal with the smaller extent
      {30, 30, 30, 30},     {14, 30, 10, 30}, {-10, 14, -10, 10}, {2, 30, 10, 30},  // vertical
      {-10, -10, -10, -10}, {20, -5, 20, 0},  {30, 5, 30, 10},    {10, 10, 10, 10},
  };
  for (const Case& c : cases) {
    int ex = 0, ey = 0;
    LineConstrain(10, 10, c.px, c.py, &ex, &ey);
    EXPECT_EQ(ex, c.ex) << c.px << "," << c.py;
    EXPECT_EQ(ey, c.ey) << c.px << "," << c.py;
  }
}

TEST_F(LineTool, DragDrawsTheLineAndLeavesNoBand) {
  struct Case {
    int lw, x0, y0, x1, y1;
  } cases[] = {{0, 5, 5, 60, 40}, {3, 70, 10, 8, 50}, {0, 20, 30, 50, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lw);
    Make(kLine, 1, c.lw);
    DragHeld(c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(PictureIsStart()) << "nothing reaches the picture before the release";
    EXPECT_GT(WindowDifferences(), 0) << "the band shows";
    Up();
    ModelLine(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(PictureMismatches(), 0);
    EXPECT_EQ(WindowMismatches(), 0);
    Undo();
    EXPECT_TRUE(PictureIsStart());
    TearDown();
  }
}

TEST_F(LineTool, ClickDrawsOnePointOfTheLineWidth) {
  Make(kLine, 1, 4);
  Click(30, 20);
  ModelLine(30, 20, 30, 20);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
  EXPECT_GT(Count(Picture(), kRed), 1);
}

TEST_F(LineTool, ShiftFromTheLastMotionConstrains) {
  Make(kLine);
  Move(10, 10);
  Down();
  Shift(true);
  Move(20, 12);
  Move(30, 14);
  Up();
  Shift(false);
  ModelLine(10, 10, 30, 10);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(LineTool, SecondButtonDuringADragIsIgnoredAndButtonThreeAddsToTheStep) {
  Make(kLine);
  DragHeld(10, 10, 50, 30);
  Down(2);  // ignored: button 1 is down
  Up(2);
  Up(1);
  ModelLine(10, 10, 50, 30);
  EXPECT_EQ(PictureMismatches(), 0);
  // Button 3 draws a further line from the same start in the same step.
  Move(60, 50);
  Down(3);
  Up(3);
  ModelLine(10, 10, 60, 50);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
  Undo();
  EXPECT_TRUE(PictureIsStart()) << "one undo step for the line and its additions";
}

TEST_F(LineTool, ButtonTwoAloneEndsAndANewLineIsANewStep) {
  Make(kLine);
  Drag(5, 5, 20, 5);
  Drag(5, 40, 70, 40);
  ModelLine(5, 5, 20, 5);
  Pixels afterFirst = Read(model, 0, 0, kW, kH);
  ModelLine(5, 40, 70, 40);
  EXPECT_EQ(PictureMismatches(), 0);
  Undo();
  EXPECT_EQ(Picture().v, afterFirst.v);
  Click(30, 30, 2);
  Click(40, 10, 3);  // no line in progress: nothing
  EXPECT_EQ(Picture().v, afterFirst.v);
}

TEST_F(LineTool, RasterOperationIsApplied) {
  Make(kLine, 1, 2, true);
  gcFunction = GXxor;
  XSetFunction(D(), modelGC, GXxor);
  Drag(5, 50, 75, 8);
  ModelLine(5, 50, 75, 8);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(LineTool, ZoomedBandSnapsAndTheRefreshShowsTheLine) {
  Make(kLine, 3);
  DragHeld(4, 4, 30, 20);
  EXPECT_TRUE(PictureIsStart());
  Up();
  ModelLine(4, 4, 30, 20);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0) << "no band left in the zoomed window";
}

TEST_F(LineTool, RayClusterIsOneUndoStepAndButtonTwoEndsIt) {
  Make(kRay);
  Click(40, 30);  // the centre; its release draws a ray of length zero
  const int ends[][2] = {{70, 5}, {10, 10}, {20, 55}};
  for (auto& e : ends) {
    Move(e[0], e[1]);  // the band follows without a button
    EXPECT_GT(WindowDifferences(), 0);
    Down();
    Up();
  }
  Move(60, 50);
  Click(60, 50, 2);
  ModelLine(40, 30, 40, 30);
  for (auto& e : ends) ModelLine(40, 30, e[0], e[1]);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0) << "button 2 erased the band";
  Move(10, 50);
  EXPECT_EQ(WindowMismatches(), 0) << "no band after the cluster ended";
  Undo();
  EXPECT_TRUE(PictureIsStart());
}

// An undo inside a cluster takes the picture its rays went into: the next
// ray is a step of its own, and undoing it keeps the older step.
TEST_F(LineTool, RayAfterAnUndoIsANewStep) {
  for (int zoom : {1, 3}) {
    SCOPED_TRACE(zoom);
    Make(kRay, zoom);
    Click(5, 55);
    Click(75, 55);
    Click(75, 55, 2);
    Pixels older = Picture();
    Click(10, 10);
    Click(60, 20);
    Undo();
    EXPECT_EQ(Picture().v, older.v);
    Move(60, 40);
    EXPECT_GT(WindowDifferences(), 0) << "the band is back after the undo";
    Click(60, 40);
    Click(60, 40, 2);
    EXPECT_EQ(WindowMismatches(), 0) << "the window shows the picture";
    Undo();
    EXPECT_EQ(Picture().v, older.v) << "the second undo takes the second ray only";
    EXPECT_EQ(WindowMismatches(), 0);
    Undo();
    EXPECT_TRUE(PictureIsStart());
    TearDown();
  }
}

// The band starts at the centre, which the rays have drawn already: its
// exclusive-or must not take that pixel away.
TEST_F(LineTool, BandKeepsTheClusterCentre) {
  Make(kRay);
  Click(40, 30);
  Click(70, 30);
  for (XPoint p : {XPoint{70, 10}, XPoint{10, 30}, XPoint{41, 31}}) {
    Move(p.x, p.y);
    EXPECT_GT(WindowDifferences(), 0) << p.x << "," << p.y;
    EXPECT_EQ(Window().at(40, 30), kRed) << p.x << "," << p.y;
  }
}

TEST_F(LineTool, SwitchingAwayFromARayClusterRemovesTheBand) {
  Make(kRay);
  Click(40, 30);
  Move(70, 50);
  EXPECT_GT(WindowDifferences(), 0);
  Detach();
  EXPECT_EQ(WindowMismatches(), 0);
}

}  // namespace
