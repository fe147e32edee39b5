// A paint widget on a private depth-8 PseudoColor server, where the picture
// holds colour indexes as bytes; the suite shares the server and its
// toolkit connection.
#pragma once

#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <functional>

#include "XServer.h"
#include "app/XError.h"
#include "paint/Paint.h"
#include "paint/PaintP.h"

// Tests on this fixture share one server and one Xt connection, opened before the first test and
// closed after the last, while the widget and its starting pixmap belong to a single test.
// MakeCanvas fills the pixmap through a client-side image, gives it to the paint widget and
// realizes the shell, and Pump lets the toolkit catch up. TearDown goes in reverse order, widget
// before pixmap, so a subclass that overrides it must still call it.
struct PseudoColorCanvas : testing::Test {
  inline static dorvtest::XvfbServer* server = nullptr;
  inline static XtAppContext app = nullptr;
  inline static Display* dpy = nullptr;
  static void SetUpTestSuite() {
    server = new dorvtest::XvfbServer(8);
    ASSERT_TRUE(server->ok());
    XtToolkitInitialize();
    XErrorHandlerInstall();
    app = XtCreateApplicationContext();
    int argc = 0;
    dpy = XtOpenDisplay(app, server->name().c_str(), "pseudotest", "PseudoTest", nullptr, 0, &argc,
                        nullptr);
    ASSERT_NE(dpy, nullptr);
  }
  static void TearDownTestSuite() {
    // The connection has to close before the server object goes: Xlib ends the process when its
    // server vanishes under an open display.
    if (dpy) XtCloseDisplay(dpy);
    dpy = nullptr;
    delete server;
    server = nullptr;
  }
  void Pump() {
    // Handling an event can send requests that bring further events, so one pass is not enough.
    for (int i = 0; i < 4; i++) {
      XSync(dpy, False);
      while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    }
  }
  // A realized canvas of w x h whose pixel (x, y) holds index(x, y).
  void MakeCanvas(int w, int h, const std::function<unsigned long(int, int)>& index) {
    ASSERT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), 8);
    start = XCreatePixmap(dpy, DefaultRootWindow(dpy), static_cast<unsigned>(w),
                          static_cast<unsigned>(h), 8);
    // A new pixmap's contents are undefined; this read just yields an XImage in the server's
    // layout, and the loop overwrites every pixel of it.
    XImage* im = XGetImage(dpy, start, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                           AllPlanes, ZPixmap);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) XPutPixel(im, x, y, index(x, y));
    GC gc = XCreateGC(dpy, start, 0, nullptr);
    XPutImage(dpy, start, gc, im, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(dpy, gc);
    XDestroyImage(im);
    top = XtAppCreateShell("pseudo", "PseudoTest", topLevelShellWidgetClass, dpy, nullptr, 0);
    paint = XtVaCreateManagedWidget("paint", paintWidgetClass, top, XtNpixmap, start, XtNundoSize,
                                    4, nullptr);
    XtRealizeWidget(top);
    Pump();
  }
  void TearDown() override {
    if (top) XtDestroyWidget(top);
    Pump();
    if (start) XFreePixmap(dpy, start);
  }
  Widget top = nullptr, paint = nullptr;
  Pixmap start = None;
};
