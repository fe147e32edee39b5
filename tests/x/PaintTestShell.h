// A tiny application for the Paint widget tests: one toolkit connection to
// the test server per process, top-level shells holding a Paint widget, and
// readers for the picture and the window.
#pragma once

// gtest before the X headers, whose macros (None, Bool) it would trip on
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "XServer.h"
#include "app/XError.h"
#include "paint/Paint.h"
#include "paint/PaintP.h"

namespace painttest {

struct App {
  XtAppContext app = nullptr;
  Display* dpy = nullptr;
};

inline App& TheApp() {
  static App a = [] {
    App r;
    XtToolkitInitialize();
    XErrorHandlerInstall();
    r.app = XtCreateApplicationContext();
    int argc = 0;
    r.dpy = XtOpenDisplay(r.app, dorvtest::DefaultServer().name().c_str(), "painttest", "PaintTest",
                          nullptr, 0, &argc, nullptr);
    return r;
  }();
  return a;
}

// A second server's connection in the same application, when a test has one.
inline Display*& ExtraDisplay() {
  static Display* d = nullptr;
  return d;
}

// Runs the event loop until the server and the toolkit have nothing left.
inline void Pump() {
  App& a = TheApp();
  for (int round = 0; round < 4; round++) {
    XSync(a.dpy, False);
    if (ExtraDisplay()) XSync(ExtraDisplay(), False);
    while (XtAppPending(a.app)) XtAppProcessEvent(a.app, XtIMAll);
  }
}

// Runs the loop until cond holds (generous deadline; the condition decides).
inline bool PumpUntil(const std::function<bool()>& cond,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Pump();
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    dorvtest::AwaitInput(TheApp().dpy, std::chrono::milliseconds(5));
  }
}

struct Shell {
  Widget top = nullptr;
  Widget paint = nullptr;
  bool mapped = false;

  static void OnMap(Widget, XtPointer self, XEvent* ev, Boolean*) {
    if (ev->type == MapNotify) static_cast<Shell*>(self)->mapped = true;
  }

  // A shell with one Paint widget made with args (not yet realized).
  explicit Shell(std::vector<Arg> args = {}, Widget master = nullptr, Display* on = nullptr) {
    App& a = TheApp();
    Display* dpy = on ? on : a.dpy;
    Arg sa[3];
    // Views sit beside their masters so that neither hides the other.
    XtSetArg(sa[0], XtNx, master ? 640 : 0);
    XtSetArg(sa[1], XtNy, 0);
    XtSetArg(sa[2], XtNallowShellResize, True);
    top = XtAppCreateShell("paintTest", "PaintTest", topLevelShellWidgetClass, dpy, sa, 3);
    if (master) {
      Arg m;
      XtSetArg(m, XtNpaint, master);
      args.push_back(m);
    }
    paint = XtCreateManagedWidget("paint", paintWidgetClass, top, args.data(),
                                  static_cast<Cardinal>(args.size()));
    XtAddEventHandler(paint, StructureNotifyMask, False, OnMap, this);
  }
  void Realize() {
    XtRealizeWidget(top);
    EXPECT_TRUE(PumpUntil([this] { return mapped; }));
    Pump();
  }
  ~Shell() {
    if (top) XtDestroyWidget(top);
    Pump();
  }
  PaintWidget pw() const { return reinterpret_cast<PaintWidget>(paint); }
  Window window() const { return XtWindow(paint); }
};

// Every pixel of a drawable, read once.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned long> v;
  unsigned long at(int x, int y) const { return v[static_cast<size_t>(y) * width + x]; }
};

inline Pixels Read(Drawable d, int x, int y, int width, int height, Display* dpy = nullptr) {
  Pixels p;
  p.width = width;
  p.height = height;
  XImage* im = XGetImage(dpy ? dpy : TheApp().dpy, d, x, y, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!im) return p;
  p.v.resize(static_cast<size_t>(width) * height);
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++)
      p.v[static_cast<size_t>(j) * width + i] = XGetPixel(im, i, j) & 0xffffff;
  XDestroyImage(im);
  return p;
}

// A depth-24 pixmap whose pixels are colour(x, y).
inline Pixmap MakePixmap(int width, int height,
                         const std::function<unsigned long(int, int)>& colour,
                         Display* on = nullptr) {
  Display* dpy = on ? on : TheApp().dpy;
  Window root = DefaultRootWindow(dpy);
  unsigned depth = static_cast<unsigned> DefaultDepth(dpy, DefaultScreen(dpy));
  Pixmap pix =
      XCreatePixmap(dpy, root, static_cast<unsigned>(width), static_cast<unsigned>(height), depth);
  XImage* im = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), depth, ZPixmap, 0, nullptr,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  im->data = static_cast<char*>(malloc(static_cast<size_t>(im->bytes_per_line) * height));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) XPutPixel(im, x, y, colour(x, y));
  GC gc = XCreateGC(dpy, pix, 0, nullptr);
  XPutImage(dpy, pix, gc, im, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFreeGC(dpy, gc);
  XDestroyImage(im);
  return pix;
}

// Many colours, with white (the background) and black mixed in.
inline unsigned long Busy(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x * 73856093u) ^ static_cast<uint32_t>(y * 19349663u);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  if (h % 11 == 0) return 0xffffff;
  if (h % 13 == 0) return 0x000000;
  return h & 0xffffff;
}

constexpr unsigned long kWhite = 0xffffff, kBlack = 0x000000;

// What a window pixel of a widget at zoom z, pan (px, py) must show.
inline unsigned long Expected(const Pixels& picture, int z, bool grid, int px, int py, int X, int Y,
                              unsigned long bg = kWhite, unsigned long line = kBlack) {
  int cx = X / z + px, cy = Y / z + py;
  if (cx < 0 || cy < 0 || cx >= picture.width || cy >= picture.height) return bg;
  if (z == 1) return picture.at(cx, cy);
  int ix = X % z, iy = Y % z;
  if (grid && (ix == z - 1 || iy == z - 1)) return line;
  int cs = z <= 5 ? z : z - 1;
  if (ix >= cs || iy >= cs) return bg;
  return picture.at(cx, cy);
}

// Counts the window pixels that differ from the model; reports the first.
inline int Mismatches(const Pixels& win, const Pixels& picture, int z, bool grid, int px = 0,
                      int py = 0, unsigned long bg = kWhite, unsigned long line = kBlack) {
  int bad = 0;
  for (int Y = 0; Y < win.height; Y++)
    for (int X = 0; X < win.width; X++) {
      unsigned long want = Expected(picture, z, grid, px, py, X, Y, bg, line);
      if (win.at(X, Y) != want) {
        if (bad == 0)
          ADD_FAILURE() << "window (" << X << ", " << Y << ") is 0x" << std::hex << win.at(X, Y)
                        << ", want 0x" << want << std::dec;
        bad++;
      }
    }
  return bad;
}

inline Arg A(const char* name, XtArgVal v) {
  Arg a;
  a.name = const_cast<String>(name);
  a.value = v;
  return a;
}

}  // namespace painttest
