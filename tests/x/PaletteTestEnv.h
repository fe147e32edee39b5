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
  e.shell = XtVaAppCreateShell("dorvtest", "Dorvtest", applicationShellWidgetClass, e.dpy,
                               XtNwidth, 10, XtNheight, 10, nullptr);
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
  rgb[0] = (unsigned char)(c.red >> 8);
  rgb[1] = (unsigned char)(c.green >> 8);
  rgb[2] = (unsigned char)(c.blue >> 8);
}

}  // namespace palettetest
