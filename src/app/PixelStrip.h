// Pixels on their way to the server. Where the server offers MIT-SHM and the
// client is on the same machine, a strip lives in the display's one shared
// segment, kept for the whole run, and goes out with XShmPutImage; otherwise
// it is a client image sent with XPutImage. Callers write the strip's rows
// and put them, strip by strip. The segment of a taller picture is a ring of
// slots: the caller fills the next slot while the server reads the earlier
// ones, and waits for the server (one round trip) only when it comes back to
// a slot that may be unread. No completion event is waited for: one that
// never came after an X error would hang the program.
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
  // again at once when this returns; image()->data may then point to
  // another slot, so callers take it afresh for every strip. After the
  // last put (last true) nothing waits for the server: the segment's next
  // user does, if the server has not read it by then.
  void put(Drawable d, GC gc, int x, int y, int width, int n, bool last = false);
  // For callers that fill several strips at once: how many strips, from
  // the current one on, may be written before the next put, and where the
  // k-th of them starts. Puts then go out in order, one per strip.
  int ahead() const { return shared_ ? slots_ - current_ : 1; }
  char* data(int k) const { return shared_ ? slot_[current_ + k] : image_->data; }

 private:
  static constexpr int MAX_SLOTS = 16;
  Display* dpy_;
  XImage* image_ = nullptr;
  int rows_ = 0;
  bool shared_ = false;
  char* slot_[MAX_SLOTS] = {};
  int slots_ = 0;
  int current_ = 0;
  // Puts sent, the number of puts the server has surely read, and for
  // every slot the number of its last put.
  unsigned long sent_ = 0, read_ = 0;
  unsigned long slotPut_[MAX_SLOTS] = {};
};

// True when strips on this display go through the shared segment.
bool PixelStripSharedAvailable(Display* dpy);
