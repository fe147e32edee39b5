// The pattern editor on a real server: opening on a pot's pattern or a new
// one, the size menu and prompt checks, a pencil stroke through the server's
// input landing in the pattern, and OK and Cancel reaching the rack or not.
#include "PaintTestShell.h"
#include "ScreenClicker.h"

#include <X11/Xaw/Box.h>
#include <X11/Xaw/Toggle.h>

#include <memory>
#include <string>

#include "app/Menu.h"
#include "app/Prompt.h"
#include "canvas/Canvas.h"
#include "canvas/PotRack.h"
#include "dialogs/PatternEdit.h"
#include "image/Palette.h"
#include "paint/Paint.h"
#include "tools/Pencil.h"

using namespace painttest;

namespace {

// A canvas's Paint widget with a rack of two pots: a 16 x 16 red-and-blue
// pattern and a solid one.
struct Rack {
  std::unique_ptr<Shell> s;
  CanvasWindow win{};
  Widget rackShell = nullptr;
  Rack() {
    s = std::make_unique<Shell>(std::vector<Arg>{A(XtNdrawWidth, 20), A(XtNdrawHeight, 20)});
    rackShell = XtAppCreateShell("rackTest", "RackTest", topLevelShellWidgetClass,
                                 XtDisplay(s->top), nullptr, 0);
    win.paint = s->paint;
    Colormap cmap = None;
    XtVaGetValues(s->paint, XtNcolormap, &cmap, nullptr);
    win.palette = PaletteOfWidget(s->paint, cmap);
    if (!win.palette) win.palette = PaletteDefaultMap(s->paint);
    win.rack = XtVaCreateManagedWidget("patternRack", boxWidgetClass, rackShell, nullptr);
    s->Realize();
    XtRealizeWidget(rackShell);
    CanvasWindow* keep = potCurrentWindow;
    potCurrentWindow = &win;
    PotCreate(nullptr, s->paint,
              MakePixmap(16, 16, [](int x, int) { return x < 8 ? 0xff0000ul : 0x0000fful; }), 0);
    PotCreate(nullptr, s->paint, None, 0x00ff00);
    potCurrentWindow = keep;
    Pump();
  }
  ~Rack() {
    while (PatternEditor* e = PatternEditorOfShell(nullptr))
      patternCloseCallback(nullptr, e, nullptr);
    XtDestroyWidget(rackShell);
    Pump();
  }
  std::vector<Pot*> Pots() {
    Pump();
    int n = PotsOfWindow(&win, nullptr, 0);
    std::vector<Pot*> v(static_cast<size_t>(n));
    PotsOfWindow(&win, v.data(), n);
    return v;
  }
};

int DrawWidth(Widget paint) {
  int w = 0;
  XtVaGetValues(paint, XtNdrawWidth, &w, nullptr);
  return w;
}

Widget WidgetShellOfEditor(PatternEditor* e) {
  Widget w = e->zoomPaint;
  while (!XtIsShell(w)) w = XtParent(w);
  return w;
}

Pixels Picture(PatternEditor* e) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(e->zoomPaint);
  return Read(pw->paint.picture, 0, 0, pw->paint.drawWidth, pw->paint.drawHeight);
}

}  // namespace

TEST(PatternEditor, NewPatternStartsAt24AndSizesMoveTheMark) {
  Rack r;
  ASSERT_EQ(r.Pots().size(), 2u);
  PatternEditorOpen(r.s->paint, None, r.win.primaryAnchor);
  PatternEditor* e = PatternEditorOfShell(nullptr);
  ASSERT_NE(e, nullptr);
  Pump();
  EXPECT_TRUE(e->isNew);
  EXPECT_EQ(DrawWidth(e->zoomPaint), 24);
  EXPECT_EQ(e->markedItem, e->sizeItems[1]);
  EXPECT_TRUE(MenuIsMarked(e->sizeItems[1]));

  patternSizeItemCallback(e->sizeItems[4], e, nullptr);
  EXPECT_EQ(DrawWidth(e->zoomPaint), 64);
  EXPECT_EQ(DrawWidth(e->normPaint), 64);
  EXPECT_EQ(e->markedItem, e->sizeItems[4]);
  EXPECT_FALSE(MenuIsMarked(e->sizeItems[1]));
  patternSizeItemCallback(e->sizeItems[4], e, nullptr);  // again: nothing
  EXPECT_EQ(DrawWidth(e->zoomPaint), 64);

  // Sizes from the prompt: the five listed mark their item, others "other".
  PatternMarkSize(e, 20, 20);
  EXPECT_EQ(e->markedItem, e->sizeItems[5]);
  PatternMarkSize(e, 32, 32);
  EXPECT_EQ(e->markedItem, e->sizeItems[2]);

  // Cancel leaves the rack as it was.
  patternCloseCallback(nullptr, e, nullptr);
  EXPECT_EQ(PatternEditorOfShell(nullptr), nullptr);
  EXPECT_EQ(r.Pots().size(), 2u);
}

