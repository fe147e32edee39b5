// The fill and brush tools driven by real pointer input on a Paint widget:
// unzoomed (the window is drawn at once) and zoomed (the refresh renders
// it), and a picture of the gradient and fractal fills to look at.
#include <memory>

#include "PaintTestShell.h"
// after gtest, which the X headers' macros would trip
#include <stdlib.h>

#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/Undo.h"
#include "tools/Brush.h"
#include "tools/Fill.h"
#include "tools/Fractal.h"
#include "tools/Gradient.h"

using namespace painttest;

namespace {

// A white picture cut into four areas by a black cross.
unsigned long Cross(int x, int y) { return (x == 40 || y == 30) ? kBlack : kWhite; }

// A test calls Make first, clicks through the X server and then reads the picture or the window.
// ops and tool are a pair: TearDown detaches tool through ops, so a test that changes tools must
// detach the old one and replace both.
struct FillInput : testing::Test {
  std::unique_ptr<Shell> s;
  Pixmap start = None;
  ToolOps* ops = nullptr;
  void* tool = nullptr;

  void Make(int w, int h, unsigned long (*colour)(int, int), int zoom, ToolOps* tool_) {
    start = MakePixmap(w, h, colour);
    s = std::make_unique<Shell>(std::vector<Arg>{A(XtNpixmap, static_cast<XtArgVal>(start)),
                                                 A(XtNundoSize, 4), A(XtNzoom, zoom)});
    s->Realize();
    PaintPart& p = s->pw()->paint;
    // Button 1 should leave this red and button 2 the blue set below; the tests look for these
    // exact pixel values.
    XSetForeground(D(), p.primaryGC, 0xff0000);
    XSetFillStyle(D(), p.primaryGC, FillSolid);
    XSetForeground(D(), p.secondaryGC, 0x0000ff);
    XSetFillStyle(D(), p.secondaryGC, FillSolid);
    ops = tool_;
    tool = ops->attach(s->paint);
  }
  void TearDown() override {
    // The tool lets go while its widget still exists, then the shell goes, and the start pixmap is
    // freed last because the widget was created with it.
    if (tool) ops->detach(s->paint, tool);
    s.reset();
    if (start) XFreePixmap(D(), start);
    fillRangeMode = FILL_MODE_CONTIGUOUS;
    gradientShape = GRADIENT_RADIAL;
    fractalKind = FRACTAL_PLASMA;
  }
  Display* D() { return TheApp().dpy; }
  void ClickAt(int x, int y, unsigned button = 1) {
    dorvtest::ClickIn(D(), s->window(), x, y, button);
    Pump();
  }
  Pixels Picture() {
    // The size is that of the picture, not of the window, so the coordinates tests use on the
    // result do not depend on the zoom.
    return Read(PaintCurrentPicture(s->paint), 0, 0, s->pw()->paint.drawWidth,
                s->pw()->paint.drawHeight);
  }
};

}  // namespace

TEST_F(FillInput, ClickFillsTheAreaOnThePictureAndTheWindow) {
  Make(80, 60, Cross, 1, &fillToolOps);
  ClickAt(10, 10);
  Pixels pic = Picture();
  EXPECT_EQ(pic.at(0, 0), 0xff0000u);
  // The far corner of the clicked area, next to the cross at x = 40 and y = 30. The checks below
  // look at the cross itself and just beyond it.
  EXPECT_EQ(pic.at(39, 29), 0xff0000u);
  EXPECT_EQ(pic.at(40, 10), kBlack);
  EXPECT_EQ(pic.at(41, 10), kWhite);
  EXPECT_EQ(pic.at(10, 31), kWhite);
  Pixels win = Read(s->window(), 0, 0, 80, 60);
  EXPECT_EQ(Mismatches(win, pic, 1, false), 0) << "the unzoomed window shows the fill at once";
  // Button 2 fills with the secondary colour.
  ClickAt(60, 50, 2);
  EXPECT_EQ(Picture().at(79, 59), 0x0000ffu);
  UndoRevert(s->paint);
  EXPECT_EQ(Picture().at(79, 59), kWhite);
}

