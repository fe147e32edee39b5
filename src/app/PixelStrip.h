// Pixels on their way to the server. Where the server offers MIT-SHM and the
// client is on the same machine, a strip lives in the display's one shared
// segment, kept for the whole run, and goes out with XShmPutImage; otherwise
// it is a client image sent with XPutImage. Callers write the strip's rows
// and put them, strip by strip. The segment of a taller picture is a ring of
// slots: the caller fills the next slot while the server reads the earlier
// ones, and waits for the server (one round trip) only when it comes back to
// a slot whose put the server may not have reached: any reply or event of a
// later request already tells it did. Every shared put is followed by a
// request whose reply always comes, errors or not, taken as it arrives;
// the caller waits for that reply, not for the whole queue to drain. No
// completion event is waited for: one that never came after an X error
// would hang the program.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>

class PixelStrip {
 public:
  // A ZPixmap strip `width` wide and up to maxRows high: fewer rows (but
  // not fewer than minRows) when a strip of the whole height would be large.
  // stripRows, when given, is the strip's height (at most maxRows), and the
  // ring holds enough of them for maxRows where it can.
  PixelStrip(Display* dpy, Visual* visual, int depth, int width, int maxRows, int minRows = 1,
             int stripRows = 0);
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
  // Fills rows [0, n) of the current strip with rows [y, y + n) of d from
  // column x on, the strip's width across, as they are on the server: the
  // server writes the shared segment (one round trip). False, and nothing
  // read, for a client strip or when the server gave nothing.
  bool get(Drawable d, int x, int y, int n);
  // For callers that fill several strips at once: how many strips, from
  // the current one on, may be written before the next put, and where the
  // k-th of them starts. Their puts go out one per strip, in any order
  // (putAhead), and advance then moves past them.
  int ahead() const;
  // Sends rows [0, n) of the k-th strip from the current one (k < ahead()).
  void putAhead(int k, Drawable d, GC gc, int x, int y, int width, int n);
  // Moves the current strip n on, past strips that were all put. Unless
  // last, waits until the slots of the next strips may be written: of the
  // `coming` strips still to fill, as many as leave half the ring queued.
  void advance(int n, bool last, int coming = 1);
  char* data(int k) const { return shared_ ? slot_[current_ + k] : image_->data; }
  // Slots in the ring: 1 for a client strip.
  int slots() const { return shared_ ? slots_ : 1; }
  // Names what the strip leaves in the segment, for PixelStripPutKept: 0
  // when its strips are not all still there (a client strip, or a ring that
  // came round to a slot it had put).
  unsigned long kept() const { return shared_ && puts_ <= slots_ ? content_ : 0; }

 private:
  static constexpr int MAX_SLOTS = 16;
  Display* dpy_;
  XImage* image_ = nullptr;
  int rows_ = 0;
  bool shared_ = false;
  char* slot_[MAX_SLOTS] = {};
  int slots_ = 0;
  int current_ = 0;
  // For every slot the request number of its last put; 0 for none.
  unsigned long slotPut_[MAX_SLOTS] = {};
  unsigned long content_ = 0;
  int puts_ = 0;
  // Until the server is known to have processed request seq.
  void waitFor(unsigned long seq);
};

// Sends rows [sy, sy + n) and columns [sx, sx + width) of the k-th strip
// that a strip whose kept() was `kept` left in the display's segment to
// (x, y) of d, as they are: no fill, no wait. False, with nothing sent,
// once anything else has taken the segment.
bool PixelStripPutKept(Display* dpy, unsigned long kept, int k, Drawable d, GC gc, int sx, int sy,
                       int x, int y, int width, int n);

// Fills rows [0, height) and sends them to (x, y) of d, strip after strip:
// fill(line, row, n) writes rows [row, row + n) from line on, lines
// bytes_per_line apart. Bands of `band` rows (never across a strip) go to up
// to `threads` threads, as many strips at once as the ring holds, and each
// strip goes out as soon as its bands are done, so the server reads while
// the threads still write. fill runs on any thread and must not call Xlib.
// With callerSends, the caller fills only until a worker has come, and then
// just sends: in a long fill a strip then goes out the moment it is done,
// not after the caller's own band, and the threads fill on their own cores.
void PixelStripFill(PixelStrip& strip, Drawable d, GC gc, int x, int y, int width, int height,
                    int band, int threads, const std::function<void(char*, int, int)>& fill,
                    bool callerSends = false);

// As XGetSubImage: the w x h area at (x, y) of d into dest (of d's depth) at (dx, dy),
// dest when done, nullptr when the server gave nothing. Xlib copies pixel
// by pixel; where the formats agree this copies whole rows, and reads
// through the shared segment where there is one.
XImage* PixelStripGetSubImage(Display* dpy, Drawable d, int x, int y, unsigned w, unsigned h,
                              XImage* dest, int dx, int dy);

// As XGetImage of a ZPixmap, for a drawable of the given depth, through
// PixelStripGetSubImage.
XImage* PixelStripGetImage(Display* dpy, Drawable d, int x, int y, unsigned w, unsigned h,
                           int depth);

// Rows of at most `height` that one slot of the shared segment holds at
// `width` 32-bit pixels: a strip of one slot for a reader.
int PixelStripSlotRows(int width, int height);

// Rows of a strip `width` pixels wide, at the display's layout for depth,
// whose slot holds about `bytes` (at least one row); 0 when no such strip
// can be made.
int PixelStripRowsFor(Display* dpy, Visual* visual, int depth, int width, size_t bytes);

// True when strips on this display go through the shared segment.
bool PixelStripSharedAvailable(Display* dpy);
