#include "app/PixelStrip.h"

#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/Util.h"
#include "app/XError.h"

// Last: its min and max macros would break the standard headers.
#include <X11/Xlibint.h>

namespace {

// Client strips stay in cache; shared ones are read by the server in place,
// so fewer, larger puts win.
constexpr size_t CLIENT_STRIP_BYTES = size_t{1} << 18;
constexpr size_t SHARED_STRIP_BYTES = size_t{8} << 20;

struct Segment {
  Display* dpy = nullptr;
  bool tried = false;
  bool usable = false;
  bool busy = false;
  XShmSegmentInfo info{};
  size_t size = 0;
};

std::vector<Segment*>& Segments() {
  static std::vector<Segment*> all;
  return all;
}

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
// process however that ends.
bool Attach(Segment* s, size_t size) {
  int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  s->info.shmid = id;
  s->info.shmaddr = static_cast<char*>(addr);
  s->info.readOnly = True;
  XErrorTrapBegin(s->dpy);
  Status attached = XShmAttach(s->dpy, &s->info);
  bool refused = XErrorTrapEnd(s->dpy) != 0 || !attached;
  shmctl(id, IPC_RMID, nullptr);
  if (refused) {
    shmdt(addr);
    s->info.shmaddr = nullptr;
    return false;
  }
  s->size = size;
  return true;
}

// A closed display's record goes with it: a later connection may get the
// same address.
int ForgetDisplay(Display* dpy, XExtCodes*) {
  auto& all = Segments();
  for (size_t i = 0; i < all.size(); i++) {
    if (all[i]->dpy != dpy) continue;
    if (all[i]->info.shmaddr) shmdt(all[i]->info.shmaddr);
    delete all[i];
    all.erase(all.begin() + static_cast<long>(i));
    break;
  }
  return 0;
}

Segment* SegmentOf(Display* dpy) {
  for (Segment* s : Segments())
    if (s->dpy == dpy) return s;
  Segment* s = new Segment;
  s->dpy = dpy;
  Segments().push_back(s);
  if (XExtCodes* codes = XAddExtension(dpy))
    XESetCloseDisplay(dpy, codes->extension, ForgetDisplay);
  return s;
}

// The display's segment with at least `size` bytes, or nullptr.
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
  if (s->size < size) {
    Detach(s);
    if (!Attach(s, size)) {
      // A server that refuses once refuses again.
      s->usable = false;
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

}  // namespace

bool PixelStripSharedAvailable(Display* dpy) { return SharedSegment(dpy, 1) != nullptr; }

PixelStrip::PixelStrip(Display* dpy, Visual* visual, int depth, int width, int maxRows, int minRows)
    : dpy_(dpy) {
  if (minRows < 1) minRows = 1;
  if (width < 1 || maxRows < 1 || width > 32767 || maxRows > 32767 || depth < 1) return;
  if (!visual) visual = DefaultVisual(dpy, DefaultScreen(dpy));
  XShmSegmentInfo probe{};
  XImage* shaped = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                   &probe, static_cast<unsigned>(width), 1);
  if (shaped) {
    // Two halves only when more than one strip goes out.
    int rows = RowsFor(shaped->bytes_per_line, SHARED_STRIP_BYTES / 2, maxRows, minRows);
    const int halves = rows < maxRows ? 2 : 1;
    size_t half = static_cast<size_t>(shaped->bytes_per_line) * static_cast<size_t>(rows);
    XDestroyImage(shaped);
    if (Segment* s = SharedSegment(dpy, half * static_cast<size_t>(halves))) {
      image_ = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, s->info.shmaddr,
                               &s->info, static_cast<unsigned>(width), static_cast<unsigned>(rows));
      if (image_) {
        s->busy = true;
        shared_ = true;
        rows_ = rows;
        half_[0] = s->info.shmaddr;
        half_[1] = s->info.shmaddr + (halves == 2 ? half : 0);
        return;
      }
    }
  }
  XImage* one = ClientImageCreate(dpy, visual, depth, width, 1);
  if (!one) return;
  rows_ = RowsFor(one->bytes_per_line, CLIENT_STRIP_BYTES, maxRows, minRows);
  XDestroyImage(one);
  image_ = ClientImageCreate(dpy, visual, depth, width, rows_);
  if (!image_) rows_ = 0;
}

PixelStrip::~PixelStrip() {
  if (!image_) return;
  if (shared_) {
    // The next user of the segment writes it at once.
    if (pending_) XSync(dpy_, False);
    SegmentOf(dpy_)->busy = false;
    // The data is the segment's: only the record goes.
    image_->data = nullptr;
  }
  XDestroyImage(image_);
}

void PixelStrip::put(Drawable d, GC gc, int x, int y, int width, int n) {
  if (!image_ || n < 1) return;
  if (shared_) {
    // The reply to a sync comes after the earlier put was read, so the
    // half it used is free once this returns.
    if (pending_) XSync(dpy_, False);
    XShmPutImage(dpy_, d, gc, image_, 0, 0, x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(n), False);
    XFlush(dpy_);
    pending_ = true;
    if (half_[1] == half_[0]) {
      // One half: it is written again only after the server has read it.
      XSync(dpy_, False);
      pending_ = false;
      return;
    }
    current_ ^= 1;
    image_->data = half_[current_];
  } else {
    XPutImage(dpy_, d, gc, image_, 0, 0, x, y, static_cast<unsigned>(width),
              static_cast<unsigned>(n));
  }
}
