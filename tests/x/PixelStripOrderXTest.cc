// Strips are disjoint rows of the target, so each may go out as soon as its
// own rows are written: a thread held up in one strip must not hold back
// the others, and the ring of a tall picture must still come out whole.
#include "PaintTestShell.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "app/Parallel.h"
#include "app/PixelStrip.h"

using namespace painttest;

namespace {

constexpr int W = 64, ROWS = 8;

uint32_t Mark(int x, int y) {
  return static_cast<uint32_t>((x * 0x10203 + y * 0x3011 + 1) & 0xffffff);
}

void WriteRows(char* line, size_t bpl, int y, int n) {
  for (int i = 0; i < n; i++) {
    uint32_t* p = reinterpret_cast<uint32_t*>(line + static_cast<size_t>(i) * bpl);
    for (int x = 0; x < W; x++) p[x] = Mark(x, y + i);
  }
}

struct Target {
  Display* dpy;
  int height;
  Pixmap pix;
  GC gc;
  explicit Target(int h, Display* on = nullptr)
      : dpy(on ? on : TheApp().dpy),
        height(h),
        pix(XCreatePixmap(dpy, DefaultRootWindow(dpy), W, static_cast<unsigned>(h), 24)),
        gc(XCreateGC(dpy, pix, 0, nullptr)) {
    XSetForeground(dpy, gc, 0);
    XFillRectangle(dpy, pix, gc, 0, 0, W, static_cast<unsigned>(h));
  }
  ~Target() {
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pix);
  }
  // Rows that differ from the marks, as "y" texts (empty when all match).
  std::string Wrong() const {
    std::string bad;
    Pixels got = Read(pix, 0, 0, W, height, dpy);
    if (got.v.empty()) return "unreadable";
    for (int y = 0; y < height; y++)
      for (int x = 0; x < W; x++)
        if (got.at(x, y) != Mark(x, y)) {
          bad += std::to_string(y) + " ";
          break;
        }
    return bad;
  }
};

// A shared strip of ROWS-row strips at depth 24, four bytes a pixel.
struct Strip {
  PixelStrip s;
  Strip(Display* dpy, int maxRows) : s(dpy, nullptr, 24, W, maxRows, 1, ROWS) {}
  size_t bpl() const { return static_cast<size_t>(s.image()->bytes_per_line); }
};

TEST(PixelStripOrder, AStripGoesOutWhileAnEarlierOneIsStillWritten) {
  App& a = TheApp();
  ASSERT_TRUE(PixelStripSharedAvailable(a.dpy));
  ASSERT_GE(std::thread::hardware_concurrency(), 2u) << "needs a second thread";
  // The held-up thread looks at the target through a connection of its own.
  Display* watcher = XOpenDisplay(DisplayString(a.dpy));
  ASSERT_NE(watcher, nullptr);
  constexpr int STRIPS = 4;
  Target t(STRIPS * ROWS);
  Strip st(a.dpy, STRIPS * ROWS);
  ASSERT_TRUE(st.s.shared());
  ASSERT_EQ(st.s.image()->bits_per_pixel, 32);
  ASSERT_GE(st.s.ahead(), STRIPS);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Which thread takes which strip is the pool's affair: the first worker
  // to take a strip with a later one holds it until every other strip is
  // on the server (or the deadline passes), and the caller keeps its first
  // strip, if it takes any, until such a worker holds one.
  std::atomic<int> heldStrip{-1};
  bool othersSeen = false;
  bool callerFirst = true;
  auto othersOnServer = [&](int held) {
    for (int j = 0; j < STRIPS; j++) {
      if (j == held) continue;
      Pixels p = Read(t.pix, 3 + j, j * ROWS + 5, 1, 1, watcher);
      if (p.v.empty() || p.at(0, 0) != Mark(3 + j, j * ROWS + 5)) return false;
    }
    return true;
  };
  PixelStripFill(
      st.s, t.pix, t.gc, 0, 0, W, STRIPS * ROWS, ROWS, STRIPS, [&](char* line, int y, int n) {
        const int k = y / ROWS;
        if (!ParallelOnWorker()) {
          if (callerFirst) {
            callerFirst = false;
            while (heldStrip.load() < 0 && std::chrono::steady_clock::now() < deadline)
              std::this_thread::yield();
          }
        } else if (int none = -1; k < STRIPS - 1 && heldStrip.compare_exchange_strong(none, k)) {
          while (!othersSeen && std::chrono::steady_clock::now() < deadline)
            othersSeen = othersOnServer(k);
        }
        WriteRows(line, st.bpl(), y, n);
      });
  XCloseDisplay(watcher);
  EXPECT_GE(heldStrip.load(), 0) << "no worker took a strip with a later one";
  EXPECT_TRUE(othersSeen) << "the other strips waited for strip " << heldStrip.load();
  EXPECT_EQ(t.Wrong(), "");
}

// Taller than the ring, in bands that do not divide a strip, the last
// strip short: every row arrives, twice running, however the threads go,
// and with an event already queued, as in the program, where Xlib's usual
// look for input reads nothing.
TEST(PixelStripOrder, APictureTallerThanTheRingArrivesWholeOnEveryThreadCount) {
  App& a = TheApp();
  ASSERT_TRUE(PixelStripSharedAvailable(a.dpy));
  XEvent queued{};
  queued.xclient.type = ClientMessage;
  queued.xclient.display = a.dpy;
  queued.xclient.window = DefaultRootWindow(a.dpy);
  queued.xclient.format = 32;
  XPutBackEvent(a.dpy, &queued);
  constexpr int H = 40 * ROWS - 3;
  for (bool callerSends : {false, true})
    for (int threads : {1, 3, 8}) {
      for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(testing::Message() << threads << " threads, round " << round
                                        << (callerSends ? ", the caller sending" : ""));
        Target t(H);
        Strip st(a.dpy, H);
        ASSERT_TRUE(st.s.shared());
        ASSERT_EQ(st.s.image()->bits_per_pixel, 32);
        PixelStripFill(
            st.s, t.pix, t.gc, 0, 0, W, H, 3, threads,
            [&](char* line, int y, int n) { WriteRows(line, st.bpl(), y, n); }, callerSends);
        EXPECT_EQ(t.Wrong(), "");
      }
    }
  XEvent got;
  ASSERT_EQ(XEventsQueued(a.dpy, QueuedAlready), 1);
  XNextEvent(a.dpy, &got);
  EXPECT_EQ(got.type, ClientMessage);
}

