// A zoomed redraw may put what the display's shared segment still holds
// instead of filling it again. Each case first shows the view (so the
// segment holds it), then changes something the segment cannot know about
// by itself, and reads the window back after the change's own redraw, a
// full expose and a partly uncovered window: every pixel must follow the
// picture as it is now.
// First: gtest before the X headers.
#include "PaintTestShell.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "app/PixelStrip.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Undo.h"

using namespace painttest;

namespace {

// Large enough that whole views and the wide uncovered parts are put as
// images, not cell by cell.
constexpr int PIC_W = 90, PIC_H = 70, VIEW_CW = 64, VIEW_CH = 48;

struct View {
  std::unique_ptr<Shell> shell;
  Pixmap src = None;
  // x: where its shell goes, so that the two views do not overlap.
  View(int zoom, unsigned long (*colour)(int, int), int x) {
    src = MakePixmap(PIC_W, PIC_H, colour);
    shell = std::make_unique<Shell>(std::vector<Arg>{
        A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNzoom, zoom), A(XtNwidth, VIEW_CW * zoom),
        A(XtNheight, VIEW_CH * zoom), A(XtNundoSize, 2)});
    XtVaSetValues(shell->top, XtNx, x, nullptr);
    shell->Realize();
  }
  ~View() {
    shell.reset();
    XFreePixmap(TheApp().dpy, src);
  }
  Widget w() const { return shell->paint; }
  int zoom() const { return shell->pw()->paint.zoom; }
};

unsigned long Other(int x, int y) { return Busy(y + 17, x * 3 + 5) ^ 0x404040; }

// Mismatches of the whole window against the picture as the server has it.
int WindowMismatches(const View& v) {
  PaintWidget pw = v.shell->pw();
  Pixels pic = Read(PaintCurrentPicture(v.w()), 0, 0, pw->paint.drawWidth, pw->paint.drawHeight);
  Pixels win = Read(v.shell->window(), 0, 0, pw->core.width, pw->core.height);
  return Mismatches(win, pic, v.zoom(), pw->paint.grid, pw->paint.zoomX, pw->paint.zoomY);
}

// The server clears the whole window and sends an Expose for it.
void ExposeAll(const View& v) {
  XClearArea(TheApp().dpy, v.shell->window(), 0, 0, 0, 0, True);
  Pump();
}

