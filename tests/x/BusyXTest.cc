/*
 * Checks, against a live X display, how a shell is marked busy and how its close message is
 * delivered. A shell is handed to ShellOnClose before it is realized, and events are then pumped
 * until BusyShieldOf reports a shield window for it. Busy requests come in on and off pairs, and a
 * test balances its own, because calls such as BusyAnimateAll name no shell and would otherwise
 * carry over into the next test. The timing test drives BusyTick by hand and watches the frame
 * number change.
 */
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xaw/Label.h>

#include "AppFixture.h"
#include "app/Busy.h"

namespace {
struct CloseRecord {
  int calls = 0;
  Widget shell = nullptr;
  // Only good for a null test once the callback has returned, as the event's storage belongs to
  // the dispatch that delivered it.
  XEvent* event = nullptr;
};
void recordClose(Widget w, XtPointer closure, XEvent* ev) {
  CloseRecord* r = static_cast<CloseRecord*>(closure);
  r->calls++;
  r->shell = w;
  r->event = ev;
}
}  // namespace

class BusyX : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The label gives the shell a size; Xt refuses to realize a shell of zero width or height.
    XtCreateManagedWidget("label", labelWidgetClass, top, nullptr, 0);
  }
  Window Shield() { return BusyShieldOf(top); }
  // A failed assertion here leaves only this helper, so the calling test still runs on. A test
  // that needs the shield must check for it again.
  void RealizeAndActivate() {
    RealizeTop();
    ASSERT_TRUE(PumpUntil([&] { return Shield() != 0; }));
  }
};

TEST_F(BusyX, CloseMessageCallsTheProcedureWithTheShell) {
  CloseRecord rec;
  ShellOnClose(top, recordClose, &rec);
  RealizeAndActivate();
  // With True, the lookup does not create the atom: a name nobody has interned yields None instead
  // of a fresh atom.
  Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", True);
  Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", True);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(dpy, XtWindow(top), protocols, 0, 10, False, XA_ATOM, &type, &format,
                               &n, &after, &data),
            Success);
  ASSERT_EQ(n, 1u);
  // Xlib returns format 32 data as an array of longs, which is why the bytes can be read as Atoms
  // even where a long has 64 bits.
  EXPECT_EQ(reinterpret_cast<Atom*>(data)[0], del);
  XFree(data);
  // The message is sent over a second connection, so it reaches the shell through the server as
  // another client's would.
  Display* other = dorvtest::DefaultServer().open();
  dorvtest::SendDeleteWindow(other, XtWindow(top));
  XCloseDisplay(other);
  ASSERT_TRUE(PumpUntil([&] { return rec.calls == 1; }));
  EXPECT_EQ(rec.shell, top);
  EXPECT_NE(rec.event, nullptr);
}

TEST_F(BusyX, NestedRequestsNeedAsManyOffs) {
  ShellOnClose(top, nullptr, nullptr);
  RealizeAndActivate();
  ASSERT_NE(Shield(), 0u);
  EXPECT_FALSE(Viewable(Shield()));
  BusyAnimateAll(True);
  BusyAnimateAll(True);
  EXPECT_TRUE(Viewable(Shield()));
  BusyAnimateAll(False);
  EXPECT_TRUE(Viewable(Shield()));
  BusyAnimateAll(False);
  EXPECT_FALSE(Viewable(Shield()));
  BusyAnimateAll(False);  // extra off: nothing
  // The surplus off must leave no debt behind: a single watch request has to show the shield at
  // once.
  BusyWatchAll(True);
  EXPECT_TRUE(Viewable(Shield()));
  BusyWatchAll(False);
  EXPECT_FALSE(Viewable(Shield()));
}

TEST_F(BusyX, RequestBeforeMapShowsWhenMapped) {
  ShellOnClose(top, nullptr, nullptr);
  BusyWatchAll(True);
  EXPECT_EQ(Shield(), 0u);
  RealizeTop();
  ASSERT_TRUE(PumpUntil([&] { return Shield() != 0; }));
  EXPECT_TRUE(Viewable(Shield()));
  BusyWatchAll(False);
  EXPECT_FALSE(Viewable(Shield()));
}

TEST_F(BusyX, ShieldSwallowsTheClicks) {
  int presses = 0;
  Widget label = XtNameToWidget(top, "label");
  XtAddEventHandler(
      label, ButtonPressMask, False,
      [](Widget, XtPointer c, XEvent*, Boolean*) { ++*static_cast<int*>(c); }, &presses);
  ShellOnClose(top, nullptr, nullptr);
  RealizeTop();
  // This first click proves that a press normally reaches the label. Without it, an unchanged
  // count later would prove nothing about the shield.
  ClickWidget(label);
  ASSERT_TRUE(PumpUntil([&] { return presses == 1; }));
  BusyWatchAll(True);
  ClickWidget(label);
  // Handles what is queued, so that a press that slipped through would be counted before the
  // check.
  Drain();
  EXPECT_EQ(presses, 1);
  BusyWatchAll(False);
}

