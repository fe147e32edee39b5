// Stand-ins for frame helpers until their definitions land; the real
// (strong) definitions replace them at link time.
#include <X11/Shell.h>

#include <cstdio>
#include <cstdlib>

#include "app/Busy.h"
#include "app/Util.h"
#include "app/XError.h"

// Supplies memory, geometry, image and X error helpers. The error trap is a begin/end pair sharing
// one saved handler and one error code, so traps must pair up and not nest; PixmapCreateChecked
// runs its request inside such a pair.
#define WEAK __attribute__((weak))

WEAK void* MallocChecked(size_t size) {
  // malloc(0) may return null, which would look like exhaustion here, so one byte is asked for.
  void* p = malloc(size ? size : 1);
  if (!p) {
    fputs("Out of memory\n", stderr);
    exit(1);
  }
  return p;
}

WEAK void DrawableGeometry(Display* display, Drawable d, int* width, int* height, int* depth) {
  Window root;
  int x, y;
  unsigned w = 0, h = 0, bw, dp = 0;
  XGetGeometry(display, d, &root, &x, &y, &w, &h, &bw, &dp);
  if (width) *width = (int)w;
  if (height) *height = (int)h;
  if (depth) *depth = (int)dp;
}

WEAK XImage* ClientImageCreate(Display* display, Visual* visual, int depth, int width, int height) {
  int pad = depth > 16 ? 32 : depth > 8 ? 16 : 8;
  XImage* im = XCreateImage(display, visual, (unsigned)depth, ZPixmap, 0, nullptr, (unsigned)width,
                            (unsigned)height, pad, 0);
  if (!im) return nullptr;
  im->data = XtMalloc((Cardinal)((size_t)im->bytes_per_line * (size_t)height));
  return im;
}

WEAK Widget WidgetShellOf(Widget w) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  return w;
}

WEAK void BusyTick() {}

static int trapCode;
static XErrorHandler trapOld;
static int TrapHandler(Display*, XErrorEvent* e) {
  // Only the first error is kept; later ones do not overwrite it.
  if (!trapCode) trapCode = e->error_code;
  return 0;
}

WEAK void XErrorTrapBegin(Display* dpy) {
  // Lets errors of earlier requests reach the old handler, not the trap.
  XSync(dpy, False);
  trapCode = 0;
  trapOld = XSetErrorHandler(TrapHandler);
}

WEAK int XErrorTrapEnd(Display* dpy) {
  // Errors arrive asynchronously; without this round trip they could reach the restored handler
  // instead.
  XSync(dpy, False);
  XSetErrorHandler(trapOld);
  return trapCode;
}

WEAK Pixmap PixmapCreateChecked(Display* dpy, Drawable d, unsigned width, unsigned height,
                                unsigned depth) {
  XErrorTrapBegin(dpy);
  Pixmap pm = XCreatePixmap(dpy, d, width, height, depth);
  // XCreatePixmap returns an id before the server has answered, so only the trapped code tells
  // failure.
  if (XErrorTrapEnd(dpy) != 0) return 0;
  return pm;
}
