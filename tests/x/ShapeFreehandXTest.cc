// The freehand shape tools through real pointer input: the stroke and its
// closing against plain Xlib drawing, the filled shape under its outline,
// button 2's swapped colours, undo, zoom, and the growth of the point array.
#include <vector>

#include "ShapeFixture.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintOp.h"
#include "tools/Freehand.h"

using namespace shapetest;

namespace {

// Checks that a freehand stroke closes into a shape, outlined or filled, by repeating its points
// in plain Xlib calls on the model pixmap and comparing pixels. Most tests send a point list
// through the real pointer and pass the same list to the model. The array growth test instead
// calls the tool's press, motion and release functions itself, with an operation context built by
// hand.
const ToolPair kFreehand{FreehandToolAttach, FreehandToolDetach};
const ToolPair kFFreehand{FilledFreehandToolAttach, FilledFreehandToolDetach};

struct FreehandTool : ShapeFixture {
  // Presses at the first point, moves through the others, releases at the last.
  void Stroke(const std::vector<XPoint>& pts, unsigned b = 1) {
    Move(pts[0].x, pts[0].y);
    Down(b);
    // Jumps straight from point to point without DragHeld's steps between, because the model has a
    // vertex only at the listed points.
    for (size_t i = 1; i < pts.size(); i++) Move(pts[i].x, pts[i].y);
    Up(b);
  }
  void ModelStroke(bool filled, const std::vector<XPoint>& pts, unsigned b = 1) {
    GC line = Pen(b == 2 ? kBlue : kRed), fill = Pen(b == 2 ? kRed : kBlue);
    // A line of length zero stands for the press; for a click it is the whole stroke, as the loop
    // below then does nothing.
    XDrawLine(D(), model, line, pts[0].x, pts[0].y, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); i++)
      XDrawLine(D(), model, line, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    if (!filled) {
      XDrawLine(D(), model, line, pts.back().x, pts.back().y, pts[0].x, pts[0].y);
      return;
    }
    std::vector<XPoint> poly = pts;
    poly.push_back(pts.back());  // the release point is collected too
    // Complex allows paths that cross themselves, such as kEight, whose diagonals meet at (35,
    // 30).
    XFillPolygon(D(), model, fill, poly.data(), static_cast<int>(poly.size()), Complex,
                 CoordModeOrigin);
    // The fill covers part of the segments drawn earlier, so the whole outline is drawn again on
    // top, ending at its first point to close the shape.
    poly.push_back(pts[0]);
    XDrawLines(D(), model, line, poly.data(), static_cast<int>(poly.size()), CoordModeOrigin);
  }
};

const std::vector<XPoint> kPath = {{10, 10}, {30, 8}, {50, 15}, {70, 40}, {45, 50}, {20, 45}};
// Crosses itself: the fill rule decides the middle.
const std::vector<XPoint> kEight = {{10, 10}, {60, 50}, {60, 10}, {10, 50}};

TEST_F(FreehandTool, StrokesCloseIntoShapes) {
  struct Case {
    bool filled;
    unsigned button;
    int lw;
    const std::vector<XPoint>* path;
  } cases[] = {
      {false, 1, 0, &kPath}, {false, 2, 3, &kPath}, {true, 1, 0, &kPath},
      {true, 2, 2, &kPath},  {true, 1, 0, &kEight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filled << c.button << c.lw);
    Make(c.filled ? kFFreehand : kFreehand, 1, c.lw);
    Stroke(*c.path, c.button);
    ModelStroke(c.filled, *c.path, c.button);
    EXPECT_EQ(PictureMismatches(), 0);
    EXPECT_EQ(WindowMismatches(), 0);
    if (c.filled) {
      // Guards against a match in which neither side shows any fill.
      EXPECT_GT(Count(Picture(), c.button == 2 ? kRed : kBlue), 100);
    }
    Undo();
    EXPECT_TRUE(PictureIsStart()) << "one undo step";
    TearDown();
  }
}

TEST_F(FreehandTool, ClickDrawsAPoint) {
  for (bool filled : {false, true}) {
    Make(filled ? kFFreehand : kFreehand, 1, 0);
    Click(30, 20);
    ModelStroke(filled, {{30, 20}});
    EXPECT_EQ(PictureMismatches(), 0);
    EXPECT_EQ(Count(Picture(), kRed), 1);
    TearDown();
  }
}

TEST_F(FreehandTool, ZoomedStrokeReachesTheWindowThroughTheRefresh) {
  Make(kFFreehand, 2);
  // The points stay in picture pixels: at zoom 2 Move turns (30, 8) into window position (61, 17),
  // which the tool has to map back.
  Stroke(kPath);
  ModelStroke(true, kPath);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(FreehandTool, PointArrayGrowsAndTheShapeStillCloses) {
  Make(kFFreehand);
  auto* st = static_cast<FreehandState*>(state);
  PaintWidget pw = s->pw();
  OpContext c{};
  c.refCount = 1;
  c.pass = OP_PASS_PICTURE;
  c.primaryGC = pw->paint.primaryGC;
  c.secondaryGC = pw->paint.secondaryGC;
  c.zoom = 1;
  // The state field is the button mask from before the event, as X reports it: 0 for the press,
  // Button1Mask for the release.
  auto ev = [&](int type, int x, int y, unsigned st8) {
    XEvent e{};
    e.type = type;
    e.xbutton.button = Button1;
    e.xbutton.state = st8;
    e.xbutton.x = x;
    e.xbutton.y = y;
    return e;
  };
  // A zig-zag of 600 motion points inside the picture.
  std::vector<XPoint> pts = {{5, 5}};
  c.drawable = PaintCurrentPicture(s->paint);
  XEvent press = ev(ButtonPress, 5, 5, 0);
  FreehandToolPress(s->paint, st, &press, &c);
  for (int i = 1; i <= 600; i++) {
    // Stays inside the 80 by 60 picture: x runs from 5 to 74 and y reaches at most 5 + 8 * 6 + 3 =
    // 56, at i = 599.
    XPoint p = {static_cast<short>(5 + i % 70), static_cast<short>(5 + (i / 70) * 6 + (i % 2) * 3)};
    pts.push_back(p);
    XEvent m{};
    m.type = MotionNotify;
    m.xmotion.x = p.x;
    m.xmotion.y = p.y;
    m.xmotion.state = Button1Mask;
    FreehandToolMotion(s->paint, st, &m, &c);
    if (i == 252) {
      EXPECT_EQ(st->pointCapacity, 256);
    }
    // The press and 253 motions make 254 points, so the array grows shortly before its 256 slots
    // are full.
    if (i == 253) {
      EXPECT_EQ(st->pointCapacity, 512) << "grows at the 253rd motion";
    }
  }
  // Growth is by a fixed 256 slots; doubling would have given 1024 here.
  EXPECT_EQ(st->pointCapacity, 768);
  XEvent release = ev(ButtonRelease, pts.back().x, pts.back().y, Button1Mask);
  FreehandToolRelease(s->paint, st, &release, &c);
  Pump();
  ModelStroke(true, pts);
  EXPECT_EQ(PictureMismatches(), 0);
}

TEST_F(FreehandTool, SecondButtonDuringAStrokeChangesNothing) {
  Make(kFreehand);
  Move(10, 10);
  Down(1);
  Move(40, 10);
  Down(2);  // ignored
  Move(40, 40);
  Up(2);  // ignored: button 1 is still down
  Move(10, 40);
  Up(1);
  // All four corners must be there: had button 2's release ended the stroke, (10, 40) would be
  // lost and the shape would close from (40, 40).
  ModelStroke(false, {{10, 10}, {40, 10}, {40, 40}, {10, 40}});
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(Count(Picture(), kBlue), 0);
}

}  // namespace