// A sending caller leaves the bands to the workers once one has come: it
// fills at most the band it took while none had. (One pass of the ring:
// every pass starts without workers.)
TEST(PixelStripOrder, ASendingCallerLeavesTheBandsToTheWorkers) {
  App& a = TheApp();
  ASSERT_TRUE(PixelStripSharedAvailable(a.dpy));
  ASSERT_GE(std::thread::hardware_concurrency(), 3u) << "needs two workers";
  constexpr int H = 12 * ROWS;
  Target t(H);
  Strip st(a.dpy, H);
  ASSERT_GE(st.s.ahead(), 12);
  std::atomic<bool> workerBegun{false};
  std::atomic<int> callerAfter{0}, workerBands{0};
  PixelStripFill(
      st.s, t.pix, t.gc, 0, 0, W, H, 2, 4,
      [&](char* line, int y, int n) {
        if (ParallelOnWorker()) {
          workerBegun = true;
          workerBands++;
          // Bands that take a while: there are bands left for the caller
          // to take, should it still take any.
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
          while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
        } else if (workerBegun) {
          callerAfter++;
        } else {
          // The caller's band while none had come lasts until one has.
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!workerBegun && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        }
        WriteRows(line, st.bpl(), y, n);
      },
      true);
  EXPECT_GT(workerBands.load(), 0);
  EXPECT_LE(callerAfter.load(), 1) << "the caller went on filling beside the workers";
  EXPECT_EQ(t.Wrong(), "");
}

// Where no worker can come (the pool is busy with the call that fills),
// a sending caller fills every band itself instead of waiting for one.
TEST(PixelStripOrder, ASendingCallerFillsAloneWhereNoWorkerCanCome) {
  App& a = TheApp();
  ASSERT_TRUE(PixelStripSharedAvailable(a.dpy));
  constexpr int H = 40 * ROWS;
  Target t(H);
  std::atomic<bool> filled{false};
  ParallelPieces(2, 1, 2, [&](int, int) {
    if (ParallelOnWorker() || filled.exchange(true)) return;
    Strip st(a.dpy, H);
    PixelStripFill(
        st.s, t.pix, t.gc, 0, 0, W, H, ROWS, 4,
        [&](char* line, int y, int n) { WriteRows(line, st.bpl(), y, n); }, true);
  });
  EXPECT_TRUE(filled.load());
  EXPECT_EQ(t.Wrong(), "");
}

// Puts the server refuses (a drawable that is gone) raise errors, and the
// ring still comes round: the waits end, and the next picture is whole.
TEST(PixelStripOrder, RefusedPutsDoNotHoldUpTheRing) {
  App& a = TheApp();
  ASSERT_TRUE(PixelStripSharedAvailable(a.dpy));
  constexpr int H = 40 * ROWS;
  Target t(H);
  Pixmap gone = XCreatePixmap(a.dpy, DefaultRootWindow(a.dpy), W, H, 24);
  XFreePixmap(a.dpy, gone);
  {
    Strip st(a.dpy, H);
    ASSERT_TRUE(st.s.shared());
    XErrorTrapBegin(a.dpy);
    PixelStripFill(st.s, gone, t.gc, 0, 0, W, H, ROWS, 4,
                   [&](char* line, int y, int n) { WriteRows(line, st.bpl(), y, n); });
    EXPECT_NE(XErrorTrapEnd(a.dpy), 0) << "the puts were refused";
  }
  Strip st(a.dpy, H);
  PixelStripFill(st.s, t.pix, t.gc, 0, 0, W, H, ROWS, 4,
                 [&](char* line, int y, int n) { WriteRows(line, st.bpl(), y, n); });
  EXPECT_EQ(t.Wrong(), "");
}

// A connection closed right after a fill, its last replies still to come,
// leaves nothing of the strip for Xlib to call; a new one works as before.
TEST(PixelStripOrder, ADisplayClosedWithRepliesToComeLeavesNothingBehind) {
  const std::string name = DisplayString(TheApp().dpy);
  constexpr int H = 40 * ROWS;
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    Display* dpy = XOpenDisplay(name.c_str());
    ASSERT_NE(dpy, nullptr);
    {
      Target t(H, dpy);
      Strip st(dpy, H);
      ASSERT_TRUE(st.s.shared());
      PixelStripFill(st.s, t.pix, t.gc, 0, 0, W, H, ROWS, 4,
                     [&](char* line, int y, int n) { WriteRows(line, st.bpl(), y, n); });
      EXPECT_EQ(t.Wrong(), "");
      // Once more without reading back: replies stay on the way.
      PixelStrip again(dpy, nullptr, 24, W, H, 1, ROWS);
      PixelStripFill(again, t.pix, t.gc, 0, 0, W, H, ROWS, 4,
                     [&](char* line, int y, int n) { WriteRows(line, st.bpl(), y, n); });
    }
    XCloseDisplay(dpy);
  }
}

}  // namespace
