// Paint widget costs against the bare X transfers they are built on:
// the zoomed redraw of a 1000 x 800 window against one XPutImage of that
// area, and an undo checkpoint of a 4000 x 3000 picture against one
// XCopyArea of it. Needs DISPLAY (a depth-24 Xvfb will do).
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "app/XError.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Undo.h"

namespace {

struct BenchApp {
  XtAppContext app = nullptr;
  Display* dpy = nullptr;
};

BenchApp& App() {
  static BenchApp a = [] {
    BenchApp r;
    XtToolkitInitialize();
    XErrorHandlerInstall();
    r.app = XtCreateApplicationContext();
    int argc = 0;
    r.dpy = XtOpenDisplay(r.app, nullptr, "paintbench", "PaintBench", nullptr, 0, &argc, nullptr);
    return r;
  }();
  return a;
}

void Pump() {
  BenchApp& a = App();
  for (int i = 0; i < 4; i++) {
    XSync(a.dpy, False);
    while (XtAppPending(a.app)) XtAppProcessEvent(a.app, XtIMAll);
  }
}

unsigned long Colour(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x * 73856093u) ^ static_cast<uint32_t>(y * 19349663u);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return (h ^ (h >> 15)) & 0xffffff;
}

Pixmap ManyColours(int width, int height) {
  Display* dpy = App().dpy;
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  Pixmap pix = XCreatePixmap(dpy, DefaultRootWindow(dpy), static_cast<unsigned>(width),
                             static_cast<unsigned>(height), static_cast<unsigned>(depth));
  XImage* im = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)),
                            static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  im->data = static_cast<char*>(
      malloc(static_cast<size_t>(im->bytes_per_line) * static_cast<size_t>(height)));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) XPutPixel(im, x, y, Colour(x, y));
  GC gc = XCreateGC(dpy, pix, 0, nullptr);
  XPutImage(dpy, pix, gc, im, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFreeGC(dpy, gc);
  XDestroyImage(im);
  return pix;
}

struct Canvas {
  Widget top, paint;
  Canvas(Pixmap pix, int zoom, int undoSize = 1) {
    Arg a[4];
    XtSetArg(a[0], XtNpixmap, pix);
    XtSetArg(a[1], XtNzoom, zoom);
    XtSetArg(a[2], XtNundoSize, undoSize);
    top = XtAppCreateShell("bench", "PaintBench", topLevelShellWidgetClass, App().dpy, nullptr, 0);
    paint = XtCreateManagedWidget("paint", paintWidgetClass, top, a, 3);
    XtRealizeWidget(top);
    Pump();
  }
  ~Canvas() {
    XtDestroyWidget(top);
    Pump();
  }
};

bool HaveDisplay(benchmark::State& state) {
  if (App().dpy) return true;
  state.SkipWithError("no DISPLAY");
  return false;
}

void BM_ZoomedRedraw(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  int z = static_cast<int>(state.range(0));
  Pixmap pix = ManyColours(1000 / z, 800 / z);
  Canvas c(pix, z);
  XRectangle all = {0, 0, 1000, 800};
  for (auto _ : state) {
    PaintRedisplay(c.paint, &all, False);
    XSync(App().dpy, False);
  }
  XFreePixmap(App().dpy, pix);
}
BENCHMARK(BM_ZoomedRedraw)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ZoomedRedrawAfterChange(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  int z = static_cast<int>(state.range(0));
  Pixmap pix = ManyColours(1000 / z, 800 / z);
  Canvas c(pix, z);
  XRectangle all = {0, 0, static_cast<unsigned short>(1000 / z),
                    static_cast<unsigned short>(800 / z)};
  for (auto _ : state) {
    PaintRefreshRect(c.paint, &all, True);  // refetches the cache, then redraws
    XSync(App().dpy, False);
  }
  XFreePixmap(App().dpy, pix);
}
BENCHMARK(BM_ZoomedRedrawAfterChange)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_BarePutImage(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  Display* dpy = App().dpy;
  Pixmap pix = ManyColours(10, 10);
  Canvas c(pix, 100);
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  XImage* im = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)),
                            static_cast<unsigned>(depth), ZPixmap, 0, nullptr, 1000, 800, 32, 0);
  im->data = static_cast<char*>(calloc(static_cast<size_t>(im->bytes_per_line) * 800, 1));
  GC gc = XCreateGC(dpy, XtWindow(c.paint), 0, nullptr);
  for (auto _ : state) {
    XPutImage(dpy, XtWindow(c.paint), gc, im, 0, 0, 0, 0, 1000, 800);
    XSync(dpy, False);
  }
  XFreeGC(dpy, gc);
  XDestroyImage(im);
  XFreePixmap(dpy, pix);
}
BENCHMARK(BM_BarePutImage)->Unit(benchmark::kMillisecond);

void BM_UndoCheckpoint(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  Pixmap pix = ManyColours(4000, 3000);
  Canvas c(pix, 1, 2);
  for (auto _ : state) {
    UndoCheckpoint(c.paint, nullptr);
    XSync(App().dpy, False);
  }
  XFreePixmap(App().dpy, pix);
}
BENCHMARK(BM_UndoCheckpoint)->Unit(benchmark::kMillisecond);

void BM_BareCopyArea(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  Display* dpy = App().dpy;
  Pixmap a = ManyColours(4000, 3000);
  Pixmap b = ManyColours(4000, 3000);
  GC gc = XCreateGC(dpy, a, 0, nullptr);
  XSetGraphicsExposures(dpy, gc, False);
  for (auto _ : state) {
    XCopyArea(dpy, a, b, gc, 0, 0, 4000, 3000, 0, 0);
    XSync(dpy, False);
  }
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, a);
  XFreePixmap(dpy, b);
}
BENCHMARK(BM_BareCopyArea)->Unit(benchmark::kMillisecond);

}  // namespace
