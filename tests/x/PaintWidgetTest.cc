// The Paint class itself: creation, set-values steps, geometry, views.

#include <memory>
#include <vector>

#include "PaintTestShell.h"

#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Undo.h"
#include "paint/UndoP.h"

using namespace painttest;

namespace {

TEST(PaintWidget, PixmapGivesThePictureAndZoomTheWindowSize) {
  Pixmap src = MakePixmap(100, 60, Busy);
  // The pixmap's 100 by 60 overrides the drawWidth of 7 passed beside it, and the window comes out
  // at that size times the zoom, 300 by 180.
  Shell s({A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNzoom, 3), A(XtNdrawWidth, 7)});
  EXPECT_EQ(s.pw()->paint.drawWidth, 100);
  EXPECT_EQ(s.pw()->paint.drawHeight, 60);
  EXPECT_EQ(s.pw()->core.width, 300);
  EXPECT_EQ(s.pw()->core.height, 180);
  XFreePixmap(TheApp().dpy, src);
}

TEST(PaintWidget, InheritZoomOnlyStaysInAView) {
  // With no master to inherit from, the inherit value resolves to 1, and the negative zoom below
  // ends up the same.
  Shell plain({A(XtNzoom, PAINT_ZOOM_INHERIT), A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  EXPECT_EQ(plain.pw()->paint.zoom, 1);
  Shell low({A(XtNzoom, -3), A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  EXPECT_EQ(low.pw()->paint.zoom, 1);
  plain.Realize();
  // The second argument makes this widget a view of plain. Its zoom field keeps the inherit value
  // instead of being resolved at creation, so PaintEffectiveZoom has to look to the master, and
  // answers 4 once the master's zoom is set to 4.
  Shell view({A(XtNzoom, PAINT_ZOOM_INHERIT), A(XtNwidth, 40), A(XtNheight, 40)}, plain.paint);
  EXPECT_EQ(view.pw()->paint.zoom, PAINT_ZOOM_INHERIT);
  view.Realize();
  XtVaSetValues(plain.paint, XtNzoom, 4, nullptr);
  EXPECT_EQ(PaintEffectiveZoom(view.paint), 4);
  EXPECT_EQ(view.pw()->core.width, 40) << "an inheriting view keeps its size";
}

TEST(PaintWidget, ForegroundAtCreationIsBlackUntilSetAgain) {
  Shell s({A(XtNforeground, 0xff0000), A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  s.Realize();
  Display* dpy = TheApp().dpy;
  Pixmap pic = PaintCurrentPicture(s.paint);
  // The first point uses the GC as creation left it, before the foreground is set a second time,
  // and lands black.
  XDrawPoint(dpy, pic, s.pw()->paint.primaryGC, 1, 1);
  // The value is the one already given at creation, yet it is this call that makes primaryGC draw
  // red.
  XtVaSetValues(s.paint, XtNforeground, 0xff0000, nullptr);
  XDrawPoint(dpy, pic, s.pw()->paint.primaryGC, 2, 2);
  Pixels p = Read(pic, 0, 0, 10, 10);
  EXPECT_EQ(p.at(1, 1), kBlack);
  EXPECT_EQ(p.at(2, 2), 0xff0000u);
  EXPECT_EQ(p.at(3, 3), kWhite);
}

TEST(PaintWidget, GrowingKeepsThePictureAndDropsHistory) {
  Pixmap src = MakePixmap(50, 40, Busy);
  Shell s({A(XtNpixmap, static_cast<XtArgVal>(src)), A(XtNundoSize, 3)});
  s.Realize();
  XRectangle r = {0, 0, 1, 1};
  // Puts a step in the history before the resize, so that the undoCount of 0 afterwards means
  // something was dropped.
  UndoCheckpoint(s.paint, &r);
  std::vector<int> sizes;
  // The callback adds one entry for each call, so the length of sizes counts the notifications;
  // the 1 it stores is not a size.
  XtAddCallback(
      s.paint, XtNsizeChanged,
      [](Widget, XtPointer list, XtPointer) { static_cast<std::vector<int>*>(list)->push_back(1); },
      &sizes);
  // Only the width is named, so the picture grows from 50 by 40 to 60 by 40.
  XtVaSetValues(s.paint, XtNdrawWidth, 60, nullptr);
  Pump();
  EXPECT_EQ(s.pw()->paint.undoCount, 0);
  EXPECT_EQ(sizes.size(), 1u);
  EXPECT_EQ(s.pw()->core.width, 60);
  Pixels want = Read(src, 0, 0, 50, 40);
  Pixels pic = Read(PaintCurrentPicture(s.paint), 0, 0, 60, 40);
  // Columns 0 to 49 must match the source and the new columns 50 to 59 must be white. The
  // assertion stops at the first wrong pixel rather than reporting up to 2400 of them.
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 60; x++)
      ASSERT_EQ(pic.at(x, y), x < 50 ? want.at(x, y) : kWhite) << x << "," << y;
  // This is the pixmap's id, not its contents: a revert with an empty history must leave the very
  // same pixmap current.
  Pixmap before = PaintCurrentPicture(s.paint);
  UndoRevert(s.paint);
  EXPECT_EQ(PaintCurrentPicture(s.paint), before) << "nothing to undo";
  XFreePixmap(TheApp().dpy, src);
}

TEST(PaintWidget, SizeAndPixmapInOneCallKeepTheWholeNewPicture) {
  // As the crop command does: the new size and a pixmap of that size.
  Shell s({A(XtNdrawWidth, 50), A(XtNdrawHeight, 40)});
  s.Realize();
  Pixmap src = MakePixmap(100, 80, Busy);
  // All three resources must go in one call, since the point is how resizing the old 50 by 40
  // picture and replacing it combine. Remains of the old picture or white fill in the grown part
  // would show in the full comparison below.
  XtVaSetValues(s.paint, XtNdrawWidth, 100, XtNdrawHeight, 80, XtNpixmap, src, nullptr);
  Pump();
  Pixels want = Read(src, 0, 0, 100, 80);
  Pixels pic = Read(PaintCurrentPicture(s.paint), 0, 0, 100, 80);
  EXPECT_EQ(pic.v, want.v);
  EXPECT_EQ(Mismatches(Read(s.window(), 0, 0, 100, 80), pic, 1, false), 0);
  XFreePixmap(TheApp().dpy, src);
}

TEST(PaintWidget, ZoomAndSizeStayWithinWindowGeometry) {
  Shell s({A(XtNdrawWidth, 512), A(XtNdrawHeight, 100), A(XtNzoom, 100)});
  // 512 * 63 is 32256, while a zoom of 64 would give 32768, one more than X's signed 16-bit
  // coordinates can hold.
  EXPECT_EQ(s.pw()->paint.zoom, 63);
  EXPECT_LE(s.pw()->paint.zoom * s.pw()->paint.drawWidth, PAINT_MAX_WINDOW_SIDE);
  s.Realize();
  XtVaSetValues(s.paint, XtNzoom, 1000, nullptr);
  EXPECT_EQ(s.pw()->paint.zoom, 63);
  XtVaSetValues(s.paint, XtNzoom, 2, nullptr);
  // At zoom 2 this width would need a window 40000 wide, so the zoom drops to 1 and the picture
  // keeps its size.
  XtVaSetValues(s.paint, XtNdrawWidth, 20000, nullptr);
  EXPECT_EQ(s.pw()->paint.zoom, 1) << "a larger picture lowers the zoom";
  // With the picture itself out of range, the size is what gives way: 40000 comes down to the
  // limit and 0 comes up to 1.
  Shell big({A(XtNdrawWidth, 40000), A(XtNdrawHeight, 0)});
  EXPECT_EQ(big.pw()->paint.drawWidth, PAINT_MAX_WINDOW_SIDE);
  EXPECT_EQ(big.pw()->paint.drawHeight, 1);
}

TEST(PaintWidget, CompressIsOneSettingForTheWholeClass) {
  Shell a({A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  Shell b({A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  XtVaSetValues(a.paint, XtNcompress, True, nullptr);
  // Both widgets point to the same class record, so what was set through a is read here through b.
  EXPECT_TRUE(b.paint->core.widget_class->core_class.compress_motion);
  XtVaSetValues(a.paint, XtNcompress, False, nullptr);
  EXPECT_FALSE(b.paint->core.widget_class->core_class.compress_motion);
  // Set through one widget, the class setting holds whatever another
  // widget's own field still says: b never heard of a's True.
  XtVaSetValues(a.paint, XtNcompress, True, nullptr);
  XtVaSetValues(b.paint, XtNcompress, False, nullptr);
  EXPECT_FALSE(a.paint->core.widget_class->core_class.compress_motion);
  XtVaSetValues(b.paint, XtNcompress, True, nullptr);
  XtVaSetValues(a.paint, XtNcompress, True, nullptr);
  XtVaSetValues(b.paint, XtNforeground, 0xff0000, nullptr);
  EXPECT_TRUE(a.paint->core.widget_class->core_class.compress_motion)
      << "other resources leave the class setting alone";
}

TEST(PaintWidget, QueryGeometryPrefersZoomTimesPicture) {
  Shell s({A(XtNdrawWidth, 30), A(XtNdrawHeight, 20), A(XtNzoom, 2)});
  XtWidgetGeometry ask = {}, pref = {};
  ask.request_mode = CWWidth | CWHeight;
  ask.width = 60;
  ask.height = 40;
  // The preferred size is 30 * 2 by 20 * 2. The request names both sides and matches it, hence
  // Yes.
  EXPECT_EQ(XtQueryGeometry(s.paint, &ask, &pref), XtGeometryYes);
  EXPECT_EQ(pref.width, 60);
  EXPECT_EQ(pref.height, 40);
  // The width still matches, but the request no longer mentions the height, so the answer is
  // Almost.
  ask.request_mode = CWWidth;
  EXPECT_EQ(XtQueryGeometry(s.paint, &ask, &pref), XtGeometryAlmost);
}

TEST(PaintWidget, GeometryManagerChangesOnlyWhatTheChildAsks) {
  Shell s({A(XtNdrawWidth, 30), A(XtNdrawHeight, 20)});
  Arg args[4];
  XtSetArg(args[0], XtNx, 5);
  XtSetArg(args[1], XtNy, 6);
  XtSetArg(args[2], XtNwidth, 7);
  XtSetArg(args[3], XtNheight, 8);
  Widget child = XtCreateManagedWidget("region", widgetClass, s.paint, args, 4);
  // Xt consults the parent's geometry manager only for a managed child of a realized parent.
  // Otherwise it makes the change itself and answers Yes, and the code under test would not run.
  s.Realize();
  XtWidgetGeometry req = {}, reply = {};
  // Only the width bit is set, so the zeros in the request's x, y and height must be ignored.
  // Copying the whole request would move the child to 0,0.
  req.request_mode = CWWidth;
  req.width = 11;
  EXPECT_EQ(XtMakeGeometryRequest(child, &req, &reply), XtGeometryYes);
  EXPECT_EQ(child->core.width, 11);
  EXPECT_EQ(child->core.x, 5);
  EXPECT_EQ(child->core.y, 6);
  EXPECT_EQ(child->core.height, 8);
}

TEST(PaintWidget, FailedPixmapIsReportedNotFatal) {
  Shell s({A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  s.Realize();
  // Depth 7 does not exist on the server: the error is trapped.
  EXPECT_EQ(PaintPixmapCreate(s.paint, 10, 10, 7), static_cast<Pixmap>(None));
  // X has no pixmaps of zero width; this comes back as None just as the bad depth does.
  EXPECT_EQ(PaintPixmapCreate(s.paint, 0, 10, 24), static_cast<Pixmap>(None));
  // A valid request after the two failures shows that a trapped error does not spoil the next
  // call.
  Pixmap ok = PaintPixmapCreate(s.paint, 10, 10, 24);
  EXPECT_NE(ok, static_cast<Pixmap>(None));
  XFreePixmap(TheApp().dpy, ok);
}

// --- views ---

TEST(PaintView, ZoomedViewFollowsItsUnzoomedMaster) {
  Pixmap src = MakePixmap(40, 30, Busy);
  Shell master({A(XtNpixmap, static_cast<XtArgVal>(src))});
  master.Realize();
  // The view gets a zoom but no size: its window follows from the master's 40 by 30 picture, at
  // 160 by 120.
  Shell view({A(XtNzoom, 4)}, master.paint);
  EXPECT_EQ(view.pw()->paint.drawWidth, 40) << "a view takes its master's size";
  view.Realize();
  EXPECT_EQ(master.pw()->paint.viewCount, 1);
  Pixels pic = Read(PaintCurrentPicture(master.paint), 0, 0, 40, 30);
  EXPECT_EQ(Mismatches(Read(view.window(), 0, 0, 160, 120), pic, 4, false), 0);

  std::vector<XRectangle> seen;
  XtAddCallback(
      master.paint, XtNfatBack,
      [](Widget, XtPointer l, XtPointer r) {
        // The rectangle is copied, as the pointer need not stay valid after the callback returns.
        // It is in picture coordinates, not multiplied by the view's zoom of 4.
        static_cast<std::vector<XRectangle>*>(l)->push_back(*static_cast<XRectangle*>(r));
      },
      &seen);
  Display* dpy = TheApp().dpy;
  // Taken before the picture changes, to show later that the master's window still has its old
  // pixels.
  Pixels masterBefore = Read(master.window(), 0, 0, 40, 30);
  // A GC serves drawables of the same root and depth, so one made for src can draw on the master's
  // picture.
  GC gc = XCreateGC(dpy, src, 0, nullptr);
  XSetForeground(dpy, gc, 0x00ff00);
  XFillRectangle(dpy, PaintCurrentPicture(master.paint), gc, 10, 10, 6, 4);
  XFreeGC(dpy, gc);
  XRectangle r = {10, 10, 6, 4};
  PaintRefreshRect(master.paint, &r, False);
  Pump();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].x, 10);
  EXPECT_EQ(seen[0].width, 6);
  pic = Read(PaintCurrentPicture(master.paint), 0, 0, 40, 30);
  EXPECT_EQ(Mismatches(Read(view.window(), 0, 0, 160, 120), pic, 4, false), 0);
  EXPECT_EQ(Read(master.window(), 0, 0, 40, 30).v, masterBefore.v)
      << "an unzoomed master is not redrawn without force";

  // Drawing through the view lands in the master, whose window follows.
  XSetForeground(dpy, view.pw()->paint.primaryGC, 0xff00ff);
  XDrawPoint(dpy, PaintCurrentPicture(view.paint), view.pw()->paint.primaryGC, 1, 1);
  XRectangle one = {1, 1, 1, 1};
  PaintRefreshRect(view.paint, &one, False);
  Pump();
  EXPECT_EQ(Read(master.window(), 1, 1, 1, 1).at(0, 0), 0xff00ffu);
  // At zoom 4, picture pixel 1,1 covers window pixels 4 to 7 each way, so 5,5 lies inside it.
  EXPECT_EQ(Read(view.window(), 5, 5, 1, 1).at(0, 0), 0xff00ffu);
  XFreePixmap(dpy, src);
}

TEST(PaintView, ViewReadsSizeFromMasterAndDetachesOnDestroy) {
  Shell master({A(XtNdrawWidth, 30), A(XtNdrawHeight, 20), A(XtNlineWidth, 3)});
  master.Realize();
  // Held by pointer so that the view can be destroyed while its master lives on.
  auto view = std::make_unique<Shell>(std::vector<Arg>{A(XtNzoom, 2)}, master.paint);
  view->Realize();
  view->pw()->paint.drawWidth = 99;  // its own field is not what it answers
  int width = 0, lw = 0;
  XtVaGetValues(view->paint, XtNdrawWidth, &width, XtNlineWidth, &lw, nullptr);
  EXPECT_EQ(width, 30);
  EXPECT_EQ(lw, 3);
  // The master's size change reaches the view.
  XtVaSetValues(master.paint, XtNdrawWidth, 32, nullptr);
  // The 99 written into the field above is replaced by the master's new width.
  EXPECT_EQ(view->pw()->paint.drawWidth, 32);
  view.reset();
  EXPECT_EQ(master.pw()->paint.viewCount, 0);
  XRectangle r = {0, 0, 5, 5};
  PaintRefreshRect(master.paint, &r, True);  // no callback left for the view
  Pump();
}

TEST(PaintView, ViewRealizedBeforeItsMasterGetsTheGCs) {
  Shell master({A(XtNdrawWidth, 16), A(XtNdrawHeight, 16)});
  Shell view({A(XtNzoom, 2)}, master.paint);
  view.Realize();
  // Settings reach a view before its master has GCs; nothing to change yet.
  XtVaSetValues(view.paint, XtNforeground, 0x00ff00, XtNlineWidth, 2, nullptr);
  master.Realize();
  // Checked first because two null GCs would pass the equality below.
  EXPECT_NE(view.pw()->paint.primaryGC, nullptr);
  EXPECT_EQ(view.pw()->paint.primaryGC, master.pw()->paint.primaryGC);
  XRectangle r = {0, 0, 16, 16};
  PaintRefreshRect(master.paint, &r, True);
  Pump();
  Pixels pic = Read(PaintCurrentPicture(master.paint), 0, 0, 16, 16);
  EXPECT_EQ(Mismatches(Read(view.window(), 0, 0, 32, 32), pic, 2, false), 0);
}

}  // namespace
