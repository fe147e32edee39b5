// Undo and redo on the real server: the ring of picture pixmaps, both
// stacks, wrap-around, zero levels, rebuilding and the change rectangles.
#include <memory>
#include <set>
#include <vector>

#include "PaintTestShell.h"

#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"

using namespace painttest;

namespace {

// Records every "fatBack" rectangle.
void RecordRect(Widget, XtPointer list, XtPointer rect) {
  // Stores a copy, so the list does not depend on how long the caller's rectangle lives.
  static_cast<std::vector<XRectangle>*>(list)->push_back(*static_cast<XRectangle*>(rect));
}

// Each test makes a widget with a given number of undo levels, applies numbered strokes and steps
// through the history, checking colours after each step. Colour reads the picture that is current
// at that moment, since checkpoints and undo change which pixmap that is; WindowColour reads what
// the user would see.
struct UndoFixture : testing::Test {
  std::unique_ptr<Shell> s;
  std::vector<XRectangle> refreshed;

  // The callback is added after Realize, so the first display leaves nothing in refreshed. A
  // second call replaces the shell with a new one.
  void Make(int undoSize, int width = 20, int height = 10) {
    s = std::make_unique<Shell>(std::vector<Arg>{A(XtNundoSize, undoSize), A(XtNdrawWidth, width),
                                                 A(XtNdrawHeight, height)});
    s->Realize();
    XtAddCallback(s->paint, XtNfatBack, RecordRect, &refreshed);
  }
  // One "stroke": checkpoint over its rectangle, paint it, refresh.
  void Stroke(unsigned long colour, XRectangle r = {0, 0, 4, 4}) {
    Display* dpy = TheApp().dpy;
    // The checkpoint comes before the drawing and returns the pixmap to paint; drawing into the
    // one that was current earlier would change the state undo should bring back.
    Pixmap pic = UndoCheckpoint(s->paint, &r);
    ASSERT_EQ(pic, PaintCurrentPicture(s->paint));
    GC gc = XCreateGC(dpy, pic, 0, nullptr);
    XSetForeground(dpy, gc, colour);
    XFillRectangle(dpy, pic, gc, r.x, r.y, r.width, r.height);
    XFreeGC(dpy, gc);
    PaintRefreshRect(s->paint, &r, True);
  }
  unsigned long Colour(int x = 0, int y = 0) {
    return Read(PaintCurrentPicture(s->paint), x, y, 1, 1).at(0, 0);
  }
  unsigned long WindowColour(int x = 0, int y = 0) {
    // Lets pending redraws reach the window first; a bare read could find the old pixels.
    Pump();
    return Read(s->window(), x, y, 1, 1).at(0, 0);
  }
  int UndoCount() const { return s->pw()->paint.undoCount; }
  int RedoCount() const { return s->pw()->paint.redoCount; }
};

// C[0] is the blank background and C[i] the colour of stroke i, so the colour at (0, 0) tells
// which state is showing.
constexpr unsigned long C[] = {0xffffff, 0x110000, 0x220000, 0x330000, 0x440000,
                               0x550000, 0x660000, 0x770000, 0x880000};

// Six strokes pass through states 0 to 6. Four levels keep states 2 to 5 behind the current 6, so
// states 0 and 1 are gone and the fifth undo must leave C[2] in place.
TEST_F(UndoFixture, FourLevelsAfterSixStrokesThenRedoBack) {
  Make(4);
  for (int i = 1; i <= 6; i++) Stroke(C[i]);
  EXPECT_TRUE(s->pw()->paint.dirty);
  for (int i = 5; i >= 2; i--) {
    UndoRevert(s->paint);
    EXPECT_EQ(Colour(), C[i]);
    EXPECT_EQ(WindowColour(), C[i]) << "the window follows the undo";
  }
  UndoRevert(s->paint);  // the bell: nothing left
  EXPECT_EQ(Colour(), C[2]);
  EXPECT_EQ(UndoCount(), 0);
  for (int i = 3; i <= 6; i++) {
    UndoReapply(s->paint);
    EXPECT_EQ(Colour(), C[i]);
  }
  UndoReapply(s->paint);  // the bell
  EXPECT_EQ(Colour(), C[6]);
}

// After one undo the history is 2, 3, 4 with 5 current. The new stroke pushes 5 and drops 6 from
// redo, so four undos lead through 5, 4, 3 and 2, and a fifth changes nothing.
TEST_F(UndoFixture, StrokeAfterUndoWritesTheSlotAfterTheNewestEntry) {
  Make(4);
  for (int i = 1; i <= 6; i++) Stroke(C[i]);
  UndoRevert(s->paint);
  EXPECT_EQ(Colour(), C[5]);
  Stroke(C[7]);
  EXPECT_EQ(RedoCount(), 0);
  UndoReapply(s->paint);  // a new stroke dropped the redo state: bell
  EXPECT_EQ(Colour(), C[7]);
  for (unsigned long want : {C[5], C[4], C[3], C[2]}) {
    UndoRevert(s->paint);
    EXPECT_EQ(Colour(), want);
  }
  UndoRevert(s->paint);
  EXPECT_EQ(Colour(), C[2]);
}

// Eight strokes at three levels reuse pixmaps several times over. A pixmap handed out while a
// stack still held it would show as a wrong colour on the way back.
TEST_F(UndoFixture, LongRunWrapsTheRingWithoutAliasing) {
  Make(3);
  for (int i = 1; i <= 8; i++) Stroke(C[i]);
  // Every state the history holds is a pixmap of its own.
  std::set<Pixmap> held = {PaintCurrentPicture(s->paint)};
  PaintPart& p = s->pw()->paint;
  // The stack is circular: with depth 3 and start 2, its entries are at 2, 0 and 1.
  for (int i = 0; i < p.undoCount; i++) held.insert(p.undoStack[(p.undoStart + i) % p.undoDepth]);
  // A set merges equal entries, so four means the current picture and three undo states are all
  // different pixmaps.
  EXPECT_EQ(held.size(), 4u);
  for (unsigned long want : {C[7], C[6], C[5]}) {
    UndoRevert(s->paint);
    EXPECT_EQ(Colour(), want);
  }
  for (unsigned long want : {C[6], C[7], C[8]}) {
    UndoReapply(s->paint);
    EXPECT_EQ(Colour(), want);
  }
}

TEST_F(UndoFixture, ZeroLevelsKeepsDrawingAndOnlyRings) {
  Make(0);
  Stroke(C[1]);
  Stroke(C[2]);
  EXPECT_EQ(Colour(), C[2]);
  UndoRevert(s->paint);
  EXPECT_EQ(Colour(), C[2]);
  UndoReapply(s->paint);
  EXPECT_EQ(Colour(), C[2]);
  // Rebuilt to zero levels later: the same.
  Make(2);
  Stroke(C[3]);
  // Going to zero levels must keep the picture although the history goes.
  XtVaSetValues(s->paint, XtNundoSize, 0, nullptr);
  EXPECT_EQ(Colour(), C[3]);
  Stroke(C[4]);
  UndoRevert(s->paint);
  EXPECT_EQ(Colour(), C[4]);
}

// After the rebuild just C[3] is left, as the current picture. Strokes 4 to 6 at two levels then
// keep states 4 and 5, so the third undo has nothing to take and C[4] stays.
TEST_F(UndoFixture, ChangingLevelsKeepsThePictureAndDropsTheHistory) {
  Make(4);
  for (int i = 1; i <= 3; i++) Stroke(C[i]);
  XtVaSetValues(s->paint, XtNundoSize, 2, nullptr);
  EXPECT_EQ(Colour(), C[3]);
  EXPECT_EQ(WindowColour(), C[3]);
  UndoRevert(s->paint);
  EXPECT_EQ(Colour(), C[3]) << "history is lost with the rebuild";
  for (int i = 4; i <= 6; i++) Stroke(C[i]);
  UndoRevert(s->paint);
  UndoRevert(s->paint);
  EXPECT_EQ(Colour(), C[4]);
  UndoRevert(s->paint);
  EXPECT_EQ(Colour(), C[4]);
}

TEST_F(UndoFixture, ResizeClearsInUseMarksSoLaterUndosStayDistinct) {
  Make(2);
  Stroke(C[1]);
  Stroke(C[2]);
  // Resizing empties both stacks; the marks must go with them, or the free
  // node search hands out a pixmap a stack still holds.
  XtVaSetValues(s->paint, XtNdrawWidth, 24, nullptr);
  UndoNode* head = s->pw()->paint.undoRing;
  UndoNode* n = head;
  // The nodes form a closed ring, so the loop tests for the head after each step; testing first
  // would end it at once.
  do {
    EXPECT_FALSE(n->inUse);
    n = n->next;
  } while (n != head);
  // More strokes than levels, which makes the free node search come round to nodes used before.
  for (int i = 3; i <= 6; i++) Stroke(C[i]);
  UndoRevert(s->paint);
  EXPECT_EQ(Colour(), C[5]);
  UndoRevert(s->paint);
  EXPECT_EQ(Colour(), C[4]);
  UndoReapply(s->paint);
  EXPECT_EQ(Colour(), C[5]);
}

TEST_F(UndoFixture, UndoRefreshesTheAreaOfTheUndoneStroke) {
  Make(4, 40, 30);
  // The two areas lie apart, so refreshing the wrong stroke's rectangle cannot pass unnoticed.
  XRectangle a = {2, 3, 5, 6}, b = {20, 10, 7, 4};
  Stroke(C[1], a);
  Stroke(C[2], b);
  // Drops what the strokes reported, so the counts below are those of undo and redo.
  refreshed.clear();
  UndoRevert(s->paint);
  ASSERT_EQ(refreshed.size(), 1u);
  EXPECT_EQ(refreshed[0].x, b.x);
  EXPECT_EQ(refreshed[0].y, b.y);
  EXPECT_EQ(refreshed[0].width, b.width);
  EXPECT_EQ(refreshed[0].height, b.height);
  UndoRevert(s->paint);
  ASSERT_EQ(refreshed.size(), 2u);
  EXPECT_EQ(refreshed[1].x, a.x);
  EXPECT_EQ(refreshed[1].width, a.width);
  // Redo refreshes the same area as the undo it reverses.
  UndoReapply(s->paint);
  ASSERT_EQ(refreshed.size(), 3u);
  EXPECT_EQ(refreshed[2].x, a.x);
  EXPECT_EQ(refreshed[2].height, a.height);
  EXPECT_EQ(Colour(a.x, a.y), C[1]);
  EXPECT_EQ(WindowColour(a.x, a.y), C[1]);
  // One redo after two undos brings back the first stroke alone; the second one's area stays
  // blank.
  EXPECT_EQ(WindowColour(b.x, b.y), C[0]);
}

// The rectangle covers columns 10 to 15 and rows 10 to 12 after the first extension, hence 6 by 3;
// a repeated point changes nothing, and x = 8 widens it to the left, to 8 columns. The picture is
// 10 rows high, so row 10 is below it: the rectangle is kept without clipping.
TEST_F(UndoFixture, SnapshotRectangleGrowsAsTheToolDraws) {
  Make(2);
  OpContext ctx = {};
  ctx.pass = OP_PASS_PICTURE;
  UndoCheckpointAt(s->paint, &ctx, 10, 10);
  EXPECT_EQ(ctx.drawable, PaintCurrentPicture(s->paint));
  UndoNode* n = s->pw()->paint.snapshotNode;
  auto is = [&](int x, int y, int w, int h) {
    return n->x == x && n->y == y && n->width == w && n->height == h;
  };
  EXPECT_TRUE(is(10, 10, 1, 1));
  UndoRectExtend(s->paint, 15, 12);
  EXPECT_TRUE(is(10, 10, 6, 3));
  UndoRectExtend(s->paint, 15, 12);
  EXPECT_TRUE(is(10, 10, 6, 3));
  UndoRectExtend(s->paint, 8, 10);
  EXPECT_TRUE(is(8, 10, 8, 3));
  // With a line width the margin stays around the grown area.
  XtVaSetValues(s->paint, XtNlineWidth, 2, nullptr);
  UndoCheckpointAt(s->paint, &ctx, 10, 10);
  // The new checkpoint may use another node. The lambda captured n by reference, so it follows
  // this assignment.
  n = s->pw()->paint.snapshotNode;
  // A margin of 2 on each side of the point (10, 10) gives 8 to 12 both ways; extending to x = 12
  // moves the right edge to 14, a width of 7.
  EXPECT_TRUE(is(8, 8, 5, 5));
  UndoRectExtend(s->paint, 12, 10);
  EXPECT_TRUE(is(8, 8, 7, 5));
  // The window pass takes no checkpoint.
  Pixmap before = PaintCurrentPicture(s->paint);
  ctx.pass = OP_PASS_WINDOW;
  UndoCheckpointPass(s->paint, &ctx);
  EXPECT_EQ(PaintCurrentPicture(s->paint), before);
}

TEST_F(UndoFixture, RestoreRectCopiesBackFromTheSnapshot) {
  Make(2);
  Stroke(C[1], {0, 0, 10, 10});
  Stroke(C[2], {0, 0, 10, 10});
  XRectangle r = {2, 2, 3, 3};
  // The snapshot holds the state before the latest stroke, C[1], which returns inside the
  // rectangle while (6, 6) keeps C[2].
  PaintRestoreRect(s->paint, &r);
  EXPECT_EQ(Colour(2, 2), C[1]);
  EXPECT_EQ(Colour(6, 6), C[2]);
  EXPECT_EQ(WindowColour(3, 3), C[1]);
}

// The pixmap lands at the top left: (7, 7) is its last pixel and (8, 8) the first one past its
// corner. One undo must take all of it away.
TEST_F(UndoFixture, PastePixmapIsOneUndoableStep) {
  Make(2, 16, 16);
  Pixmap src = MakePixmap(8, 8, [](int, int) { return 0x123456ul; });
  PaintPastePixmap(s->paint, src);
  EXPECT_EQ(Colour(7, 7), 0x123456u);
  EXPECT_EQ(Colour(8, 8), C[0]);
  UndoRevert(s->paint);
  EXPECT_EQ(Colour(7, 7), C[0]);
  XFreePixmap(TheApp().dpy, src);
}

TEST_F(UndoFixture, CopyPictureAndPixmapResizeKeepTheContent) {
  Make(1, 12, 9);
  Stroke(C[3], {0, 0, 12, 9});
  Pixmap copy = None;
  int w = 0, h = 0;
  // Hands back a separate pixmap and its size; the test frees it at the end.
  PaintCopyPicture(s->paint, &copy, &w, &h);
  ASSERT_NE(copy, static_cast<Pixmap>(None));
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 9);
  EXPECT_NE(copy, PaintCurrentPicture(s->paint));
  EXPECT_EQ(Read(copy, 0, 0, 12, 9).v, Read(PaintCurrentPicture(s->paint), 0, 0, 12, 9).v);
  // A smaller pixmap grows to the picture size with background around it.
  Pixmap small = MakePixmap(4, 3, [](int, int) { return 0x010203ul; });
  // Passes the address because the variable must name the enlarged pixmap afterwards; that is the
  // one freed below.
  PaintPixmapResize(s->paint, &small);
  Pixels p = Read(small, 0, 0, 12, 9);
  // The last pixel of the old 4 by 3 content, followed by its right neighbour and the far corner,
  // both background.
  EXPECT_EQ(p.at(3, 2), 0x010203u);
  EXPECT_EQ(p.at(4, 2), C[0]);
  EXPECT_EQ(p.at(11, 8), C[0]);
  XFreePixmap(TheApp().dpy, small);
  XFreePixmap(TheApp().dpy, copy);
}

}  // namespace
