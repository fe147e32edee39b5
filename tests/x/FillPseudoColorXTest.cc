// The fills on a depth-8 PseudoColor server, where the picture is read as
// bytes: contiguous and all-of-colour fills against the obvious versions.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <deque>
#include <random>
#include <vector>

#include "XServer.h"
#include "app/XError.h"
#include "paint/Paint.h"
#include "paint/PaintOp.h"
#include "paint/PaintP.h"
#include "paint/Undo.h"
#include "tools/Fill.h"

namespace {

// Checks the fill tool's press on an 8-bit Xvfb server by comparing the picture's pixel values
// with a result worked out in memory. The suite opens one server and display for its tests, while
// SetUp builds a fresh picture and Paint widget per test. A test picks the range mode, calls Press
// to run the tool directly without real pointer input, and reads the pixels back with Get. The
// array before holds the starting picture, so it supplies both the seed colour and the pixels that
// must stay as they were.
constexpr int W = 110, H = 90;
constexpr unsigned long kFillIndex = 5;

struct FillPseudoColor : testing::Test {
  static dorvtest::XvfbServer* server;
  static XtAppContext app;
  static Display* dpy;
  static void SetUpTestSuite() {
    server = new dorvtest::XvfbServer(8);
    ASSERT_TRUE(server->ok());
    XtToolkitInitialize();
    XErrorHandlerInstall();
    app = XtCreateApplicationContext();
    int argc = 0;
    dpy = XtOpenDisplay(app, server->name().c_str(), "fill8test", "Fill8Test", nullptr, 0, &argc,
                        nullptr);
    ASSERT_NE(dpy, nullptr);
  }
  static void TearDownTestSuite() {
    // The pointer is still null if the suite's setup stopped before the display was opened. The
    // display is closed first, while its server is still there to talk to.
    if (dpy) XtCloseDisplay(dpy);
    delete server;
  }
  void Pump() {
    // Handling events can send requests that bring further events, so it syncs and drains four
    // times instead of once.
    for (int i = 0; i < 4; i++) {
      XSync(dpy, False);
      while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    }
  }
  Widget top = nullptr, paint = nullptr;
  Pixmap start = None;
  std::vector<unsigned long> before;

