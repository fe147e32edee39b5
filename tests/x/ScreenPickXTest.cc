// Picking from the screen with real input: the input arrives through XTest
// from a second connection while the nested loop holds the grab.
#include "AppFixture.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "ScreenClicker.h"
#include "dialogs/ScreenPick.h"

namespace {

// The band follows the pointer on the box timer: a step that waits until it
// has changed every pixel read; a pixel it never reaches fails the case.
PickScript::Step UntilEveryPixelChanged(std::function<std::vector<unsigned long>()> read,
                                        const std::vector<unsigned long>& before,
                                        std::vector<unsigned long>* during) {
  return [read, &before, during] {
    *during = read();
    for (size_t i = 0; i < before.size(); i++)
      if ((*during)[i] == before[i]) return false;
    return true;
  };
}

void CountExpose(Widget, XtPointer closure, XEvent* ev, Boolean*) {
  if (ev->type == Expose) ++*static_cast<int*>(closure);
}

class ScreenPickTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ctl = XOpenDisplay(dorvtest::DefaultServer().name().c_str());
    ASSERT_NE(ctl, nullptr);
    RealizeTop();
    root = DefaultRootWindow(dpy);
    // a: red 60x40 at 100,100 with a blue child over its right half;
    // b: green 40x40 beside it, on a colormap of its own.
    a = Plain(root, 100, 100, 60, 40, 0xff0000, None);
    blue = Plain(a, 30, 0, 30, 40, 0x0000ff, None);
    ownMap = XCreateColormap(dpy, root, DefaultVisual(dpy, DefaultScreen(dpy)), AllocNone);
    b = Plain(root, 160, 100, 40, 40, 0x00ff00, ownMap);
    XSync(dpy, False);
    Drain();
  }
  void TearDown() override {
    if (ctl) XCloseDisplay(ctl);
  }

  Window Plain(Window parent, int x, int y, int w, int h, unsigned long pixel, Colormap cmap) {
    XSetWindowAttributes at;
    at.background_pixel = pixel;
    at.override_redirect = True;
    unsigned long mask = CWBackPixel | CWOverrideRedirect;
    if (cmap != None) {
      at.colormap = cmap;
      mask |= CWColormap;
    }
    Window win =
        XCreateWindow(dpy, parent, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                      CopyFromParent, InputOutput, CopyFromParent, mask, &at);
    XMapRaised(dpy, win);
    return win;
  }

  // Moves the pointer near the point first so that the box sees a motion.
  std::vector<PickScript::Step> ClickSteps(int x, int y, unsigned button = 1) {
    return {PickScript::Do([=, this] { dorvtest::MovePointer(ctl, x + 3, y + 3); }),
            PickScript::Do([=, this] { dorvtest::MovePointer(ctl, x, y); }),
            PickScript::Do([=, this] { dorvtest::ButtonDown(ctl, button); }),
            PickScript::Do([=, this] { dorvtest::ButtonUp(ctl, button); })};
  }

  // The program's own requests (an ungrab) reach the server first.
  bool OthersCanGrab() {
    XSync(dpy, False);
    return !PickScript::GrabbedByOther(ctl);
  }

  Display* ctl = nullptr;
  Window root = None, a = None, blue = None, b = None;
  Colormap ownMap = None;
};

TEST_F(ScreenPickTest, ColourAndColormapUnderThePointer) {
  struct Case {
    int x, y;
    unsigned long rgb;  // 0: whatever the root shows there
    int map;            // 0 default, 1 own
  } cases[] = {
      {110, 110, 0xff0000, 0}, {145, 130, 0x0000ff, 0}, {170, 120, 0x00ff00, 1}, {600, 600, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    unsigned long want =
        c.rgb ? c.rgb : dorvtest::ReadPixelRGB(ctl, DefaultRootWindow(ctl), c.x, c.y);
    PickScript script(ctl, dpy, ClickSteps(c.x, c.y));
    Pixel pixel = 1234;
    Colormap cmap = None;
    ASSERT_TRUE(ScreenPickPixel(top, &pixel, &cmap));
    EXPECT_EQ(cmap, c.map ? ownMap : DefaultColormap(dpy, DefaultScreen(dpy)));
    XColor col;
    col.pixel = pixel;
    XQueryColor(dpy, cmap, &col);
    unsigned long got = (static_cast<unsigned long>(col.red >> 8) << 16) | ((col.green >> 8) << 8) |
                        (col.blue >> 8);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(OthersCanGrab());

    PickScript again(ctl, dpy, ClickSteps(c.x, c.y));
    XColor* picked = ScreenPickColor(top);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->pixel, pixel);
    EXPECT_EQ(picked->flags, DoRed | DoGreen | DoBlue);
    EXPECT_EQ(picked->red, col.red);
    EXPECT_EQ(picked->green, col.green);
    EXPECT_EQ(picked->blue, col.blue);
  }
}

