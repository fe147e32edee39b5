// The brush, erase and smear handlers on a real canvas: exact stamped
// pixels, the exclusive-or stamps, the transparent blend and the smear
// against the plain formulas, erase to the original picture, and undo.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "PictureIo.h"
#include "app/Util.h"
#include "canvas/Canvas.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/PaintP.h"
#include "paint/Undo.h"
#include "tools/Brush.h"
#include "tools/BrushChooser.h"
#include "tools/DrawSettings.h"
#include "tools/ToolSupport.h"

namespace {

// Calls the brush handlers directly with hand-built events and compares the resulting picture,
// read back pixel by pixel, with values computed in the test. A test normally creates a canvas
// with NewCanvas, attaches a tool with Use, sets colours and contents, then sends a Stroke.
// NewCanvas must come before Use, because attaching needs the paint widget, and both overwrite the
// members that TearDown cleans up. Brush choice, raster operation and opacity are globals shared
// by the whole process, so TearDown puts them back for the next test.
class BrushTool : public AppFixture {
 protected:
  // Expected pixels are written as 0xRRGGBB throughout, which is why another depth stops the test
  // here.
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), 24) << "the test server has depth 24";
    BrushTableInit(top);
  }
  // The tool is detached while its widget still exists, and the canvas shell goes afterwards. A
  // test that has already done either must set state or paint to null, or it would be done twice.
  void TearDown() override {
    gcFunction = GXcopy;
    brushTransparent = False;
    brushOpacityShift = 4;
    eraseOriginal = True;
    currentBrush = &brushTable[0];
    if (state) detach(paint, state);
    if (paint) XtDestroyWidget(WidgetShellOf(paint));
    Drain();
  }
  // With from left at 0 the canvas starts blank; otherwise that pixmap is its original picture. An
  // earlier canvas must be destroyed first, since paint remembers just the latest one.
  void NewCanvas(int w, int h, Pixmap from = 0) {
    width = w;
    height = h;
    paint = CanvasCreate(CanvasShellCreate(top), w, h, 1, from, 0);
    Drain();
  }
  // The shape is built before attach and then stored in the tool's state, so the handlers stamp
  // the brush chosen here. The matching detach procedure is kept for TearDown.
  void Use(ToolOps& ops, int brush) {
    currentBrush = &brushTable[brush];
    BrushMakeShape(paint, currentBrush);
    state = static_cast<BrushState*>(ops.attach(paint));
    state->shape = currentBrush->shape;
    detach = ops.detach;
  }
  void Put(const Picture& p) { PutPicture(paint, width, height, p); }
  Picture Get() { return GetPicture(paint, width, height); }
  OpContext Context(int x, int y) { return PictureContext(paint, x, y); }
  // As in X, state_ holds the buttons down before the event: 0 for a first press, the button's own
  // mask for its release.
  XEvent Event(int type, unsigned button, unsigned state_, int x, int y) {
    XEvent e{};
    e.type = type;
    e.xbutton.type = type;
    e.xbutton.button = button;
    e.xbutton.state = state_;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.window = XtWindow(paint);
    e.xbutton.display = dpy;
    return e;
  }
  // A stroke through the given points with one button.
  void Stroke(const std::vector<std::pair<int, int>>& pts, unsigned button = Button1) {
    // The button masks are consecutive bits, so Button3 gives Button1Mask << 2, which is
    // Button3Mask.
    unsigned mask = Button1Mask << (button - 1);
    OpContext c = Context(pts[0].first, pts[0].second);
    XEvent press = Event(ButtonPress, button, 0, pts[0].first, pts[0].second);
    BrushToolPress(paint, state, &press, &c);
    // The press handles the first point, so a stroke of one point sends no motion at all.
    for (size_t i = 1; i < pts.size(); i++) {
      XEvent m{};
      m.xmotion.type = MotionNotify;
      m.xmotion.state = mask;
      m.xmotion.x = pts[i].first;
      m.xmotion.y = pts[i].second;
      // The handlers get the position in the context as well as in the event, so both move
      // together.
      c.x = c.rawX = pts[i].first;
      c.y = c.rawY = pts[i].second;
      BrushToolMotion(paint, state, &m, &c);
    }
    XEvent release = Event(ButtonRelease, button, mask, pts.back().first, pts.back().second);
    BrushToolRelease(paint, state, &release, &c);
    XSync(dpy, False);
  }
  void SetPrimary(unsigned long pixel) {
    PaintWidget pw = reinterpret_cast<PaintWidget>(paint);
    XSetForeground(dpy, pw->paint.primaryGC, pixel);
    XSetFillStyle(dpy, pw->paint.primaryGC, FillSolid);
  }
  // Weights are stored row by row. There is no range check, so callers must test bx and by first.
  int Weight(int bx, int by) {
    return currentBrush->intensity[static_cast<size_t>(by) * currentBrush->width + bx];
  }
  Boolean Dirty() {
    Boolean d = False;
    XtVaGetValues(paint, XtNdirty, &d, nullptr);
    return d;
  }

  Widget paint = nullptr;
  BrushState* state = nullptr;
  ToolDetachProc detach = nullptr;
  int width = 0, height = 0;
};

