// What a stroke leaves in the picture through real pointer input, across
// tool families: the raster operation chosen before a press, whatever the
// tool before it left on the widget's GCs, and fast brush strokes.
#include <memory>

#include "ShapeFixture.h"
#include "tools/Box.h"
#include "tools/Brush.h"
#include "tools/Fill.h"
#include "tools/Freehand.h"
#include "tools/Oval.h"
#include "tools/Pencil.h"
#include "tools/Polygon.h"
#include "tools/ToolSupport.h"
#include "tools/Toolbox.h"
#include "paint/PaintRender.h"

using namespace shapetest;

namespace {

// What red ink leaves on a white picture under exclusive-or.
constexpr unsigned long kCyan = kRed ^ kWhite;

struct FnAfterXor : ShapeFixture {
  // "Excl. OR", a pencil stroke along row 30, then "NORMAL COPY".
  void XorStrokeThenCopy() {
    // The function is a global, so it is set before the pencil attaches and put back to copy after
    // the detach. The next tool then meets a copy setting on a widget last drawn on with
    // exclusive-or.
    gcFunction = GXxor;
    void* pencil = PencilToolAttach(s->paint);
    Drag(5, 30, 75, 30);
    PencilToolDetach(s->paint, pencil);
    gcFunction = GXcopy;
    // The stroke spans 71 columns, so over 50 cyan pixels prove that exclusive-or was really in
    // force; without that the tests built on it would show nothing.
    EXPECT_GT(Count(Picture(), kCyan), 50) << "the stroke went in with exclusive-or";
  }
  void Use(ToolPair t) {
    tool = t;
    state = t.attach(s->paint);
    Pump();
  }
};

TEST_F(FnAfterXor, WhiteFilledBoxClearsThePicture) {
  Make({});
  XorStrokeThenCopy();
  // White is the telling colour: a leftover exclusive-or would turn white paper black and the cyan
  // stroke red. Both foregrounds are set so that outline and interior alike must end up white.
  XtVaSetValues(s->paint, XtNforeground, kWhite, XtNlineForeground, kWhite, nullptr);
  Use({FilledBoxToolAttach, FilledBoxToolDetach});
  Drag(0, 0, kW - 1, kH - 1);
  EXPECT_EQ(Count(Picture(), kWhite), kW * kH);
  EXPECT_EQ(WindowMismatches(), 0);
}

// The box, polygon and freehand cases check row 30, where the cyan stroke lies, so the fill must
// replace it as well as the white around it. The oval is checked at row 25, where it reaches from
// about x 11 to 69 and still covers the sampled span. The flood fill starts and is checked on row
// 20, clear of the stroke.
TEST_F(FnAfterXor, EveryShapeAndFillToolCopies) {
  // Each case covers row `row` from x 20 to 60 with `colour`.
  struct Case {
    const char* name;
    ToolPair tool;
    void (*draw)(FnAfterXor*);
    int row;
    unsigned long colour;
  } cases[] = {
      {"fBox",
       {FilledBoxToolAttach, FilledBoxToolDetach},
       [](FnAfterXor* f) { f->Drag(10, 10, 70, 50); },
       30,
       kBlue},
      {"fOval",
       {FilledOvalToolAttach, FilledOvalToolDetach},
       [](FnAfterXor* f) { f->Drag(10, 10, 70, 50); },
       25,
       kBlue},
      {"fPolygon",
       {FilledPolygonToolAttach, FilledPolygonToolDetach},
       [](FnAfterXor* f) {
         for (XPoint p : {XPoint{10, 10}, XPoint{70, 10}, XPoint{70, 50}, XPoint{10, 50}})
           f->Click(p.x, p.y);
         f->Click(10, 50, 2);
       },
       30,
       kBlue},
      {"fFreehand",
       {FilledFreehandToolAttach, FilledFreehandToolDetach},
       [](FnAfterXor* f) {
         // The drag ends at (10, 50), one side short of its start, so row 30 is filled only if the
         // tool closes the region itself.
         f->Move(10, 10);
         f->Down();
         for (XPoint p : {XPoint{70, 10}, XPoint{70, 50}, XPoint{10, 50}}) f->Move(p.x, p.y);
         f->Up();
       },
       30,
       kBlue},
      {"fill", {FillToolAttach, FillToolDetach}, [](FnAfterXor* f) { f->Click(40, 20); }, 20, kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make({});
    XorStrokeThenCopy();
    Use(c.tool);
    c.draw(this);
    Pixels p = Picture();
    int wrong = 0;
    for (int x = 20; x <= 60; x++) wrong += p.at(x, c.row) != c.colour;
    EXPECT_EQ(wrong, 0) << "row " << c.row << " at x 40 is 0x" << std::hex << p.at(40, c.row);
    EXPECT_EQ(WindowMismatches(), 0);
    // Each pass makes its own shell, so the old one is taken down by hand. The test framework
    // calls TearDown again after the body.
    TearDown();
  }
}

// A brush stroke is one line of stamps however fast the pointer moves.
struct FastBrush : testing::Test {
  static constexpr int kWide = 240, kHigh = 40;
  std::unique_ptr<Shell> s;
  Pixmap start = None;
  void* state = nullptr;
  ToolOps* ops = nullptr;

  Display* D() { return TheApp().dpy; }
  void Make(ToolOps& tool, int brush) {
    start = MakePixmap(kWide, kHigh, [](int, int) { return kWhite; });
    s = std::make_unique<Shell>(
        std::vector<Arg>{A(XtNpixmap, static_cast<XtArgVal>(start)), A(XtNundoSize, 2)});
    s->Realize();
    XtVaSetValues(s->paint, XtNforeground, kRed, nullptr);
    // The brush table is shared by all tests and built only while no brush is current. The brush
    // is chosen and its shape made before the tool attaches.
    if (!currentBrush) BrushTableInit(s->paint);
    currentBrush = &brushTable[brush];
    BrushMakeShape(s->paint, currentBrush);
    ops = &tool;
    state = tool.attach(s->paint);
    Pump();
  }
  void TearDown() override {
    // The tool is detached while its widget still exists, then the shell goes, then the pixmap.
    // Clearing each member makes a second call harmless, which the loop in the test relies on.
    if (state) ops->detach(s->paint, state);
    state = nullptr;
    s.reset();
    if (start) XFreePixmap(D(), start);
    start = None;
    // Points back at the first entry rather than null, so the next Make keeps the table already
    // built.
    currentBrush = &brushTable[0];
  }
  void MoveTo(int x, int y) {
    int rx, ry;
    dorvtest::RootPosition(D(), s->window(), x, y, &rx, &ry);
    dorvtest::MovePointer(D(), rx, ry);
    Pump();
  }
};

TEST_F(FastBrush, OneLongMotionLeavesNoGap) {
  // A level stroke, a falling one, and the same slope drawn backwards, with two different brushes.
  struct Case {
    int brush;
    int x0, y0, x1, y1;
  } cases[] = {{2, 20, 20, 220, 20}, {0, 20, 10, 220, 30}, {2, 220, 30, 20, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.brush << ": " << c.x0 << "," << c.y0);
    Make(brushToolOps, c.brush);
    MoveTo(c.x0, c.y0);
    dorvtest::ButtonDown(D(), 1);
    Pump();
    MoveTo(c.x1, c.y1);  // one motion event for the whole way
    dorvtest::ButtonUp(D(), 1);
    Pump();
    Pixels pic = Read(PaintCurrentPicture(s->paint), 0, 0, kWide, kHigh);
    Pixels win = Read(s->window(), 0, 0, kWide, kHigh);
    int gaps = 0;
    // Each path is 200 pixels wide, so the 201 samples visit every column once. In the second case
    // i = 100 gives (120, 20), the middle of the slope.
    for (int i = 0; i <= 200; i++) {
      int x = c.x0 + (c.x1 - c.x0) * i / 200, y = c.y0 + (c.y1 - c.y0) * i / 200;
      gaps += pic.at(x, y) != kRed;
    }
    EXPECT_EQ(gaps, 0) << "points of the path left unpainted";
    EXPECT_EQ(win.v, pic.v) << "the window shows the stroke as the picture holds it";
    TearDown();
  }
}

}  // namespace
