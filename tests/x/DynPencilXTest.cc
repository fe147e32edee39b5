// The dynamic pencil under real pointer input: the idle steps that carry
// the pen on while the pointer stands still, autofinish, undo, button 2,
// and the property notifications it keeps selected.
#include <memory>

#include "PaintTestShell.h"
// after gtest, which the X headers' macros would trip
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Undo.h"
#include "tools/DynPencil.h"

using namespace painttest;

namespace {

constexpr unsigned long kInk = 0xff0000, kInk2 = 0x0000ff;

struct DynInput : testing::Test {
  std::unique_ptr<Shell> s;
  Pixmap start = None;
  void* tool = nullptr;

  void Make(int w, int h, int zoom = 1) {
    start = MakePixmap(w, h, [](int, int) { return kWhite; });
    s = std::make_unique<Shell>(std::vector<Arg>{A(XtNpixmap, static_cast<XtArgVal>(start)),
                                                 A(XtNundoSize, 4), A(XtNzoom, zoom)});
    s->Realize();
    PaintPart& p = s->pw()->paint;
    XSetForeground(D(), p.primaryGC, kInk);
    XSetFillStyle(D(), p.primaryGC, FillSolid);
    XSetForeground(D(), p.secondaryGC, kInk2);
    XSetFillStyle(D(), p.secondaryGC, FillSolid);
    tool = dynpencilToolOps.attach(s->paint);
  }
  void TearDown() override {
    if (tool) dynpencilToolOps.detach(s->paint, tool);
    s.reset();
    if (start) XFreePixmap(D(), start);
    DynPencilSetAutoFinish(False);
    DynPencilConfigure(10, 600, 15);
  }
  Display* D() { return TheApp().dpy; }
  DynPencilState* State() { return static_cast<DynPencilState*>(tool); }
  void Move(int x, int y, bool pump = true) {
    int rx, ry;
    dorvtest::RootPosition(D(), s->window(), x, y, &rx, &ry);
    dorvtest::MovePointer(D(), rx, ry);
    if (pump) Pump();
  }
  Pixels Picture() {
    return Read(PaintCurrentPicture(s->paint), 0, 0, s->pw()->paint.drawWidth,
                s->pw()->paint.drawHeight);
  }
  struct Ink {
    int count = 0, minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    bool other = false;  // a colour that is neither white nor the ink
  };
  Ink InkOf(const Pixels& p, unsigned long colour = kInk) {
    Ink k;
    for (int y = 0; y < p.height; y++)
      for (int x = 0; x < p.width; x++) {
        unsigned long v = p.at(x, y);
        if (v == kWhite) continue;
        if (v != colour) k.other = true;
        k.count++;
        k.minX = std::min(k.minX, x);
        k.maxX = std::max(k.maxX, x);
        k.minY = std::min(k.minY, y);
        k.maxY = std::max(k.maxY, y);
      }
    return k;
  }
};

}  // namespace

TEST_F(DynInput, ClickWithoutMotionDrawsNothing) {
  Make(100, 80);
  Move(40, 40);
  dorvtest::ButtonDown(D(), 1);
  Pump();
  Move(41, 42);  // inside the dead zone
  dorvtest::ButtonUp(D(), 1);
  Pump();
  EXPECT_EQ(InkOf(Picture()).count, 0);
  EXPECT_EQ(State()->timer, (XtIntervalId)0);
}

TEST_F(DynInput, PropertyNotificationsStaySelected) {
  Make(40, 40);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(D(), s->window(), &a));
  EXPECT_TRUE(a.your_event_mask & PropertyChangeMask);
  // Xt selects the window's events anew when handlers change; the idle
  // step would wait for ever without them.
  dynpencilToolOps.detach(s->paint, tool);
  tool = dynpencilToolOps.attach(s->paint);
  XtAddEventHandler(
      s->paint, KeyPressMask, False, [](Widget, XtPointer, XEvent*, Boolean*) {}, nullptr);
  Pump();
  ASSERT_TRUE(XGetWindowAttributes(D(), s->window(), &a));
  EXPECT_TRUE(a.your_event_mask & PropertyChangeMask);
}

