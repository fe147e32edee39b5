// The Paint widget's picture on the real server: window pixels at every
// zoom with and without grid, refreshes, pan, grid switching.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "PaintTestShell.h"

#include "paint/Paint.h"
#include "paint/PaintRender.h"

using namespace painttest;

namespace {

// Compares window pixels with the picture they are drawn from. Most tests fill a pixmap with known
// colours, build a Paint widget from it, read picture and window back from the server and let
// Mismatches hold the window against a model of zoom, grid and pan. PaintZoom repeats this over a
// table of zooms and sizes, and ExpectBothPathsShowNarrowPixels does so on servers of other
// depths. Changes drawn straight into the picture must be reported with PaintRefreshRect and
// pumped before the window is read.
struct ZoomCase {
  int zoom;
  bool grid;
  int width, height;  // picture size: small ones go cell by cell, large by image
};

// googletest finds this by argument type and uses it to print the parameter of a failed case.
void PrintTo(const ZoomCase& c, std::ostream* os) {
  *os << "zoom " << c.zoom << (c.grid ? " grid " : " ") << c.width << "x" << c.height;
}

class PaintZoom : public testing::TestWithParam<ZoomCase> {};

// In the model a cell fills its whole square up to zoom 5; from 6 on its last row and column stay
// free. At zoom 8 that is 7 by 7 picture pixels, with the eighth showing background or, with the
// grid on, the line. At zoom 1 the grid draws nothing.
TEST_P(PaintZoom, WindowShowsEveryCell) {
  const ZoomCase& c = GetParam();
  Pixmap src = MakePixmap(c.width, c.height, Busy);
  Shell s({A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNzoom, c.zoom), A(XtNgrid, c.grid)});
  s.Realize();
  ASSERT_EQ(s.pw()->paint.drawWidth, c.width);
  Pixels want = Read(src, 0, 0, c.width, c.height);
  Pixels pic = Read(PaintCurrentPicture(s.paint), 0, 0, c.width, c.height);
  EXPECT_EQ(pic.v, want.v) << "picture differs from the pixmap it was made with";
  Pixels win = Read(s.window(), 0, 0, c.width * c.zoom, c.height * c.zoom);
  EXPECT_EQ(Mismatches(win, pic, c.zoom, c.grid), 0);

  // A change reported with a refresh shows through the (now stale) cache.
  Display* dpy = TheApp().dpy;
  GC gc = XCreateGC(dpy, PaintCurrentPicture(s.paint), 0, nullptr);
  XSetForeground(dpy, gc, 0xff0000);
  // Drawn behind the widget's back: until the refresh below names the same rectangle, in picture
  // coordinates, the widget has no notice of it. The rectangle fits the smallest picture, 20 by
  // 15.
  XFillRectangle(dpy, PaintCurrentPicture(s.paint), gc, 2, 1, 5, 4);
  XFreeGC(dpy, gc);
  XRectangle r = {2, 1, 5, 4};
  PaintRefreshRect(s.paint, &r, True);
  Pump();
  pic = Read(PaintCurrentPicture(s.paint), 0, 0, c.width, c.height);
  win = Read(s.window(), 0, 0, c.width * c.zoom, c.height * c.zoom);
  EXPECT_EQ(Mismatches(win, pic, c.zoom, c.grid), 0);
  XFreePixmap(dpy, src);
}

// googletest wants a distinct name of letters, digits and underscores for each case, such as
// z3grid20x15.
std::string ZoomName(const testing::TestParamInfo<ZoomCase>& i) {
  return "z" + std::to_string(i.param.zoom) + (i.param.grid ? "grid" : "plain") +
         std::to_string(i.param.width) + "x" + std::to_string(i.param.height);
}

// Zooms 3, 6 and 8 run at both sizes, with and without grid, so each drawing path meets each cell
// shape. The width 63 is 15 groups of four and 3 cells over.
INSTANTIATE_TEST_SUITE_P(Zooms, PaintZoom,
                         testing::Values(ZoomCase{1, false, 64, 48}, ZoomCase{1, true, 64, 48},
                                         ZoomCase{3, false, 20, 15}, ZoomCase{3, true, 20, 15},
                                         ZoomCase{3, false, 64, 48}, ZoomCase{3, true, 64, 48},
                                         ZoomCase{6, false, 20, 15}, ZoomCase{6, true, 20, 15},
                                         ZoomCase{6, false, 64, 48}, ZoomCase{6, true, 64, 48},
                                         ZoomCase{8, false, 20, 15}, ZoomCase{8, true, 20, 15},
                                         ZoomCase{8, false, 64, 48}, ZoomCase{8, true, 64, 48},
                                         // Every zoom of its own line maker, and one past
                                         // them, with a width that leaves cells after the
                                         // last group of four.
                                         ZoomCase{2, false, 63, 47}, ZoomCase{3, false, 63, 47},
                                         ZoomCase{4, false, 63, 47}, ZoomCase{5, true, 63, 47},
                                         ZoomCase{6, false, 63, 47}, ZoomCase{7, false, 63, 47},
                                         ZoomCase{8, false, 63, 47}, ZoomCase{9, false, 63, 47}),
                         ZoomName);

