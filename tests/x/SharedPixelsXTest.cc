// Pictures reach the server, and come back from it, through the shared
// segment where the server offers MIT-SHM and through plain requests where
// it does not; both give the same pixels: image to pixmap and back, zoomed
// redraw and areas read into an image alike.
#include <map>
#include <memory>
#include <random>
#include <string>

#include "PaintTestShell.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/Parallel.h"
#include "app/PixelStrip.h"
#include "app/XError.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "paint/PaintRender.h"

using namespace painttest;

namespace {

struct ServerCase {
  const char* name;
  bool shared;
  std::vector<std::string> args;
};

// One server of each kind for the whole process: a closed display's
// address would come back for the next, with the toolkit's caches on it.
Display* DisplayFor(const ServerCase& c) {
  static std::map<std::string, std::pair<std::unique_ptr<dorvtest::XvfbServer>, Display*>> open;
  auto& slot = open[c.name];
  if (!slot.first) {
    slot.first = std::make_unique<dorvtest::XvfbServer>(24, 1280, 1024, c.args);
    if (!slot.first->ok()) return nullptr;
    int argc = 0;
    slot.second = XtOpenDisplay(TheApp().app, slot.first->name().c_str(), "painttest", "PaintTest",
                                nullptr, 0, &argc, nullptr);
  }
  return slot.second;
}

class SharedPixels : public testing::TestWithParam<ServerCase> {
 protected:
  void SetUp() override {
    dpy_ = DisplayFor(GetParam());
    ASSERT_NE(dpy_, nullptr);
    ExtraDisplay() = dpy_;
  }
  void TearDown() override { ExtraDisplay() = nullptr; }
  // A random picture drawn to a pixmap reads back exactly.
  void CheckImageToPixmap(int W, int H);
  Display* dpy_ = nullptr;
};

TEST_P(SharedPixels, ThePathFollowsTheServer) {
  EXPECT_EQ(PixelStripSharedAvailable(dpy_), GetParam().shared);
  PixelStrip strip(dpy_, nullptr, 24, 500, 400);
  ASSERT_TRUE(strip.ok());
  EXPECT_EQ(strip.shared(), GetParam().shared);
}

void SharedPixels::CheckImageToPixmap(int W, int H) {
  RasterImage* im = ImageCreateRgb(W, H);
  std::mt19937 rng(7);
  for (size_t i = 0; i < static_cast<size_t>(W) * H * 3; i++)
    im->pixels[i] = static_cast<unsigned char>(rng());
  im->references = 2;
  Shell s({}, nullptr, dpy_);
  Pixmap pm = 0;
  ASSERT_TRUE(ImageToColormapPixmap(im, s.top, &pm, DefaultColormap(dpy_, 0)));
  XImage* xi = XGetImage(dpy_, pm, 0, 0, W, H, AllPlanes, ZPixmap);
  ASSERT_NE(xi, nullptr);
  int bad = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const unsigned char* c =
          im->pixels + (static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 3;
      unsigned long want =
          static_cast<unsigned long>(c[0]) << 16 | static_cast<unsigned long>(c[1]) << 8 | c[2];
      if ((XGetPixel(xi, x, y) & 0xffffff) != want && bad++ == 0)
        ADD_FAILURE() << "first at " << x << "," << y;
    }
  EXPECT_EQ(bad, 0);
  XDestroyImage(xi);
  // And back again, strip by strip, as the server reads it out.
  RasterImage* back = ImageFromPixmap(s.top, pm, DefaultColormap(dpy_, 0));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->width, W);
  ASSERT_EQ(back->height, H);
  EXPECT_EQ(memcmp(back->pixels, im->pixels, static_cast<size_t>(W) * H * 3), 0);
  ImageRelease(back);
  XFreePixmap(dpy_, pm);
  ImageRelease(im);
}

// One strip, and taller pictures whose strips go out through both halves
// of the shared segment, each refilled after the server read it, ending on
// either half.
TEST_P(SharedPixels, ImageToPixmapReadsBackIdentically) {
  for (int H : {300, 2300, 3200}) {
    SCOPED_TRACE(H);
    CheckImageToPixmap(1000, H);
  }
}

// Pictures taller than the shared segment: it is filled again after the
// server read it, by threads that never talk to the server.
TEST_P(SharedPixels, PictureTallerThanTheSegmentReadsBackIdentically) {
  CheckImageToPixmap(2000, 9000);
}

namespace {

// A pixmap of random pixels: every byte of every row is known.
Pixmap RandomPixmap(Display* dpy, int depth, int W, int H, unsigned seed) {
  Pixmap pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), W, H, depth);
  XImage* im = XCreateImage(dpy, nullptr, depth, ZPixmap, 0, nullptr, W, H, 32, 0);
  const size_t bytes = static_cast<size_t>(im->bytes_per_line) * H;
  im->data = static_cast<char*>(malloc(bytes));
  std::mt19937 rng(seed);
  for (size_t i = 0; i < bytes; i++) im->data[i] = static_cast<char>(rng());
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  XPutImage(dpy, pm, gc, im, 0, 0, 0, 0, W, H);
  XFreeGC(dpy, gc);
  XDestroyImage(im);
  return pm;
}

