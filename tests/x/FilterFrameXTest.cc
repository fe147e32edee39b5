// The filter frame on a real Paint widget: the whole picture as one
// undoable step, a floating region filtered in place, the "last" item and
// repeating the last filter.
#include <memory>
#include <vector>

#include "PaintTestShell.h"

#include <X11/Xaw/Command.h>
#include "canvas/FilterFrame.h"
#include "filters/FilterParams.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Region.h"
#include "paint/Undo.h"
#include "image/ImageX.h"

using namespace painttest;

namespace {

// Applies filters through the filter frame to a small Paint widget and checks the picture, the
// window, the undo steps and the dirty flag. SetUp builds the widget from a patterned pixmap, adds
// a stand-alone "last" item and clears the dirty flag; the tests then call FilterApply or
// FilterRepeatLast and compare pixels read from the server. The last filter and the function that
// fetches the image are globals, so TearDown puts both back.
constexpr int W = 40, H = 30;

// Flips all 24 colour bits, so 0x123456 becomes 0xedcba9 and a second inversion gives the first
// value back.
unsigned long Inverted(unsigned long p) { return p ^ 0xffffff; }

struct FrameFixture : testing::Test {
  std::unique_ptr<Shell> s;
  Widget lastItem = nullptr;

  void SetUp() override {
    Pixmap start = MakePixmap(W, H, Busy);
    s = std::make_unique<Shell>(std::vector<Arg>{A(XtNundoSize, 4), A(XtNdrawWidth, W),
                                                 A(XtNdrawHeight, H), A(XtNpixmap, start)});
    s->Realize();
    // The "last" item of the window's filter menu, as the canvas stores it.
    lastItem = XtVaCreateWidget("last", commandWidgetClass, s->paint, nullptr);
    // Starts insensitive so that a test can see FilterApply switch it on.
    XtSetSensitive(lastItem, False);
    WidgetList items = reinterpret_cast<WidgetList>(XtMalloc(3 * sizeof(Widget)));
    items[0] = nullptr;
    items[1] = lastItem;
    items[2] = nullptr;
    XtVaSetValues(s->paint, XtNmenuwidgets, items, nullptr);
    // Cleared at the end of the set-up, so that Dirty() later reports what the test itself did.
    XtVaSetValues(s->paint, XtNdirty, False, nullptr);
  }
  void TearDown() override {
    s.reset();
    lastFilter = nullptr;
    filterImageFromPixmap = ImageFromPixmap;
  }
  Pixels Picture() { return Read(PaintCurrentPicture(s->paint), 0, 0, W, H); }
  // Handles waiting events first, since the window may be drawn after the picture has changed.
  Pixels Shown() {
    Pump();
    return Read(s->window(), 0, 0, W, H);
  }
  void Stroke(unsigned long colour, XRectangle r) {
    Display* dpy = TheApp().dpy;
    // The checkpoint comes before the drawing and returns the pixmap to draw on, which makes the
    // stroke an undo step of its own. The refresh then brings the changed rectangle to the window.
    Pixmap pic = UndoCheckpoint(s->paint, &r);
    GC gc = XCreateGC(dpy, pic, 0, nullptr);
    XSetForeground(dpy, gc, colour);
    XFillRectangle(dpy, pic, gc, r.x, r.y, r.width, r.height);
    XFreeGC(dpy, gc);
    PaintRefreshRect(s->paint, &r, True);
  }
  Boolean Dirty() {
    Boolean d = False;
    XtVaGetValues(s->paint, XtNdirty, &d, nullptr);
    return d;
  }
};

// A filter that changes nothing and notes the background it was given.
XColor seenBackground;
bool sawBackground = false;
RasterImage* NoteBackground(RasterImage* in) {
  sawBackground = filterBackground != nullptr;
  // Copies the colour itself, so the test can look at it after FilterApply has returned.
  if (filterBackground) seenBackground = *filterBackground;
  return in;
}

// A fetch that fails, remembering the pixmap it was handed.
Pixmap failedOn = None;
// Put in place of filterImageFromPixmap. Null stands for failure, and the stored pixmap lets the
// test ask the server later whether it still exists.
RasterImage* FailingFetch(Widget, Pixmap pixmap, Colormap) {
  failedOn = pixmap;
  return nullptr;
}

int Differences(const Pixels& a, const Pixels& b) {
  // Pictures of different sizes give -1, which cannot be taken for the 0 of equal ones.
  if (a.v.size() != b.v.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.v.size(); i++) n += a.v[i] != b.v[i];
  return n;
}

}  // namespace

