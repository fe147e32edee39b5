/*
 * Checks that AppEventLoop stores a button time no earlier than the press and returns once a
 * handler on the label sets the quit flag.
 */
#include <gtest/gtest.h>

#include <X11/Xaw/Label.h>

#include "AppFixture.h"

namespace {
Time pressTime = 0;
void stopOnRelease(Widget, XtPointer, XEvent* ev, Boolean*) {
  if (ev->type == ButtonPress) pressTime = ev->xbutton.time;
  if (ev->type == ButtonRelease) appGlobals.quitRequested = True;
}
}  // namespace

using AppLoopX = AppFixture;

TEST_F(AppLoopX, LoopRecordsTheLastButtonTime) {
  Widget label = XtCreateManagedWidget("label", labelWidgetClass, top, nullptr, 0);
  XtAddEventHandler(label, ButtonPressMask | ButtonReleaseMask, False, stopOnRelease, nullptr);
  RealizeTop();
  appGlobals.quitRequested = False;
  appGlobals.lastButtonTime = 0;
  int rx, ry;
  CentreOf(label, &rx, &ry);
  dorvtest::MovePointer(dpy, rx, ry);
  dorvtest::ButtonDown(dpy, 1);
  dorvtest::ButtonUp(dpy, 1);
  // The whole click is sent before the loop starts, because nothing else in this test would set
  // the quit flag.
  XSync(dpy, False);
  AppEventLoop();  // ends when the release sets the quit flag
  EXPECT_NE(pressTime, 0u);
  EXPECT_GE(appGlobals.lastButtonTime, pressTime);  // the release came last
}