// Packs channels of 0 to 255 as the depth 24 pixels hold them: Rgb(0x33, 0x66, 0x99) is 0x336699.
unsigned long Rgb(int r, int g, int b) {
  return static_cast<unsigned long>(r) << 16 | static_cast<unsigned long>(g) << 8 |
         static_cast<unsigned long>(b);
}

}  // namespace

TEST_F(BrushTool, OpaqueStampPaintsExactlyTheShape) {
  for (int brush : {0, 2, 3, 7, 15, 17, 21}) {
    SCOPED_TRACE(brush);
    NewCanvas(80, 80);
    Use(brushToolOps, brush);
    SetPrimary(0x0000ff);
    Picture before(6400, 0xffffff);
    Put(before);
    Stroke({{40, 40}});
    Picture after = Get();
    const int w = currentBrush->width, h = currentBrush->height;
    // The brush is centred by integer halves: a 9 x 9 brush at 40 covers 36 to 44, a 14 x 14 one
    // 33 to 46. Even the 64 x 64 brush, 8 to 71, stays inside the canvas.
    const int ox = 40 - w / 2, oy = 40 - h / 2;
    int bad = 0;
    for (int y = 0; y < 80; y++)
      for (int x = 0; x < 80; x++) {
        // The bounds come first so that Weight is not asked about a cell outside the brush.
        bool in = x >= ox && y >= oy && x < ox + w && y < oy + h && Weight(x - ox, y - oy) > 0;
        // bad counts every wrong pixel, but just the first one is reported.
        if (after[static_cast<size_t>(y) * 80 + x] != (in ? 0x0000ffu : 0xffffffu) && !bad++)
          ADD_FAILURE() << "at " << x << "," << y;
      }
    EXPECT_EQ(bad, 0);
    UndoRevert(paint);
    EXPECT_EQ(Get(), before) << "one stroke, one undo step";
    // The next round overwrites paint and state, so this round's tool and canvas must go now.
    detach(paint, state);
    state = nullptr;
    XtDestroyWidget(WidgetShellOf(paint));
    paint = nullptr;
    Drain();
  }
}

TEST_F(BrushTool, SinglePixelBrushPaintsOffTheCentre) {
  NewCanvas(40, 40);
  Use(brushToolOps, 11);
  SetPrimary(0x000000);
  Put(Picture(1600, 0xffffff));
  Stroke({{20, 20}});
  Picture after = Get();
  int count = 0;
  for (unsigned long v : after) count += v == 0;
  EXPECT_EQ(count, 1);
  // The brush is 16 x 16 with its one set pixel at column 11, row 5, so a click at (20, 20) paints
  // (23, 17).
  EXPECT_EQ(after[static_cast<size_t>(20 - 8 + 5) * 40 + (20 - 8 + 11)], 0u);
}

