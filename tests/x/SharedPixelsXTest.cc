// Pictures reach the server through the shared segment where the server
// offers MIT-SHM and through plain requests where it does not; both show
// the same pixels, image to pixmap and zoomed redraw alike.
#include <map>
#include <memory>
#include <random>
#include <string>

#include "PaintTestShell.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "app/Parallel.h"
#include "app/PixelStrip.h"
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
