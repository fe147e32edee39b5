// The spray can through real pointer input: bursts compared dot for dot
// with the same random sequence drawn on a model, the timer while the
// button stands still, the secondary colour, a tiled pattern, a zoomed
// canvas, undo, and the outline that follows the pointer.
#include <chrono>
#include <cmath>

#include "ShapeFixture.h"
#include "paint/Paint.h"
#include "tools/Spray.h"
#include "tools/ToolSupport.h"

using namespace shapetest;

namespace {

const ToolPair kSpray{SprayToolAttach, SprayToolDetach};

struct SprayTool : ShapeFixture {
  void SetUp() override {
    SprayConfigure(10, 10, 500);  // one timer burst every 5 s: press and release make one
    SpraySetGaussian(True);
  }
  void TearDown() override {
    ShapeFixture::TearDown();
    SprayConfigure(10, 10, 10);
    SpraySetGaussian(True);
  }
  // Draws on the model the dots of `bursts` bursts that the seed gives.
  void ModelBursts(long seed, int bursts, int cx, int cy, unsigned long colour, bool gaussian) {
    srand48(seed);
    GC g = Pen(colour);
    for (int b = 0; b < bursts; b++)
      for (int i = 0; i < SprayDensity(); i++) {
        int dx, dy;
        SprayDotOffset(SprayRadius(), gaussian, &dx, &dy);
        XDrawPoint(D(), model, g, cx + dx, cy + dy);
      }
  }
  void ResetModel() {
    GC g = Pen(kWhite);
    XFillRectangle(D(), model, g, 0, 0, kW, kH);
  }
  // Every pixel that is not white lies within the radius of (cx, cy).
  int OutsideCircle(int cx, int cy) {
    Pixels p = Picture();
    int r = SprayRadius(), n = 0;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++)
        if (p.at(x, y) != kWhite && (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) n++;
    return n;
  }
};

TEST_F(SprayTool, OneBurstPerClickDotForDot) {
  struct Case {
    bool gaussian;
    unsigned button;
    int zoom, radius, density;
  } cases[] = {
      {true, 1, 1, 10, 10}, {false, 1, 1, 10, 10}, {true, 2, 1, 20, 200},
      {false, 2, 3, 8, 30}, {true, 1, 1, 1, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gaussian << " button " << c.button << " zoom " << c.zoom
                                    << " R " << c.radius);
    SprayConfigure(c.radius, c.density, 500);
    SpraySetGaussian(c.gaussian);
    Make(kSpray, c.zoom);
    Move(40, 30);
    srand48(11);
    Down(c.button);
    Up(c.button);
    ModelBursts(11, 1, 40, 30, c.button == 2 ? kBlue : kRed, c.gaussian);
    EXPECT_EQ(PictureMismatches(), 0);
    EXPECT_EQ(OutsideCircle(40, 30), 0);
    EXPECT_EQ(WindowMismatches(), 0) << "no outline while the pointer stands still after spraying";
    EXPECT_GT(Count(Picture(), c.button == 2 ? kBlue : kRed), 0);
    Undo();
    EXPECT_TRUE(PictureIsStart());
    TearDown();
  }
}

TEST_F(SprayTool, DrawsWithTheCurrentRasterOperation) {
  SprayConfigure(12, 80, 500);
  Make(kSpray, 1, 0, true);
  gcFunction = GXxor;
  Move(40, 30);
  srand48(21);
  Down();
  Up();
  srand48(21);
  GC g = Pen(kRed);
  XSetFunction(D(), g, GXxor);
  for (int i = 0; i < SprayDensity(); i++) {
    int dx, dy;
    SprayDotOffset(SprayRadius(), true, &dx, &dy);
    XDrawPoint(D(), model, g, 40 + dx, 30 + dy);
  }
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(SprayTool, RadiusOneTouchesOnlyTheCentreAndItsNeighbours) {
  SprayConfigure(1, 200, 500);
  Make(kSpray);
  Move(40, 30);
  Down();
  Up();
  Pixels p = Picture();
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++)
      if (p.at(x, y) != kWhite) {
        EXPECT_LE(std::abs(x - 40) + std::abs(y - 30), 1) << x << "," << y;
      }
  EXPECT_EQ(p.at(40, 30), kRed) << "200 dots surely hit the centre";
}

TEST_F(SprayTool, HoldingStillKeepsSprayingUntilTheRelease) {
  SprayConfigure(25, 10, 3);  // 30 ms
  Make(kSpray);
  Move(40, 30);
  srand48(5);
  Down();
  auto* st = static_cast<SprayToolState*>(state);
  PumpUntil([&] { return Count(Picture(), kRed) > 40; });
  Up();
  EXPECT_EQ(st->timer, 0u);
  Pixels after = Picture();
  // Some number k of bursts of 10 dots each, all at the held point.
  int k = 0;
  for (int bursts = 2; bursts < 400 && !k; bursts++) {
    ResetModel();
    ModelBursts(5, bursts, 40, 30, kRed, true);
    if (Model().v == after.v) k = bursts;
  }
  EXPECT_GE(k, 2) << "the timer adds bursts of exactly the density";
  // Xt runs timers in the order they fall due: a burst left behind would
  // run before this later one of several periods.
  bool later = false;
  XtAppAddTimeOut(
      TheApp().app, static_cast<unsigned long>(SprayInterval()) * 4 + 1,
      [](XtPointer done, XtIntervalId*) { *static_cast<bool*>(done) = true; }, &later);
  ASSERT_TRUE(PumpUntil([&] { return later; }));
  EXPECT_EQ(Picture().v, after.v) << "nothing after the release";
  Undo();
  EXPECT_TRUE(PictureIsStart());
}

TEST_F(SprayTool, MotionSpraysAtEachPosition) {
  SprayConfigure(5, 10, 500);
  Make(kSpray);
  Move(10, 30);
  Down();
  Move(70, 30);
  Up();
  Pixels p = Picture();
  int left = 0, right = 0;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++)
      if (p.at(x, y) == kRed) (x < 40 ? left : right)++;
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(SprayTool, WideLinesAndTiledPatternsStillGiveOnePixelDots) {
  SprayConfigure(15, 60, 500);
  Make(kSpray, 1, 4);
  // A tile of two colours: green on even columns, blue on odd ones.
  Pixmap tile = MakePixmap(2, 2, [](int x, int) { return x % 2 ? kBlue : 0x00ff00UL; });
  XtVaSetValues(s->paint, XtNpattern, tile, XtNfillRule, FillTiled, nullptr);
  Move(40, 30);
  srand48(3);
  Down();
  Up();
  srand48(3);
  Pixels want = initial;
  for (int i = 0; i < SprayDensity(); i++) {
    int dx, dy;
    SprayDotOffset(SprayRadius(), true, &dx, &dy);
    int x = 40 + dx, y = 30 + dy;
    want.v[static_cast<size_t>(y) * kW + x] = x % 2 ? kBlue : 0x00ff00UL;
  }
  Pixels got = Picture();
  int bad = 0;
  for (size_t i = 0; i < got.v.size(); i++) bad += got.v[i] != want.v[i];
  EXPECT_EQ(bad, 0) << "each dot is one pixel showing the tile";
  auto* st = static_cast<SprayToolState*>(state);
  EXPECT_TRUE(st->ownGC);
  EXPECT_TRUE(st->drawSegments);
  Detach();
  XFreePixmap(D(), tile);
}

TEST_F(SprayTool, OutlineFollowsThePointerAndLeavesNoTrace) {
  Make(kSpray, 2);
  Move(20, 20);
  EXPECT_GT(WindowDifferences(), 0) << "the circle shows";
  Move(40, 30);
  int shown = WindowDifferences();
  EXPECT_GT(shown, 0);
  // Leaving the window takes it away.
  int rx, ry;
  dorvtest::RootPosition(D(), s->window(), kW * 2 + 40, kH * 2 + 40, &rx, &ry);
  dorvtest::MovePointer(D(), rx, ry);
  Pump();
  EXPECT_EQ(WindowMismatches(), 0);
  // So does a switch to another tool.
  Move(30, 30);
  EXPECT_GT(WindowDifferences(), 0);
  Detach();
  EXPECT_EQ(WindowMismatches(), 0);
  EXPECT_TRUE(PictureIsStart());
}

TEST_F(SprayTool, SecondButtonNeitherStartsNorStopsTheSpray) {
  Make(kSpray);
  auto* st = static_cast<SprayToolState*>(state);
  Move(40, 30);
  Down(1);
  EXPECT_TRUE(st->spraying);
  Pixels one = Picture();
  Down(2);  // ignored: no second burst, no colour change
  EXPECT_EQ(Picture().v, one.v);
  EXPECT_EQ(Count(one, kBlue), 0);
  Up(2);
  EXPECT_TRUE(st->spraying) << "releasing the other button keeps spraying";
  EXPECT_NE(st->timer, 0u);
  Up(1);
  EXPECT_FALSE(st->spraying);
  EXPECT_EQ(st->timer, 0u);
  Down(3);
  Up(3);
  EXPECT_EQ(Picture().v, one.v) << "button 3 sprays nothing";
}

TEST_F(SprayTool, DetachWhileSprayingStopsTheTimer) {
  SprayConfigure(10, 10, 1);
  Make(kSpray);
  Move(40, 30);
  Down();
  Detach();  // a timer callback after this would use the freed state
  // Xt runs timers in the order they fall due: a spray timer left behind
  // would run before this later one of a longer period.
  bool later = false;
  XtAppAddTimeOut(
      TheApp().app, static_cast<unsigned long>(SprayInterval()) + 1,
      [](XtPointer done, XtIntervalId*) { *static_cast<bool*>(done) = true; }, &later);
  ASSERT_TRUE(PumpUntil([&] { return later; }));
  Up();
  SUCCEED();
}

}  // namespace
