// Toolkit connections for the palette and image tests: one per server
// depth, opened on first use and kept for the whole test process (palettes
// and their singletons hold on to the display).
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xutil.h>

#include <memory>

#include "XServer.h"
#include "app/XError.h"

namespace palettetest {

struct XEnv {
  XtAppContext app = nullptr;
  Display* dpy = nullptr;
  Widget shell = nullptr;
};

// depth 24: the default server; other depths get a server of their own.
inline XEnv& Env(int depth) {
  static XEnv envs[33];
  static std::unique_ptr<dorvtest::XvfbServer> servers[33];
  XEnv& e = envs[depth];
  if (e.dpy) return e;
  std::string name;
  if (depth == 24) {
    name = dorvtest::DefaultServer().name();
  } else {
    servers[depth] = std::make_unique<dorvtest::XvfbServer>(depth, 320, 240);
    if (!servers[depth]->ok()) return e;
    name = servers[depth]->name();
  }
  XtToolkitInitialize();
  e.app = XtCreateApplicationContext();
  int argc = 0;
  e.dpy = XtOpenDisplay(e.app, name.c_str(), "dorvtest", "Dorvtest", nullptr, 0, &argc, nullptr);
  if (!e.dpy) return e;
  XErrorHandlerInstall();  // as the program does: errors reported, traps work
  e.shell = XtVaAppCreateShell("dorvtest", "Dorvtest", applicationShellWidgetClass, e.dpy, XtNwidth,
                               10, XtNheight, 10, nullptr);
  return e;
}

// A shell on the given visual and depth (defaults: the screen's).
inline Widget ShellOn(XEnv& e, Visual* visual = nullptr, int depth = 0) {
  Arg args[4];
  Cardinal n = 0;
  XtSetArg(args[n], XtNwidth, 10), n++;
  XtSetArg(args[n], XtNheight, 10), n++;
  if (visual) XtSetArg(args[n], XtNvisual, visual), n++;
  if (depth) XtSetArg(args[n], XtNdepth, depth), n++;
  return XtCreatePopupShell("canvas", topLevelShellWidgetClass, e.shell, args, n);
}

// Colour of a pixel of a drawable, through a colormap, as 8-bit channels.
inline void ReadBack(Display* dpy, Drawable d, Colormap cmap, int x, int y, unsigned char rgb[3],
                     unsigned long* pixelOut = nullptr) {
  XImage* xi = XGetImage(dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
  XColor c;
  c.pixel = XGetPixel(xi, 0, 0);
  XDestroyImage(xi);
  if (pixelOut) *pixelOut = c.pixel;
  XQueryColor(dpy, cmap, &c);
  rgb[0] = static_cast<unsigned char>(c.red >> 8);
  rgb[1] = static_cast<unsigned char>(c.green >> 8);
  rgb[2] = static_cast<unsigned char>(c.blue >> 8);
}

// The columns of a horizontal scroll bar's window that show its thumb
// (pixels other than the bar's background), read back from the server;
// false when no column does.
inline bool ThumbColumns(Display* dpy, Widget bar, int* first, int* last) {
  Pixel background = 0;
  XtVaGetValues(bar, XtNbackground, &background, nullptr);
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, XtWindow(bar), &a)) return false;
  XImage* xi = XGetImage(dpy, XtWindow(bar), 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!xi) return false;
  *first = -1;
  for (int x = 0; x < a.width; x++)
    for (int y = 0; y < a.height; y++)
      if (XGetPixel(xi, x, y) != background) {
        if (*first < 0) *first = x;
        *last = x;
        break;
      }
  XDestroyImage(xi);
  return *first >= 0;
}

// Button 2 pressed on a point of a bar with the real pointer (the bar
// jumps there), dragged by dx and let go.
inline void JumpWithPointer(Display* dpy, Widget bar, int x, int dx = 0) {
  Widget shell = bar;
  while (shell && !XtIsShell(shell)) shell = XtParent(shell);
  if (shell) XRaiseWindow(dpy, XtWindow(shell));
  Window child;
  int rx, ry;
  Dimension height = 0;
  XtVaGetValues(bar, XtNheight, &height, nullptr);
  XTranslateCoordinates(dpy, XtWindow(bar), DefaultRootWindow(dpy), x, height / 2, &rx, &ry,
                        &child);
  dorvtest::MovePointer(dpy, rx, ry);
  dorvtest::ButtonDown(dpy, 2);
  if (dx) dorvtest::MovePointer(dpy, rx + dx, ry);
  dorvtest::ButtonUp(dpy, 2);
}

}  // namespace palettetest