TEST_F(BusyX, TickStepsAtMostFiveTimesASecond) {
  ShellOnClose(top, nullptr, nullptr);
  RealizeAndActivate();
  // The frame is read, not assumed to be 0, since earlier tests may have advanced it. The sums
  // below wrap modulo 4, so frame 3 is followed by 0.
  int frame0 = BusyCurrentFrame();
  BusyTick();  // nothing animated: no step
  EXPECT_EQ(BusyCurrentFrame(), frame0);
  BusyAnimateAll(True);
  BusyTick();  // first step happens at once
  EXPECT_EQ(BusyCurrentFrame(), (frame0 + 1) % 4);
  // Steps are never closer than 200 ms, however often it is called.
  // The pauses below are on purpose: the rule under test is one of time.
  int steps = 0, last = BusyCurrentFrame();
  auto lastStep = std::chrono::steady_clock::now();
  auto end = lastStep + std::chrono::milliseconds(1000);
  while (std::chrono::steady_clock::now() < end) {
    BusyTick();
    if (BusyCurrentFrame() != last) {
      auto now = std::chrono::steady_clock::now();
      // The time is taken after the step is noticed, so an interval can look short: one step seen
      // 3 ms late and the next on time measure 197 ms. The 5 ms of slack absorbs that.
      EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(now - lastStep).count(), 195);
      lastStep = now;
      steps++;
      last = BusyCurrentFrame();
    }
    usleep(1000);
  }
  // Only an upper limit, 1000 / 200 = 5, because a loaded machine may step less often.
  EXPECT_LE(steps, 5);
  // After a pause of more than 200 ms the next call steps.
  usleep(250000);
  BusyTick();
  EXPECT_EQ(BusyCurrentFrame(), (last + 1) % 4);
  // Watch wins: no animation while a watch request is out.
  BusyWatchAll(True);
  last = BusyCurrentFrame();
  // Longer than the step interval, so that an unchanged frame is due to the watch request and not
  // to the rate limit. The animate request is still out here.
  usleep(250000);
  BusyTick();
  EXPECT_EQ(BusyCurrentFrame(), last);
  BusyWatchAll(False);
  BusyAnimateAll(False);
}

TEST_F(BusyX, BusyShellReachesLinkedShells) {
  Widget canvas = XtVaAppCreateShell("canvas", "Canvas", topLevelShellWidgetClass, dpy, XtNwidth,
                                     50, XtNheight, 50, nullptr);
  Widget scope = XtVaAppCreateShell("scope", "Canvas", topLevelShellWidgetClass, dpy, XtNwidth, 50,
                                    XtNheight, 50, nullptr);
  Widget inside = XtCreateManagedWidget("label", labelWidgetClass, canvas, nullptr, 0);
  XtCreateManagedWidget("label", labelWidgetClass, scope, nullptr, 0);
  ShellOnClose(top, nullptr, nullptr);
  ShellOnClose(canvas, nullptr, nullptr);
  ShellOnClose(scope, nullptr, nullptr);
  BusyLinkShells(scope, canvas);
  RealizeTop();
  XtRealizeWidget(canvas);
  XtRealizeWidget(scope);
  ASSERT_TRUE(PumpUntil([&] { return BusyShieldOf(canvas) && BusyShieldOf(scope); }));
  // The request names a widget inside canvas, not the shell itself. It must cover canvas and the
  // linked scope, and leave the unlinked top alone.
  BusyShell(inside, True);
  EXPECT_TRUE(Viewable(BusyShieldOf(canvas)));
  EXPECT_TRUE(Viewable(BusyShieldOf(scope)));
  EXPECT_FALSE(Viewable(BusyShieldOf(top)));
  BusyShell(inside, False);
  EXPECT_FALSE(Viewable(BusyShieldOf(canvas)));
  EXPECT_FALSE(Viewable(BusyShieldOf(scope)));
}

TEST_F(BusyX, FrameCursorsAreDistinct) {
  ShellOnClose(top, nullptr, nullptr);
  for (int i = 0; i < 4; i++) {
    EXPECT_NE(BusyFrameCursor(i), static_cast<Cursor>(None));
    for (int j = 0; j < i; j++) EXPECT_NE(BusyFrameCursor(i), BusyFrameCursor(j));
  }
  EXPECT_NE(BusyWatchCursor(), static_cast<Cursor>(None));
}

TEST_F(BusyX, DestroyedShellLeavesTheList) {
  Widget canvas = XtVaAppCreateShell("canvas", "Canvas", topLevelShellWidgetClass, dpy, XtNwidth,
                                     50, XtNheight, 50, nullptr);
  XtCreateManagedWidget("label", labelWidgetClass, canvas, nullptr, 0);
  ShellOnClose(canvas, nullptr, nullptr);
  XtRealizeWidget(canvas);
  ASSERT_TRUE(PumpUntil([&] { return BusyShieldOf(canvas) != 0; }));
  // Outside event dispatch Xt completes the destruction before returning, so from here canvas is a
  // stale pointer that serves only as a key to look up.
  XtDestroyWidget(canvas);
  BusyWatchAll(True);  // must not touch the destroyed shell
  BusyWatchAll(False);
  EXPECT_EQ(BusyShieldOf(canvas), 0u);
}