// A destination image of random pixels; the same seed gives the same one.
XImage* RandomImage(Display* dpy, int depth, int W, int H, unsigned seed) {
  XImage* im = XCreateImage(dpy, nullptr, depth, ZPixmap, 0, nullptr, W, H, 32, 0);
  const size_t bytes = static_cast<size_t>(im->bytes_per_line) * H;
  im->data = static_cast<char*>(malloc(bytes));
  std::mt19937 rng(seed);
  for (size_t i = 0; i < bytes; i++) im->data[i] = static_cast<char>(rng());
  return im;
}

}  // namespace

// Areas read into an image land exactly where Xlib's own per-pixel copy
// puts them, at every pixel size, in one strip and in several, and also
// when another strip holds the segment.
TEST_P(SharedPixels, SubImagesLandAsXlibsDo) {
  struct Area {
    int x, y, w, h, dx, dy;
  };
  // 1300 pixels of 32 bits: a slot of the segment holds 806 rows.
  const Area areas[] = {{0, 0, 1300, 1100, 0, 0},
                        {5, 3, 1, 1, 7, 9},
                        {17, 250, 1283, 850, 3, 40},
                        {0, 1099, 1300, 1, 0, 0},
                        {640, 0, 600, 1000, 11, 2}};
  for (int depth : {24, 16, 8, 1}) {
    Pixmap pm = RandomPixmap(dpy_, depth, 1300, 1100, depth);
    for (bool segmentBusy : {false, true}) {
      std::unique_ptr<PixelStrip> holder;
      if (segmentBusy) holder = std::make_unique<PixelStrip>(dpy_, nullptr, 24, 100, 100);
      for (const Area& a : areas) {
        SCOPED_TRACE(testing::Message()
                     << "depth " << depth << (segmentBusy ? " busy" : "") << " area " << a.x << ","
                     << a.y << " " << a.w << "x" << a.h << " to " << a.dx << "," << a.dy);
        XImage* want = RandomImage(dpy_, depth, 1320, 1150, 99);
        XImage* got = RandomImage(dpy_, depth, 1320, 1150, 99);
        ASSERT_EQ(XGetSubImage(dpy_, pm, a.x, a.y, a.w, a.h, AllPlanes, ZPixmap, want, a.dx, a.dy),
                  want);
        ASSERT_EQ(PixelStripGetSubImage(dpy_, pm, a.x, a.y, a.w, a.h, got, a.dx, a.dy), got);
        const size_t bytes = static_cast<size_t>(want->bytes_per_line) * want->height;
        EXPECT_EQ(memcmp(want->data, got->data, bytes), 0);
        XDestroyImage(want);
        XDestroyImage(got);
      }
    }
    XFreePixmap(dpy_, pm);
  }
}

// A whole image read out holds the pixels Xlib's own would.
TEST_P(SharedPixels, ImagesReadAsXlibsDo) {
  for (int depth : {24, 16, 8, 1}) {
    SCOPED_TRACE(depth);
    Pixmap pm = RandomPixmap(dpy_, depth, 1300, 1100, depth + 1);
    XImage* want = XGetImage(dpy_, pm, 3, 7, 1290, 1090, AllPlanes, ZPixmap);
    XImage* got = PixelStripGetImage(dpy_, pm, 3, 7, 1290, 1090, depth);
    ASSERT_NE(want, nullptr);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->depth, depth);
    int bad = 0;
    for (int y = 0; y < 1090; y++)
      for (int x = 0; x < 1290; x++)
        if (XGetPixel(got, x, y) != XGetPixel(want, x, y) && bad++ == 0)
          ADD_FAILURE() << "first at " << x << "," << y;
    EXPECT_EQ(bad, 0);
    XDestroyImage(want);
    XDestroyImage(got);
    XFreePixmap(dpy_, pm);
  }
}

// An area outside the drawable gives nothing, as Xlib's does, and the
// image keeps what it had.
TEST_P(SharedPixels, ASubImageOutsideTheDrawableGivesNothing) {
  Pixmap pm = RandomPixmap(dpy_, 24, 200, 100, 5);
  XImage* im = RandomImage(dpy_, 24, 300, 300, 6);
  XImage* before = RandomImage(dpy_, 24, 300, 300, 6);
  XErrorTrapBegin(dpy_);
  EXPECT_EQ(PixelStripGetSubImage(dpy_, pm, 150, 50, 100, 100, im, 0, 0), nullptr);
  EXPECT_NE(XErrorTrapEnd(dpy_), 0);
  EXPECT_EQ(memcmp(im->data, before->data, static_cast<size_t>(im->bytes_per_line) * 300), 0);
  XDestroyImage(im);
  XDestroyImage(before);
  XFreePixmap(dpy_, pm);
}

namespace {
Display* exitDisplay = nullptr;
void CloseAtExit() {
  if (exitDisplay) XCloseDisplay(exitDisplay);
}
}  // namespace

