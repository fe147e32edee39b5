#include "app/PixelStrip.h"

#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "app/Parallel.h"
#include "app/Util.h"
#include "app/XError.h"

// Last: its min and max macros would break the standard headers.
#include <X11/Xlibint.h>

namespace {

// Client strips stay in cache; shared ones are read by the server in place,
// so fewer, larger puts win, and enough slots that the caller seldom waits.
constexpr size_t CLIENT_STRIP_BYTES = size_t{1} << 18;
constexpr size_t SHARED_SLOT_BYTES = size_t{4} << 20;
// Replies still to come for the requests that follow puts; a put beyond
// them falls back to a sync when it must be waited for.
constexpr int MARKERS = 32;
// A marker's reply is overdue after this long: sync instead.
constexpr int MARKER_PATIENCE_MS = 100;

// A GetInputFocus sent after a put: its reply tells that the server got
// past the put, and is taken whenever Xlib reads.
struct Marker {
  _XAsyncHandler async{};
  // The marker's request number while its reply is to come, else 0.
  unsigned long seq = 0;
};

// One per display, kept in a list that is never destroyed: a closed display
// takes its record with it, and whatever is left at exit is still found
// from the list.
struct Segment {
  Display* dpy = nullptr;
  bool tried = false;
  bool usable = false;
  bool busy = false;
  // The request number of the last put; the server has read the segment
  // once it is known to have processed that request.
  unsigned long lastPut = 0;
  XShmSegmentInfo info{};
  size_t size = 0;
  // Changes whenever a strip may write the segment or it is attached anew;
  // with the last strip's layout, what a kept put needs.
  unsigned long content = 0;
  Visual* visual = nullptr;
  int depth = 0, width = 0, rows = 0, slots = 0;
  size_t slotBytes = 0;
  Marker markers[MARKERS];
  Segment* next = nullptr;
};

Segment* segments = nullptr;
// Shared by all displays: a record that outlives its display never names
// the content of a later one at the same address.
unsigned long lastContent = 0;

// Only a client on the server's own machine can share its memory.
bool LocalDisplay(Display* dpy) {
  const char* name = DisplayString(dpy);
  if (!name) return false;
  return name[0] == ':' || strncmp(name, "unix:", 5) == 0;
}

void Detach(Segment* s) {
  if (!s->info.shmaddr) return;
  XShmDetach(s->dpy, &s->info);
  XSync(s->dpy, False);
  shmdt(s->info.shmaddr);
  s->info.shmaddr = nullptr;
  s->size = 0;
}

// The segment is marked for removal once attached: it goes away with the
// process however that ends. *refused tells a server's refusal from this
// process's own shortage, which may pass.
bool Attach(Segment* s, size_t size, bool* refused) {
  *refused = false;
  int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  s->info.shmid = id;
  s->info.shmaddr = static_cast<char*>(addr);
  // Writable: gets come through it too.
  s->info.readOnly = False;
  XErrorTrapBegin(s->dpy);
  Status attached = XShmAttach(s->dpy, &s->info);
  *refused = XErrorTrapEnd(s->dpy) != 0 || !attached;
  shmctl(id, IPC_RMID, nullptr);
  if (*refused) {
    shmdt(addr);
    s->info.shmaddr = nullptr;
    return false;
  }
  s->size = size;
  s->content = ++lastContent;
  return true;
}

Bool MarkerReply(Display* dpy, xReply* rep, char* buf, int len, XPointer data) {
  Marker* m = reinterpret_cast<Marker*>(data);
  if (LastKnownRequestProcessed(dpy) != m->seq) return False;
  DeqAsyncHandler(dpy, &m->async);
  m->seq = 0;
  // An error (none is defined for the request) goes on to the handler.
  if (rep->generic.type != X_Reply) return False;
  xGetInputFocusReply reply;
  _XGetAsyncReply(dpy, reinterpret_cast<char*>(&reply), rep, buf, len, 0, True);
  return True;
}

// Follows the last request with a marker, when one is free.
void Mark(Segment* s) {
  Display* dpy = s->dpy;
  for (Marker& m : s->markers) {
    if (m.seq) continue;
    LockDisplay(dpy);
    m.async.next = dpy->async_handlers;
    m.async.handler = MarkerReply;
    m.async.data = reinterpret_cast<XPointer>(&m);
    dpy->async_handlers = &m.async;
    xReq* req;
    GetEmptyReq(GetInputFocus, req);
    (void)req;
    m.seq = NextRequest(dpy) - 1;
    UnlockDisplay(dpy);
    return;
  }
}

// Takes in whatever the server has sent. XEventsQueued would not read while
// events are already queued.
void ReadArrived(Display* dpy) {
  LockDisplay(dpy);
  _XEventsQueued(dpy, QueuedAfterReading);
  UnlockDisplay(dpy);
}

// Until the server is known to have processed request seq: the reply of a
// later marker, or a sync.
void WaitProcessed(Segment* s, unsigned long seq) {
  Display* dpy = s->dpy;
  if (LastKnownRequestProcessed(dpy) >= seq) return;
  bool marked = false;
  for (const Marker& m : s->markers) marked = marked || m.seq > seq;
  if (marked) {
    XFlush(dpy);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(MARKER_PATIENCE_MS);
    for (;;) {
      ReadArrived(dpy);
      if (LastKnownRequestProcessed(dpy) >= seq) return;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left) + 1) < 0 && errno != EINTR) break;
    }
  }
  XSync(dpy, False);
}

