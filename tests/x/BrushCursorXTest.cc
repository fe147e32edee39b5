// The brush outline: its unit edges against a slow model of the boundary,
// and on a canvas under the real pointer: shown only when zoomed, hidden
// while a button is down, gone when the pointer leaves or the tool changes.
#include <memory>
#include <set>
#include <tuple>

#include "PaintTestShell.h"
// after gtest, which the X headers' macros would trip
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "tools/Brush.h"
#include "tools/BrushCursor.h"

using namespace painttest;

namespace {

using Edge = std::tuple<int, int, int, int>;

// Rows of '#' (set) and '.' (clear).
struct Shape {
  std::vector<std::string> rows;
  int W() const { return static_cast<int>(rows[0].size()); }
  int H() const { return static_cast<int>(rows.size()); }
  bool Set(int x, int y) const {
    return x >= 0 && y >= 0 && x < W() && y < H() && rows[y][x] == '#';
  }
};

Pixmap Bitmap(const Shape& s) {
  Display* dpy = TheApp().dpy;
  Pixmap p = XCreatePixmap(dpy, DefaultRootWindow(dpy), static_cast<unsigned>(s.W()),
                           static_cast<unsigned>(s.H()), 1);
  GC gc = XCreateGC(dpy, p, 0, nullptr);
  XSetForeground(dpy, gc, 0);
  XFillRectangle(dpy, p, gc, 0, 0, static_cast<unsigned>(s.W()), static_cast<unsigned>(s.H()));
  XSetForeground(dpy, gc, 1);
  for (int y = 0; y < s.H(); y++)
    for (int x = 0; x < s.W(); x++)
      if (s.Set(x, y)) XDrawPoint(dpy, p, gc, x, y);
  XFreeGC(dpy, gc);
  return p;
}

// Every side of a set pixel that faces a clear one, as an edge between pixel corners.
std::multiset<Edge> ModelEdges(const Shape& s) {
  std::multiset<Edge> out;
  int cx = s.W() / 2, cy = s.H() / 2;
  for (int y = 0; y < s.H(); y++)
    for (int x = 0; x < s.W(); x++) {
      if (!s.Set(x, y)) continue;
      int l = x - cx, t = y - cy;
      if (!s.Set(x - 1, y)) out.insert({l, t, l, t + 1});
      if (!s.Set(x + 1, y)) out.insert({l + 1, t, l + 1, t + 1});
      if (!s.Set(x, y - 1)) out.insert({l, t, l + 1, t});
      if (!s.Set(x, y + 1)) out.insert({l, t + 1, l + 1, t + 1});
    }
  return out;
}

BrushOutlineEntry* EntryOf(Widget w) {
  for (BrushOutlineEntry* e = brushOutlineList; e; e = e->next)
    if (e->widget == w) return e;
  return nullptr;
}

}  // namespace

TEST(BrushOutlineBuild, EdgesAreTheShapesBoundary) {
  Shell s;
  s.Realize();
  const Shape shapes[] = {
      {{"###", "###", "###"}},  // 12 edges
      {{"###", "#.#", "###"}},  // and 4 around the hole
      {{"#"}},
      {{".##.", "####", "#..#"}},  // even width: centre at (2, 1)
      {{"#.#", ".#.", "#.#"}},     // corners touch only
      {{"....", ".##.", "...."}},
  };
  for (const Shape& sh : shapes) {
    SCOPED_TRACE(sh.rows[0]);
    Pixmap p = Bitmap(sh);
    BrushOutlineSegments v{};
    BrushOutlineBuild(s.paint, p, &v);
    std::multiset<Edge> got;
    for (int i = 0; i < v.count; i++)
      got.insert({v.data[i].x1, v.data[i].y1, v.data[i].x2, v.data[i].y2});
    EXPECT_EQ(got, ModelEdges(sh));
    EXPECT_GE(v.capacity, v.count);
    XtFree(reinterpret_cast<char*>(v.data));
    XFreePixmap(TheApp().dpy, p);
  }
  Pixmap solid = Bitmap({{"###", "###", "###"}});
  BrushOutlineSegments v{};
  BrushOutlineBuild(s.paint, solid, &v);
  EXPECT_EQ(v.count, 12);
  XtFree(reinterpret_cast<char*>(v.data));
  XFreePixmap(TheApp().dpy, solid);
}

