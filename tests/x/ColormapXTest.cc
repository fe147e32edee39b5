// The Colormap widget: grid shape from the visual, cells drawn in their own
// pixels, the highlight, clicks through the server's input and "color".
#include "PaintTestShell.h"

#include <X11/Shell.h>

#include <memory>

#include "paint/ColormapP.h"

using namespace painttest;

namespace {

// A shell whose visual claims `entries` colormap cells (the server's own
// visual underneath, so the window is real) holding one Colormap widget.
struct CmapShell {
  Visual visual;
  Widget top = nullptr, cmap = nullptr;
  bool mapped = false;
  std::vector<Pixel> calls;

  static void OnMap(Widget, XtPointer self, XEvent* ev, Boolean*) {
    if (ev->type == MapNotify) static_cast<CmapShell*>(self)->mapped = true;
  }
  static void OnSet(Widget, XtPointer self, XtPointer call) {
    XColor* c = static_cast<XColor*>(call);
    CmapShell* s = static_cast<CmapShell*>(self);
    s->calls.push_back(c->pixel);
    s->last = *c;
  }
  XColor last{};

  CmapShell(int entries, std::vector<Arg> args = {}) {
    App& a = TheApp();
    visual = *DefaultVisual(a.dpy, DefaultScreen(a.dpy));
    visual.map_entries = entries;
    top = XtVaAppCreateShell("cmapTest", "CmapTest", topLevelShellWidgetClass, a.dpy, XtNvisual,
                             &visual, XtNx, 0, XtNy, 0, nullptr);
    args.push_back(A(XtNforeground, 0xff0000));
    args.push_back(A(XtNbackground, 0xffffff));
    cmap = XtCreateManagedWidget("cedit", colormapWidgetClass, top, args.data(),
                                 static_cast<Cardinal>(args.size()));
    XtAddCallback(cmap, XtNcallback, OnSet, this);
    XtAddEventHandler(cmap, StructureNotifyMask, False, OnMap, this);
  }
  void Realize() {
    XtRealizeWidget(top);
    EXPECT_TRUE(PumpUntil([this] { return mapped; }));
    Pump();
  }
  ~CmapShell() {
    XtDestroyWidget(top);
    Pump();
  }
  ColormapPart& c() const { return (reinterpret_cast<ColormapWidget>(cmap))->colormap; }
  Window window() const { return XtWindow(cmap); }
};

TEST(ColormapWidget, GridShapeFollowsTheVisual) {
  struct Case {
    int entries, width, columns, rows, cellWidth;
  } cases[] = {
      {256, 0, 16, 16, 5},
      {64, 0, 8, 8, 5},
      {200, 0, 14, 15, 5},
      {256, 160, 16, 16, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.entries);
    std::vector<Arg> args;
    if (k.width) args.push_back(A(XtNwidth, k.width));
    CmapShell s(k.entries, args);
    EXPECT_EQ(s.c().cellCount, k.entries);
    EXPECT_EQ(s.c().columns, k.columns);
    EXPECT_EQ(s.c().rows, k.rows);
    EXPECT_EQ(s.c().cellWidth, k.cellWidth);
    EXPECT_EQ(s.c().cellHeight, 5);
    Dimension w = 0, h = 0;
    XtVaGetValues(s.cmap, XtNwidth, &w, XtNheight, &h, nullptr);
    EXPECT_EQ(w, k.width ? k.width : k.columns * 5);
    EXPECT_EQ(h, k.rows * 5);
  }
}

// Every cell is filled with its own pixel value, short of the gap of
// thickness + 1 on its right and bottom; the selected cell is outlined.
TEST(ColormapWidget, CellsAreDrawnInTheirPixels) {
  CmapShell s(200, {A(XtNcellWidth, 8), A(XtNcellHeight, 8), A(XtNcolor, 17)});
  s.Realize();
  Pixels win = Read(s.window(), 0, 0, 14 * 8, 15 * 8);
  ASSERT_FALSE(win.v.empty());
  int bad = 0;
  for (int p = 0; p < 14 * 15; p++) {  // the cells past 199 are drawn too
    int x0 = (p % 14) * 8, y0 = (p / 14) * 8;
    for (int y = 1; y < 5; y++)
      for (int x = 1; x < 5; x++)
        if (win.at(x0 + x, y0 + y) != static_cast<unsigned long>(p) && bad++ == 0)
          ADD_FAILURE() << "cell " << p << " shows 0x" << std::hex << win.at(x0 + x, y0 + y);
  }
  EXPECT_EQ(bad, 0);
  // The outline of cell 17 (column 3, row 1): h = 1, so its corner sits at
  // (23, 7) and it spans 8 pixels; the gap of the cells away from it is
  // background.
  EXPECT_EQ(win.at(23, 7), 0xff0000u);
  EXPECT_EQ(win.at(31, 15), 0xff0000u);
  EXPECT_EQ(win.at(27, 7), 0xff0000u);
  EXPECT_EQ(win.at(6, 6), 0xffffffu);
  EXPECT_EQ(win.at(6 + 8 * 8, 6 + 8 * 8), 0xffffffu);
}

// A thicker outline: fills shrink by thickness + 1 and the rectangle sits
// thickness / 2 + 1 up and left of its cell.
TEST(ColormapWidget, ThicknessWidensTheGapAndTheOutline) {
  CmapShell s(256,
              {A(XtNcellWidth, 10), A(XtNcellHeight, 10), A(XtNthickness, 3), A(XtNcolor, 17)});
  s.Realize();
  Pixels win = Read(s.window(), 0, 0, 160, 160);
  ASSERT_FALSE(win.v.empty());
  EXPECT_EQ(win.at(13, 13), 17u);        // inside cell 17 (column 1, row 1)
  EXPECT_EQ(win.at(18, 13), 0xff0000u);  // its right edge at x 18, 3 wide
  EXPECT_EQ(win.at(13, 8), 0xff0000u);   // its top edge at y 8
  EXPECT_EQ(win.at(35, 35), 0x33u);      // cell 51 filled to x 35
  EXPECT_EQ(win.at(36, 35), 0xffffffu);  // then the 4-pixel gap
  EXPECT_EQ(win.at(39, 39), 0xffffffu);
}

TEST(ColormapWidget, ClickSelectsTheCellAndReportsItsColour) {
  CmapShell s(256, {A(XtNcellWidth, 10), A(XtNcellHeight, 10)});
  s.Realize();
  Display* dpy = TheApp().dpy;
  dorvtest::ClickIn(dpy, s.window(), 3 * 10 + 4, 2 * 10 + 4);
  ASSERT_TRUE(PumpUntil([&] { return !s.calls.empty(); }));
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(s.calls[0], 35u);
  EXPECT_EQ(s.c().color, 35u);
  XColor want;
  want.pixel = 35;
  XQueryColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &want);
  EXPECT_EQ(s.last.red, want.red);
  EXPECT_EQ(s.last.green, want.green);
  EXPECT_EQ(s.last.blue, want.blue);
  EXPECT_EQ(s.last.flags, DoRed | DoGreen | DoBlue);
  Pixels win = Read(s.window(), 0, 0, 160, 160);
  EXPECT_EQ(win.at(29, 19), 0xff0000u);  // new outline
  EXPECT_EQ(win.at(8, 8), 0xffffffu);    // the old one at cell 0 rubbed out

