// The shape tools in the real program: lines, boxes, ovals, arcs, freehand
// shapes and polygons drawn with real input on a canvas, read back from its
// window, undone from the canvas menu, and on a zoomed canvas with its
// normal-size view.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

using dorvtest::DorvProcess;

namespace {

using dorvtest::IgnoreXError;
using dorvtest::Viewable;
using dorvtest::WaitFor;

const unsigned long kBlack = 0x000000, kWhite = 0xffffff;

// Draws in coordinates of paint_ and reads the result back from the server. A test calls Start
// first and then sets paint_ itself, since the widget's path is "paint" on a plain canvas and
// "paintBox.paint" on a zoomed one. Move, Click and Drag need paint_ to be set.
class ShapeRun : public ScratchRun {
 protected:
  void Start(const std::vector<std::string>& args) {
    StartDorv(args);
    canvas_ = dorvtest::WaitForWindow(dpy_, "Dorv");
    ASSERT_NE(canvas_, 0u);
    XMoveWindow(dpy_, canvas_, 400, 0);
    XRaiseWindow(dpy_, canvas_);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  }
  Window Widget(Window shell, const std::string& names) {
    return dorvtest::EditresWaitForWidget(dpy_, shell, names);
  }
  // Waits for the message the tool prints when it becomes active, so that no drawing input reaches
  // the tool chosen before.
  void Tool(const std::string& name, const std::string& line) {
    Window t = Widget(toolbox_, "box." + name);
    ASSERT_NE(t, 0u) << name;
    dorvtest::ClickIn(dpy_, t, 20, 20);
    ASSERT_TRUE(proc_->waitForOut(line)) << proc_->out();
  }
  // Syncs after every motion, so the program has seen this position before the next event is sent.
  // The freehand path depends on that to pass through each of its points.
  void Move(int x, int y) {
    int rx, ry;
    dorvtest::RootPosition(dpy_, paint_, x, y, &rx, &ry);
    dorvtest::MovePointer(dpy_, rx, ry);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  }
  // Press and release are synced separately, so the program handles the press before the release
  // is sent. Button 2 is what ends a polygon or a ray cluster.
  void Click(int x, int y, unsigned b = 1) {
    Move(x, y);
    dorvtest::ButtonDown(dpy_, b);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
    dorvtest::ButtonUp(dpy_, b);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  }
  void Drag(int x0, int y0, int x1, int y1) {
    int rx0, ry0, rx1, ry1;
    dorvtest::RootPosition(dpy_, paint_, x0, y0, &rx0, &ry0);
    dorvtest::RootPosition(dpy_, paint_, x1, y1, &rx1, &ry1);
    dorvtest::Drag(dpy_, rx0, ry0, rx1, ry1, 1, 12);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  }
  unsigned long Pixel(Window w, int x, int y) { return dorvtest::ReadPixelRGB(dpy_, w, x, y); }
  // Polls until the pixel has the colour, for the first check after an action. Checks that follow
  // it can use Pixel, which reads once, because the drawing has arrived by then.
  bool Becomes(Window w, int x, int y, unsigned long colour) {
    return WaitFor([&] { return Pixel(w, x, y) == colour; });
  }
  // Takes back one step through the menu of the "un" button. The row callback ignores its argument
  // and gives a y of 6, so the choice lands near the top of the menu however tall it is.
  void Undo() {
    Window b = Widget(canvas_, "un");
    ASSERT_NE(b, 0u);
    auto rowY = [](int) { return 6; };
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, canvas_, b, "unMenu", rowY));
  }

  Window canvas_ = 0, paint_ = 0;
};

}  // namespace

