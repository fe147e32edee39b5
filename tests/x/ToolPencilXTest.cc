// The pencil handlers called directly on a canvas: the button conventions,
// the dot pencil's own one-pixel GC and its release at a detach mid-stroke.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "AppFixture.h"
#include "PictureIo.h"
#include "canvas/Canvas.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintOp.h"
#include "paint/PaintP.h"
#include "tools/Pencil.h"
#include "tools/Toolbox.h"

namespace {

// Calls the pencil handlers directly with hand-made events, so no pointer input or event dispatch
// is involved. The canvas has zoom 1, so window and picture coordinates agree.
class PencilHandlers : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    paint = CanvasCreate(CanvasShellCreate(top), 40, 30, 1, 0, 0);
    Drain();
  }
  OpContext Context(int x, int y) { return PictureContext(paint, x, y); }
  // The state field follows the X rule: it holds the buttons down just before the event. A press
  // therefore lacks its own button's bit, and a release includes it.
  XEvent Button(int type, unsigned button, unsigned state, int x, int y) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.button = button;
    e.xbutton.state = state;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.window = XtWindow(paint);
    e.xbutton.display = dpy;
    return e;
  }
  Boolean Dirty() {
    Boolean d = False;
    XtVaGetValues(paint, XtNdirty, &d, nullptr);
    return d;
  }
  Widget paint = nullptr;
};

}  // namespace

TEST_F(PencilHandlers, PressWhileAnotherButtonIsDownIsIgnored) {
  auto* s = static_cast<PencilState*>(PencilToolAttach(paint));
  OpContext c = Context(5, 5);
  XEvent press = Button(ButtonPress, Button1, Button3Mask, 5, 5);
  PencilToolPress(paint, s, &press, &c);
  // A null gc means that no stroke is in progress; the tests below rely on the same sign.
  EXPECT_EQ(s->gc, nullptr);
  EXPECT_FALSE(Dirty()) << "no undo checkpoint for an ignored press";
  PencilToolDetach(paint, s);
}

TEST_F(PencilHandlers, SecondButtonNeitherStartsNorEndsTheStroke) {
  auto* s = static_cast<PencilState*>(PencilToolAttach(paint));
  OpContext c = Context(5, 5);
  XEvent press = Button(ButtonPress, Button2, 0, 5, 5);
  PencilToolPress(paint, s, &press, &c);
  EXPECT_EQ(s->gc, c.secondaryGC) << "button 2 draws with the secondary GC";
  EXPECT_TRUE(Dirty());
  XEvent second = Button(ButtonPress, Button1, Button2Mask, 9, 9);
  PencilToolPress(paint, s, &second, &c);
  // The second press was at 9,9, so lastX would be 9 if it had restarted the stroke.
  EXPECT_EQ(s->lastX, 5);
  // Both bits are set because both buttons were down before this release. Taking away button 1
  // leaves button 2, so the stroke must survive; the next release leaves none and ends it.
  XEvent releaseOther = Button(ButtonRelease, Button1, Button1Mask | Button2Mask, 9, 9);
  PencilToolRelease(paint, s, &releaseOther, &c);
  EXPECT_NE(s->gc, nullptr) << "the stroke goes on while button 2 is held";
  XEvent release = Button(ButtonRelease, Button2, Button2Mask, 9, 9);
  PencilToolRelease(paint, s, &release, &c);
  EXPECT_EQ(s->gc, nullptr);
  PencilToolDetach(paint, s);
}

TEST_F(PencilHandlers, DotPencilDrawsOnePixelWhateverTheLineWidth) {
  // A width of 8 makes the shared GCs wide, so a one-pixel dot can come only from the private GC.
  XtVaSetValues(paint, XtNlineWidth, 8, nullptr);
  auto* s = static_cast<PencilState*>(DotPencilToolAttach(paint));
  OpContext c = Context(20, 15);
  XEvent press = Button(ButtonPress, Button1, 0, 20, 15);
  PencilToolPress(paint, s, &press, &c);
  ASSERT_NE(s->gc, nullptr);
  EXPECT_NE(s->gc, c.primaryGC) << "a private GC";
  XGCValues v;
  ASSERT_TRUE(XGetGCValues(dpy, s->gc, GCLineWidth | GCForeground, &v));
  EXPECT_EQ(v.line_width, 0);
  XGCValues pv;
  XGetGCValues(dpy, c.primaryGC, GCForeground, &pv);
  EXPECT_EQ(v.foreground, pv.foreground) << "the rest is copied";
  // Detaching in the middle of the stroke releases the private GC: the
  // server no longer knows it (a GC id also names the GC's font).
  GContext id = XGContextFromGC(s->gc);
  XFontStruct* before = XQueryFont(dpy, id);
  EXPECT_NE(before, nullptr);
  // Frees only the client's copy of the font data. XFreeFont would also ask the server to close a
  // font under this id, which names a GC.
  if (before) XFreeFontInfo(nullptr, before, 1);
  DotPencilToolDetach(paint, s);
  XErrorTrapBegin(dpy);
  XFontStruct* after = XQueryFont(dpy, id);
  XErrorTrapEnd(dpy);
  EXPECT_EQ(after, nullptr);
  if (after) XFreeFontInfo(nullptr, after, 1);
  Pixmap pm = PaintCurrentPicture(paint);
  XImage* img = XGetImage(dpy, pm, 19, 15, 3, 1, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  EXPECT_NE(XGetPixel(img, 1, 0), XGetPixel(img, 0, 0)) << "the dot";
  EXPECT_EQ(XGetPixel(img, 0, 0), XGetPixel(img, 2, 0)) << "one pixel wide";
  XDestroyImage(img);
}