// The pick holds the grab through the first release while another button
// is down, keeps dispatching other events, and ends at the last release.
TEST_F(ScreenPickTest, LastReleaseEndsAndOtherEventsGoOn) {
  int exposures = 0;
  XtAddEventHandler(top, ExposureMask, False, CountExpose, &exposures);
  Drain();
  exposures = 0;
  bool grabbedDuring = true, stillInPick = false;
  PickScript script(ctl, dpy,
                    {PickScript::Do([&] { dorvtest::MovePointer(ctl, 110, 110); }),
                     PickScript::Do([&] { dorvtest::ButtonDown(ctl, 1); }),
                     PickScript::Do([&] { dorvtest::ButtonDown(ctl, 3); }),
                     PickScript::Do([&] { dorvtest::ButtonUp(ctl, 1); }), PickScript::Do([&] {
                       dorvtest::MovePointer(ctl, 170, 120);
                       XClearArea(ctl, XtWindow(top), 0, 0, 10, 10, True);
                       XSync(ctl, False);
                       grabbedDuring = !OthersCanGrab();
                     }),
                     [&] { return exposures > 0; }, PickScript::Do([&] { stillInPick = true; }),
                     PickScript::Do([&] { dorvtest::ButtonUp(ctl, 3); })});
  int x = -1, y = -1;
  ASSERT_TRUE(ScreenPickPoint(top, 0, 0, &x, &y));
  EXPECT_FALSE(script.timedOut());
  EXPECT_EQ(script.done(), 8u);
  EXPECT_TRUE(stillInPick);
  EXPECT_TRUE(grabbedDuring);
  EXPECT_EQ(x, 170);
  EXPECT_EQ(y, 120);
  EXPECT_GE(exposures, 1);
  EXPECT_TRUE(OthersCanGrab());
}

TEST_F(ScreenPickTest, HeldGrabChoosesNothing) {
  ASSERT_EQ(XGrabPointer(ctl, DefaultRootWindow(ctl), False, ButtonPressMask, GrabModeAsync,
                         GrabModeAsync, None, None, CurrentTime),
            GrabSuccess);
  XSync(ctl, False);
  int x = -7, y = -9;
  EXPECT_FALSE(ScreenPickPoint(top, 10, 10, &x, &y));
  EXPECT_EQ(x, -7);
  EXPECT_EQ(y, -9);
  EXPECT_EQ(ScreenGrabArea(top, 10, 10), nullptr);
  EXPECT_EQ(ScreenPickColor(top), nullptr);
  XUngrabPointer(ctl, CurrentTime);
  XSync(ctl, False);
}

TEST_F(ScreenPickTest, WindowAtFindsTheDeepestWindow) {
  int wx = -1, wy = -1;
  Window w = None;
  Colormap cmap = None;
  ScreenWindowAt(dpy, 175, 110, root, &wx, &wy, &w, &cmap);
  EXPECT_EQ(w, b);
  EXPECT_EQ(cmap, ownMap);
  EXPECT_EQ(wx, 15);
  EXPECT_EQ(wy, 10);
  ScreenWindowAt(dpy, 135, 105, root, &wx, &wy, &w, &cmap);
  EXPECT_EQ(w, blue);
  EXPECT_EQ(wx, 5);
  EXPECT_EQ(wy, 5);
  ScreenWindowAt(dpy, 700, 700, root, &wx, &wy, &w, &cmap);
  EXPECT_EQ(w, root);
  EXPECT_EQ(cmap, DefaultColormap(dpy, DefaultScreen(dpy)));
  EXPECT_EQ(wx, 700);
}

