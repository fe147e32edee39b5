// A Paint widget with a shape tool attached, driven through real pointer
// input, and a model pixmap on which the expected strokes are drawn with
// plain Xlib calls for comparison.
#pragma once

#include <memory>

#include "PaintTestShell.h"
// after gtest, which the X headers' macros would trip
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Undo.h"
#include "tools/DrawSettings.h"
#include "tools/ToolSupport.h"

namespace shapetest {

using namespace painttest;

constexpr unsigned long kRed = 0xff0000, kBlue = 0x0000ff;
constexpr int kW = 80, kH = 60;

struct ToolPair {
  void* (*attach)(Widget);
  void (*detach)(Widget, void*);
};

struct ShapeFixture : testing::Test {
  std::unique_ptr<Shell> s;
  Pixmap start = None, model = None;
  GC modelGC = nullptr;  // foreground red (primary) unless changed
  ToolPair tool{};
  void* state = nullptr;
  int zoom = 1;
  int lineWidth = 0;
  int winW = 0, winH = 0, panX = 0, panY = 0;
  std::vector<GC> pens;
  Pixels initial;  // the picture before any stroke

  Display* D() { return TheApp().dpy; }

  // background: white, or a busy pattern where raster operations matter.
  // pan: a window of half the picture showing it from (panX, panY).
  void Make(ToolPair t, int z = 1, int lw = 0, bool busy = false, bool pan = false) {
    zoom = z;
    winW = pan ? kW / 2 : kW * z;
    winH = pan ? kH / 2 : kH * z;
    lineWidth = lw;
    tool = t;
    auto colour = busy ? Busy : [](int, int) { return kWhite; };
    start = MakePixmap(kW, kH, colour);
    model = MakePixmap(kW, kH, colour);
    s = std::make_unique<Shell>(
        std::vector<Arg>{A(XtNpixmap, static_cast<XtArgVal>(start)), A(XtNundoSize, 4),
                         A(XtNzoom, z), A(XtNforeground, static_cast<XtArgVal>(kRed)),
                         A(XtNlineForeground, static_cast<XtArgVal>(kBlue)), A(XtNlineWidth, lw),
                         A(XtNwidth, winW), A(XtNheight, winH)});
    s->Realize();
    if (pan) {
      panX = kW / 4;
      panY = kH / 4;
      XtVaSetValues(s->paint, XtNzoomX, panX, XtNzoomY, panY, nullptr);
    }
    // The widget starts black whatever it is created with.
    XtVaSetValues(s->paint, XtNforeground, kRed, XtNlineForeground, kBlue, nullptr);
    modelGC = XCreateGC(D(), model, 0, nullptr);
    XSetForeground(D(), modelGC, kRed);
    XSetLineAttributes(D(), modelGC, static_cast<unsigned>(lw), LineSolid, CapRound, JoinMiter);
    state = tool.attach ? tool.attach(s->paint) : nullptr;
    Pump();
    initial = Picture();
  }
  void Detach() {
    if (state && s) tool.detach(s->paint, state);
    state = nullptr;
    Pump();
  }
  void TearDown() override {
    Detach();
    gcFunction = GXcopy;
    panX = panY = 0;
    if (s) {
      XSetFunction(D(), s->pw()->paint.primaryGC, GXcopy);
      XSetFunction(D(), s->pw()->paint.secondaryGC, GXcopy);
    }
    s.reset();
    if (modelGC) XFreeGC(D(), modelGC);
    for (GC g : pens) XFreeGC(D(), g);
    pens.clear();
    if (start) XFreePixmap(D(), start);
    if (model) XFreePixmap(D(), model);
    modelGC = nullptr;
    start = model = None;
  }

  // A model GC of the given colour, drawing like the widget's GCs.
  GC Pen(unsigned long colour) {
    GC g = XCreateGC(D(), model, 0, nullptr);
    XSetForeground(D(), g, colour);
    XSetLineAttributes(D(), g, static_cast<unsigned>(lineWidth), LineSolid, CapRound, JoinMiter);
    pens.push_back(g);
    return g;
  }

  // Window position of the centre of picture pixel (x, y).
  int Wx(int x) const { return (x - panX) * zoom + zoom / 2; }
  int Wy(int y) const { return (y - panY) * zoom + zoom / 2; }
  void Move(int x, int y) {
    int rx, ry;
    dorvtest::RootPosition(D(), s->window(), Wx(x), Wy(y), &rx, &ry);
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
  void Shift(bool down) {
    XTestFakeKeyEvent(D(), XKeysymToKeycode(D(), XK_Shift_L), down, 0);
    XFlush(D());
    Pump();
  }
  // Press at (x0, y0), move in steps to (x1, y1); the button stays down.
  void DragHeld(int x0, int y0, int x1, int y1, unsigned b = 1, int steps = 6) {
    Move(x0, y0);
    Down(b);
    for (int i = 1; i <= steps; i++) Move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  }
  void Drag(int x0, int y0, int x1, int y1, unsigned b = 1, int steps = 6) {
    DragHeld(x0, y0, x1, y1, b, steps);
    Up(b);
  }
  void Click(int x, int y, unsigned b = 1) {
    Move(x, y);
    Down(b);
    Up(b);
  }

  Pixels Picture() { return Read(PaintCurrentPicture(s->paint), 0, 0, kW, kH); }
  Pixels Model() { return Read(model, 0, 0, kW, kH); }
  Pixels Window() { return Read(s->window(), 0, 0, winW, winH); }

  // Pixels of the picture that differ from the model; reports the first.
  int PictureMismatches() {
    Pixels a = Picture(), b = Model();
    int bad = 0;
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++)
        if (a.at(x, y) != b.at(x, y)) {
          if (bad == 0)
            ADD_FAILURE() << "picture (" << x << ", " << y << ") is 0x" << std::hex << a.at(x, y)
                          << ", want 0x" << b.at(x, y) << std::dec;
          bad++;
        }
    return bad;
  }
  // The window shows exactly the picture: no band left, the stroke shown.
  int WindowMismatches() { return Mismatches(Window(), Picture(), zoom, false, panX, panY); }
  // The same count without reporting: for a band that should show.
  int WindowDifferences() {
    Pixels w = Window(), p = Picture();
    int n = 0;
    for (int Y = 0; Y < w.height; Y++)
      for (int X = 0; X < w.width; X++)
        n += w.at(X, Y) != Expected(p, zoom, false, panX, panY, X, Y);
    return n;
  }
  int Count(const Pixels& p, unsigned long colour) {
    int n = 0;
    for (unsigned long v : p.v) n += v == colour;
    return n;
  }
  void Undo() {
    UndoRevert(s->paint);
    Pump();
  }
  bool PictureIsStart() { return Picture().v == initial.v; }
};

}  // namespace shapetest