// Each shape has an area of its own on the canvas, so a pixel checked for one shape is not touched
// by another, and the undo steps at the end can be told apart.
TEST_F(ShapeRun, EveryShapeToolOnOneCanvas) {
  Start({"-size", "420x300", "-popped"});
  paint_ = Widget(canvas_, "paint");
  ASSERT_NE(paint_, 0u);

  Tool("line", "basic LINE tool is active.\n");
  Drag(20, 20, 120, 20);
  EXPECT_TRUE(Becomes(paint_, 70, 20, kBlack));
  // White one row below the line shows that it is a single pixel thick.
  EXPECT_EQ(Pixel(paint_, 70, 21), kWhite);

  Tool("box", "open BOX tool. Uses line width. Hold shift for squares.\n");
  Drag(20, 40, 120, 100);
  // At y 70, halfway down the box, the left edge is at x 20 and the right edge at x 120; the
  // middle must stay bare.
  EXPECT_TRUE(Becomes(paint_, 20, 70, kBlack));
  EXPECT_EQ(Pixel(paint_, 120, 70), kBlack);
  EXPECT_EQ(Pixel(paint_, 70, 70), kWhite) << "an outline only";

  Tool("fOval", "filled oval. primary palette selection is outline\n");
  // The ellipse has its centre at (200, 70) and half axes of 50 and 30. (150, 70) is its leftmost
  // point, while (152, 42) lies inside the bounding box but outside the curve: (48/50)² + (28/30)²
  // is about 1.79, above 1.
  Drag(150, 40, 250, 100);
  EXPECT_TRUE(Becomes(paint_, 150, 70, kBlack));
  EXPECT_NE(Pixel(paint_, 200, 70), kWhite) << "filled";
  EXPECT_EQ(Pixel(paint_, 152, 42), kWhite) << "outside the ellipse";

  Tool("arc", "arc line tool active\n");
  Drag(20, 120, 100, 180);
  EXPECT_TRUE(Becomes(paint_, 20, 120, kBlack));
  EXPECT_EQ(Pixel(paint_, 100, 180), kBlack);

  Tool("fPolygon", "filled POLYGON tool. button 2 to close.\n");
  Click(150, 120);
  Click(250, 130);
  Click(190, 190);
  // Moving away from the last corner stretches the band to (100, 200), and button 2 then closes
  // the triangle without adding that point. If it became a corner, its edge to (190, 190) would
  // pass x 140 at about y 196 and the fill would cover (140, 190), which is checked to be white.
  Move(100, 200);
  Click(100, 200, 2);
  EXPECT_TRUE(Becomes(paint_, 150, 120, kBlack));
  EXPECT_NE(Pixel(paint_, 195, 145), kWhite) << "filled";
  EXPECT_EQ(Pixel(paint_, 140, 190), kWhite) << "no band left";

  Tool("ray", "RAYS tool. button 2 to end a cluster.\n");
  // The first click sets the common centre and the next three each add a ray. (345, 70) is the
  // middle of the first ray and (360, 130) the middle of the third. (380, 140) is the middle of
  // the band from the centre to (400, 180), so it must be white again after button 2.
  Click(360, 100);
  Click(330, 40);
  Click(390, 40);
  Click(360, 160);
  Move(400, 180);
  Click(400, 180, 2);
  EXPECT_TRUE(Becomes(paint_, 345, 70, kBlack));
  EXPECT_EQ(Pixel(paint_, 360, 130), kBlack);
  EXPECT_EQ(Pixel(paint_, 380, 140), kWhite) << "no band left";

  Tool("freehand", "outline closing freehand shape tool is active\n");
  Move(320, 200);
  dorvtest::ButtonDown(dpy_, 1);
  // The pointer is released at (320, 260) and started at (320, 200). No motion passes through
  // (320, 230), so black there can only come from the closing edge.
  const int path[][2] = {{370, 195}, {410, 230}, {380, 280}, {320, 260}};
  for (auto& p : path) Move(p[0], p[1]);
  dorvtest::ButtonUp(dpy_, 1);
  EXPECT_TRUE(Becomes(paint_, 320, 230, kBlack)) << "closed back to the start";

  std::string shot = ::testing::TempDir() + "/dorv-shapes.png";
  dorvtest::Screenshot(dpy_, canvas_, shot);
  std::printf("screenshot %s\n", shot.c_str());

  // Undo takes back the freehand shape, then the ray cluster in one step.
  Undo();
  EXPECT_TRUE(Becomes(paint_, 320, 230, kWhite));
  // The rays are still there after the first undo, so it took back the freehand shape alone.
  EXPECT_EQ(Pixel(paint_, 345, 70), kBlack);
  Undo();
  EXPECT_TRUE(Becomes(paint_, 345, 70, kWhite));
  // Both the first and the third ray are gone after a single undo, although each was made by its
  // own click; the polygon below them in the undo order stays.
  EXPECT_EQ(Pixel(paint_, 360, 130), kWhite);
  EXPECT_EQ(Pixel(paint_, 150, 120), kBlack);
}

// A canvas of 40 x 30 opens magnified, with "norm" showing it at one window pixel per canvas
// pixel. The box is drawn in the zoomed view and its exact cells are checked in the normal one.
TEST_F(ShapeRun, BoxOnAZoomedCanvasAndItsNormalView) {
  Start({"-size", "40x30", "-popped"});
  paint_ = Widget(canvas_, "paintBox.paint");
  Window norm = Widget(canvas_, "norm");
  ASSERT_NE(paint_, 0u);
  ASSERT_NE(norm, 0u);
  Tool("box", "open BOX tool. Uses line width. Hold shift for squares.\n");
  // Cells (5, 5) to (30, 20) at zoom 6.
  Drag(5 * 6 + 2, 5 * 6 + 3, 30 * 6 + 2, 20 * 6 + 3);
  EXPECT_TRUE(Becomes(norm, 5, 5, kBlack));
  EXPECT_EQ(Pixel(norm, 30, 20), kBlack);
  // (17, 12) is inside the outline and (31, 20) is one pixel past its right edge, so the box is
  // neither filled nor a cell too wide.
  EXPECT_EQ(Pixel(norm, 17, 12), kWhite);
  EXPECT_EQ(Pixel(norm, 31, 20), kWhite);
  // Canvas pixel (17, 5) on the top edge covers window pixels from (102, 30) to (107, 35); the
  // check reads (104, 32). The cell below it, read at (104, 38), must be white.
  EXPECT_TRUE(Becomes(paint_, 17 * 6 + 2, 5 * 6 + 2, kBlack));
  EXPECT_EQ(Pixel(paint_, 17 * 6 + 2, 6 * 6 + 2), kWhite) << "no band left in the zoomed view";
  std::string shot = ::testing::TempDir() + "/dorv-shapes-zoomed.png";
  dorvtest::Screenshot(dpy_, canvas_, shot);
  Undo();
  EXPECT_TRUE(Becomes(norm, 5, 5, kWhite));
}
