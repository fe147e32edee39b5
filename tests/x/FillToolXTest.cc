// The fill tools' press on a real canvas: the seed fills against a plain
// breadth-first search on random pictures, all of one colour, the colour
// range, the button conventions, undo, and the gradient and fractal kinds.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "PictureIo.h"
#include "app/Busy.h"
#include "app/Util.h"
#include "canvas/Canvas.h"
#include "dialogs/ChromaRange.h"
#include "image/Image.h"
#include "paint/Paint.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/PaintP.h"
#include "paint/Undo.h"
#include "tools/Fill.h"
#include "tools/Fractal.h"
#include "tools/Gradient.h"

namespace {

// Puts a known picture on a canvas, presses a fill tool once and compares the result pixel by
// pixel with an expected mask or image. A test calls NewCanvas first, since Put, Get, Random,
// Reference and Mismatches work with the width and height it stores, then SetColors where the
// colours matter, Put and Press. Press calls the tool directly with an event built by hand, so no
// pointer or event loop is involved. Range mode and tolerances are globals that TearDown resets;
// the gradient and fractal kinds are put back by the tests that change them.
class FillTool : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The tests write and compare pixels as 0xRRGGBB, which needs a screen of this depth.
    ASSERT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), 24) << "the test server has depth 24";
  }
  void TearDown() override {
    fillRangeMode = FILL_MODE_CONTIGUOUS;
    chromaRange.redVariance = chromaRange.greenVariance = chromaRange.blueVariance = 0;
    // A test that destroys its canvas itself must set paint to null, or the shell would be
    // destroyed a second time here.
    if (paint) XtDestroyWidget(WidgetShellOf(paint));
    Drain();
  }
  void NewCanvas(int w, int h) {
    // The helpers index pictures with these sizes, so they have to change together with the
    // canvas. The old canvas is not destroyed here; a test that makes several does that first.
    width = w;
    height = h;
    paint = CanvasCreate(CanvasShellCreate(top), w, h, 1, 0, 0);
    Drain();
  }
  // Solid style and GXcopy make a filled pixel equal to the foreground, whatever was there before,
  // so results can be compared exactly.
  void SetColors(unsigned long primary, unsigned long secondary) {
    PaintWidget pw = reinterpret_cast<PaintWidget>(paint);
    XSetForeground(dpy, pw->paint.primaryGC, primary);
    XSetFillStyle(dpy, pw->paint.primaryGC, FillSolid);
    XSetFunction(dpy, pw->paint.primaryGC, GXcopy);
    XSetForeground(dpy, pw->paint.secondaryGC, secondary);
    XSetFillStyle(dpy, pw->paint.secondaryGC, FillSolid);
    XSetFunction(dpy, pw->paint.secondaryGC, GXcopy);
  }
  void Put(const Picture& p) { PutPicture(paint, width, height, p); }
  Picture Get() { return GetPicture(paint, width, height); }
  OpContext Context(int x, int y) { return PictureContext(paint, x, y); }
  // One press of a fill tool of the given kind at (x, y).
  void Press(int kind, int x, int y, unsigned button = Button1, unsigned state = 0) {
    // The state lives for one press, so nothing kept in it can carry over to the next.
    FillToolState* s = FillToolAttachKind(paint, kind);
    OpContext c = Context(x, y);
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.button = button;
    // In an X button event, state holds the buttons and modifiers that were down just before this
    // press.
    e.xbutton.state = state;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.window = XtWindow(paint);
    e.xbutton.display = dpy;
    FillToolPress(paint, s, &e, &c);
    FillToolDetach(paint, s);
    XSync(dpy, False);
  }
  Boolean Dirty() {
    Boolean d = False;
    XtVaGetValues(paint, XtNdirty, &d, nullptr);
    return d;
  }
  // The obvious version: breadth-first over 4-neighbours that join(seed, p).
  std::vector<char> Reference(const Picture& p, int x, int y,
                              const std::function<bool(unsigned long, unsigned long)>& join) {
    std::vector<char> in(static_cast<size_t>(width) * height, 0);
    std::deque<std::pair<int, int>> q{{x, y}};
    unsigned long seed = p[static_cast<size_t>(y) * width + x];
    in[static_cast<size_t>(y) * width + x] = 1;
    while (!q.empty()) {
      auto [cx, cy] = q.front();
      q.pop_front();
      const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (auto& o : d) {
        int nx = cx + o[0], ny = cy + o[1];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        size_t i = static_cast<size_t>(ny) * width + nx;
        // A pixel is compared with the seed, not with the neighbour it was reached from, so a
        // range cannot drift. With a red tolerance of 6 and a seed of 0x64, 0x6a joins but 0x6b
        // does not, even beside a 0x6a.
        if (in[i] || !join(seed, p[i])) continue;
        in[i] = 1;
        q.push_back({nx, ny});
      }
    }
    return in;
  }
  // Every pixel is the fill colour where expected says so, else unchanged.
  int Mismatches(const Picture& before, const Picture& after, const std::vector<char>& expected,
                 unsigned long colour) {
    int bad = 0;
    for (int i = 0; i < width * height; i++) {
      unsigned long want =
          expected[static_cast<size_t>(i)] ? colour : before[static_cast<size_t>(i)];
      if (after[static_cast<size_t>(i)] != want) {
        // The first wrong pixel is printed and the rest are just counted, which keeps a badly
        // failed fill readable.
        if (!bad)
          ADD_FAILURE() << "pixel (" << i % width << ", " << i / width << ") is 0x" << std::hex
                        << after[static_cast<size_t>(i)] << ", want 0x" << want;
        bad++;
      }
    }
    return bad;
  }
  // The generator is seeded by the caller, so a failing case gives the same picture again.
  Picture Random(unsigned seed, const std::vector<unsigned long>& colours) {
    std::mt19937 rng(seed);
    Picture p(static_cast<size_t>(width) * height);
    // Runs of one colour give areas of many shapes, with holes and spirals.
    for (auto& v : p) v = colours[rng() % colours.size()];
    for (int k = 0; k < width * height / 3; k++) {
      int i = static_cast<int>(rng() % static_cast<unsigned>(width * height));
      // Here i can be the last pixel, which has no successor: at 40 x 30, i = 1199 copies nothing.
      // Pixel 39 copies to pixel 40, the start of the next row.
      if (i + 1 < width * height) p[static_cast<size_t>(i) + 1] = p[static_cast<size_t>(i)];
    }
    return p;
  }

  Widget paint = nullptr;
  int width = 0, height = 0;
};