// A closed display's record goes with it: a later connection may get the
// same address.
int ForgetDisplay(Display* dpy, XExtCodes*) {
  for (Segment** link = &segments; *link; link = &(*link)->next) {
    Segment* s = *link;
    if (s->dpy != dpy) continue;
    for (Marker& m : s->markers)
      if (m.seq) DeqAsyncHandler(dpy, &m.async);
    if (s->info.shmaddr) shmdt(s->info.shmaddr);
    *link = s->next;
    delete s;
    break;
  }
  return 0;
}

Segment* SegmentOf(Display* dpy) {
  for (Segment* s = segments; s; s = s->next)
    if (s->dpy == dpy) return s;
  Segment* s = new Segment;
  s->dpy = dpy;
  s->next = segments;
  segments = s;
  if (XExtCodes* codes = XAddExtension(dpy))
    XESetCloseDisplay(dpy, codes->extension, ForgetDisplay);
  return s;
}

// The display's segment with at least `size` bytes, or nullptr. It only
// grows, so a run of pictures of one size attaches it once.
Segment* SharedSegment(Display* dpy, size_t size) {
  Segment* s = SegmentOf(dpy);
  if (!s->tried) {
    s->tried = true;
    int opcode, event, error, major, minor;
    Bool pixmaps;
    // Asked by name first: Xlib complains on stderr about a missing one.
    s->usable = LocalDisplay(dpy) && XQueryExtension(dpy, "MIT-SHM", &opcode, &event, &error) &&
                XShmQueryVersion(dpy, &major, &minor, &pixmaps);
  }
  if (!s->usable || s->busy) return nullptr;
  if (s->lastPut) {
    // The reply to a sync comes after every earlier put was read.
    if (LastKnownRequestProcessed(dpy) < s->lastPut) XSync(dpy, False);
    s->lastPut = 0;
  }
  if (s->size < size) {
    Detach(s);
    bool refused = false;
    if (!Attach(s, size, &refused)) {
      // A server that refuses once refuses again; memory short now may
      // not be later.
      if (refused) s->usable = false;
      return nullptr;
    }
  }
  return s;
}

int RowsFor(int bytesPerLine, size_t budget, int maxRows, int minRows) {
  size_t rows = budget / static_cast<size_t>(bytesPerLine > 0 ? bytesPerLine : 1);
  if (rows < static_cast<size_t>(minRows)) rows = static_cast<size_t>(minRows);
  return rows < static_cast<size_t>(maxRows) ? static_cast<int>(rows) : maxRows;
}

// The bytes of a shared strip's row at the display's layout for depth; 0
// when no such image can be made.
int SharedBytesPerLine(Display* dpy, Visual* visual, int depth, int width) {
  XShmSegmentInfo probe{};
  XImage* shaped = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                   &probe, static_cast<unsigned>(width), 1);
  if (!shaped) return 0;
  const int bpl = shaped->bytes_per_line;
  XDestroyImage(shaped);
  return bpl;
}

}  // namespace

int PixelStripSlotRows(int width, int height) {
  return RowsFor(width > 0 ? width * 4 : 4, SHARED_SLOT_BYTES, height > 0 ? height : 1, 1);
}

