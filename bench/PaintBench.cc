// Paint widget costs against the bare X transfers they are built on:
// the zoomed redraw of a 1000 x 800 view into a 4000 x 3000 picture (the
// view shown again, and a view new every round) against
// one XPutImage and one XShmPutImage of that area (the latter also with a
// new view copied into the segment first), and an undo checkpoint
// of a 4000 x 3000 picture against one XCopyArea of it. Needs DISPLAY (a
// depth-24 Xvfb will do).
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Viewport.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/XError.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Undo.h"

namespace {

struct BenchApp {
  XtAppContext app = nullptr;
  // Stays null when no display could be opened; HaveDisplay turns that into a skipped benchmark.
  Display* dpy = nullptr;
};

BenchApp& App() {
  // The lambda runs on the first call only, so the toolkit is initialised once and all benchmarks
  // share one connection.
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

// Handling an event can send requests that bring further events, so sync and drain are repeated.
// Four rounds is a fixed bound, not a test for idleness.
void Pump() {
  BenchApp& a = App();
  for (int i = 0; i < 4; i++) {
    XSync(a.dpy, False);
    while (XtAppPending(a.app)) XtAppProcessEvent(a.app, XtIMAll);
  }
}

// Hashes the coordinates so that neighbouring pixels get unrelated colours and no long runs of one
// colour arise. Unsigned arithmetic wraps by design, and the mask keeps 24 bits. Colour(0, 0) is
// 0.
unsigned long Colour(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x * 73856093u) ^ static_cast<uint32_t>(y * 19349663u);
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return (h ^ (h >> 15)) & 0xffffff;
}

// Returns a pixmap of the screen's default depth, which the caller frees.
Pixmap ManyColours(int width, int height) {
  Display* dpy = App().dpy;
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  Pixmap pix = XCreatePixmap(dpy, DefaultRootWindow(dpy), static_cast<unsigned>(width),
                             static_cast<unsigned>(height), static_cast<unsigned>(depth));
  XImage* im = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)),
                            static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  // Needs malloc, because XDestroyImage frees the buffer together with the image.
  im->data = static_cast<char*>(
      malloc(static_cast<size_t>(im->bytes_per_line) * static_cast<size_t>(height)));
  // XPutPixel follows the image's own pixel size and byte order, so this works whatever layout the
  // server uses. It is slow, but runs before any timing.
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) XPutPixel(im, x, y, Colour(x, y));
  GC gc = XCreateGC(dpy, pix, 0, nullptr);
  XPutImage(dpy, pix, gc, im, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFreeGC(dpy, gc);
  XDestroyImage(im);
  return pix;
}

// A canvas as the program shows one: the Paint widget in a viewport of
// the view's size, which limits the redraw to what can be seen.
constexpr int VIEW_W = 1000, VIEW_H = 800;

