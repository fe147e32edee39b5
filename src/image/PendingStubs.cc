#include "image/PendingStubs.h"

#include <X11/Shell.h>

#include <cstdio>
#include <cstdlib>

__attribute__((weak)) void* MallocChecked(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p) {
    fputs("Out of memory\n", stderr);
    exit(1);
  }
  return p;
}

__attribute__((weak)) void DrawableGeometry(Display* display, Drawable d, int* width, int* height,
                                            int* depth) {
  Window root;
  int x, y;
  unsigned w = 0, h = 0, bw, dp = 0;
  XGetGeometry(display, d, &root, &x, &y, &w, &h, &bw, &dp);
  if (width) *width = (int)w;
  if (height) *height = (int)h;
  if (depth) *depth = (int)dp;
}

__attribute__((weak)) XImage* ClientImageCreate(Display* display, Visual* visual, int depth,
                                                int width, int height) {
  int pad = depth > 16 ? 32 : depth > 8 ? 16 : 8;
  XImage* im = XCreateImage(display, visual, (unsigned)depth, ZPixmap, 0, nullptr,
                            (unsigned)width, (unsigned)height, pad, 0);
  if (!im) return nullptr;
  im->data = XtMalloc((Cardinal)((size_t)im->bytes_per_line * (size_t)height));
  return im;
}

__attribute__((weak)) Widget WidgetShellOf(Widget w) {
  while (w && !XtIsShell(w)) w = XtParent(w);
  return w;
}

__attribute__((weak)) void BusyTick() {}