TEST(PatternEditor, SizePromptChecksItsBounds) {
  Rack r;
  PatternEditorOpen(r.s->paint, None, r.win.primaryAnchor);
  PatternEditor* e = PatternEditorOfShell(nullptr);
  ASSERT_NE(e, nullptr);
  struct Case {
    const char *w, *h;
    int want;
    int marked;
  } cases[] = {
      {"128", "128", 128, 5}, {"129", "20", 128, 5}, {"0", "20", 128, 5},
      {"20", "-3", 128, 5},   {"20", "20", 20, 5},   {"32", "32", 32, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.w) + "x" + k.h);
    PromptField f[2] = {
        {(String) "Width:", 4, const_cast<char*>(""), const_cast<String>(k.w), nullptr},
        {(String) "Height:", 4, const_cast<char*>(""), const_cast<String>(k.h), nullptr}};
    PromptInfo info = {const_cast<char*>(""), 2, f};
    patternSizeOkProc(nullptr, e, &info);
    Pump();
    EXPECT_EQ(DrawWidth(e->zoomPaint), k.want);
    EXPECT_EQ(DrawWidth(e->normPaint), k.want) << "the view follows";
    EXPECT_EQ(e->markedItem, e->sizeItems[k.marked]);
  }
}

// Edit the red/blue pot: a pencil stroke dragged through the zoomed view
// lands in the pattern, and OK hands it to that pot even with the other pot
// current.
TEST(PatternEditor, StrokeInTheZoomedViewReachesThePotOnOk) {
  Rack r;
  auto pots = r.Pots();
  ASSERT_EQ(pots.size(), 2u);
  Pot* edited = pots[0];
  Pixmap before = edited->pattern;
  // The zoom as the fallback resources give it.
  XrmDatabase db = XtDatabase(TheApp().dpy);
  XrmPutLineResource(&db, "*pattern*paint.zoom: 6");
  PatternEditorOpen(r.s->paint, edited->pattern, edited->primaryToggle);
  PatternEditor* e = PatternEditorOfShell(nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->isNew);
  int zoom = 0;
  XtVaGetValues(e->zoomPaint, XtNzoom, &zoom, nullptr);
  ASSERT_EQ(zoom, 6);
  Widget shell = XtParent(e->zoomPaint);
  while (!XtIsShell(shell)) shell = XtParent(shell);
  ASSERT_TRUE(PumpUntil([&] {
    XWindowAttributes a;
    return XtIsRealized(e->zoomPaint) &&
           XGetWindowAttributes(XtDisplay(shell), XtWindow(e->zoomPaint), &a) &&
           a.map_state == IsViewable;
  }));
  EXPECT_EQ(DrawWidth(e->zoomPaint), 16);
  EXPECT_EQ(e->markedItem, e->sizeItems[0]);
  EXPECT_EQ(e->colormapWidget, nullptr) << "TrueColor: the picker only";
  EXPECT_NE(e->pickerForm, nullptr);
  Pixels start = Picture(e);
  ASSERT_EQ(start.width, 16);
  EXPECT_EQ(start.at(2, 5), 0xff0000u);
  EXPECT_EQ(start.at(12, 5), 0x0000ffu);

  // Drawing colour: black from the pot rack's palette.
  XColor black = {};
  Pixel blackPixel = PalettePixelOf(r.win.palette, &black);
  PatternSetColor(e, blackPixel);
  void* pencil = PencilToolAttach(e->zoomPaint);
  Display* dpy = TheApp().dpy;
  int rx, ry;
  Pump();
  dorvtest::RootPosition(dpy, XtWindow(e->zoomPaint), 0, 0, &rx, &ry);
  // Row 5 from column 1 to column 14, at the cells' centres.
  dorvtest::Drag(dpy, rx + 1 * 6 + 3, ry + 5 * 6 + 3, rx + 14 * 6 + 3, ry + 5 * 6 + 3);
  bool landed = PumpUntil([&] { return Picture(e).at(14, 5) == 0; });
  if (const char* shot = getenv("DORV_PATTERN_SHOT"))
    dorvtest::Screenshot(dpy, XtWindow(shell), shot);
  ASSERT_TRUE(landed);
  Pixels drawn = Picture(e);
  for (int x = 1; x <= 14; x++) EXPECT_EQ(drawn.at(x, 5), 0u) << x;
  EXPECT_EQ(drawn.at(1, 4), 0xff0000u);
  EXPECT_EQ(drawn.at(14, 6), 0x0000ffu);
  PencilToolDetach(e->zoomPaint, pencil);

  XtVaSetValues(pots[1]->primaryToggle, XtNstate, True, nullptr);
  patternOkCallback(nullptr, e, nullptr);
  EXPECT_EQ(PatternEditorOfShell(nullptr), nullptr);
  auto after = r.Pots();
  ASSERT_EQ(after.size(), 2u) << "an edit adds no pot";
  ASSERT_NE(edited->pattern, None);
  EXPECT_NE(edited->pattern, before);
  Pixels stored = Read(edited->pattern, 0, 0, 16, 16);
  EXPECT_EQ(stored.at(7, 5), 0u);
  EXPECT_EQ(stored.at(2, 2), 0xff0000u);
}

