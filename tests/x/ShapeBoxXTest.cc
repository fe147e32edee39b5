// The box tools through real pointer input: rectangles of every mode
// against plain Xlib drawing, button 2's swapped colours, the band leaving
// nothing behind, undo, and a zoomed canvas.
#include "ShapeFixture.h"
#include "tools/Box.h"
#include "tools/ToolSupport.h"

using namespace shapetest;

namespace {

// Drives the outline and filled box tools with synthetic pointer and key input on a live widget
// and compares the result pixel by pixel. A test calls Make first, since that creates the widget
// and attaches the tool, then drags or clicks. The expected rectangle is drawn on the fixture's
// model pixmap, and mismatches in picture and window are counted.
const ToolPair kBox{BoxToolAttach, BoxToolDetach};
const ToolPair kFBox{FilledBoxToolAttach, FilledBoxToolDetach};

struct BoxTool : ShapeFixture {
  // The from-centre switch takes no widget and so outlives a fixture; resetting it at both ends
  // keeps one test's setting out of the next.
  void SetUp() override { BoxToolSetFromCenter(False); }
  void TearDown() override {
    ShapeFixture::TearDown();
    BoxToolSetFromCenter(False);
  }
  // What the tool draws for the rectangle r.
  void ModelBox(bool filled, unsigned button, XRectangle r) {
    GC line = Pen(button == 2 ? kBlue : kRed), fill = Pen(button == 2 ? kRed : kBlue);
    // The fill goes first so that the outline lies on top of it.
    if (filled) XFillRectangle(D(), model, fill, r.x, r.y, r.width, r.height);
    XDrawRectangle(D(), model, line, r.x, r.y, r.width, r.height);
  }
};

TEST(BoxRectRule, EveryMode) {
  struct Case {
    int mode, px, py;
    XRectangle want;
  } cases[] = {
      {0, 40, 70, {40, 50, 10, 20}}, {1, 40, 70, {30, 50, 20, 20}}, {2, 40, 70, {40, 30, 20, 40}},
      {3, 40, 70, {30, 30, 40, 40}}, {1, 60, 45, {50, 40, 10, 10}}, {0, 50, 50, {50, 50, 0, 0}},
  };
  // From (50, 50) to (40, 70) the extents are 10 and 20: mode 1 squares with the larger, 20 by 20,
  // and mode 3 doubles that around the centre to 40 by 40.
  for (const Case& c : cases) {
    XRectangle r = BoxRect(c.mode, 50, 50, c.px, c.py);
    EXPECT_EQ(r.x, c.want.x) << c.mode;
    EXPECT_EQ(r.y, c.want.y) << c.mode;
    EXPECT_EQ(r.width, c.want.width) << c.mode;
    EXPECT_EQ(r.height, c.want.height) << c.mode;
  }
}

TEST_F(BoxTool, DragsOfEveryKind) {
  struct Case {
    bool filled;
    unsigned button;
    int lw;
    bool shift, centre;
    int x0, y0, x1, y1;
  } cases[] = {
      {false, 1, 0, false, false, 10, 10, 60, 40}, {false, 2, 3, false, false, 70, 50, 20, 8},
      {true, 1, 0, false, false, 5, 5, 50, 30},    {true, 2, 2, false, false, 60, 10, 15, 45},
      {false, 1, 0, true, false, 30, 30, 20, 50},  {true, 1, 0, true, true, 40, 30, 30, 50},
      {false, 1, 1, false, true, 40, 30, 55, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filled << c.button << c.lw << c.shift << c.centre);
    BoxToolSetFromCenter(c.centre);
    Make(c.filled ? kFBox : kBox, 1, c.lw);
    if (c.shift) Shift(true);
    DragHeld(c.x0, c.y0, c.x1, c.y1, c.button);
    EXPECT_GT(WindowDifferences(), 0) << "the band shows";
    EXPECT_TRUE(PictureIsStart());
    Up(c.button);
    if (c.shift) Shift(false);
    // Centre and Shift together give mode 2 * 1 + 1 = 3.
    ModelBox(c.filled, c.button, BoxRect(2 * c.centre + c.shift, c.x0, c.y0, c.x1, c.y1));
    EXPECT_EQ(PictureMismatches(), 0);
    EXPECT_EQ(WindowMismatches(), 0);
    Undo();
    EXPECT_TRUE(PictureIsStart());
    TearDown();
  }
}

TEST_F(BoxTool, ClickDrawsAPointOfTheLineWidthAndFillsNothing) {
  for (bool filled : {false, true}) {
    Make(filled ? kFBox : kBox, 1, 4);
    Click(30, 30);
    ModelBox(false, 1, {30, 30, 0, 0});
    EXPECT_EQ(PictureMismatches(), 0);
    EXPECT_EQ(Count(Picture(), kBlue), 0) << "no fill";
    EXPECT_GT(Count(Picture(), kRed), 1);
    TearDown();
  }
}

TEST_F(BoxTool, ShiftWithoutAMotionKeepsTheModeOfTheLastMotion) {
  Make(kBox);
  DragHeld(10, 10, 50, 30);
  Shift(true);
  // The release carries Shift but the last motion did not, so the box stays 40 by 20 instead of
  // becoming a 40 by 40 square.
  Up();
  Shift(false);
  ModelBox(false, 1, {10, 10, 40, 20});
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(BoxTool, DrawsWithTheRasterOperationOfThePress) {
  Make(kFBox, 1, 0, true);
  gcFunction = GXxor;
  Drag(10, 10, 60, 40);
  // Fresh pens copy, so they need the exclusive-or too; pens[0] is then the red outline and
  // pens[1] the blue fill.
  for (GC g : {Pen(kRed), Pen(kBlue)}) XSetFunction(D(), g, GXxor);
  XFillRectangle(D(), model, pens[1], 10, 10, 50, 30);
  XDrawRectangle(D(), model, pens[0], 10, 10, 50, 30);
  EXPECT_EQ(PictureMismatches(), 0);
}

TEST_F(BoxTool, ZoomedCanvasGetsTheBoxThroughTheRefresh) {
  Make(kFBox, 3);
  DragHeld(5, 6, 25, 18, 2);
  EXPECT_GT(WindowDifferences(), 0);
  EXPECT_TRUE(PictureIsStart());
  Up(2);
  ModelBox(true, 2, {5, 6, 20, 12});
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(BoxTool, PressWhileAnotherButtonIsDownIsIgnored) {
  Make(kBox);
  DragHeld(10, 10, 40, 30);
  Move(60, 50);
  Down(3);  // ignored
  Up(3);    // ignored: button 1 is still down
  // Returning to (40, 30) before button 1 goes up makes the box 30 by 20; a box ended or restarted
  // by button 3 at (60, 50) would not match.
  Move(40, 30);
  Up(1);
  ModelBox(false, 1, {10, 10, 30, 20});
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

}  // namespace
