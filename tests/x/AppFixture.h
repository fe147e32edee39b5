// A toolkit application on the test server, for the frame's X tests.
#pragma once

#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <functional>
#include <string>

#include "XServer.h"
#include "app/App.h"
#include "app/Util.h"
#include "start/Startup.h"
#include "app/XError.h"

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override { Open(dorvtest::DefaultServer().name()); }

  // With fallbacks (the program's own resource lines, say), the widgets
  // get the labels, fonts and sizes the program gives them.
  void Open(const std::string& displayName, String* fallbacks = nullptr) {
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    if (fallbacks) XtAppSetFallbackResources(app, fallbacks);
    int argc = 1;
    static char arg0[] = "dorvtest";
    char* argv[] = {arg0, nullptr};
    dpy = XtOpenDisplay(app, displayName.c_str(), "dorvtest", "Zembra", nullptr, 0, &argc, argv);
    ASSERT_NE(dpy, nullptr);
    top = XtVaAppCreateShell("dorvtest", "Zembra", applicationShellWidgetClass, dpy, XtNwidth, 300,
                             XtNheight, 200, XtNx, 50, XtNy, 50, nullptr);
    appGlobals.display = dpy;
    appGlobals.xtContext = app;
    appGlobals.visualInfo.visual = DefaultVisual(dpy, DefaultScreen(dpy));
    appGlobals.visualInfo.depth = DefaultDepth(dpy, DefaultScreen(dpy));
    XErrorHandlerInstall();
  }

  // Handles what the server has queued, until a round trip brings nothing
  // new: input already sent, maps, exposures and destroys are then done.
  void Drain() {
    for (int round = 0; round < 100; round++) {
      XSync(dpy, False);
      if (!XtAppPending(app)) return;
      while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    }
  }
  // Handles events until the condition holds; false on timeout.
  bool PumpUntil(const std::function<bool()>& cond, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (cond()) return true;
      PumpOnce();
    }
    return cond();
  }
  void PumpOnce() {
    XSync(dpy, False);
    if (XtAppPending(app))
      XtAppProcessEvent(app, XtIMAll);
    else
      dorvtest::AwaitInput(dpy, std::chrono::milliseconds(2));
  }

  // Root position of the centre of a widget or gadget (sme entries have no window).
  void CentreOf(Widget w, int* rx, int* ry, double fx = 0.5) {
    Widget windowed = XtIsWidget(w) ? w : XtParent(w);
    int x = XtIsWidget(w) ? 0 : w->core.x;
    int y = XtIsWidget(w) ? 0 : w->core.y;
    Window child;
    XTranslateCoordinates(dpy, XtWindow(windowed), DefaultRootWindow(dpy),
                          x + static_cast<int>(w->core.width * fx), y + w->core.height / 2, rx, ry,
                          &child);
  }

  void ClickWidget(Widget w) {
    int rx, ry;
    CentreOf(w, &rx, &ry);
    dorvtest::Click(dpy, rx, ry);
    Drain();
  }

  bool Viewable(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a)) return false;
    return a.map_state == IsViewable;
  }

  Widget PopupNamed(Widget parent, const char* name) {
    for (Cardinal i = 0; i < parent->core.num_popups; i++)
      if (strcmp(XtName(parent->core.popup_list[i]), name) == 0) return parent->core.popup_list[i];
    return nullptr;
  }

  // The text of the alert over the widget's shell, "" when none; the
  // alert goes.
  std::string TakeAlert(Widget w) {
    Widget alert = PopupNamed(XtIsShell(w) ? w : WidgetShellOf(w), "alert");
    if (!alert) return "";
    Widget label = XtNameToWidget(alert, "*title");
    String text = nullptr;
    if (label) XtVaGetValues(label, XtNlabel, &text, nullptr);
    std::string s = text ? text : "";
    XtDestroyWidget(alert);
    Drain();
    return s;
  }

  void RealizeTop() {
    XtRealizeWidget(top);
    XMapRaised(dpy, XtWindow(top));
    PumpUntil([&] { return Viewable(XtWindow(top)); });
  }

  XtAppContext app = nullptr;
  Display* dpy = nullptr;
  Widget top = nullptr;
};
