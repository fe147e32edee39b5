// Stand-ins for frame and tool-box definitions that are not in yet; the
// real ones replace them at link time.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "paint/Paint.h"
#include "paint/PendingStubs.h"

__attribute__((weak)) ToolOps* activeToolOps = nullptr;

__attribute__((weak)) void DrawableGeometry(Display* display, Drawable d, int* width,
                                            int* height, int* depth) {
  Window root;
  int x, y;
  unsigned w = 0, h = 0, bw, dep = 0;
  if (!XGetGeometry(display, d, &root, &x, &y, &w, &h, &bw, &dep)) w = h = dep = 0;
  if (width) *width = (int)w;
  if (height) *height = (int)h;
  if (depth) *depth = (int)dep;
}

__attribute__((weak)) void* MallocChecked(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p) {
    fprintf(stderr, "Out of memory\n");
    exit(1);
  }
  return p;
}

__attribute__((weak)) XImage* ClientImageCreate(Display* display, Visual* visual, int depth,
                                                int width, int height) {
  int pad = depth > 16 ? 32 : depth > 8 ? 16 : 8;
  XImage* im = XCreateImage(display, visual, (unsigned)depth, ZPixmap, 0, NULL, (unsigned)width,
                            (unsigned)height, pad, 0);
  if (!im) return NULL;
  im->data = (char*)MallocChecked((size_t)im->bytes_per_line * (size_t)height);
  return im;
}

static XRectangle joinResult, overlapResult;

__attribute__((weak)) XRectangle* RectJoin(XRectangle* a, XRectangle* b) {
  int x = a->x < b->x ? a->x : b->x, y = a->y < b->y ? a->y : b->y;
  int r = a->x + a->width > b->x + b->width ? a->x + a->width : b->x + b->width;
  int btm = a->y + a->height > b->y + b->height ? a->y + a->height : b->y + b->height;
  joinResult = {(short)x, (short)y, (unsigned short)(r - x + 1), (unsigned short)(btm - y + 1)};
  return &joinResult;
}

__attribute__((weak)) XRectangle* RectOverlap(XRectangle* a, XRectangle* b) {
  if (!a || !b) return NULL;
  int x = a->x > b->x ? a->x : b->x, y = a->y > b->y ? a->y : b->y;
  int r = a->x + a->width < b->x + b->width ? a->x + a->width : b->x + b->width;
  int btm = a->y + a->height < b->y + b->height ? a->y + a->height : b->y + b->height;
  if (r - x <= 0 || btm - y <= 0) return NULL;
  overlapResult = {(short)x, (short)y, (unsigned short)(r - x), (unsigned short)(btm - y)};
  return &overlapResult;
}