TEST_F(BrushTool, ExclusiveOrStampsToggleBack) {
  NewCanvas(40, 40);
  Use(brushToolOps, 2);
  SetPrimary(0xffffff);
  Picture before(1600, 0x123456);
  Put(before);
  gcFunction = GXxor;
  Stroke({{20, 20}});
  EXPECT_EQ(Get()[static_cast<size_t>(20) * 40 + 20], 0x123456u ^ 0xffffffu);
  // The repeated point makes a press and a motion, hence two stamps: 0xedcba9 goes to 0x123456 and
  // back. A single stamp would leave 0x123456.
  Stroke({{20, 20}, {20, 20}});
  EXPECT_EQ(Get()[static_cast<size_t>(20) * 40 + 20], 0x123456u ^ 0xffffffu)
      << "two stamps of one stroke cancel";
}

TEST_F(BrushTool, TransparentBlendWeights) {
  NewCanvas(40, 40);
  Use(brushToolOps, 0);
  SetPrimary(0x000000);
  brushTransparent = True;
  BrushSetOpacity(0.0f);
  // Set to something other than copy so that the last check can see the blend change it.
  gcFunction = GXxor;
  Put(Picture(1600, 0xffffff));
  Stroke({{20, 20}});
  Picture after = Get();
  const int ox = 16, oy = 16;
  for (int by = 0; by < 9; by++)
    for (int bx = 0; bx < 9; bx++) {
      int t = Weight(bx, by);
      // Black over white at weight 4 gives a = 128 and v = 255 * 128 >> 8 = 127; weight 0 leaves
      // 255.
      int a = 32 * t;
      int v = (255 * (256 - a)) >> 8;
      ASSERT_EQ(after[static_cast<size_t>(oy + by) * 40 + ox + bx], Rgb(v, v, v))
          << bx << "," << by;
    }
  EXPECT_EQ(after[static_cast<size_t>(20) * 40 + 20], Rgb(127, 127, 127))
      << "the centre moves half-way";
  EXPECT_EQ(gcFunction, GXcopy) << "blending leaves the raster operation at copy";
}

TEST_F(BrushTool, SmearAtTheCornerMatchesTheFormula) {
  NewCanvas(30, 30);
  Use(smearToolOps, 1);
  Picture before(900);
  // Diagonal stripes of two colours put both under the brush, so the average differs from either.
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 30; x++)
      before[static_cast<size_t>(y) * 30 + x] = (x + y) % 3 ? Rgb(200, 40, 10) : Rgb(20, 90, 250);
  Put(before);
  const int cx = 2, cy = 3;
  Stroke({{cx, cy}});
  Picture after = Get();
  const int w = currentBrush->width, h = currentBrush->height;
  // The 14 x 14 brush at (2, 3) starts at (-5, -4), so it overhangs the left and top edges. It
  // ends well before the other two, which need no check below.
  const int ox = cx - w / 2, oy = cy - h / 2;
  // The average of the weighted brush pixels inside the picture.
  unsigned long sum[3] = {0, 0, 0};
  long n = 0;
  for (int by = 0; by < h; by++)
    for (int bx = 0; bx < w; bx++) {
      int x = ox + bx, y = oy + by;
      if (x < 0 || y < 0 || Weight(bx, by) == 0) continue;
      unsigned long p = before[static_cast<size_t>(y) * 30 + x];
      // Each pixel counts once, whatever its weight. The factor 257 widens a channel to 16 bits,
      // 200 to 51400, and the later shift by 8 brings it back.
      for (int c = 0; c < 3; c++) sum[c] += ((p >> (16 - 8 * c)) & 0xff) * 257;
      n++;
    }
  ASSERT_GT(n, 0);
  int avg[3];
  for (int c = 0; c < 3; c++) avg[c] = static_cast<int>((sum[c] >> 8) / n);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 30; x++) {
      int bx = x - ox, by = y - oy;
      unsigned long want = before[static_cast<size_t>(y) * 30 + x];
      if (bx >= 0 && by >= 0 && bx < w && by < h && Weight(bx, by) > 0) {
        int a = 32 * Weight(bx, by);
        int ch[3];
        for (int c = 0; c < 3; c++) {
          int old = static_cast<int>((want >> (16 - 8 * c)) & 0xff);
          // The weight matters here, in the blend: at weight 4 an average of 110 over an old 200
          // gives (110 * 128 + 200 * 128) >> 8 = 155.
          ch[c] = (avg[c] * a + old * (256 - a)) >> 8;
        }
        want = Rgb(ch[0], ch[1], ch[2]);
      }
      ASSERT_EQ(after[static_cast<size_t>(y) * 30 + x], want) << x << "," << y;
    }
}