// A program that closes its display while it exits, after the strips'
// own statics may be gone, still finds the display's segment record (the
// sanitizer build reports a stale record as a use after free).
TEST_P(SharedPixels, DisplayClosedAtExitFindsItsSegment) {
  const std::string name = DisplayString(dpy_);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Registered before the strips' first use: it runs after their statics
    // are destroyed.
    atexit(CloseAtExit);
    exitDisplay = XOpenDisplay(name.c_str());
    if (!exitDisplay) _exit(3);
    {
      PixelStrip strip(exitDisplay, nullptr, 24, 300, 200);
      if (!strip.ok()) _exit(4);
    }
    exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A segment this process has no room to map now is not the server's
// refusal: once there is room, pixels go through the segment again.
TEST_P(SharedPixels, NoRoomForTheSegmentOnceLeavesItForLater) {
  const std::string name = DisplayString(dpy_);
  const bool shares = GetParam().shared;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Display* dpy = XOpenDisplay(name.c_str());
    if (!dpy) _exit(3);
    // 16 strips of 4 MB: a ring of 64 MB, where 16 MB are left.
    long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(4);
    fclose(statm);
    rlimit saved{}, tight{};
    getrlimit(RLIMIT_AS, &saved);
    tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                     (rlim_t{16} << 20);
    if (setrlimit(RLIMIT_AS, &tight) != 0) _exit(5);
    {
      PixelStrip strip(dpy, nullptr, 24, 4096, 4096);
      if (!strip.ok()) _exit(6);
      if (strip.shared()) _exit(7);
    }
    if (setrlimit(RLIMIT_AS, &saved) != 0) _exit(8);
    PixelStrip strip(dpy, nullptr, 24, 4096, 4096);
    if (!strip.ok()) _exit(9);
    // A server without the extension never shares, limit or none.
    _exit(strip.shared() == shares ? 0 : 10);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {
std::atomic<int> ticks{0}, ticksOffCaller{0};
std::thread::id tickCaller;
void CountTick() {
  ticks++;
  if (std::this_thread::get_id() != tickCaller) ticksOffCaller++;
}
}  // namespace

// Conversions turn the busy cursor through the filters' hook, from the
// thread that called them only.
TEST_P(SharedPixels, ConversionsTickTheBusyHook) {
  void (*saved)() = filterBusyTick;
  filterBusyTick = CountTick;
  tickCaller = std::this_thread::get_id();
  ticks = ticksOffCaller = 0;
  CheckImageToPixmap(1500, 1200);
  const int toPixmap = ticks.load();
  Shell s({}, nullptr, dpy_);
  Pixmap pm = MakePixmap(1500, 1200, Busy, dpy_);
  ticks = 0;
  RasterImage* back = ImageFromPixmap(s.top, pm, DefaultColormap(dpy_, 0));
  const int fromPixmap = ticks.load();
  filterBusyTick = saved;
  ASSERT_NE(back, nullptr);
  ImageRelease(back);
  XFreePixmap(dpy_, pm);
  EXPECT_GT(toPixmap, 0);
  EXPECT_GT(fromPixmap, 0);
  EXPECT_EQ(ticksOffCaller.load(), 0);
}

// Windows of many bands, more than the segment's ring holds: every band is
// filled on several threads and goes out while later ones are filled, and
// the ring's slots are written again after the server read them. Each
// window pixel is checked against the cell rule pixel by pixel, with and
// without the gap lines of the larger zooms.
TEST_P(SharedPixels, ZoomedRedrawShowsEveryCell) {
  struct Case {
    int z, w, h;
    bool grid;
  };
  for (Case c : {Case{8, 150, 120, true}, Case{4, 300, 240, false}, Case{7, 170, 136, false},
                 Case{2, 600, 480, false}, Case{6, 199, 157, true}}) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.z << " " << c.w << "x" << c.h);
    Pixmap src = MakePixmap(c.w, c.h, Busy, dpy_);
    {
      Shell s({A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNzoom, c.z), A(XtNgrid, c.grid)},
              nullptr, dpy_);
      s.Realize();
      Pixels pic = Read(PaintCurrentPicture(s.paint), 0, 0, c.w, c.h, dpy_);
      // Twice: the second redraw finds the segment as the first left it.
      for (int round = 0; round < 2; round++) {
        if (round) {
          XRectangle all = {0, 0, static_cast<unsigned short>(c.w * c.z),
                            static_cast<unsigned short>(c.h * c.z)};
          PaintRedisplay(s.paint, &all, False);
          Pump();
        }
        Pixels win = Read(s.window(), 0, 0, c.w * c.z, c.h * c.z, dpy_);
        ASSERT_EQ(win.v.size(), static_cast<size_t>(c.w * c.z) * static_cast<size_t>(c.h * c.z));
        EXPECT_EQ(Mismatches(win, pic, c.z, c.grid), 0);
      }
    }
    XFreePixmap(dpy_, src);
  }
}

const ServerCase kServers[] = {
    {"Shared", true, {}},
    {"Plain", false, {"-extension", "MIT-SHM"}},
};
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }
INSTANTIATE_TEST_SUITE_P(Servers, SharedPixels, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<ServerCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