int PixelStripRowsFor(Display* dpy, Visual* visual, int depth, int width, size_t bytes) {
  if (width < 1 || width > 32767 || depth < 1) return 0;
  if (!visual) visual = DefaultVisual(dpy, DefaultScreen(dpy));
  const int bpl = SharedBytesPerLine(dpy, visual, depth, width);
  return bpl > 0 ? RowsFor(bpl, bytes, 32767, 1) : 0;
}

bool PixelStripSharedAvailable(Display* dpy) { return SharedSegment(dpy, 1) != nullptr; }

PixelStrip::PixelStrip(Display* dpy, Visual* visual, int depth, int width, int maxRows, int minRows,
                       int stripRows)
    : dpy_(dpy) {
  if (minRows < 1) minRows = 1;
  if (stripRows > maxRows) stripRows = maxRows;
  if (width < 1 || maxRows < 1 || width > 32767 || maxRows > 32767 || depth < 1) return;
  if (!visual) visual = DefaultVisual(dpy, DefaultScreen(dpy));
  if (const int bpl = SharedBytesPerLine(dpy, visual, depth, width)) {
    const int rows = stripRows > 0 ? stripRows : RowsFor(bpl, SHARED_SLOT_BYTES, maxRows, minRows);
    const int strips = (maxRows + rows - 1) / rows;
    const int slots = strips < MAX_SLOTS ? strips : MAX_SLOTS;
    const size_t slot = static_cast<size_t>(bpl) * static_cast<size_t>(rows);
    if (Segment* s = SharedSegment(dpy, slot * static_cast<size_t>(slots))) {
      image_ = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, s->info.shmaddr,
                               &s->info, static_cast<unsigned>(width), static_cast<unsigned>(rows));
      if (image_) {
        s->busy = true;
        s->content = content_ = ++lastContent;
        s->visual = visual;
        s->depth = depth;
        s->width = width;
        s->rows = rows;
        s->slots = slots;
        s->slotBytes = slot;
        shared_ = true;
        rows_ = rows;
        slots_ = slots;
        for (int i = 0; i < slots; i++) slot_[i] = s->info.shmaddr + slot * static_cast<size_t>(i);
        return;
      }
    }
  }
  XImage* one = ClientImageCreate(dpy, visual, depth, width, 1);
  if (!one) return;
  rows_ = stripRows > 0 ? stripRows
                        : RowsFor(one->bytes_per_line, CLIENT_STRIP_BYTES, maxRows, minRows);
  XDestroyImage(one);
  image_ = ClientImageCreate(dpy, visual, depth, width, rows_);
  if (!image_) rows_ = 0;
}

PixelStrip::~PixelStrip() {
  if (!image_) return;
  if (shared_) {
    Segment* s = SegmentOf(dpy_);
    for (int i = 0; i < slots_; i++)
      if (slotPut_[i] > s->lastPut) s->lastPut = slotPut_[i];
    s->busy = false;
    // The data is the segment's: only the record goes.
    image_->data = nullptr;
  }
  XDestroyImage(image_);
}

void PixelStrip::put(Drawable d, GC gc, int x, int y, int width, int n, bool last) {
  if (!image_ || n < 1) return;
  putAhead(0, d, gc, x, y, width, n);
  advance(1, last);
}

void PixelStrip::putAhead(int k, Drawable d, GC gc, int x, int y, int width, int n) {
  if (!image_ || n < 1) return;
  if (!shared_) {
    XPutImage(dpy_, d, gc, image_, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(n));
    return;
  }
  if (k < 0 || current_ + k >= slots_) return;
  const int slot = current_ + k;
  image_->data = slot_[slot];
  XShmPutImage(dpy_, d, gc, image_, 0, 0, x, y, static_cast<unsigned>(width),
               static_cast<unsigned>(n), False);
  slotPut_[slot] = NextRequest(dpy_) - 1;
  puts_++;
  Mark(SegmentOf(dpy_));
  XFlush(dpy_);
  image_->data = slot_[current_];
}

bool PixelStrip::get(Drawable d, int x, int y, int n) {
  if (!image_ || !shared_ || n < 1 || n > rows_) return false;
  // Any earlier put of the slot comes first: the server takes requests in
  // order, and the get's reply says it got past them.
  image_->data = slot_[current_];
  const int h = image_->height;
  image_->height = n;
  const Status got = XShmGetImage(dpy_, d, image_, x, y, AllPlanes);
  image_->height = h;
  return got != 0;
}