TEST_F(BrushTool, SmearOfOneColourChangesNothing) {
  NewCanvas(30, 30);
  Use(smearToolOps, 19);
  Picture before(900, Rgb(0x33, 0x66, 0x99));
  Put(before);
  // The 30 x 30 brush covers the whole canvas at first and then hangs over the right and bottom
  // edges. Cells outside must not enter the average, and rounding must not shift the colour.
  Stroke({{15, 15}, {16, 15}, {29, 29}});
  EXPECT_EQ(Get(), before);
}

TEST_F(BrushTool, EraseRestoresTheOriginalOrPaintsTheBackground) {
  Pixmap original = XCreatePixmap(dpy, DefaultRootWindow(dpy), 30, 30, 24);
  GC gc = XCreateGC(dpy, original, 0, nullptr);
  XSetForeground(dpy, gc, 0x00ff00);
  XFillRectangle(dpy, original, gc, 0, 0, 30, 30);
  XFreeGC(dpy, gc);
  NewCanvas(30, 30, original);
  Use(eraseToolOps, 2);
  // Black covers the green original, so green can return only through the eraser.
  Put(Picture(900, 0x000000));
  Stroke({{10, 10}});
  EXPECT_EQ(Get()[static_cast<size_t>(10) * 30 + 10], 0x00ff00u)
      << "the picture the canvas was opened with";
  EXPECT_EQ(Get()[static_cast<size_t>(10) * 30 + 20], 0x000000u);
  detach(paint, state);
  state = nullptr;
  XtDestroyWidget(WidgetShellOf(paint));
  paint = nullptr;
  Drain();

  NewCanvas(30, 30);
  Use(eraseToolOps, 2);
  Put(Picture(900, 0x000000));
  XGCValues v;
  XGetGCValues(dpy, reinterpret_cast<PaintWidget>(paint)->paint.eraseGC, GCForeground, &v);
  Stroke({{10, 10}});
  EXPECT_EQ(Get()[static_cast<size_t>(10) * 30 + 10], v.foreground & 0xffffff)
      << "a blank canvas: background";
  // Were the background black, the check above would pass even if nothing had been erased.
  EXPECT_NE(v.foreground & 0xffffff, 0u);
}

TEST_F(BrushTool, PressWhileAnotherButtonIsDownIsIgnored) {
  NewCanvas(30, 30);
  Use(brushToolOps, 0);
  SetPrimary(0x000000);
  Picture before(900, 0xffffff);
  Put(before);
  OpContext c = Context(10, 10);
  // Button 3 is already held when button 1 goes down. The motion that follows must not start a
  // stroke either.
  XEvent press = Event(ButtonPress, Button1, Button3Mask, 10, 10);
  BrushToolPress(paint, state, &press, &c);
  XEvent m{};
  m.xmotion.type = MotionNotify;
  m.xmotion.state = Button1Mask | Button3Mask;
  m.xmotion.x = 12;
  m.xmotion.y = 12;
  BrushToolMotion(paint, state, &m, &c);
  XSync(dpy, False);
  EXPECT_EQ(Get(), before);
  EXPECT_FALSE(Dirty());
}

TEST_F(BrushTool, AttachLinesAndCompress) {
  NewCanvas(20, 20);
  struct {
    ToolOps* ops;
    const char* line;
  } rows[] = {{&brushToolOps, "BRUSH tool active\n"},
              {&eraseToolOps, "ERASE to background is active tool\n"},
              {&smearToolOps, "SMEAR tool\n"}};
  for (auto& r : rows) {
    // Switched on before each attach, so that finding it off afterwards shows that attach did it.
    XtVaSetValues(paint, XtNcompress, True, nullptr);
    testing::internal::CaptureStdout();
    void* s = r.ops->attach(paint);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.line);
    Boolean compress = True;
    XtVaGetValues(paint, XtNcompress, &compress, nullptr);
    EXPECT_FALSE(compress);
    r.ops->detach(paint, s);
  }
}