  XColor got;
  ColormapGetColor(s.cmap, &got);
  EXPECT_EQ(got.pixel, 35u);
  EXPECT_EQ(got.blue, want.blue);
}

TEST(ColormapWidget, ClicksOffTheCellsAreIgnored) {
  // 14 columns of 10 pixels in a 150-pixel widget: x 140..149 is off the
  // grid; row 14 holds cells 196..209, of which 200 on do not exist.
  CmapShell s(200, {A(XtNwidth, 150), A(XtNcellHeight, 10), A(XtNcolor, 5)});
  s.Realize();
  ASSERT_EQ(s.c().cellWidth, 10);
  Display* dpy = TheApp().dpy;
  dorvtest::ClickIn(dpy, s.window(), 145, 5);
  dorvtest::ClickIn(dpy, s.window(), 5 * 10 + 5, 14 * 10 + 5);  // cell 201
  dorvtest::ClickIn(dpy, s.window(), 3 * 10 + 5, 14 * 10 + 5);  // cell 199, taken
  ASSERT_TRUE(PumpUntil([&] { return !s.calls.empty(); }));
  Pump();
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(s.calls[0], 199u);
}

TEST(ColormapWidget, SettingColorMovesTheHighlightWithoutCallback) {
  CmapShell s(256, {A(XtNcellWidth, 10), A(XtNcellHeight, 10), A(XtNcolor, 0)});
  s.Realize();
  XtVaSetValues(s.cmap, XtNcolor, static_cast<Pixel>(18), nullptr);
  Pump();
  EXPECT_TRUE(s.calls.empty());
  Pixels win = Read(s.window(), 0, 0, 160, 160);
  EXPECT_EQ(win.at(19, 9), 0xff0000u);  // cell 18 = column 2, row 1
  EXPECT_EQ(win.at(8, 8), 0xffffffu);
  if (const char* shot = getenv("DORV_COLORMAP_SHOT"))
    dorvtest::Screenshot(TheApp().dpy, s.window(), shot);
}

}  // namespace

namespace {

// A writable cell of a PseudoColor colormap takes a stored colour, which the
// widget then reports.
TEST(ColormapWidget, StoreColorWritesTheSelectedCell) {
  dorvtest::XvfbServer server(8);
  ASSERT_TRUE(server.ok());
  int argc = 0;
  Display* dpy = XtOpenDisplay(TheApp().app, server.name().c_str(), "painttest", "PaintTest",
                               nullptr, 0, &argc, nullptr);
  ASSERT_NE(dpy, nullptr);
  ExtraDisplay() = dpy;
  Colormap cmap = DefaultColormap(dpy, DefaultScreen(dpy));
  unsigned long cell = 0;
  ASSERT_TRUE(XAllocColorCells(dpy, cmap, False, nullptr, 0, &cell, 1));
  {
    Widget top =
        XtAppCreateShell("cmapTest", "CmapTest", topLevelShellWidgetClass, dpy, nullptr, 0);
    Widget w = XtVaCreateManagedWidget("cedit", colormapWidgetClass, top, XtNcolor,
                                       static_cast<Pixel>(cell), nullptr);
    EXPECT_EQ(reinterpret_cast<ColormapWidget>(w)->colormap.cellCount, 256);
    XColor c = {};
    c.red = 0x1200;
    c.green = 0x3400;
    c.blue = 0x5600;
    ColormapStoreColor(w, &c);
    XColor got;
    ColormapGetColor(w, &got);
    EXPECT_EQ(got.pixel, cell);
    EXPECT_EQ(got.red >> 8, 0x12);
    EXPECT_EQ(got.green >> 8, 0x34);
    EXPECT_EQ(got.blue >> 8, 0x56);
    XtDestroyWidget(top);
  }
  Pump();
  ExtraDisplay() = nullptr;
  XtCloseDisplay(dpy);
}

}  // namespace