void PixelStrip::advance(int n, bool last, int coming) {
  if (!shared_ || n < 1) return;
  current_ = (current_ + n) % slots_;
  image_->data = slot_[current_];
  if (last) return;
  // Half the ring still queued keeps the server reading while the next
  // strips are written.
  int want = coming < slots_ / 2 ? coming : slots_ / 2;
  if (want > slots_ - current_) want = slots_ - current_;
  if (want < 1) want = 1;
  unsigned long need = 0;
  for (int i = current_; i < current_ + want; i++)
    if (slotPut_[i] > need) need = slotPut_[i];
  waitFor(need);
}

void PixelStrip::waitFor(unsigned long seq) { WaitProcessed(SegmentOf(dpy_), seq); }

bool PixelStripPutKept(Display* dpy, unsigned long kept, int k, Drawable d, GC gc, int sx, int sy,
                       int x, int y, int width, int n) {
  Segment* s = segments;
  while (s && s->dpy != dpy) s = s->next;
  if (!s || !kept || s->content != kept || s->busy || !s->info.shmaddr) return false;
  if (k < 0 || k >= s->slots || sx < 0 || sy < 0 || width < 1 || n < 1 || sx + width > s->width ||
      sy + n > s->rows)
    return false;
  XImage* im = XShmCreateImage(dpy, s->visual, static_cast<unsigned>(s->depth), ZPixmap,
                               s->info.shmaddr + s->slotBytes * static_cast<size_t>(k), &s->info,
                               static_cast<unsigned>(s->width), static_cast<unsigned>(s->rows));
  if (!im) return false;
  XShmPutImage(dpy, d, gc, im, sx, sy, x, y, static_cast<unsigned>(width), static_cast<unsigned>(n),
               False);
  // Only read: the next strip to write waits for this put as for its own.
  s->lastPut = NextRequest(dpy) - 1;
  im->data = nullptr;
  XDestroyImage(im);
  return true;
}

int PixelStrip::ahead() const {
  if (!shared_) return 1;
  // The current slot is free (put waited for it); the later ones as far as
  // the server is known to have read them.
  if (current_ + 1 < slots_ && slotPut_[current_ + 1] > LastKnownRequestProcessed(dpy_))
    ReadArrived(dpy_);
  const unsigned long done = LastKnownRequestProcessed(dpy_);
  int n = 1;
  while (current_ + n < slots_ && slotPut_[current_ + n] <= done) n++;
  return n;
}

namespace {

// Whole rows may be copied from one image to the other.
bool RowsAgree(const XImage* a, const XImage* b) {
  return a->format == ZPixmap && b->format == ZPixmap && a->depth == b->depth &&
         a->bits_per_pixel == b->bits_per_pixel && a->bits_per_pixel % 8 == 0 &&
         a->byte_order == b->byte_order;
}

// The bits of a pixel that are its value, byte by byte as the n bytes of
// one pixel lie in the image: Xlib's per-pixel copy clears the others, so a
// row copy does.
void ValueBytes(const XImage* im, size_t n, unsigned char* b) {
  const unsigned long value = (1ul << im->depth) - 1;
  for (size_t i = 0; i < n; i++)
    b[i] = static_cast<unsigned char>(value >> (8 * (im->byte_order == LSBFirst ? i : n - 1 - i)));
}

template <typename Word>
void CopyMasked(const char* from, char* to, size_t pixels, const XImage* im) {
  unsigned char b[sizeof(Word)];
  ValueBytes(im, sizeof b, b);
  Word mask;
  memcpy(&mask, b, sizeof mask);
  for (size_t i = 0; i < pixels; i++) {
    Word v;
    memcpy(&v, from + i * sizeof v, sizeof v);
    v &= mask;
    memcpy(to + i * sizeof v, &v, sizeof v);
  }
}

void CopyRow(const char* from, char* to, int w, const XImage* im) {
  const int bpp = im->bits_per_pixel;
  const size_t pixels = static_cast<size_t>(w);
  if (im->depth >= bpp) {
    memcpy(to, from, pixels * static_cast<size_t>(bpp / 8));
  } else if (bpp == 32) {
    CopyMasked<uint32_t>(from, to, pixels, im);
  } else if (bpp == 16) {
    CopyMasked<uint16_t>(from, to, pixels, im);
  } else if (bpp == 8) {
    CopyMasked<uint8_t>(from, to, pixels, im);
  } else {  // 24 bits: a byte at a time
    unsigned char b[3];
    ValueBytes(im, 3, b);
    for (size_t i = 0; i < 3 * pixels; i++) to[i] = static_cast<char>(from[i] & b[i % 3]);
  }
}

void CopyRows(const XImage* from, int fy, XImage* to, int dx, int dy, int w, int n) {
  const size_t at = static_cast<size_t>(dx) * static_cast<size_t>(to->bits_per_pixel / 8);
  for (int r = 0; r < n; r++)
    CopyRow(from->data + static_cast<size_t>(fy + r) * static_cast<size_t>(from->bytes_per_line),
            to->data + static_cast<size_t>(dy + r) * static_cast<size_t>(to->bytes_per_line) + at,
            w, to);
}

// Through the segment, strip by strip; false when it cannot be used here.
bool GetShared(Display* dpy, Drawable d, int x, int y, int w, int h, XImage* dest, int dx, int dy,
               bool* got) {
  if (!PixelStripSharedAvailable(dpy)) return false;
  // One slot, read again and again: the segment need not grow for a get.
  const int rows = PixelStripSlotRows(w, h);
  PixelStrip strip(dpy, nullptr, dest->depth, w, rows, rows, rows);
  if (!strip.ok() || !strip.shared() || !RowsAgree(strip.image(), dest)) return false;
  *got = true;
  for (int row = 0; row < h && *got; row += strip.rows()) {
    const int n = h - row < strip.rows() ? h - row : strip.rows();
    *got = strip.get(d, x, y + row, n);
    if (*got) CopyRows(strip.image(), 0, dest, dx, dy + row, w, n);
  }
  return true;
}

}  // namespace