TEST_F(BrushTool, TableShapesHaveTheirSizes) {
  const int sizes[BRUSH_COUNT][2] = {
      {9, 9},   {14, 14}, {3, 3},   {14, 14}, {14, 14}, {14, 3},  {3, 14},  {11, 11}, {15, 15},
      {20, 16}, {1, 15},  {16, 16}, {14, 14}, {14, 14}, {14, 2},  {14, 14}, {10, 10}, {11, 11},
      {7, 7},   {30, 30}, {32, 32}, {64, 64}, {14, 14}, {14, 14}, {14, 14}, {14, 14}};
  for (int i = 0; i < BRUSH_COUNT; i++) {
    // The shapes are made on the top shell; no canvas is needed.
    BrushMakeShape(top, &brushTable[i]);
    EXPECT_EQ(brushTable[i].width, sizes[i][0]) << i;
    EXPECT_EQ(brushTable[i].height, sizes[i][1]) << i;
    EXPECT_NE(brushTable[i].shape, 0u) << i;
    EXPECT_GT(brushTable[i].nonZeroCount, 0) << i;
  }
  // Brush 10 sets every second pixel; brush 2 is 2 around a centre of 4.
  for (int y = 0; y < 15; y++) EXPECT_EQ(brushTable[10].intensity[y], y % 2 == 0 ? 1 : 0);
  // Index 4 is the middle of the 3 x 3 brush and index 0 its corner.
  EXPECT_EQ(brushTable[2].intensity[4], 4);
  EXPECT_EQ(brushTable[2].intensity[0], 2);
}

TEST_F(BrushTool, ChooserPicksTheBrushAndCloses) {
  NewCanvas(20, 20);
  BrushPopupChooser(top);
  Widget shell = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    shell = PopupNamed(top, "brush");
    // An unrealized shell has no window yet, so that is tested before Viewable asks the server.
    return shell && XtIsRealized(shell) && Viewable(XtWindow(shell));
  }));
  Widget box = XtNameToWidget(shell, "*box");
  ASSERT_NE(box, nullptr);
  WidgetList kids = nullptr;
  Cardinal n = 0;
  XtVaGetValues(box, XtNchildren, &kids, XtNnumChildren, &n, nullptr);
  ASSERT_EQ(n, static_cast<Cardinal>(BRUSH_COUNT));
  Drain();
  if (const char* shot = getenv("DORV_BRUSH_SHOT"))
    dorvtest::Screenshot(dpy, XtWindow(shell), shot);
  // The box's children stand in table order, so kids[21] selects brushTable[21].
  ClickWidget(kids[21]);
  EXPECT_TRUE(PumpUntil([&] { return currentBrush == &brushTable[21]; }));
  ClickWidget(kids[2]);
  EXPECT_TRUE(PumpUntil([&] { return currentBrush == &brushTable[2]; })) << "the set toggle wins";
  ClickWidget(XtNameToWidget(shell, "*close"));
  // Closing is expected to unmap the shell, not destroy it: its window is still queried here.
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(XtWindow(shell)); }));
}

TEST_F(BrushTool, DetachMidStrokeReleasesTheClipMasks) {
  NewCanvas(40, 40);
  Use(brushToolOps, 11);  // one pixel: a clipped fill would paint almost nothing
  SetPrimary(0x000000);
  Put(Picture(1600, 0xffffff));
  OpContext c = Context(20, 20);
  XEvent press = Event(ButtonPress, Button1, 0, 20, 20);
  BrushToolPress(paint, state, &press, &c);
  // No release has been sent, so detach itself has to end the stroke and take the brush's clip
  // mask off the GC.
  detach(paint, state);
  state = nullptr;
  // The next tool fills with the widget's GC as it stands.
  XSetClipOrigin(dpy, c.primaryGC, 0, 0);
  // A mask left behind would confine this fill to the brush's single pixel, and the canvas would
  // stay almost wholly white.
  XFillRectangle(dpy, PaintCurrentPicture(paint), c.primaryGC, 0, 0, 40, 40);
  XSync(dpy, False);
  EXPECT_EQ(Get(), Picture(1600, 0x000000));
}