namespace {

struct OutlineInput : testing::Test {
  std::unique_ptr<Shell> s;
  Pixmap start = None;
  void* tool = nullptr;
  int zoom = 1;

  void Make(int z, int brush = 2) {
    zoom = z;
    start = MakePixmap(30, 30, [](int, int) { return kWhite; });
    s = std::make_unique<Shell>(std::vector<Arg>{A(XtNpixmap, static_cast<XtArgVal>(start)),
                                                 A(XtNundoSize, 4), A(XtNzoom, z)});
    s->Realize();
    XSetForeground(D(), s->pw()->paint.primaryGC, 0xff0000);
    XSetFillStyle(D(), s->pw()->paint.primaryGC, FillSolid);
    if (!currentBrush) BrushTableInit(s->paint);
    currentBrush = &brushTable[brush];  // 2: a 3 x 3 square
    BrushMakeShape(s->paint, currentBrush);
    tool = brushToolOps.attach(s->paint);
    Pump();
  }
  void TearDown() override {
    if (tool) brushToolOps.detach(s->paint, tool);
    tool = nullptr;
    Widget w = s ? s->paint : nullptr;
    s.reset();
    if (w) {
      EXPECT_EQ(EntryOf(w), nullptr) << "the widget's destruction removes its outline";
    }
    if (start) XFreePixmap(D(), start);
    start = None;
    currentBrush = &brushTable[0];
    brushOutlineButtonDown = False;
  }
  Display* D() { return TheApp().dpy; }
  void MoveTo(int wx, int wy) {
    int rx, ry;
    dorvtest::RootPosition(D(), s->window(), wx, wy, &rx, &ry);
    dorvtest::MovePointer(D(), rx, ry);
    Pump();
  }
  void MoveAway() {
    Screen* scr = DefaultScreenOfDisplay(D());
    dorvtest::MovePointer(D(), WidthOfScreen(scr) - 2, HeightOfScreen(scr) - 2);
    Pump();
  }
  Pixels Picture() { return Read(PaintCurrentPicture(s->paint), 0, 0, 30, 30); }
  // Window pixels that differ from the picture's rendering; all must lie on
  // the square of the 3 x 3 brush around cell (cx, cy) when one is given.
  int Outline(int cx = -1, int cy = -1) {
    Pixels win = Read(s->window(), 0, 0, 30 * zoom, 30 * zoom);
    Pixels pic = Picture();
    int n = 0;
    int lo = (cx - 1) * zoom, hi = (cx + 2) * zoom, loY = (cy - 1) * zoom, hiY = (cy + 2) * zoom;
    for (int Y = 0; Y < win.height; Y++)
      for (int X = 0; X < win.width; X++) {
        if (win.at(X, Y) == Expected(pic, zoom, false, 0, 0, X, Y)) continue;
        n++;
        bool onSquare = X >= lo && X <= hi && Y >= loY && Y <= hiY &&
                        (X == lo || X == hi || Y == loY || Y == hiY);
        if (cx >= 0) {
          EXPECT_TRUE(onSquare) << "(" << X << ", " << Y << ")";
        }
      }
    return n;
  }
};

}  // namespace

TEST_F(OutlineInput, NoOutlineAtZoomOne) {
  Make(1);
  EXPECT_EQ(EntryOf(s->paint), nullptr);
  MoveTo(12, 12);
  EXPECT_EQ(Outline(), 0);
}

