// Pixels on their way to the server. Where the server offers MIT-SHM and the
// client is on the same machine, a strip lives in the display's one shared
// segment and goes out with XShmPutImage; otherwise it is a client image sent
// with XPutImage. Callers write the strip's rows and put them, strip by strip.
// A shared strip of a taller picture has two halves: the caller fills one
// while the server reads the other, and no completion event is waited for
// (one that never came after an X error would hang the program).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

class PixelStrip {
 public:
  // A ZPixmap strip `width` wide and up to maxRows high: fewer rows (but
  // not fewer than minRows) when a strip of the whole height would be large.
  PixelStrip(Display* dpy, Visual* visual, int depth, int width, int maxRows, int minRows = 1);
  ~PixelStrip();
  PixelStrip(const PixelStrip&) = delete;
  PixelStrip& operator=(const PixelStrip&) = delete;

  bool ok() const { return image_ != nullptr; }
  Display* display() const { return dpy_; }
  XImage* image() const { return image_; }
  int rows() const { return rows_; }
  bool shared() const { return shared_; }
  // Sends rows [0, n) to (x, y) of the drawable. The strip may be written
  // again at once when this returns; image()->data may then point to the
  // other half, so callers take it afresh for every strip.
  void put(Drawable d, GC gc, int x, int y, int width, int n);

 private:
  Display* dpy_;
  XImage* image_ = nullptr;
  int rows_ = 0;
  bool shared_ = false;
  // Start of each half; both the same when the strip has one.
  char* half_[2] = {nullptr, nullptr};
  int current_ = 0;
  // A put the server may not have read yet.
  bool pending_ = false;
};

// True when strips on this display go through the shared segment.
bool PixelStripSharedAvailable(Display* dpy);