XImage* PixelStripGetSubImage(Display* dpy, Drawable d, int x, int y, unsigned w, unsigned h,
                              XImage* dest, int dx, int dy) {
  const bool inside = dest && dest->data && w >= 1 && h >= 1 && w <= 32767 && h <= 32767 &&
                      dx >= 0 && dy >= 0 && dx <= dest->width - static_cast<int>(w) &&
                      dy <= dest->height - static_cast<int>(h);
  if (!inside || dest->format != ZPixmap || dest->bits_per_pixel % 8 != 0)
    return XGetSubImage(dpy, d, x, y, w, h, AllPlanes, ZPixmap, dest, dx, dy);
  const int iw = static_cast<int>(w), ih = static_cast<int>(h);
  bool got = false;
  if (GetShared(dpy, d, x, y, iw, ih, dest, dx, dy, &got)) return got ? dest : nullptr;
  XImage* t = XGetImage(dpy, d, x, y, w, h, AllPlanes, ZPixmap);
  if (!t) return nullptr;
  if (RowsAgree(t, dest)) {
    CopyRows(t, 0, dest, dx, dy, iw, ih);
  } else {
    for (int r = 0; r < ih; r++)
      for (int c = 0; c < iw; c++) XPutPixel(dest, dx + c, dy + r, XGetPixel(t, c, r));
  }
  XDestroyImage(t);
  return dest;
}

XImage* PixelStripGetImage(Display* dpy, Drawable d, int x, int y, unsigned w, unsigned h,
                           int depth) {
  XImage* im = nullptr;
  if (w <= 32767 && h <= 32767)
    im = ClientImageCreate(dpy, nullptr, depth, static_cast<int>(w), static_cast<int>(h));
  // Bitmaps and the like: Xlib's own image, not a copy pixel by pixel.
  if (!im || im->bits_per_pixel % 8 != 0) {
    if (im) XDestroyImage(im);
    return XGetImage(dpy, d, x, y, w, h, AllPlanes, ZPixmap);
  }
  if (PixelStripGetSubImage(dpy, d, x, y, w, h, im, 0, 0)) return im;
  XDestroyImage(im);
  return nullptr;
}

namespace {

// One pass of PixelStripFill: the strips the ring holds at once, cut into
// bands. Strips are disjoint rows: each goes out once its own bands are
// in, whatever holds up the others. Only the caller talks to the server.
struct FillPass {
  PixelStrip& strip;
  Drawable d;
  GC gc;
  int x, y, width, height, rows, band, bandsPerStrip, y0, strips;
  size_t bpl;
  const std::function<void(char*, int, int)>& fill;
  std::vector<char*> base;
  std::vector<std::atomic<int>> bandsLeft;
  std::vector<char> sent;
  // Bands are taken in strip order, so the first strips are done first.
  std::atomic<int> next{0};
  std::atomic<int> bandsDone{0};
  std::atomic<int> workersIn{0};
  int sentCount = 0;