// Neither colour occurs in the pictures filled with them, so a filled pixel cannot pass for an
// untouched one.
constexpr unsigned long kFill = 0xff00ff, kSecond = 0x00ffff;

}  // namespace

TEST_F(FillTool, ContiguousMatchesBreadthFirstOnRandomPictures) {
  // The start points include corners and edges, and the 1 x 50 and 70 x 1 canvases have no
  // neighbours at all in one direction.
  struct Case {
    int w, h;
    unsigned seed;
    int x, y;
  } cases[] = {
      {40, 30, 1, 5, 5},     {40, 30, 2, 39, 29}, {40, 30, 3, 0, 29},
      {150, 130, 4, 75, 65}, {150, 130, 5, 0, 0}, {150, 130, 6, 149, 0},
      {200, 90, 7, 10, 80},  {1, 50, 8, 0, 25},   {70, 1, 9, 69, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " seed " << c.seed);
    NewCanvas(c.w, c.h);
    SetColors(kFill, kSecond);
    // Two colours give large snaking areas that reach well past the first
    // fetched window.
    Picture before = Random(c.seed, {0x000000, 0xffffff});
    Put(before);
    Press(FILL_KIND_PLAIN, c.x, c.y);
    Picture after = Get();
    auto want =
        Reference(before, c.x, c.y, [](unsigned long a, unsigned long b) { return a == b; });
    EXPECT_EQ(Mismatches(before, after, want, kFill), 0);
    UndoRevert(paint);
    EXPECT_EQ(Get(), before) << "undo restores the picture";
    XtDestroyWidget(WidgetShellOf(paint));
    // Keeps TearDown from destroying the last canvas again.
    paint = nullptr;
    Drain();
  }
}

TEST_F(FillTool, DiagonalNeighboursDoNotJoin) {
  NewCanvas(5, 5);
  SetColors(kFill, kSecond);
  Picture p(25, 0xffffff);
  // The black pixels are at 0, 6, 12, 18 and 24, which touch at their corners alone. The press at
  // (2, 2) hits index 12, so that is the one entry set in want.
  for (int i = 0; i < 5; i++) p[static_cast<size_t>(i) * 5 + i] = 0x000000;  // a diagonal line
  Put(p);
  Press(FILL_KIND_PLAIN, 2, 2);
  Picture after = Get();
  std::vector<char> want(25, 0);
  want[12] = 1;
  EXPECT_EQ(Mismatches(p, after, want, kFill), 0) << "an isolated pixel fills alone";
}

TEST_F(FillTool, AllOfColourMarksEveryMatchingPixel) {
  NewCanvas(120, 90);
  SetColors(kFill, kSecond);
  fillRangeMode = FILL_MODE_ALL_OF_COLOR;
  Picture before = Random(11, {0x102030, 0x405060, 0x708090});
  Put(before);
  Press(FILL_KIND_PLAIN, 60, 45);
  // Pixel (60, 45) is index 5460. The seed is taken from before, as the canvas already holds the
  // fill colour there.
  unsigned long seed = before[static_cast<size_t>(45) * 120 + 60];
  std::vector<char> want(before.size());
  for (size_t i = 0; i < before.size(); i++) want[i] = before[i] == seed;
  EXPECT_EQ(Mismatches(before, Get(), want, kFill), 0);
}