// At zoom 3 the lines cover part of each cell, so switching off has to bring picture pixels back;
// at zoom 8 they lie in the free row and column, which must return to background. The picture is
// read once, since the grid must not change it.
TEST(PaintRender, GridSwitchesOnAndOffThroughSetValues) {
  for (int z : {3, 8}) {
    SCOPED_TRACE(z);
    Pixmap src = MakePixmap(30, 20, Busy);
    Shell s({A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNzoom, z)});
    s.Realize();
    Pixels pic = Read(PaintCurrentPicture(s.paint), 0, 0, 30, 20);
    XtVaSetValues(s.paint, XtNgrid, True, nullptr);
    Pump();
    EXPECT_EQ(Mismatches(Read(s.window(), 0, 0, 30 * z, 20 * z), pic, z, true), 0);
    XtVaSetValues(s.paint, XtNgrid, False, nullptr);
    Pump();
    EXPECT_EQ(Mismatches(Read(s.window(), 0, 0, 30 * z, 20 * z), pic, z, false), 0);
    XFreePixmap(TheApp().dpy, src);
  }
}

// With pan (7, 5), window pixel (0, 0) shows picture pixel (7, 5), and the last cell, (19, 14),
// shows (26, 19). That is inside the 60 by 40 picture, so no background comes into view past an
// edge.
TEST(PaintRender, PanShowsThePictureFromThePanPosition) {
  for (int z : {1, 4}) {
    SCOPED_TRACE(z);
    Pixmap src = MakePixmap(60, 40, Busy);
    // The window is smaller than the picture, as in a scrolled canvas.
    Shell s({A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNzoom, z), A(XtNwidth, 20 * z),
             A(XtNheight, 15 * z)});
    s.Realize();
    XtVaSetValues(s.paint, XtNzoomX, 7, XtNzoomY, 5, nullptr);
    Pump();
    Pixels pic = Read(PaintCurrentPicture(s.paint), 0, 0, 60, 40);
    EXPECT_EQ(Mismatches(Read(s.window(), 0, 0, 20 * z, 15 * z), pic, z, false, 7, 5), 0);
    XFreePixmap(TheApp().dpy, src);
  }
}

TEST(PaintRender, PartialRedrawCoversExactlyTheTouchedCells) {
  Pixmap src = MakePixmap(20, 12, [](int, int) { return 0x3366ccul; });
  Shell s({A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNzoom, 8)});
  s.Realize();
  Display* dpy = TheApp().dpy;
  // Blanks the window without causing an expose event, so whatever is found afterwards was put
  // there by the redisplay below.
  XClearWindow(dpy, s.window());
  // In window pixels: columns 13 to 52 touch cells 13 / 8 = 1 to 52 / 8 = 6, rows 5 to 34 touch
  // cells 0 to 4.
  XRectangle r = {13, 5, 40, 30};  // cells (1, 0) to (6, 4)
  PaintRedisplay(s.paint, &r, False);
  Pump();
  Pixels win = Read(s.window(), 0, 0, 160, 96);
  for (int Y = 0; Y < 96; Y++)
    for (int X = 0; X < 160; X++) {
      int cx = X / 8, cy = Y / 8;
      // Touched cells are drawn whole, so pixel (8, 0) is expected though it lies outside the
      // rectangle. The eighth row and column of each cell stay blank.
      bool drawn = cx >= 1 && cx <= 6 && cy <= 4 && X % 8 < 7 && Y % 8 < 7;
      ASSERT_EQ(win.at(X, Y), drawn ? 0x3366ccu : kWhite) << X << "," << Y;
    }
  XFreePixmap(dpy, src);
}

TEST(PaintRender, CachedImageFollowsThePictureAfterARefresh) {
  Pixmap src = MakePixmap(40, 30, Busy);
  Shell s({A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNzoom, 2)});
  s.Realize();
  // The image is in picture pixels whatever the zoom, so it is compared one to one.
  XImage* im = PaintCachedImage(s.paint, nullptr);
  ASSERT_NE(im, nullptr);
  Pixels pic = Read(src, 0, 0, 40, 30);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) ASSERT_EQ(XGetPixel(im, x, y) & 0xffffff, pic.at(x, y));
  Display* dpy = TheApp().dpy;
  GC gc = XCreateGC(dpy, src, 0, nullptr);
  XSetForeground(dpy, gc, 0x00ff00);
  // The last pixel of the picture, where a rectangle cut one short would miss it.
  XDrawPoint(dpy, PaintCurrentPicture(s.paint), gc, 39, 29);
  XFreeGC(dpy, gc);
  XRectangle r = {39, 29, 1, 1};
  PaintRefreshRect(s.paint, &r, False);
  // Takes the returned pointer afresh instead of relying on the earlier one.
  im = PaintCachedImage(s.paint, &r);
  EXPECT_EQ(XGetPixel(im, 39, 29) & 0xffffff, 0x00ff00u);
  XFreePixmap(dpy, src);
}