  FillPass(PixelStrip& s, Drawable dr, GC g, int px, int py, int w, int h, int b, int top, int n,
           const std::function<void(char*, int, int)>& f)
      : strip(s), d(dr), gc(g), x(px), y(py), width(w), height(h), rows(s.rows()), band(b),
        bandsPerStrip((rows + b - 1) / b), y0(top), strips(n),
        bpl(static_cast<size_t>(s.image()->bytes_per_line)), fill(f),
        base(static_cast<size_t>(n)), bandsLeft(static_cast<size_t>(n)),
        sent(static_cast<size_t>(n), 0) {
    for (int k = 0; k < strips; k++) {
      base[static_cast<size_t>(k)] = strip.data(k);
      bandsLeft[static_cast<size_t>(k)].store((RowsOf(k) + band - 1) / band,
                                              std::memory_order_relaxed);
    }
  }
  int count() const { return strips * bandsPerStrip; }
  int RowsOf(int k) const {
    const int top = y0 + k * rows;
    return height - top < rows ? height - top : rows;
  }
  void SendDone() {
    for (int k = 0; k < strips; k++) {
      if (sent[static_cast<size_t>(k)] ||
          bandsLeft[static_cast<size_t>(k)].load(std::memory_order_acquire) != 0)
        continue;
      strip.putAhead(k, d, gc, x, y + y0 + k * rows, width, RowsOf(k));
      sent[static_cast<size_t>(k)] = 1;
      sentCount++;
    }
  }
  // Whoever takes a band finishes it.
  void FillBand(int i) {
    const int k = i / bandsPerStrip, from = i % bandsPerStrip * band;
    const int n = RowsOf(k), to = from + band < n ? from + band : n;
    if (to <= from) return;
    fill(base[static_cast<size_t>(k)] + static_cast<size_t>(from) * bpl, y0 + k * rows + from,
         to - from);
    bandsLeft[static_cast<size_t>(k)].fetch_sub(1, std::memory_order_acq_rel);
    bandsDone.fetch_add(1, std::memory_order_release);
    bandsDone.notify_one();
  }
  // A worker takes bands until none is left.
  void Work() {
    workersIn.fetch_add(1, std::memory_order_acq_rel);
    for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count();
         i = next.fetch_add(1, std::memory_order_relaxed))
      FillBand(i);
  }
  // The caller sends the strips as they finish, not all at once when the
  // last one does, and fills between sends; a sender fills only until a
  // worker has come, since the workers then take every band left.
  void Call(bool sender) {
    for (;;) {
      const int seen = bandsDone.load(std::memory_order_acquire);
      SendDone();
      // Even when the workers did every band before the caller came.
      ParallelBusyTick();
      if (sentCount == strips) return;
      if (!sender || workersIn.load(std::memory_order_acquire) == 0) {
        const int i = next.fetch_add(1, std::memory_order_relaxed);
        if (i < count()) {
          FillBand(i);
          continue;
        }
      }
      bandsDone.wait(seen, std::memory_order_acquire);
    }
  }
};

}  // namespace

void PixelStripFill(PixelStrip& strip, Drawable d, GC gc, int x, int y, int width, int height,
                    int band, int threads, const std::function<void(char*, int, int)>& fill,
                    bool callerSends) {
  if (!strip.ok() || height < 1) return;
  const int rows = strip.rows();
  if (band < 1) band = 1;
  if (band > rows) band = rows;
  if (threads < 1) threads = 1;
  const bool sender = callerSends && threads > 1;
  const int takers = sender ? threads + 1 : threads;
  const std::thread::id caller = std::this_thread::get_id();
  for (int y0 = 0; y0 < height;) {
    const int left = (height - y0 + rows - 1) / rows;
    const int strips = strip.ahead() < left ? strip.ahead() : left;
    FillPass pass(strip, d, gc, x, y, width, height, band, y0, strips, fill);
    ParallelPieces(takers, 1, takers, [&](int, int) {
      if (std::this_thread::get_id() == caller)
        pass.Call(sender);
      else
        pass.Work();
    });
    pass.SendDone();
    y0 += strips * rows;
    const int after = (height - y0 + rows - 1) / rows;
    strip.advance(strips, y0 >= height, after);
  }
}