// Areas read back, clipped at the screen's edges, and across two windows.
TEST_F(ScreenPickTest, GrabbedAreas) {
  int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
  struct Case {
    int cx, cy, w, h;
    int left, top, gotW, gotH;
  } cases[] = {
      {110, 120, 20, 10, 100, 115, 20, 10},                // inside the red window
      {160, 120, 40, 10, 140, 115, 40, 10},                // blue child and green window
      {5, 300, 24, 24, 0, 288, 17, 24},                    // left edge
      {sw - 5, sh - 4, 24, 24, sw - 17, sh - 16, 17, 16},  // bottom-right corner
      {600, 3, 9, 9, 596, 0, 9, 8},                        // odd size, top edge
  };
  Window croot = DefaultRootWindow(ctl);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy);
    XImage* want = XGetImage(ctl, croot, c.left, c.top, static_cast<unsigned>(c.gotW),
                             static_cast<unsigned>(c.gotH), AllPlanes, ZPixmap);
    ASSERT_NE(want, nullptr);
    // The band's outline, one pixel wider than the box, as it was before.
    int bl = c.cx - c.w / 2, bt = c.cy - c.h / 2;
    // Corners are left out: a server may draw a clipped box as separate
    // lines, so an XOR corner flips twice.
    auto outline = [&] {
      std::vector<unsigned long> v;
      for (int i = 1; i < c.w; i++) {
        for (int yy : {bt, bt + c.h}) {
          int xx = bl + i;
          if (xx >= 0 && xx < sw && yy >= 0 && yy < sh)
            v.push_back(dorvtest::ReadPixelRGB(ctl, croot, xx, yy));
        }
      }
      return v;
    };
    std::vector<unsigned long> before = outline(), during;
    auto steps = ClickSteps(c.cx, c.cy);
    steps.insert(steps.begin() + 2, UntilEveryPixelChanged(outline, before, &during));
    PickScript script(ctl, dpy, steps);
    RasterImage* im = ScreenGrabArea(top, c.w, c.h);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->bytesPerPixel, 3);
    EXPECT_EQ(im->mapSize, 0);
    ASSERT_EQ(im->width, c.gotW);
    ASSERT_EQ(im->height, c.gotH);
    int wrong = 0;
    for (int y = 0; y < c.gotH; y++) {
      for (int x = 0; x < c.gotW; x++) {
        unsigned long p = XGetPixel(want, x, y);
        const unsigned char* q = ImagePixelColor(im, x, y);
        unsigned long got = (static_cast<unsigned long>(q[0]) << 16) |
                            (static_cast<unsigned long>(q[1]) << 8) | q[2];
        if (got != (p & 0xffffff)) wrong++;
      }
    }
    EXPECT_EQ(wrong, 0);
    ImageRelease(im);
    XDestroyImage(want);
    // The band was drawn over every visible outline pixel and left no trace.
    EXPECT_FALSE(script.timedOut());
    ASSERT_EQ(during.size(), before.size());
    size_t same = 0;
    for (size_t i = 0; i < before.size(); i++) same += during[i] == before[i];
    EXPECT_EQ(same, 0u);
    EXPECT_EQ(outline(), before);
    EXPECT_TRUE(OthersCanGrab());
  }
}

// Exclusive-or with pixel value 1 changes a TrueColor pixel by one step of
// blue: the band must stand out from what it is drawn over.
TEST_F(ScreenPickTest, GrabBandStandsOutOnEveryPixelOfItsPath) {
  Window croot = DefaultRootWindow(ctl);
  Visual* v = DefaultVisual(ctl, DefaultScreen(ctl));
  ASSERT_EQ(v->c_class, TrueColor) << "the test server is TrueColor";
  const int cx = 130, cy = 120, w = 20, h = 16;  // over red, blue and the root
  std::vector<XPoint> path;
  for (int x = cx - w / 2; x <= cx - w / 2 + w; x++)
    for (int y : {cy - h / 2, cy - h / 2 + h})
      path.push_back({static_cast<short>(x), static_cast<short>(y)});
  for (int y = cy - h / 2 + 1; y < cy - h / 2 + h; y++)
    for (int x : {cx - w / 2, cx - w / 2 + w})
      path.push_back({static_cast<short>(x), static_cast<short>(y)});
  auto read = [&] {
    std::vector<unsigned long> out;
    for (const XPoint& p : path) out.push_back(dorvtest::ReadPixelRGB(ctl, croot, p.x, p.y));
    return out;
  };
  std::vector<unsigned long> before = read(), during;
  auto steps = ClickSteps(cx, cy);
  steps.insert(steps.begin() + 2, UntilEveryPixelChanged(read, before, &during));
  PickScript script(ctl, dpy, steps);
  RasterImage* im = ScreenGrabArea(top, w, h);
  ASSERT_NE(im, nullptr);
  ImageRelease(im);
  EXPECT_FALSE(script.timedOut());
  ASSERT_EQ(during.size(), before.size());
  int faint = 0;
  for (size_t i = 0; i < before.size(); i++) {
    int most = 0;
    for (int shift : {0, 8, 16}) {
      int a = static_cast<int>((before[i] >> shift) & 0xff),
          b = static_cast<int>((during[i] >> shift) & 0xff);
      most = std::max(most, std::abs(a - b));
    }
    faint += most < 128;
  }
  EXPECT_EQ(faint, 0) << "of " << before.size() << " band pixels barely differ";
  EXPECT_EQ(read(), before);
}

TEST_F(ScreenPickTest, AreaAcrossWindowsIsSplitBetweenThem) {
  PickScript script(ctl, dpy, ClickSteps(160, 120));
  RasterImage* im = ScreenGrabArea(top, 40, 10);
  ASSERT_NE(im, nullptr);
  const unsigned char* left = ImagePixelColor(im, 0, 0);
  const unsigned char* right = ImagePixelColor(im, 39, 9);
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(left[2], 255);
  EXPECT_EQ(right[0], 0);
  EXPECT_EQ(right[1], 255);
  ImageRelease(im);
}

}  // namespace