TEST(PatternEditor, OkOnANewPatternAddsAPotBesideTheAnchor) {
  Rack r;
  PatternEditorOpen(r.s->paint, None, r.win.primaryAnchor);
  PatternEditor* e = PatternEditorOfShell(nullptr);
  ASSERT_NE(e, nullptr);
  patternSizeItemCallback(e->sizeItems[0], e, nullptr);
  patternOkCallback(nullptr, e, nullptr);
  auto pots = r.Pots();
  ASSERT_EQ(pots.size(), 3u);
  int sixteen = 0;
  for (Pot* p : pots)
    if (p->pattern != None && p->patternWidth == 16 && p != pots[0]) sixteen++;
  EXPECT_GE(sixteen, 1);
}

// The edited pot removed while the editor is open: OK keeps the work as a
// new pot instead of reaching for the gone toggle.
TEST(PatternEditor, OkAfterTheEditedPotWentAddsAPot) {
  Rack r;
  auto pots = r.Pots();
  ASSERT_EQ(pots.size(), 2u);
  PatternEditorOpen(r.s->paint, pots[0]->pattern, pots[0]->primaryToggle);
  PatternEditor* e = PatternEditorOfShell(nullptr);
  ASSERT_NE(e, nullptr);
  potRemoveCallback(nullptr, pots[0]->primaryToggle, nullptr);
  Pump();
  ASSERT_EQ(r.Pots().size(), 1u);
  EXPECT_EQ(e->rackToggle, nullptr);
  patternOkCallback(nullptr, e, nullptr);
  EXPECT_EQ(PatternEditorOfShell(nullptr), nullptr);
  auto after = r.Pots();
  ASSERT_EQ(after.size(), 2u);
  int patterns = 0;
  for (Pot* p : after) patterns += p->pattern != None && p->patternWidth == 16;
  EXPECT_EQ(patterns, 1);
}