  void SetUp() override {
    ASSERT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), 8);
    std::mt19937 rng(2026);
    before.resize(static_cast<size_t>(W) * H);
    // The values are 20 or 21, both different from kFillIndex, so a filled pixel can't be mistaken
    // for an untouched one.
    for (auto& v : before) v = 20 + rng() % 2;
    for (int k = 0; k < W * H / 3; k++) {
      // The index ends at W * H - 2, so the pixel after it exists. Copying to the right makes runs
      // of one value; from the end of a row the copy lands on the start of the next.
      int i = static_cast<int>(rng() % static_cast<unsigned>(W * H - 1));
      before[static_cast<size_t>(i) + 1] = before[static_cast<size_t>(i)];
    }
    start = XCreatePixmap(dpy, DefaultRootWindow(dpy), W, H, 8);
    XImage* im = XGetImage(dpy, start, 0, 0, W, H, AllPlanes, ZPixmap);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) XPutPixel(im, x, y, before[static_cast<size_t>(y) * W + x]);
    GC gc = XCreateGC(dpy, start, 0, nullptr);
    XPutImage(dpy, start, gc, im, 0, 0, 0, 0, W, H);
    XFreeGC(dpy, gc);
    XDestroyImage(im);
    top = XtAppCreateShell("pseudo", "Fill8Test", topLevelShellWidgetClass, dpy, nullptr, 0);
    paint = XtVaCreateManagedWidget("paint", paintWidgetClass, top, XtNpixmap, start, XtNundoSize,
                                    4, nullptr);
    XtRealizeWidget(top);
    Pump();
    PaintPart& p = reinterpret_cast<PaintWidget>(paint)->paint;
    // On PseudoColor a pixel value is a colormap index. The tests compare the indexes themselves,
    // so the colours need not be allocated.
    XSetForeground(dpy, p.primaryGC, kFillIndex);
    XSetFillStyle(dpy, p.primaryGC, FillSolid);
    XSetFunction(dpy, p.primaryGC, GXcopy);
  }
  void TearDown() override {
    // The range mode is a global, so a test that changes it would otherwise affect the next one.
    fillRangeMode = FILL_MODE_CONTIGUOUS;
    XtDestroyWidget(top);
    Pump();
    XFreePixmap(dpy, start);
  }
  void Press(int x, int y) {
    PaintPart& p = reinterpret_cast<PaintWidget>(paint)->paint;
    void* s = fillToolOps.attach(paint);
    OpContext c{};
    c.refCount = 1;
    c.pass = OP_PASS_PICTURE;
    c.drawable = PaintCurrentPicture(paint);
    c.primaryGC = p.primaryGC;
    c.secondaryGC = p.secondaryGC;
    c.eraseGC = p.eraseGC;
    c.x = c.rawX = x;
    c.y = c.rawY = y;
    c.zoom = 1;
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.button = Button1;
    e.xbutton.x = x;
    e.xbutton.y = y;
    FillToolPress(paint, s, &e, &c);
    fillToolOps.detach(paint, s);
    XSync(dpy, False);
  }
  std::vector<unsigned long> Get() {
    std::vector<unsigned long> v(static_cast<size_t>(W) * H);
    XImage* im = XGetImage(dpy, PaintCurrentPicture(paint), 0, 0, W, H, AllPlanes, ZPixmap);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) v[static_cast<size_t>(y) * W + x] = XGetPixel(im, x, y);
    XDestroyImage(im);
    return v;
  }
};
dorvtest::XvfbServer* FillPseudoColor::server;
XtAppContext FillPseudoColor::app;
Display* FillPseudoColor::dpy;

}  // namespace

TEST_F(FillPseudoColor, ContiguousByteFillMatchesBreadthFirst) {
  for (auto [x, y] : {std::pair{55, 45}, std::pair{0, 89}, std::pair{109, 0}}) {
    SCOPED_TRACE(x);
    std::vector<char> in(static_cast<size_t>(W) * H, 0);
    unsigned long seed = before[static_cast<size_t>(y) * W + x];
    std::deque<std::pair<int, int>> q{{x, y}};
    // Pixels are marked when queued, not when taken out, so none enters the queue twice.
    in[static_cast<size_t>(y) * W + x] = 1;
    while (!q.empty()) {
      auto [cx, cy] = q.front();
      q.pop_front();
      const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (auto& o : d) {
        int nx = cx + o[0], ny = cy + o[1];
        if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
        size_t i = static_cast<size_t>(ny) * W + nx;
        if (!in[i] && before[i] == seed) {
          in[i] = 1;
          q.push_back({nx, ny});
        }
      }
    }
    Press(x, y);
    std::vector<unsigned long> after = Get();
    int bad = 0;
    for (size_t i = 0; i < after.size(); i++) bad += after[i] != (in[i] ? kFillIndex : before[i]);
    EXPECT_EQ(bad, 0);
    // Besides testing undo, this puts back the picture that the next start point takes its seed
    // and expected pixels from.
    UndoRevert(paint);
    EXPECT_EQ(Get(), before);
  }
}

TEST_F(FillPseudoColor, AllOfColourReadsTheCachedBytes) {
  fillRangeMode = FILL_MODE_ALL_OF_COLOR;
  Press(3, 4);
  // The seed is pixel (3, 4), index 4 * 110 + 3 = 443. Matching goes by value alone, with no need
  // for a connected path.
  unsigned long seed = before[static_cast<size_t>(4) * W + 3];
  std::vector<unsigned long> after = Get();
  int bad = 0;
  for (size_t i = 0; i < after.size(); i++)
    bad += after[i] != (before[i] == seed ? kFillIndex : before[i]);
  EXPECT_EQ(bad, 0);
}