TEST_F(DynInput, IdleStepsCarryThePenToAStillPointer) {
  Make(160, 100);
  Move(20, 50);
  dorvtest::ButtonDown(D(), 1);
  Pump();
  for (int x = 30; x <= 140; x += 10) Move(x, 50, false);
  Pump();
  // The heavy pen lags; standing still, the 15 ms steps pull it on.
  EXPECT_TRUE(PumpUntil([&] { return InkOf(Picture()).maxX >= 130; }));
  EXPECT_NE(State()->timer, (XtIntervalId)0) << "still stepping while the button is held";
  dorvtest::ButtonUp(D(), 1);
  Pump();
  EXPECT_EQ(State()->timer, (XtIntervalId)0);
  Pixels pic = Picture();
  Ink k = InkOf(pic);
  EXPECT_FALSE(k.other);
  EXPECT_GE(k.minX, 0);
  // Never more than 20 pixels across, plus a pixel of overshoot each side.
  EXPECT_LE(k.maxY - k.minY, 23);
  EXPECT_GE(k.maxY - k.minY, 2);
  EXPECT_EQ(Mismatches(Read(s->window(), 0, 0, 160, 100), pic, 1, false), 0);
  // For a person to look at: DORV_DYNPENCIL_SHOT names the PNG to write.
  if (const char* shot = getenv("DORV_DYNPENCIL_SHOT"))
    dorvtest::Screenshot(D(), s->window(), shot);
  UndoRevert(s->paint);
  Pump();
  EXPECT_EQ(InkOf(Picture()).count, 0) << "undo takes the stroke back";
}

TEST_F(DynInput, ButtonTwoDrawsTheSecondaryColour) {
  Make(120, 80);
  DynPencilConfigure(10, 50, 15);  // a light pen follows quickly
  Move(20, 40);
  dorvtest::ButtonDown(D(), 2);
  Pump();
  for (int x = 30; x <= 100; x += 10) Move(x, 40);
  PumpUntil([&] { return InkOf(Picture(), kInk2).maxX >= 90; });
  dorvtest::ButtonUp(D(), 2);
  Pump();
  Ink k = InkOf(Picture(), kInk2);
  EXPECT_GT(k.count, 0);
  EXPECT_FALSE(k.other) << "only the secondary colour";
}

TEST_F(DynInput, AutofinishGlidesToTheReleasePoint) {
  for (Boolean on : {False, True}) {
    SCOPED_TRACE(on ? "autofinish" : "plain");
    Make(200, 80);
    DynPencilSetAutoFinish(on);
    Move(20, 40);
    dorvtest::ButtonDown(D(), 1);
    Pump();
    Move(30, 40, false);
    Move(180, 40, false);
    dorvtest::ButtonUp(D(), 1);
    Pump();
    Ink k = InkOf(Picture());
    if (on) {
      EXPECT_GE(k.maxX, 170) << "the pen ran on after the release";
      EXPECT_LT(State()->speed, 0.1f + 1e-6f);
    } else {
      EXPECT_LT(k.maxX, 120) << "the heavy pen stops where it was at the release";
    }
    dynpencilToolOps.detach(s->paint, tool);
    tool = nullptr;
    s.reset();
    XFreePixmap(D(), start);
    start = None;
  }
}

TEST_F(DynInput, ZoomedCanvasIsRenderedByTheRefresh) {
  Make(60, 40, 3);
  DynPencilConfigure(4, 20, 15);
  Move(3 * 10 + 1, 3 * 20 + 1);
  dorvtest::ButtonDown(D(), 1);
  Pump();
  for (int x = 15; x <= 50; x += 5) Move(3 * x + 1, 3 * 20 + 1);
  PumpUntil([&] { return InkOf(Picture()).maxX >= 45; });
  dorvtest::ButtonUp(D(), 1);
  Pump();
  Pixels pic = Picture();
  EXPECT_GT(InkOf(pic).count, 0);
  EXPECT_EQ(Mismatches(Read(s->window(), 0, 0, 180, 120), pic, 3, false), 0);
}
