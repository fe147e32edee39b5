// The selection tools in the real program: a pencil stroke is selected
// with "selectBox", dragged away and pasted down by a click elsewhere.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

namespace {

using dorvtest::WaitFor;

// Pixels read back are compared as 0xRRGGBB values: black for the pencil stroke, white for the
// bare canvas.
const unsigned long kBlack = 0x000000, kWhite = 0xffffff;

class SelectE2E : public ScratchRun {};

TEST_F(SelectE2E, SelectMoveAndPasteDownAStroke) {
  StartDorv({"-popped"});
  Display* dpy = dpy_;
  Window toolbox = toolbox_;
  dorvtest::DorvProcess& proc = *proc_;
  Window canvas = dorvtest::WaitForWindow(dpy, "Dorv");
  ASSERT_NE(canvas, 0u);
  XMoveWindow(dpy, canvas, 400, 0);
  XRaiseWindow(dpy, canvas);
  Window paint = dorvtest::EditresWaitForWidget(dpy, canvas, "paint");
  ASSERT_NE(paint, 0u);
  auto tool = [&](const char* name) {
    Window t = dorvtest::EditresWaitForWidget(dpy, toolbox, std::string("box.") + name);
    ASSERT_NE(t, 0u) << name;
    dorvtest::ClickIn(dpy, t, 20, 20);
    ASSERT_TRUE(dorvtest::EditresSync(dpy, toolbox));
  };
  // Takes corners relative to the paint window and turns them into root coordinates, which the
  // pointer input needs because the canvas has been moved. The sync at the end holds back the next
  // step until the program has handled the drag.
  auto drag = [&](int x0, int y0, int x1, int y1) {
    int rx0, ry0, rx1, ry1;
    dorvtest::RootPosition(dpy, paint, x0, y0, &rx0, &ry0);
    dorvtest::RootPosition(dpy, paint, x1, y1, &rx1, &ry1);
    dorvtest::Drag(dpy, rx0, ry0, rx1, ry1, 1, 12);
    ASSERT_TRUE(dorvtest::EditresSync(dpy, toolbox));
  };

  tool("pencil");
  // The tool's own message shows the switch has happened; a drag sent earlier could still go to
  // the tool before it.
  ASSERT_TRUE(proc.waitForOut("basic PENCIL tool is active\n"));
  drag(20, 40, 60, 40);
  ASSERT_EQ(dorvtest::ReadPixelRGB(dpy, paint, 40, 40), kBlack);

  tool("selectBox");
  ASSERT_TRUE(proc.waitForOut("regular shape SELECT is the active tool.\n"));
  // The box from (10, 30) to (70, 50) leaves a margin of 10 pixels on each side of the stroke,
  // which runs from x 20 to 60 at y 40.
  drag(10, 30, 70, 50);
  // Drag the region by its middle 50 pixels down.
  drag(40, 36, 40, 86);
  // The stroke was at y 40 and moves by 86 - 36 = 50, so it must show at y 90. Polling allows for
  // the region window being redrawn late.
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy, paint, 40, 90) == kBlack; }))
      << "the region window shows the stroke at its new place";
  // A click elsewhere pastes it down.
  int rx, ry;
  // (150, 150) is outside the moved region, which now covers x 10 to 70 and y 80 to 100; a press
  // inside it would take hold of the region again.
  dorvtest::RootPosition(dpy, paint, 150, 150, &rx, &ry);
  dorvtest::Click(dpy, rx, ry);
  EXPECT_TRUE(
      dorvtest::WaitForPixels(dpy, paint, {{40, 40, kWhite}, {40, 90, kBlack}, {40, 91, kWhite}}))
      << "the hole";
  dorvtest::Screenshot(dpy, canvas, ::testing::TempDir() + "/dorv-select-moved.png");
}

}  // namespace