TEST_F(FillTool, RangeJoinsColoursWithinTheTolerances) {
  NewCanvas(100, 80);
  SetColors(kFill, kSecond);
  fillRangeMode = FILL_MODE_IN_RANGE;
  // For a seed of 0x646464, the colours 0x6a6464 (red 6 up), 0x646764 (green 3 up) and 0x5e6161
  // (red 6 and green 3 down) join. 0x6b6464, 0x646864 and 0x646465 are each one step too far. The
  // real seed is whichever colour falls on (50, 40).
  chromaRange.redVariance = 6;
  chromaRange.greenVariance = 3;
  chromaRange.blueVariance = 0;
  // Channels a few steps apart: some within the tolerances of the seed.
  Picture before =
      Random(12, {0x646464, 0x6a6464, 0x6b6464, 0x646764, 0x646864, 0x646465, 0x5e6161});
  Put(before);
  const int x = 50, y = 40;
  Press(FILL_KIND_PLAIN, x, y);
  // The limits are written out again here and must match the tolerances set above.
  auto within = [](unsigned long s, unsigned long p) {
    auto ch = [](unsigned long v, int sh) { return static_cast<int>((v >> sh) & 0xff); };
    return std::abs(ch(s, 16) - ch(p, 16)) <= 6 && std::abs(ch(s, 8) - ch(p, 8)) <= 3 &&
           ch(s, 0) == ch(p, 0);
  };
  auto want = Reference(before, x, y, within);
  EXPECT_EQ(Mismatches(before, Get(), want, kFill), 0);
}

TEST_F(FillTool, ButtonsAndIgnoredPresses) {
  NewCanvas(30, 20);
  SetColors(kFill, kSecond);
  Picture before(600, 0xffffff);
  Put(before);
  // Four presses that must do nothing: button 1 while button 3 is held, button 3 itself, x = 30
  // just past the last column 29, and x = -1.
  Press(FILL_KIND_PLAIN, 5, 5, Button1, Button3Mask);
  Press(FILL_KIND_PLAIN, 5, 5, Button3);
  Press(FILL_KIND_PLAIN, 30, 5);
  Press(FILL_KIND_PLAIN, -1, 5);
  EXPECT_EQ(Get(), before);
  // Has to be checked before the button 2 press below, which does change the picture.
  EXPECT_FALSE(Dirty()) << "no undo step for a press that does nothing";
  Press(FILL_KIND_PLAIN, 5, 5, Button2);
  EXPECT_EQ(Get(), Picture(600, kSecond)) << "button 2 fills with the secondary GC";
}

TEST_F(FillTool, AttachPrintsItsLineAndSetsNoCompress) {
  NewCanvas(20, 20);
  const char* lines[] = {"plain fill tool is active. See range selection widget\n",
                         "gradient FILL\n", "fractal FILL\n"};
  ToolOps* ops[] = {&fillToolOps, &tfillToolOps, &ffillToolOps};
  // k is also the expected kind, so both arrays must stay in the order plain, gradient, fractal.
  for (int k = 0; k < 3; k++) {
    XtVaSetValues(paint, XtNcompress, True, nullptr);
    testing::internal::CaptureStdout();
    void* s = ops[k]->attach(paint);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, lines[k]);
    EXPECT_EQ(static_cast<FillToolState*>(s)->kind, k);
    // Starts as False, so the check passes only if the widget really reports True. The resource
    // was set to True before the attach and has to be so still.
    Boolean compress = False;
    XtVaGetValues(paint, XtNcompress, &compress, nullptr);
    EXPECT_TRUE(compress);
    ops[k]->detach(paint, s);
  }
}