TEST_F(FrameFixture, WholePictureIsOneUndoableStep) {
  Pixels original = Picture();
  Stroke(0x123456, {2, 3, 5, 4});
  Pixels stroked = Picture();
  ASSERT_NE(Differences(original, stroked), 0);
  // Takes away the mark left by the stroke, so that the Dirty() check below is about the filter.
  XtVaSetValues(s->paint, XtNdirty, False, nullptr);

  EXPECT_FALSE(XtIsSensitive(lastItem));
  FilterApply(s->paint, ImageInvertColors);
  EXPECT_TRUE(FilterWholePicture());
  EXPECT_EQ(lastFilter, ImageInvertColors);
  EXPECT_TRUE(XtIsSensitive(lastItem));
  EXPECT_TRUE(Dirty());

  Pixels filtered = Picture();
  Pixels shown = Shown();
  int bad = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      bad += filtered.at(x, y) != Inverted(stroked.at(x, y));
      bad += shown.at(x, y) != filtered.at(x, y);
    }
  EXPECT_EQ(bad, 0) << "every pixel inverted, in the picture and on the window";

  // Undo takes back the filter alone, to the exact pixels; the stroke
  // before it stays until the next undo.
  UndoRevert(s->paint);
  EXPECT_EQ(Differences(Picture(), stroked), 0);
  EXPECT_EQ(Differences(Shown(), stroked), 0);
  UndoRevert(s->paint);
  EXPECT_EQ(Differences(Picture(), original), 0);
  // Two undos went back past the filter and the stroke, so two steps forward are needed to reach
  // the filtered picture.
  UndoReapply(s->paint);
  UndoReapply(s->paint);
  EXPECT_EQ(Differences(Picture(), filtered), 0);
}

TEST_F(FrameFixture, RepeatLastAppliesTheLastFilterAgain) {
  Pixels original = Picture();
  FilterRepeatLast(s->paint);  // nothing applied yet: nothing happens
  EXPECT_EQ(Differences(Picture(), original), 0);
  EXPECT_FALSE(Dirty());

  FilterApply(s->paint, ImageInvertColors);
  FilterRepeatLast(s->paint);
  EXPECT_EQ(Differences(Picture(), original), 0) << "inverted twice";
  // Takes back the repeat alone, which leaves the picture inverted once.
  UndoRevert(s->paint);
  Pixels once = Picture();
  EXPECT_EQ(once.at(0, 0), Inverted(original.at(0, 0)));
}

TEST_F(FrameFixture, RegionContentIsFilteredAndUndoRestoresThePicture) {
  Pixels original = Picture();
  // Covers columns 5..16 and rows 4..12, so pixel (0, 0) of the region's content is picture pixel
  // (5, 4).
  XRectangle rect = {5, 4, 12, 9};
  RegionPlace(s->paint, &rect, None, None);
  ASSERT_TRUE(RegionIsActive(s->paint));
  Pump();

  FilterApply(s->paint, ImageInvertColors);
  EXPECT_FALSE(FilterWholePicture());
  EXPECT_TRUE(RegionIsActive(s->paint)) << "the region stays floating";

  Pixmap content = None;
  ASSERT_TRUE(RegionCopyOut(s->paint, &content, nullptr));
  ASSERT_NE(content, static_cast<Pixmap>(None));
  Pixels region = Read(content, 0, 0, rect.width, rect.height);
  // The copy is the test's to free, and Read has already fetched its pixels.
  XFreePixmap(TheApp().dpy, content);
  int bad = 0;
  for (int y = 0; y < rect.height; y++)
    for (int x = 0; x < rect.width; x++)
      bad += region.at(x, y) != Inverted(original.at(rect.x + x, rect.y + y));
  EXPECT_EQ(bad, 0) << "the region holds the filtered source";

  // Outside the region the picture is untouched; inside it the lift cut
  // the hole.
  Pixels picture = Picture();
  bad = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      bool inside =
          x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
      if (!inside) bad += picture.at(x, y) != original.at(x, y);
    }
  EXPECT_EQ(bad, 0);

  RegionDiscard(s->paint, True);
  // A single undo after the discard must be enough to fill the hole again.
  UndoRevert(s->paint);
  EXPECT_EQ(Differences(Picture(), original), 0) << "undo gives the exact pixels back";
}

