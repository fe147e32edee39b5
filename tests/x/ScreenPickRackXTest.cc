// The pot rack's "Pick from screen": the picked colour becomes the current
// pot, a new one when the rack has none of that colour.
#include <memory>
#include <vector>

#include "PaintTestShell.h"
#include "ScreenClicker.h"

#include <X11/Xaw/Box.h>

#include "canvas/Canvas.h"
#include "canvas/PotRack.h"
#include "image/Palette.h"
#include "paint/Paint.h"

using namespace painttest;

namespace {

TEST(ScreenPickRack, PickedColourBecomesTheCurrentPot) {
  Display* dpy = TheApp().dpy;
  Display* ctl = XOpenDisplay(dorvtest::DefaultServer().name().c_str());
  ASSERT_NE(ctl, nullptr);
  Shell s({A(XtNdrawWidth, 20), A(XtNdrawHeight, 20)});
  Widget rackShell =
      XtAppCreateShell("rackTest", "RackTest", topLevelShellWidgetClass, dpy, nullptr, 0);
  CanvasWindow win{};
  win.paint = s.paint;
  Colormap cmap = None;
  XtVaGetValues(s.paint, XtNcolormap, &cmap, nullptr);
  win.palette = PaletteOfWidget(s.paint, cmap);
  if (!win.palette) win.palette = PaletteDefaultMap(s.paint);
  win.rack = XtVaCreateManagedWidget("patternRack", boxWidgetClass, rackShell, nullptr);
  s.Realize();
  XtRealizeWidget(rackShell);
  Pump();

  // Two swatches on the screen: one on the default colormap, one on its own.
  Window root = DefaultRootWindow(dpy);
  Colormap own = XCreateColormap(dpy, root, DefaultVisual(dpy, DefaultScreen(dpy)), AllocNone);
  auto swatch = [&](int x, unsigned long pixel, Colormap map) {
    XSetWindowAttributes at;
    at.background_pixel = pixel;
    at.override_redirect = True;
    at.colormap = map;
    Window w = XCreateWindow(dpy, root, x, 600, 30, 30, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel | CWOverrideRedirect | CWColormap, &at);
    XMapRaised(dpy, w);
    return w;
  };
  swatch(800, 0x336699, DefaultColormap(dpy, DefaultScreen(dpy)));
  swatch(900, 0xcc8844, own);
  XSync(dpy, False);
  Pump();

  auto pick = [&](int x) {
    ScreenClicker k(ctl, dpy, x, 615);
    lookupCallback(nullptr, &win, nullptr);
    EXPECT_EQ(k.steps(), 3u);
    Pump();
  };
  // The current primary pot sets the drawing colour.
  auto drawing = [&] { return s.pw()->paint.foreground; };
  pick(815);
  EXPECT_EQ(drawing(), 0x336699u);
  int before = PotsOfWindow(&win, nullptr, 0);
  EXPECT_EQ(before, 1);
  pick(915);
  XColor c;
  c.pixel = drawing();
  XQueryColor(dpy, cmap, &c);
  EXPECT_EQ(c.red >> 8, 0xcc);
  EXPECT_EQ(c.green >> 8, 0x88);
  EXPECT_EQ(c.blue >> 8, 0x44);
  EXPECT_EQ(PotsOfWindow(&win, nullptr, 0), before + 1);
  // The first colour again: its pot comes back, no new one.
  pick(815);
  EXPECT_EQ(drawing(), 0x336699u);
  EXPECT_EQ(PotsOfWindow(&win, nullptr, 0), before + 1);
  XtDestroyWidget(rackShell);
  Pump();
  XCloseDisplay(ctl);
}

}  // namespace