TEST_F(OutlineInput, FollowsThePointerOnTheZoomedGrid) {
  Make(4);
  ASSERT_NE(EntryOf(s->paint), nullptr);
  MoveTo(4 * 10 + 1, 4 * 10 + 2);
  EXPECT_GT(Outline(10, 10), 12) << "the outline of the brush around the pointer's cell";
  // For a person to look at: DORV_OUTLINE_SHOT names the PNG to write.
  if (const char* shot = getenv("DORV_OUTLINE_SHOT")) dorvtest::Screenshot(D(), s->window(), shot);
  // Within the same cell it stays where it is; erasing and drawing again.
  MoveTo(4 * 10 + 3, 4 * 10 + 3);
  EXPECT_GT(Outline(10, 10), 12);
  MoveTo(4 * 20 + 2, 4 * 15 + 1);
  EXPECT_GT(Outline(20, 15), 12) << "and nothing is left at the old place";
  MoveAway();
  EXPECT_EQ(Outline(), 0) << "leaving the window takes it away";
}

TEST_F(OutlineInput, HiddenWhileAButtonIsDown) {
  Make(4);
  MoveTo(4 * 10 + 1, 4 * 10 + 1);
  ASSERT_GT(Outline(10, 10), 0);
  dorvtest::ButtonDown(D(), 1);
  Pump();
  EXPECT_EQ(Picture().at(10, 10), 0xff0000u) << "the stamp";
  EXPECT_EQ(Outline(), 0) << "no outline over the stroke";
  MoveTo(4 * 14 + 1, 4 * 10 + 1);
  EXPECT_EQ(Outline(), 0);
  dorvtest::ButtonUp(D(), 1);
  Pump();
  EXPECT_GT(Outline(14, 10), 12) << "back at the release";
}

TEST_F(OutlineInput, SwitchingToolsStopsItAndZoomingAgainResumes) {
  Make(4);
  MoveAway();
  brushToolOps.detach(s->paint, tool);
  tool = nullptr;
  ASSERT_NE(EntryOf(s->paint), nullptr) << "kept for a later enable";
  MoveTo(4 * 10 + 1, 4 * 10 + 1);
  EXPECT_EQ(Outline(), 0);
  MoveAway();
  tool = brushToolOps.attach(s->paint);
  MoveTo(4 * 12 + 1, 4 * 12 + 1);
  EXPECT_GT(Outline(12, 12), 12);
  MoveAway();
}

// Unit edges drawn one by one with exclusive-or toggle their shared corners
// twice; the outline must differ from the picture at every pixel of the
// zoomed boundary and nowhere else.
TEST_F(OutlineInput, EveryPixelOfTheBoundaryShows) {
  for (int brush : {2, 0, 7, 15}) {
    for (int z : {2, 4, 7}) {
      SCOPED_TRACE(testing::Message() << "brush " << brush << " zoom " << z);
      Make(z, brush);
      const BrushShape* b = currentBrush;
      Shape sh;
      for (int y = 0; y < b->height; y++) {
        std::string row;
        for (int x = 0; x < b->width; x++) row += b->intensity[y * b->width + x] ? '#' : '.';
        sh.rows.push_back(row);
      }
      const int cell = 14;
      MoveTo(z * cell + z / 2, z * cell + z / 2);
      std::set<std::pair<int, int>> path;
      for (const Edge& e : ModelEdges(sh)) {
        auto [x1, y1, x2, y2] = e;
        for (int X = x1 * z; X <= x2 * z; X++)
          for (int Y = y1 * z; Y <= y2 * z; Y++) path.insert({X + cell * z, Y + cell * z});
      }
      Pixels win = Read(s->window(), 0, 0, 30 * z, 30 * z);
      Pixels pic = Picture();
      int missing = 0, stray = 0;
      for (int Y = 0; Y < win.height; Y++)
        for (int X = 0; X < win.width; X++) {
          bool differs = win.at(X, Y) != Expected(pic, z, false, 0, 0, X, Y);
          bool on = path.count({X, Y}) > 0;
          missing += on && !differs;
          stray += differs && !on;
        }
      EXPECT_EQ(missing, 0) << "boundary pixels the outline leaves out";
      EXPECT_EQ(stray, 0);
      MoveAway();
      TearDown();
    }
  }
}
