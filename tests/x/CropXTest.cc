// Autocrop on real Paint widgets: it crops the master's picture when given
// a view, frees the picture it replaces, and leaves pictures without a
// shared corner colour alone.
#include "PaintTestShell.h"

#include "paint/Crop.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"

using namespace painttest;

namespace {

int lastError = 0;
// Xlib's default handler ends the process on a protocol error, so this one notes the code and lets
// the test carry on. Xlib ignores the returned value.
int RecordError(Display*, XErrorEvent* e) {
  lastError = e->error_code;
  return 0;
}

// Asks the server for the pixmap's geometry, which fails with an error once the id has been freed.
// The first XSync lets errors from earlier requests reach the previous handler instead of being
// counted against this pixmap.
bool PixmapAlive(Pixmap p) {
  Display* dpy = TheApp().dpy;
  XSync(dpy, False);
  auto old = XSetErrorHandler(RecordError);
  lastError = 0;
  Window root;
  int x, y;
  unsigned w, h, bw, d;
  Status ok = XGetGeometry(dpy, p, &root, &x, &y, &w, &h, &bw, &d);
  XSync(dpy, False);
  XSetErrorHandler(old);
  return ok && lastError == 0;
}

int IntOf(Widget w, const char* name) {
  int v = 0;
  XtVaGetValues(w, name, &v, nullptr);
  return v;
}

}  // namespace

TEST(CropXTest, ViewCropsItsMasterAndFreesTheOldPicture) {
  const unsigned long red = 0xff0000;
  // The red block covers x 10 to 12 and y 5 to 6, so the crop must come out 3 by 2. All four
  // corners are white and give the shared colour.
  Pixmap source = MakePixmap(
      40, 30, [&](int x, int y) { return x >= 10 && x < 13 && y >= 5 && y < 7 ? red : kWhite; });
  Shell master({A(XtNpixmap, static_cast<XtArgVal>(source))});
  master.Realize();
  Shell view({A(XtNzoom, 2)}, master.paint);
  view.Realize();

  PaintCropToContent(view.paint);
  Pump();
  EXPECT_EQ(IntOf(master.paint, XtNdrawWidth), 3);
  EXPECT_EQ(IntOf(master.paint, XtNdrawHeight), 2);
  EXPECT_EQ(IntOf(view.paint, XtNdrawWidth), 3);
  Boolean dirty = False;
  XtVaGetValues(master.paint, XtNdirty, &dirty, nullptr);
  EXPECT_TRUE(dirty);
  // Size alone would not show a wrong offset; six red pixels do.
  Pixels pic = Read(PaintCurrentPicture(master.paint), 0, 0, 3, 2);
  for (unsigned long p : pic.v) EXPECT_EQ(p, red);
  EXPECT_FALSE(PixmapAlive(source)) << "the replaced picture is freed";
  Pixmap now = None;
  XtVaGetValues(master.paint, XtNpixmap, &now, nullptr);
  EXPECT_TRUE(PixmapAlive(now));
}

TEST(CropXTest, FourDifferentCornersChangeNothing) {
  // No two corners agree. The green dot at (9, 9) still gives a crop something to shrink to, so an
  // unchanged 20 by 20 size is a real result.
  Pixmap source = MakePixmap(20, 20, [](int x, int y) {
    if (x == 0 && y == 0) return 0x000001ul;
    if (x == 19 && y == 0) return 0x000002ul;
    if (x == 0 && y == 19) return 0x000003ul;
    if (x == 19 && y == 19) return 0x000004ul;
    return x == 9 && y == 9 ? 0x00ff00ul : kWhite;
  });
  Shell master({A(XtNpixmap, static_cast<XtArgVal>(source))});
  master.Realize();
  PaintCropToContent(master.paint);
  Pump();
  EXPECT_EQ(IntOf(master.paint, XtNdrawWidth), 20);
  EXPECT_EQ(IntOf(master.paint, XtNdrawHeight), 20);
  // Starts as the opposite of the expected value, so the check passes only if the widget wrote
  // False here.
  Boolean dirty = True;
  XtVaGetValues(master.paint, XtNdirty, &dirty, nullptr);
  EXPECT_FALSE(dirty);
  EXPECT_TRUE(PixmapAlive(source));
}