// The canvas closing takes the editor's shell and its record with it.
TEST(PatternEditor, ClosingTheCanvasTakesTheEditor) {
  auto s = std::make_unique<Shell>(std::vector<Arg>{A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  s->Realize();
  PatternEditorOpen(s->paint, None, nullptr);
  ASSERT_NE(PatternEditorOfShell(nullptr), nullptr);
  Pump();
  s.reset();
  EXPECT_EQ(PatternEditorOfShell(nullptr), nullptr);
}

// On a PseudoColor screen the editor has the colour-cell grid, and a click
// on a cell makes that cell the drawing colour.
TEST(PatternEditor, CellGridChoosesTheDrawingColourOnPseudoColor) {
  dorvtest::XvfbServer server(8);
  ASSERT_TRUE(server.ok());
  int argc = 0;
  Display* dpy = XtOpenDisplay(TheApp().app, server.name().c_str(), "painttest", "PaintTest",
                               nullptr, 0, &argc, nullptr);
  ASSERT_NE(dpy, nullptr);
  ExtraDisplay() = dpy;
  {
    Shell s({A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)}, nullptr, dpy);
    s.Realize();
    ASSERT_NE(PaletteDefaultMap(s.paint), nullptr);  // the canvas's palette
    PatternEditorOpen(s.paint, None, nullptr);
    PatternEditor* e = PatternEditorOfShell(nullptr);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->colormapWidget, nullptr);
    EXPECT_NE(e->pickerForm, nullptr) << "PseudoColor has both choosers";
    ASSERT_TRUE(PumpUntil([&] {
      XWindowAttributes a;
      return XtIsRealized(e->colormapWidget) &&
             XGetWindowAttributes(dpy, XtWindow(e->colormapWidget), &a) &&
             a.map_state == IsViewable;
    }));
    Dimension w = 0;
    XtVaGetValues(e->colormapWidget, XtNwidth, &w, nullptr);
    ASSERT_EQ(w, 256);  // 16 columns of 16 pixels
    // Row 2, column 3: cell 35.
    dorvtest::ClickIn(dpy, XtWindow(e->colormapWidget), 3 * 16 + 8, 2 * 16 + 8);
    ASSERT_TRUE(PumpUntil([&] {
      Pixel fg = 0;
      XtVaGetValues(e->zoomPaint, XtNforeground, &fg, nullptr);
      return fg == 35;
    }));
    Pixel line = 0;
    XtVaGetValues(e->zoomPaint, XtNlineForeground, &line, nullptr);
    EXPECT_EQ(line, 35u);
    // The cells themselves show their own pixels.
    Pixels grid = Read(XtWindow(e->colormapWidget), 0, 0, 256, 256, dpy);
    EXPECT_EQ(grid.at(5 * 16 + 4, 7 * 16 + 4), 7u * 16 + 5);
    if (const char* shot = getenv("DORV_PATTERN8_SHOT"))
      dorvtest::Screenshot(dpy, XtWindow(WidgetShellOfEditor(e)), shot);
    patternCloseCallback(nullptr, e, nullptr);
  }
  Pump();
  ExtraDisplay() = nullptr;
  XtCloseDisplay(dpy);
}

// "grab" pastes what lies under a box of the pattern's size; "lookup" makes
// the colour under the pointer the drawing colour.
TEST(PatternEditor, GrabAndLookupTakeFromTheScreen) {
  Display* dpy = TheApp().dpy;
  Display* ctl = XOpenDisplay(dorvtest::DefaultServer().name().c_str());
  ASSERT_NE(ctl, nullptr);
  Rack r;
  Pot* pot = r.Pots()[0];
  PatternEditorOpen(r.s->paint, pot->pattern, pot->primaryToggle);
  PatternEditor* e = PatternEditorOfShell(nullptr);
  ASSERT_NE(e, nullptr);
  XSetWindowAttributes at;
  at.background_pixel = 0x336699;
  at.override_redirect = True;
  Window swatch = XCreateWindow(dpy, DefaultRootWindow(dpy), 900, 600, 60, 60, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &at);
  XMapRaised(dpy, swatch);
  XSync(dpy, False);
  Pump();

  {
    ScreenClicker k(ctl, dpy, 930, 630);
    patternGrabCallback(nullptr, e, nullptr);
    EXPECT_EQ(k.steps(), 3u);
  }
  Pump();
  Pixels pic = Picture(e);
  int bad = 0;
  for (unsigned long v : pic.v) bad += v != 0x336699u;
  EXPECT_EQ(bad, 0);

  {
    ScreenClicker k(ctl, dpy, 910, 610);
    patternLookupCallback(nullptr, e, nullptr);
    EXPECT_EQ(k.steps(), 3u);
  }
  Pump();
  Pixel fg = 0;
  XtVaGetValues(e->zoomPaint, XtNforeground, &fg, nullptr);
  EXPECT_EQ(fg & 0xffffff, 0x336699u);

  XDestroyWindow(dpy, swatch);
  XCloseDisplay(ctl);
}

// The rack's double click and "addPattern" open the editor.
TEST(PatternEditor, RackOpensItForPatternPotsAndNewPatterns) {
  Rack r;
  auto pots = r.Pots();
  ASSERT_EQ(pots.size(), 2u);
  editPattern(pots[0]->primaryToggle, nullptr, nullptr, nullptr);
  PatternEditor* e = PatternEditorOfShell(nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->isNew);
  EXPECT_EQ(e->rackToggle, pots[0]->primaryToggle);
  EXPECT_EQ(DrawWidth(e->zoomPaint), 16);
  patternCloseCallback(nullptr, e, nullptr);

  addPatternCallback(nullptr, &r.win, nullptr);
  e = PatternEditorOfShell(nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->isNew);
  EXPECT_EQ(e->rackToggle, r.win.primaryAnchor);
  EXPECT_EQ(e->owner, r.s->paint);
  patternCloseCallback(nullptr, e, nullptr);
  EXPECT_EQ(r.Pots().size(), 2u);
}