struct Canvas {
  Widget top, view, paint;
  Canvas(Pixmap pix, int zoom, int undoSize = 1) {
    Arg a[4];
    XtSetArg(a[0], XtNpixmap, pix);
    XtSetArg(a[1], XtNzoom, zoom);
    XtSetArg(a[2], XtNundoSize, undoSize);
    top = XtAppCreateShell("bench", "PaintBench", topLevelShellWidgetClass, App().dpy, nullptr, 0);
    view = XtVaCreateManagedWidget("view", viewportWidgetClass, top, XtNwidth, VIEW_W, XtNheight,
                                   VIEW_H, XtNallowHoriz, True, XtNallowVert, True, nullptr);
    paint = XtCreateManagedWidget("paint", paintWidgetClass, view, a, 3);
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

// A picture of a camera's size; the view shows its top left corner.
constexpr int PIC_W = 4000, PIC_H = 3000;

void BM_ZoomedRedraw(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  int z = static_cast<int>(state.range(0));
  Pixmap pix = ManyColours(PIC_W, PIC_H);
  Canvas c(pix, z);
  XRectangle all = {0, 0, VIEW_W, VIEW_H};
  for (auto _ : state) {
    PaintRedisplay(c.paint, &all, False);
    XSync(App().dpy, False);
  }
  XFreePixmap(App().dpy, pix);
}
BENCHMARK(BM_ZoomedRedraw)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// A view the segment does not hold: panned by one cell row every round,
// so that every round fills the whole view afresh.
void BM_ZoomedRedrawNewView(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  int z = static_cast<int>(state.range(0));
  Pixmap pix = ManyColours(PIC_W, PIC_H);
  Canvas c(pix, z);
  int row = 0;
  for (auto _ : state) {
    row = 1 - row;
    XtVaSetValues(c.paint, XtNzoomY, row, nullptr);  // redraws the view
    XSync(App().dpy, False);
  }
  XFreePixmap(App().dpy, pix);
}
BENCHMARK(BM_ZoomedRedrawNewView)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ZoomedRedrawAfterChange(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  int z = static_cast<int>(state.range(0));
  Pixmap pix = ManyColours(PIC_W, PIC_H);
  Canvas c(pix, z);
  XRectangle all = {0, 0, static_cast<unsigned short>(VIEW_W / z),
                    static_cast<unsigned short>(VIEW_H / z)};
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
  // The picture only serves to get a window large enough: 10 pixels at zoom 100 make 1000 a side,
  // which covers the 1000 x 800 transfer.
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

// The same area through one shared segment. With fresh, every round
// first copies a new view into the segment, as a client must that shows
// pixels the server has not seen: two views made beforehand, in turn.
void BareShm(benchmark::State& state, bool fresh) {
  if (!HaveDisplay(state)) return;
  Display* dpy = App().dpy;
  if (!XShmQueryExtension(dpy)) return state.SkipWithError("no MIT-SHM");
  Pixmap pix = ManyColours(10, 10);
  Canvas c(pix, 100);
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  XShmSegmentInfo info{};
  XImage* im = XShmCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)),
                               static_cast<unsigned>(depth), ZPixmap, nullptr, &info, VIEW_W,
                               VIEW_H);
  const size_t bytes = static_cast<size_t>(im->bytes_per_line) * VIEW_H;
  info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  info.shmaddr = im->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  memset(im->data, 0, bytes);
  info.readOnly = True;
  XShmAttach(dpy, &info);
  XSync(dpy, False);
  shmctl(info.shmid, IPC_RMID, nullptr);
  std::vector<char> views[2] = {std::vector<char>(bytes), std::vector<char>(bytes)};
  for (size_t i = 0; i < bytes; i++) {
    views[0][i] = static_cast<char>(i * 7);
    views[1][i] = static_cast<char>(i * 13 + 5);
  }
  GC gc = XCreateGC(dpy, XtWindow(c.paint), 0, nullptr);
  int turn = 0;
  for (auto _ : state) {
    if (fresh) {
      memcpy(im->data, views[turn].data(), bytes);
      turn = 1 - turn;
    }
    XShmPutImage(dpy, XtWindow(c.paint), gc, im, 0, 0, 0, 0, VIEW_W, VIEW_H, False);
    XSync(dpy, False);
  }
  XShmDetach(dpy, &info);
  XSync(dpy, False);
  shmdt(info.shmaddr);
  im->data = nullptr;
  XDestroyImage(im);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, pix);
}

void BM_BareShmPutImage(benchmark::State& state) { BareShm(state, false); }
BENCHMARK(BM_BareShmPutImage)->Unit(benchmark::kMillisecond);

void BM_BareShmPutImageNew(benchmark::State& state) { BareShm(state, true); }
BENCHMARK(BM_BareShmPutImageNew)->Unit(benchmark::kMillisecond);

void BM_UndoCheckpoint(benchmark::State& state) {
  if (!HaveDisplay(state)) return;
  Pixmap pix = ManyColours(4000, 3000);
  Canvas c(pix, 1, 2);
  for (auto _ : state) {
    UndoCheckpoint(c.paint, nullptr);
    // Waits for the server, so the copying itself is timed and not just the sending of requests.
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
  // With exposures on, each XCopyArea would send back an event that nothing here reads, and the
  // queue would grow with every iteration.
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