TEST_F(FrameFixture, FilterOnAViewChangesItsMaster) {
  // A second widget showing the picture of s->paint at zoom 2. Being local, it is gone before
  // TearDown destroys its master.
  Shell view({A(XtNzoom, 2)}, s->paint);
  view.Realize();
  Pixels original = Picture();
  FilterApply(view.paint, ImageInvertColors);
  EXPECT_TRUE(FilterWholePicture());
  EXPECT_EQ(Picture().at(3, 3), Inverted(original.at(3, 3)));
  // The filter went in through the view, yet it is read and undone on the master.
  UndoRevert(s->paint);
  EXPECT_EQ(Differences(Picture(), original), 0);
}

TEST_F(FrameFixture, AFilterReturningItsInputStillCountsAndSeesTheBackground) {
  Display* dpy = TheApp().dpy;
  XColor red;
  ASSERT_TRUE(XParseColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), "red", &red));
  // XAllocColor also fills in red.pixel, which the background resource below needs.
  ASSERT_TRUE(XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &red));
  XtVaSetValues(s->paint, XtNbackground, red.pixel, nullptr);
  Pixels original = Picture();
  int undos = s->pw()->paint.undoCount;

  FilterApply(s->paint, NoteBackground);
  ASSERT_TRUE(sawBackground);
  // XColor channels have 16 bits, so full red 0xffff is 255 after the shift.
  EXPECT_EQ(seenBackground.red >> 8, 255);
  EXPECT_EQ(seenBackground.green >> 8, 0);
  EXPECT_EQ(seenBackground.blue >> 8, 0);
  EXPECT_TRUE(Dirty());
  // One more step is expected even though the filter handed back the very image it was given.
  EXPECT_EQ(s->pw()->paint.undoCount, undos + 1);
  EXPECT_EQ(Differences(Picture(), original), 0);
}

TEST_F(FrameFixture, AFailedFetchCutsNoHoleAndFreesTheCopy) {
  Pixels original = Picture();
  XRectangle rect = {5, 4, 12, 9};
  RegionPlace(s->paint, &rect, None, None);
  ASSERT_TRUE(RegionIsActive(s->paint));
  // Taken after the region is placed, so any later difference would come from the filter.
  int undos = s->pw()->paint.undoCount;
  filterImageFromPixmap = FailingFetch;

  FilterApply(s->paint, ImageInvertColors);
  EXPECT_EQ(lastFilter, ImageInvertColors) << "still remembered for \"last\"";
  EXPECT_TRUE(RegionIsActive(s->paint));
  EXPECT_TRUE(s->pw()->paint.regionInPicture) << "the region was not lifted";
  EXPECT_EQ(s->pw()->paint.undoCount, undos);
  EXPECT_EQ(Differences(Picture(), original), 0) << "no hole";
  EXPECT_FALSE(Dirty());

  // The copy handed to the fetch is gone from the server.
  ASSERT_NE(failedOn, static_cast<Pixmap>(None));
  Display* dpy = TheApp().dpy;
  // Asking about a freed pixmap raises an X error, which would normally end the program. The trap
  // catches it, and XSync waits until the server has answered before the trap is closed.
  XErrorTrapBegin(dpy);
  Window root;
  int x, y;
  unsigned w, h, b, d;
  XGetGeometry(dpy, failedOn, &root, &x, &y, &w, &h, &b, &d);
  XSync(dpy, False);
  EXPECT_TRUE(XErrorTrapEnd(dpy)) << "the region copy was freed";

  // Without a region a failed fetch leaves the picture alone too.
  RegionDiscard(s->paint, True);
  // The failing fetch is still in place, so this takes the whole-picture path, and again no undo
  // step may be added.
  FilterApply(s->paint, ImageInvertColors);
  EXPECT_EQ(s->pw()->paint.undoCount, undos);
  EXPECT_EQ(Differences(Picture(), original), 0);
}
