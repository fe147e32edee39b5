// A paint widget's picture written and read as rows of pixel values, and
// the context a tool handler gets in the picture pass at a point.
#pragma once

#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <vector>

#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintOp.h"
#include "paint/PaintP.h"

using Picture = std::vector<unsigned long>;  // row-major; 0xRRGGBB on a depth-24 screen

inline OpContext PictureContext(Widget paint, int x, int y) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(paint);
  OpContext c{};
  c.refCount = 1;
  c.pass = OP_PASS_PICTURE;
  c.drawable = PaintCurrentPicture(paint);
  c.primaryGC = pw->paint.primaryGC;
  c.secondaryGC = pw->paint.secondaryGC;
  c.eraseGC = pw->paint.eraseGC;
  c.x = c.rawX = x;
  c.y = c.rawY = y;
  c.zoom = 1;
  XtVaGetValues(paint, XtNpixmap, &c.pixmap, nullptr);
  return c;
}

// Puts a depth-24 picture in place and shows it.
inline void PutPicture(Widget paint, int width, int height, const Picture& p) {
  Display* dpy = XtDisplay(paint);
  Pixmap pm = PaintCurrentPicture(paint);
  XImage* im = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 24, ZPixmap, 0, nullptr,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  im->data = static_cast<char*>(malloc(static_cast<size_t>(im->bytes_per_line) * height));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) XPutPixel(im, x, y, p[static_cast<size_t>(y) * width + x]);
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  XPutImage(dpy, pm, gc, im, 0, 0, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFreeGC(dpy, gc);
  XDestroyImage(im);
  XRectangle all = {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
  PaintRefreshRect(paint, &all, False);
}

// The picture's pixel values, each ANDed with mask.
inline Picture GetPicture(Widget paint, int width, int height, unsigned long mask = 0xffffff) {
  Picture p(static_cast<size_t>(width) * height);
  XImage* im =
      XGetImage(XtDisplay(paint), PaintCurrentPicture(paint), 0, 0, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!im) return {};
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      p[static_cast<size_t>(y) * width + x] = XGetPixel(im, x, y) & mask;
  XDestroyImage(im);
  return p;
}