// A window of another client's kind over part of the view, then gone: the
// server exposes only what it hid.
void Uncover(const View& v, int x, int y, int w, int h) {
  Display* dpy = TheApp().dpy;
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(dpy, v.shell->window(), DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  XSetWindowAttributes a;
  a.override_redirect = True;
  a.background_pixel = 0x00ff00;
  Window cover = XCreateWindow(dpy, DefaultRootWindow(dpy), rx, ry, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(dpy, cover);
  XSync(dpy, False);
  XDestroyWindow(dpy, cover);
  Pump();
}

void Draw(const View& v, int x, int y, int w, int h, unsigned long colour) {
  Display* dpy = TheApp().dpy;
  Pixmap pic = PaintCurrentPicture(v.w());
  GC gc = XCreateGC(dpy, pic, 0, nullptr);
  XSetForeground(dpy, gc, colour);
  XFillRectangle(dpy, pic, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(dpy, gc);
}

// A tool's change: a checkpoint, the drawing, the refresh it ends with.
void ToolDraw(const View& v, int x, int y, int w, int h, unsigned long colour) {
  XRectangle r = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
                  static_cast<unsigned short>(h)};
  UndoCheckpoint(v.w(), &r);
  Draw(v, x, y, w, h, colour);
  PaintRefreshRect(v.w(), &r, True);
  Pump();
}

// Every way the window is brought up to date after a step.
void ExpectShowsPicture(const View& v, const char* when) {
  SCOPED_TRACE(when);
  const int z = v.zoom();
  EXPECT_EQ(WindowMismatches(v), 0) << "after the step's own redraw";
  ExposeAll(v);
  EXPECT_EQ(WindowMismatches(v), 0) << "after a full expose";
  // Wider than the cell by cell path takes, off the cell grid.
  Uncover(v, 3 * z + 1, 2 * z + 3, 44 * z + 2, 36 * z + 1);
  EXPECT_EQ(WindowMismatches(v), 0) << "after a partial uncover";
  // A small one, put clipped to what it uncovered, then a wide one again.
  Uncover(v, 5 * z, 7 * z, 9 * z, 6 * z);
  EXPECT_EQ(WindowMismatches(v), 0) << "after a small uncover";
  Uncover(v, 2 * z, 1 * z, 50 * z, 40 * z);
  EXPECT_EQ(WindowMismatches(v), 0) << "after a partial uncover following the small one";
}

struct KeepCase {
  const char* name;
  int zoom;
  bool grid;
  std::function<void(View& a, View& b)> step;
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name << " z" << c.zoom; }

std::string KeepName(const KeepCase& c) {
  std::string n;
  for (const char* p = c.name; *p; p++) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
}

class PaintZoomKeep : public testing::TestWithParam<KeepCase> {};

TEST_P(PaintZoomKeep, WindowFollowsThePictureAfterTheStep) {
  const KeepCase& c = GetParam();
  ASSERT_TRUE(PixelStripSharedAvailable(TheApp().dpy)) << "the shared segment is what is tested";
  View a(c.zoom, Busy, 0), b(c.zoom, Other, 730);
  if (c.grid) XtVaSetValues(a.w(), XtNgrid, True, nullptr);
  Pump();
  ExposeAll(a);  // the segment now holds a's view
  ASSERT_EQ(WindowMismatches(a), 0) << "before the step";
  c.step(a, b);
  Pump();
  ExpectShowsPicture(a, c.name);
  ExpectShowsPicture(b, "the other canvas");
  // For a person to look at, only when asked for.
  if (const char* dir = getenv("DORV_KEEP_SCREENSHOTS"))
    printf("screenshot: %s\n",
           dorvtest::Screenshot(TheApp().dpy, a.shell->window(),
                                std::string(dir) + "/keep-" + KeepName(c) + ".png")
               .c_str());
}

const KeepCase kCases[] = {
    {"draw", 4, false, [](View& a, View&) { ToolDraw(a, 10, 8, 30, 20, 0xff0000); }},
    {"draw with grid", 6, true, [](View& a, View&) { ToolDraw(a, 10, 8, 30, 20, 0xff0000); }},
    // Drawn straight on the picture, refreshed by a small rectangle only:
    // the cell by cell redraw refetches the cache the segment was made of.
    {"small refresh", 4, false,
     [](View& a, View&) {
       Draw(a, 20, 15, 2, 2, 0x0000ff);
       XRectangle r = {20, 15, 2, 2};
       PaintRefreshRect(a.w(), &r, True);
     }},
    {"undo", 4, false,
     [](View& a, View&) {
       ToolDraw(a, 5, 5, 40, 30, 0x00ff00);
       ExposeAll(a);
       UndoRevert(a.w());
     }},
    {"paste", 8, false,
     [](View& a, View&) {
       Pixmap p = MakePixmap(25, 12, Other);
       PaintPastePixmap(a.w(), p);
       XFreePixmap(TheApp().dpy, p);
     }},
    {"zoom change", 4, false, [](View& a, View&) { XtVaSetValues(a.w(), XtNzoom, 8, nullptr); }},
    // The window keeps its size: the new view's cells lie inside the old.
    {"zoom change in a fixed window", 4, false,
     [](View& a, View&) {
       XtVaSetValues(a.shell->top, XtNallowShellResize, False, nullptr);
       XtVaSetValues(a.w(), XtNzoom, 8, nullptr);
       ASSERT_EQ(a.shell->pw()->core.width, VIEW_CW * 4);
     }},
    {"zoom change with grid", 8, true,
     [](View& a, View&) { XtVaSetValues(a.w(), XtNzoom, 6, nullptr); }},
    {"scroll one cell row", 4, false,
     [](View& a, View&) { XtVaSetValues(a.w(), XtNzoomY, 1, nullptr); }},
    // Two strips a view here, the last one short: the row scrolled in lies
    // beyond what the segment holds, though inside its last slot.
    {"scroll one cell row at 8", 8, false,
     [](View& a, View&) { XtVaSetValues(a.w(), XtNzoomY, 1, nullptr); }},
    {"scroll back and across", 4, false,
     [](View& a, View&) {
       XtVaSetValues(a.w(), XtNzoomX, 3, XtNzoomY, 2, nullptr);
       ExposeAll(a);
       XtVaSetValues(a.w(), XtNzoomX, 2, XtNzoomY, 0, nullptr);
     }},
    {"grid on", 8, false, [](View& a, View&) { XtVaSetValues(a.w(), XtNgrid, True, nullptr); }},
    {"grid on at 4", 4, false,
     [](View& a, View&) { XtVaSetValues(a.w(), XtNgrid, True, nullptr); }},
    // Cleared with exposures: the lines lie on the cells, which the
    // segment holds without them.
    {"grid off at 4", 4, true,
     [](View& a, View&) { XtVaSetValues(a.w(), XtNgrid, False, nullptr); }},
    {"grid off", 8, true, [](View& a, View&) { XtVaSetValues(a.w(), XtNgrid, False, nullptr); }},
    // The other canvas shows its own picture through the same segment,
    // then changes while a is shown again.
    {"two canvases", 4, false,
     [](View& a, View& b) {
       ExposeAll(b);
       ExposeAll(a);
       ToolDraw(b, 0, 0, 64, 48, 0x123456);
       ExposeAll(a);
       ToolDraw(a, 30, 20, 10, 10, 0x654321);
     }},
    // A picture made into a pixmap writes the segment with its own pixels.
    {"picture to pixmap", 4, false,
     [](View& a, View&) {
       Display* dpy = TheApp().dpy;
       RasterImage* im = ImageCreateRgb(300, 200);
       std::mt19937 rng(3);
       for (size_t i = 0; i < size_t{300} * 200 * 3; i++)
         im->pixels[i] = static_cast<unsigned char>(rng());
       Pixmap pm = None;
       ASSERT_TRUE(
           ImageToColormapPixmap(im, a.shell->top, &pm, DefaultColormap(dpy, DefaultScreen(dpy))));
       XFreePixmap(dpy, pm);
     }},
};

std::string KeepTestName(const testing::TestParamInfo<KeepCase>& i) { return KeepName(i.param); }

INSTANTIATE_TEST_SUITE_P(Steps, PaintZoomKeep, testing::ValuesIn(kCases), KeepTestName);

}  // namespace