// A server of the given depth: small pictures go cell by cell, large ones
// through the zoomed image, and both show every cell's pixel value, the
// values of the upper half of the range among them.
void ExpectBothPathsShowNarrowPixels(int depth, unsigned long (*colour)(int, int)) {
  dorvtest::XvfbServer server(depth);
  ASSERT_TRUE(server.ok());
  int argc = 0;
  Display* dpy = XtOpenDisplay(TheApp().app, server.name().c_str(), "painttest", "PaintTest",
                               nullptr, 0, &argc, nullptr);
  ASSERT_NE(dpy, nullptr);
  // Pump syncs the second connection through this, so it has to be set before the first shell is
  // made.
  ExtraDisplay() = dpy;
  ASSERT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), depth);
  // White and black have other pixel values at these depths than Mismatches assumes by default, so
  // the server's own are passed to it.
  unsigned long bg = WhitePixel(dpy, DefaultScreen(dpy)),
                line = BlackPixel(dpy, DefaultScreen(dpy));
  // The lowest value with the top bit set: 128 at depth 8, 16384 at 15, 32768 at 16.
  const unsigned long half = 1ul << (depth - 1);
  for (ZoomCase c : {ZoomCase{3, true, 20, 15}, ZoomCase{8, false, 20, 15},
                     ZoomCase{3, false, 64, 48}, ZoomCase{8, true, 64, 48}}) {
    SCOPED_TRACE(c.zoom * 1000 + c.width);
    Pixmap src = MakePixmap(c.width, c.height, colour, dpy);
    {
      // The inner block destroys the shell, and pumps, before its pixmap is freed and the display
      // closed.
      Shell s({A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNzoom, c.zoom), A(XtNgrid, c.grid)},
              nullptr, dpy);
      s.Realize();
      Pixels pic = Read(PaintCurrentPicture(s.paint), 0, 0, c.width, c.height, dpy);
      int high = 0;
      for (unsigned long v : pic.v) high += v >= half;
      // Guards the test itself: without high values in the picture the comparison would say
      // nothing about them.
      EXPECT_GT(high, 0);
      Pixels win = Read(s.window(), 0, 0, c.width * c.zoom, c.height * c.zoom, dpy);
      EXPECT_EQ(Mismatches(win, pic, c.zoom, c.grid, 0, 0, bg, line), 0);
    }
    XFreePixmap(dpy, src);
  }
  // Cleared before the close, or the next Pump would sync a closed connection.
  ExtraDisplay() = nullptr;
  XtCloseDisplay(dpy);
}

TEST(PaintRender, EightBitPixelsAboveMidRangeRenderInBothPaths) {
  // Byte-wide images.
  ExpectBothPathsShowNarrowPixels(8, [](int x, int y) -> unsigned long {
    // Pixel (19, 0) gives 133, so even the small picture reaches the upper half.
    return static_cast<unsigned long>((x * 7 + y * 13) % 256);
  });
}

TEST(PaintRender, SixteenBitPixelsRenderInBothPaths) {
  // Two-byte images: every bit of the pixel value varies.
  ExpectBothPathsShowNarrowPixels(16, [](int x, int y) -> unsigned long {
    // Pixel (0, 1) gives 104729 - 65536 = 39193, above the half of 32768.
    return static_cast<unsigned long>((x * 7919 + y * 104729) & 0xffff);
  });
}

TEST(PaintRender, FifteenBitPixelsRenderInBothPaths) {
  // Two-byte images whose top bit is no part of the pixel.
  ExpectBothPathsShowNarrowPixels(15, [](int x, int y) -> unsigned long {
    // Pixel (3, 0) gives 23757, above the half of 16384.
    return static_cast<unsigned long>((x * 7919 + y * 104729) & 0x7fff);
  });
}

// Draws a red disc on a blue and white checkerboard; no pixels are compared here.
TEST(PaintRender, ScreenshotOfAZoomedGriddedWidget) {
  Pixmap src = MakePixmap(24, 16, [](int x, int y) -> unsigned long {
    if ((x - 12) * (x - 12) + (y - 8) * (y - 8) < 30) return 0xff2020;
    return (x + y) % 2 ? 0x2060ff : 0xffffff;
  });
  Shell s({A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNzoom, 8), A(XtNgrid, True)});
  s.Realize();
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/paintshotXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = dorvtest::Screenshot(TheApp().dpy, s.window(), std::string(tmpl) + "/z8.png");
  // Kept for a person to look at only when asked for.
  if (getenv("DORV_KEEP_SCREENSHOTS")) {
    printf("screenshot: %s\n", path.c_str());
  } else {
    // The file goes first, since rmdir removes just empty directories. An empty path means there
    // is no file to delete.
    if (!path.empty()) unlink(path.c_str());
    rmdir(tmpl);
  }
  XFreePixmap(TheApp().dpy, src);
}

}  // namespace