TEST_F(FillTool, GradientFillsTheAreaWithTheRenderedRamp) {
  NewCanvas(100, 60);
  SetColors(0x000000, 0xffffff);
  Picture before(6000, 0x808080);
  // A black frame row keeps the fill to rows 10..49.
  for (int x = 0; x < 100; x++)
    before[static_cast<size_t>(9) * 100 + x] = before[static_cast<size_t>(50) * 100 + x] = 0x123456;
  Put(before);
  gradientShape = GRADIENT_LINEAR;
  Press(FILL_KIND_GRADIENT, 30, 30);
  // Put back right after the press, because this fixture's TearDown does not reset the shape.
  gradientShape = GRADIENT_RADIAL;
  Picture after = Get();
  unsigned char c1[3] = {0, 0, 0}, c2[3] = {255, 255, 255};
  // The area is the full 100 columns by rows 10..49, so the ramp is rendered at 100 x 40 and its
  // row 0 belongs to picture row 10.
  RasterImage* want = GradientFillImage(100, 40, c1, c2, GRADIENT_LINEAR);
  ASSERT_NE(want, nullptr);
  int bad = 0;
  for (int y = 0; y < 60; y++)
    for (int x = 0; x < 100; x++) {
      unsigned long w = before[static_cast<size_t>(y) * 100 + x];
      if (y >= 10 && y < 50) {
        const unsigned char* c = ImagePixelColor(want, x, y - 10);
        // Packs the channels as the screen stores them: 1, 2, 3 become 0x010203.
        w = static_cast<unsigned long>(c[0]) << 16 | static_cast<unsigned long>(c[1]) << 8 | c[2];
      }
      // bad goes up on mismatches alone, and the message is printed just for the first, while bad
      // is still 0.
      if (after[static_cast<size_t>(y) * 100 + x] != w && !bad++)
        ADD_FAILURE() << "(" << x << ", " << y << ") 0x" << std::hex
                      << after[static_cast<size_t>(y) * 100 + x] << " want 0x" << w;
    }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(after[static_cast<size_t>(10) * 100 + 5], 0x000000u)
      << "the top row of the box is the primary";
  ImageRelease(want);
}

TEST_F(FillTool, FractalCloudsFillOnlyTheArea) {
  NewCanvas(80, 50);
  Picture before(4000, 0xffffff);
  // A black column at x = 40 splits the picture, so the press at (10, 10) may change columns 0..39
  // and nothing from 40 on.
  for (int y = 0; y < 50; y++) before[static_cast<size_t>(y) * 80 + 40] = 0x000000;
  Put(before);
  fractalKind = FRACTAL_CLOUDS;
  srand48(7);
  Press(FILL_KIND_FRACTAL, 10, 10);
  fractalKind = FRACTAL_PLASMA;
  Picture after = Get();
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 80; x++) {
      // Blue is the low byte, and it stays 0xff in any blend of pure blue 0x0000ff and white
      // 0xffffff.
      unsigned long v = after[static_cast<size_t>(y) * 80 + x];
      if (x < 40)
        ASSERT_EQ(v & 0xff, 0xffu) << "clouds are white on blue at " << x << "," << y;
      else
        ASSERT_EQ(v, before[static_cast<size_t>(y) * 80 + x]) << x << "," << y;
    }
  UndoRevert(paint);
  EXPECT_EQ(Get(), before);
}

namespace {
// Records, from inside the press, whether the canvas's busy shield is up.
void NoteShield(Widget paint, XtPointer seen, XtPointer) {
  // The result is 1 only if there is a shield window and it is mapped. With no window the test
  // below stops before asking the server about it.
  Window shield = BusyShieldOf(WidgetShellOf(paint));
  XWindowAttributes a;
  *static_cast<int*>(seen) =
      shield && XGetWindowAttributes(XtDisplay(paint), shield, &a) && a.map_state != IsUnmapped;
}
}  // namespace

TEST_F(FillTool, BusyCursorAbove6400PicturePixels) {
  struct {
    int w, h;
    int busy;
  } cases[] = {{80, 80, 0}, {81, 80, 1}};
  // 80 x 80 is exactly 6400 pixels and must stay without the busy cursor; 81 x 80 is 6480 and must
  // show it.
  for (auto& c : cases) {
    SCOPED_TRACE(c.w);
    NewCanvas(c.w, c.h);
    ASSERT_TRUE(PumpUntil([&] { return BusyShieldOf(WidgetShellOf(paint)) != 0; }));
    SetColors(kFill, kSecond);
    Picture p(static_cast<size_t>(c.w) * c.h, 0x000000);
    // Index w + 1 is the pixel (1, 1), where the press below lands.
    p[static_cast<size_t>(c.w) + 1] = 0xffffff;  // an area of one pixel
    Put(p);
    // A value NoteShield never stores, so a callback that did not run fails the comparison with 0
    // or 1.
    int seen = -1;
    XtAddCallback(paint, XtNfatBack, NoteShield, &seen);
    Press(FILL_KIND_PLAIN, 1, 1);  // the picture's size decides, not the area's
    EXPECT_EQ(seen, c.busy);
    // Called directly this time, after the press has returned, to look at the same shield again.
    NoteShield(paint, &seen, nullptr);
    EXPECT_EQ(seen, 0) << "the busy cursor ends with the press";
    // Xt removes a callback by procedure and client data together, so &seen must be passed again.
    // seen is local to this round and must not stay registered.
    XtRemoveCallback(paint, XtNfatBack, NoteShield, &seen);
    XtDestroyWidget(WidgetShellOf(paint));
    paint = nullptr;
    Drain();
  }
}