TEST_F(FillInput, ZoomedViewIsRenderedByTheRefresh) {
  Make(80, 60, Cross, 3, &fillToolOps);
  // At zoom 3 picture pixel (50, 10) covers window pixels 150..152 by 30..32, so this clicks its
  // middle at (151, 31). Column 50 is right of the cross, so the top right area fills.
  ClickAt(3 * 50 + 1, 3 * 10 + 1);
  Pixels pic = Picture();
  EXPECT_EQ(pic.at(79, 0), 0xff0000u);
  EXPECT_EQ(pic.at(0, 0), kWhite);
  // Window column 237 is the left edge of picture column 79. The test polls because the window is
  // drawn some time after the click.
  ASSERT_TRUE(PumpUntil([&] { return Read(s->window(), 3 * 79, 0, 1, 1).at(0, 0) == 0xff0000u; }));
}

TEST_F(FillInput, BrushStrokeWithTheRealPointer) {
  Make(
      80, 60, [](int, int) { return kWhite; }, 1, &brushToolOps);
  currentBrush = &brushTable[2];  // 3 x 3 square
  BrushMakeShape(s->paint, currentBrush);
  BrushToolSetShape(s->paint, currentBrush);
  // Make attached the tool before this brush was chosen, so the state it already holds is given
  // the new shape here.
  static_cast<BrushState*>(tool)->shape = currentBrush->shape;
  int rx, ry;
  dorvtest::RootPosition(D(), s->window(), 10, 10, &rx, &ry);
  dorvtest::Drag(D(), rx, ry, rx + 20, ry, 1, 20);
  Pump();
  Pixels pic = Picture();
  // The pointer goes from x = 10 to x = 30 and the square reaches one pixel to either side, hence
  // 9..31. Likewise rows 9..11 are painted and row 12 is the first left white.
  for (int x = 9; x <= 31; x++) EXPECT_EQ(pic.at(x, 10), 0xff0000u) << x;
  EXPECT_EQ(pic.at(20, 12), kWhite);
  EXPECT_EQ(Mismatches(Read(s->window(), 0, 0, 80, 60), pic, 1, false), 0);
  currentBrush = &brushTable[0];
}

TEST_F(FillInput, PictureOfGradientAndFractalFills) {
  Make(
      320, 200, [](int x, int y) { return (x == 160 || y == 100) ? kBlack : kWhite; }, 1,
      &tfillToolOps);
  PaintPart& p = s->pw()->paint;
  XSetForeground(D(), p.primaryGC, 0xffff00);
  XSetForeground(D(), p.secondaryGC, 0x202080);
  gradientShape = GRADIENT_RADIAL;
  ClickAt(20, 20);
  gradientShape = GRADIENT_CONICAL;
  ClickAt(200, 20);
  // The old state must be released through the operations that made it, before ops is replaced.
  ops->detach(s->paint, tool);
  ops = &ffillToolOps;
  tool = ops->attach(s->paint);
  srand48(1998);
  fractalKind = FRACTAL_PLASMA;
  ClickAt(20, 150);
  fractalKind = FRACTAL_LANDSCAPE;
  ClickAt(200, 150);
  Pixels pic = Picture();
  EXPECT_EQ(pic.at(160, 50), kBlack) << "the borders stay";
  // These samples lie well away from the clicked points, so a colour other than white shows that
  // the fill spread through its area.
  EXPECT_NE(pic.at(80, 50), kWhite);
  EXPECT_NE(pic.at(80, 150), kWhite);
  EXPECT_NE(pic.at(240, 150), kWhite);
  // For a person to look at: DORV_FILL_SHOT names the PNG to write.
  if (const char* shot = getenv("DORV_FILL_SHOT")) dorvtest::Screenshot(D(), s->window(), shot);
}
