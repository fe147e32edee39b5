// Clicks at a point of the screen from another connection while a screen
// pick runs its own loop: one step per timer of that loop (move, press,
// release), since the pick grabs the pointer until the release.
#pragma once

#include <X11/Intrinsic.h>

#include "XServer.h"

struct ScreenClicker {
  Display* ctl;
  XtAppContext app;
  int x, y;
  int step = 0;
  XtIntervalId id = 0;

  static void Run(XtPointer c, XtIntervalId*) {
    ScreenClicker* k = static_cast<ScreenClicker*>(c);
    k->id = 0;
    switch (k->step++) {
      case 0:
        dorvtest::MovePointer(k->ctl, k->x, k->y);
        break;
      case 1:
        dorvtest::ButtonDown(k->ctl, 1);
        break;
      default:
        dorvtest::ButtonUp(k->ctl, 1);
        return;
    }
    k->id = XtAppAddTimeOut(k->app, 80, Run, c);
  }
  void Start() { id = XtAppAddTimeOut(app, 80, Run, this); }
  ~ScreenClicker() {
    if (id) XtRemoveTimeOut(id);
  }
};
