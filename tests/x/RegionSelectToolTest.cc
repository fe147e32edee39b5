// The selection tools on a Paint widget with real pointer and key input:
// rectangles, squares, ellipses, lassos and polygons, the colour filter,
// the arrow keys and deleting.
#include <memory>

#include "PaintTestShell.h"
// after gtest, which the X headers' macros would trip
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "dialogs/ChromaRange.h"
#include "paint/Paint.h"
#include "paint/Region.h"
#include "tools/Select.h"

using namespace painttest;

namespace {

// Pure green up to x = 19 and another colour in each row to the right of that, so the colour
// filter has a sharp border at x = 20.
unsigned long Colour(int x, int y) {
  return x < 20 ? 0x00ff00ul : 0x0000fful + static_cast<unsigned long>(y);
}

// Make attaches one of three tools: 0 for the box, 1 for the lasso, 2 for the polygon. kind
// remembers which, because each has its own detach function.
struct SelectFixture : testing::Test {
  std::unique_ptr<Shell> s;
  Pixmap start = None;
  void* tool = nullptr;
  int kind = 0;

  void Make(int k, int zoom = 1) {
    kind = k;
    start = MakePixmap(60, 40, Colour);
    s = std::make_unique<Shell>(std::vector<Arg>{A(XtNpixmap, static_cast<XtArgVal>(start)),
                                                 A(XtNundoSize, 4), A(XtNzoom, zoom)});
    XtVaSetValues(s->top, XtNallowShellResize, True, nullptr);
    s->Realize();
    tool = k == 0   ? SelectBoxToolAttach(s->paint)
           : k == 1 ? LassoToolAttach(s->paint)
                    : SelectPolyToolAttach(s->paint);
  }
  // One test also calls this directly between rounds. Clearing tool and start lets the call that
  // gtest makes afterwards run without detaching or freeing twice.
  void TearDown() override {
    if (tool) {
      if (kind == 0) SelectBoxToolDetach(s->paint, tool);
      if (kind == 1) LassoToolDetach(s->paint, tool);
      if (kind == 2) SelectPolyToolDetach(s->paint, tool);
    }
    tool = nullptr;
    s.reset();
    if (start) XFreePixmap(TheApp().dpy, start);
    start = None;
    // Shape, colour mode and chromaRange are global and would otherwise shape the selections of
    // the next test.
    SelectSetShape(0);
    SelectSetColorMode(0);
    chromaRange = {255, 255, 255, 0, 0, 0};
  }
  PaintPart& P() { return s->pw()->paint; }
  Display* D() { return TheApp().dpy; }
  void Root(int x, int y, int* rx, int* ry) {
    dorvtest::RootPosition(D(), s->window(), x, y, rx, ry);
  }
  void Move(int x, int y) {
    int rx, ry;
    Root(x, y, &rx, &ry);
    dorvtest::MovePointer(D(), rx, ry);
    Pump();
  }
  void Down(unsigned b = 1) {
    dorvtest::ButtonDown(D(), b);
    Pump();
  }
  void Up(unsigned b = 1) {
    dorvtest::ButtonUp(D(), b);
    Pump();
  }
  void DragTo(int x0, int y0, int x1, int y1, int steps = 8) {
    Move(x0, y0);
    Down();
    // Multiplying before dividing makes the last step land exactly on (x1, y1). From (5, 6) to
    // (25, 16) in 8 steps the first stop is (7, 7).
    for (int i = 1; i <= steps; i++) Move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    Up();
  }
  void Key(const char* name, bool control = false) {
    KeyCode ctl = XKeysymToKeycode(D(), XK_Control_L);
    if (control) XTestFakeKeyEvent(D(), ctl, True, 0);
    dorvtest::TypeKey(D(), name);
    if (control) XTestFakeKeyEvent(D(), ctl, False, 0);
    // XTestFakeKeyEvent only queues its request, so the release of Control is flushed to the
    // server before the events are pumped.
    XFlush(D());
    Pump();
  }
  // Takes coordinates relative to the region's box, not to the picture. A region without a mask is
  // a full rectangle, so every pixel counts as selected.
  bool MaskBit(int x, int y) {
    if (P().regionMask == None) return true;
    return Read(P().regionMask, x, y, 1, 1).at(0, 0) != 0;
  }
};

TEST_F(SelectFixture, BoxDragSelectsTheRectangle) {
  Make(0);
  DragTo(5, 6, 25, 16);
  ASSERT_TRUE(RegionIsActive(s->paint));
  EXPECT_EQ(P().regionOrigin.x, 5);
  EXPECT_EQ(P().regionOrigin.y, 6);
  // The end of the drag is exclusive here: 25 - 5 = 20 columns and 16 - 6 = 10 rows.
  EXPECT_EQ(P().regionOrigin.width, 20);
  EXPECT_EQ(P().regionOrigin.height, 10);
  EXPECT_EQ(P().regionMask, static_cast<Pixmap>(None));
}

TEST_F(SelectFixture, ClickWithoutDragDeselects) {
  Make(0);
  DragTo(5, 6, 25, 16);
  ASSERT_TRUE(RegionIsActive(s->paint));
  // (40, 30) is outside the selected box, so the press reaches the picture and not the floating
  // region.
  Move(40, 30);
  Down();
  Up();
  EXPECT_FALSE(RegionIsActive(s->paint));
}

TEST_F(SelectFixture, ShiftDragSelectsASquare) {
  Make(0);
  KeyCode shift = XKeysymToKeycode(D(), XK_Shift_L);
  XTestFakeKeyEvent(D(), shift, True, 0);
  DragTo(10, 5, 40, 15);
  XTestFakeKeyEvent(D(), shift, False, 0);
  XFlush(D());
  Pump();
  ASSERT_TRUE(RegionIsActive(s->paint));
  EXPECT_EQ(P().regionOrigin.x, 10);
  EXPECT_EQ(P().regionOrigin.y, 5);
  // The drag spans 30 by 10, and the square takes the shorter side.
  EXPECT_EQ(P().regionOrigin.width, 10);
  EXPECT_EQ(P().regionOrigin.height, 10);
}

TEST_F(SelectFixture, EllipseBeyondThePictureIsInscribedInTheClippedRectangle) {
  Make(0);
  SelectSetShape(1);
  DragTo(40, 20, 75, 55);
  ASSERT_TRUE(RegionIsActive(s->paint));
  XRectangle o = P().regionOrigin;
  // The picture is 60 by 40, so the 35 by 35 drag from (40, 20) is cut to 20 by 20. The ellipse
  // then has centre 10 and radius 10: (10, 1) and (1, 10) lie just inside its edge, the box
  // corners outside.
  EXPECT_EQ(o.width, 20);
  EXPECT_EQ(o.height, 20);
  ASSERT_NE(P().regionMask, static_cast<Pixmap>(None));
  EXPECT_FALSE(MaskBit(0, 0));
  EXPECT_FALSE(MaskBit(19, 19));
  EXPECT_TRUE(MaskBit(10, 10));
  EXPECT_TRUE(MaskBit(10, 1)) << "inscribed in the clipped rectangle, not the dragged one";
  EXPECT_TRUE(MaskBit(1, 10));
}

TEST_F(SelectFixture, LassoReachingLeftOfThePictureKeepsItsShape) {
  Make(1);
  // A triangle whose left corner lies 10 pixels left of the picture.
  Move(20, 10);
  Down();
  for (int i = 1; i <= 10; i++) Move(20 - 3 * i, 10 + i);   // to (-10, 20)
  for (int i = 1; i <= 10; i++) Move(-10 + 3 * i, 20 + i);  // to (20, 30)
  Up();
  ASSERT_TRUE(RegionIsActive(s->paint));
  XRectangle o = P().regionOrigin;
  EXPECT_EQ(o.x, 0);
  EXPECT_EQ(o.y, 10);
  // Unlike the box, the lasso includes both ends: columns 0 to 20 are 21.
  EXPECT_EQ(o.width, 21);
  // At x = 0 the triangle spans y = 10 + 20/3 .. 30 - 20/3 (about 16.7 .. 23.3).
  EXPECT_TRUE(MaskBit(0, 10));  // y = 20: inside
  EXPECT_FALSE(MaskBit(0, 2));  // y = 12: outside
  EXPECT_TRUE(MaskBit(19, 1));  // near the right edge of the triangle
}

TEST_F(SelectFixture, OnlyColourWithoutAMatchDropsTheSelection) {
  Make(0);
  chromaRange = {255, 0, 0, 10, 10, 10};  // red: nothing in the picture
  // Mode 2 keeps the pixels that match chromaRange, mode 1 further down those that do not. The
  // first three numbers of the range are the colour, the others how far each channel may differ.
  SelectSetColorMode(2);
  DragTo(2, 2, 30, 20);
  EXPECT_FALSE(RegionIsActive(s->paint));
  chromaRange = {0, 255, 0, 0, 0, 0};  // the green half
  RegionCommit(s->paint, True);
  DragTo(2, 2, 30, 20);
  ASSERT_TRUE(RegionIsActive(s->paint));
  // The box starts at (2, 2), so mask column 0 is picture column 2, in the green, and column 25 is
  // picture column 27, past the border at 20.
  EXPECT_TRUE(MaskBit(0, 0));
  EXPECT_FALSE(MaskBit(25, 0)) << "the blue part is left out";
  RegionCommit(s->paint, True);  // a press on the region would drag it
  SelectSetColorMode(1);
  DragTo(2, 2, 30, 20);
  ASSERT_TRUE(RegionIsActive(s->paint));
  EXPECT_FALSE(MaskBit(0, 0)) << "not_color omits the green";
  EXPECT_TRUE(MaskBit(25, 0));
}

TEST_F(SelectFixture, ArrowKeysMoveAndBackspaceDeletes) {
  Make(0, 2);
  DragTo(10, 10, 50, 40);
  ASSERT_TRUE(RegionIsActive(s->paint));
  int x0 = P().regionRect.x;
  // This puts the pointer over the picture but off the region before the keys are typed.
  Move(100, 70);
  Key("Right");
  EXPECT_EQ(P().regionRect.x, x0 + 1);
  Key("Right", true);
  // Control makes the step five pixels: 1 + 5 = 6. Left then takes one off, and Down leaves x
  // alone.
  EXPECT_EQ(P().regionRect.x, x0 + 6);
  Key("Left");
  Key("Down");
  EXPECT_EQ(P().regionRect.x, x0 + 5);
  Key("BackSpace");
  EXPECT_FALSE(RegionIsActive(s->paint));
}

TEST_F(SelectFixture, PolygonTakesAVertexPerLaterClickAndButtonTwoCloses) {
  Make(2);
  Move(10, 10);
  Down();
  Up();  // starts the polygon; this release adds nothing
  EXPECT_EQ(static_cast<SelectToolState*>(tool)->count, 1);
  Move(30, 10);
  Down();
  Up();
  Move(30, 30);
  Down();
  Up();
  EXPECT_EQ(static_cast<SelectToolState*>(tool)->count, 3);
  // The pointer is still on the last vertex, so the shape that closes is the triangle (10, 10),
  // (30, 10), (30, 30).
  Down(2);
  Up(2);
  ASSERT_TRUE(RegionIsActive(s->paint));
  XRectangle o = P().regionOrigin;
  EXPECT_EQ(o.x, 10);
  EXPECT_EQ(o.width, 21);
  EXPECT_EQ(o.height, 21);
  // The long side runs along the diagonal of the box. (18, 2) lies on the selected side above it,
  // (2, 18) on the other.
  EXPECT_TRUE(MaskBit(18, 2));
  EXPECT_FALSE(MaskBit(2, 18));
  // Releases with no polygon in progress add nothing.
  Move(5, 5);
  Down(3);
  Up(3);
  EXPECT_FALSE(static_cast<SelectToolState*>(tool)->polyInProgress);
}

// Every release after the starting one adds a vertex, whatever its button.
TEST_F(SelectFixture, PolygonTakesAVertexAtTheReleaseOfAnyButton) {
  // Each button gets a new widget and tool, so the explicit TearDown at the end of the round pairs
  // with this Make.
  for (unsigned b : {3u, 4u, 5u}) {
    SCOPED_TRACE(b);
    Make(2);
    Move(10, 10);
    Down();
    Up();
    Move(30, 10);
    Down(b);
    Up(b);
    Move(30, 30);
    Down();
    Up();
    EXPECT_EQ(static_cast<SelectToolState*>(tool)->count, 3);
    Down(2);
    Up(2);
    ASSERT_TRUE(RegionIsActive(s->paint));
    XRectangle o = P().regionOrigin;
    EXPECT_EQ(o.width, 21) << "the corner at (30, 10) reaches right";
    // Without the vertex at (30, 10) the outline would collapse onto the diagonal, and this pixel,
    // well above it, would not be selected.
    EXPECT_TRUE(MaskBit(18, 2));
    TearDown();
  }
}

TEST_F(SelectFixture, DetachPastesTheRegionDown) {
  Make(0);
  DragTo(5, 5, 15, 15);
  ASSERT_TRUE(RegionIsActive(s->paint));
  SelectBoxToolDetach(s->paint, tool);
  // The tool is gone, so TearDown must not detach it again.
  tool = nullptr;
  EXPECT_FALSE(RegionIsActive(s->paint));
}

}  // namespace
