// The drawing-operation registry: passes, snapping, pan, repeats, several
// registrations, and a test tool whose strokes land at picture pixels.
#include <memory>
#include <vector>

#include "PaintTestShell.h"

#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"

using namespace painttest;

namespace {

// Feeds hand-made X events to a Paint widget and checks what reaches the handlers registered on
// it. Send dispatches an event, the widget works out the positions for each pass, and Record
// appends one Call per run to the list named at registration, which the test compares with
// positions worked out by hand. Dispatch is synchronous, so the list is ready when Send returns.
// OpFixture holds one shell and one list; tests with further lists remove those handlers
// themselves, because the lists die with the test body. Pencil takes Record's place to check real
// drawing and undo.
struct Call {
  // ex, ey are what the event itself held when the handler ran; x, y come from the context after
  // snapping, rawX, rawY from before it. Record fills the fields by position, so a new order here
  // has to be repeated there.
  int pass, type, ex, ey, x, y, rawX, rawY, zoom;
  Drawable drawable;
};

void Record(Widget, XtPointer list, XEvent* ev, OpContext* ctx) {
  // Stays (0, 0) for a key press, whose position the tests take from ctx instead.
  int ex = 0, ey = 0;
  if (ev->type == ButtonPress || ev->type == ButtonRelease) {
    ex = ev->xbutton.x;
    ey = ev->xbutton.y;
  } else if (ev->type == MotionNotify) {
    ex = ev->xmotion.x;
    ey = ev->xmotion.y;
  }
  // The list arrives as the registration's client data, which lets several registrations of this
  // one function fill separate lists.
  static_cast<std::vector<Call>*>(list)->push_back({ctx->pass, ev->type, ex, ey, ctx->x, ctx->y,
                                                    ctx->rawX, ctx->rawY, ctx->zoom,
                                                    ctx->drawable});
}

// Both counters rise with each event and run on across tests, so no event looks older than the one
// before it.
unsigned long serial = 1000;
Time now = 1;

// Goes through the toolkit's dispatcher in this process, not through the server. The widget must
// be realized first, since the toolkit finds it by display and window. For a key press x and y are
// ignored.
void Send(Widget w, int type, int x, int y) {
  XEvent ev = {};
  ev.type = type;
  ev.xany.display = XtDisplay(w);
  ev.xany.window = XtWindow(w);
  ev.xany.serial = ++serial;
  if (type == MotionNotify) {
    ev.xmotion.x = x;
    ev.xmotion.y = y;
    ev.xmotion.time = ++now;
    // Reports button 1 as held, which makes the motion a drag, the kind ButtonMotionMask stands
    // for.
    ev.xmotion.state = Button1Mask;
  } else if (type == KeyPress) {
    ev.xkey.time = ++now;
    ev.xkey.keycode = 38;
  } else {
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.time = ++now;
    ev.xbutton.button = 1;
  }
  XtDispatchEvent(&ev);
}

// Adding and removing must name the same mask, hence one constant for both.
const long kMasks = ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | KeyPressMask;

struct OpFixture : testing::Test {
  std::unique_ptr<Shell> s;
  std::vector<Call> calls;
  // Realizes the shell before registering, so a test can send events at once. With the default
  // passes one event gives two calls, window first and picture second.
  void Make(std::vector<Arg> args, int passes = OP_PASS_WINDOW | OP_PASS_PICTURE) {
    s = std::make_unique<Shell>(args);
    s->Realize();
    OpHandlerAdd(s->paint, passes, kMasks, False, Record, &calls);
  }
  void TearDown() override {
    // With Make's default passes this takes Record off while calls still exists: members are
    // destroyed in reverse order, so the list goes before the shell. The null check is for a test
    // that has dropped the shell itself.
    if (s)
      OpHandlerRemove(s->paint, OP_PASS_WINDOW | OP_PASS_PICTURE, kMasks, False, Record, &calls);
  }
};

// At zoom 4 the press at (13, 9) is in cell (3, 2). Its middle is (3 * 4 + 2, 2 * 4 + 2) = (14,
// 10), which the window pass puts in the event; adding the pan (2, 1) gives picture pixel (5, 3),
// which the picture pass puts there.
TEST_F(OpFixture, ZoomedPressGivesCellMiddleThenPictureCoordinates) {
  Make({A(XtNzoom, 4), A(XtNdrawWidth, 40), A(XtNdrawHeight, 40)});
  XtVaSetValues(s->paint, XtNzoomX, 2, XtNzoomY, 1, nullptr);
  Send(s->paint, ButtonPress, 13, 9);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].pass, OP_PASS_WINDOW);
  EXPECT_EQ(calls[0].ex, 14);
  EXPECT_EQ(calls[0].ey, 10);
  EXPECT_EQ(calls[0].drawable, s->window());
  EXPECT_EQ(calls[0].x, 5);
  EXPECT_EQ(calls[0].y, 3);
  EXPECT_EQ(calls[0].zoom, 4);
  EXPECT_EQ(calls[1].pass, OP_PASS_PICTURE);
  EXPECT_EQ(calls[1].ex, 5);
  EXPECT_EQ(calls[1].ey, 3);
  EXPECT_EQ(calls[1].rawX, 5);
  EXPECT_EQ(calls[1].drawable, PaintCurrentPicture(s->paint));
  // The widget keeps the press point in picture coordinates as well.
  EXPECT_EQ(s->pw()->paint.downX, 5);
  EXPECT_EQ(s->pw()->paint.downY, 3);
}

// At zoom 1 the pan is simply added: (10 + 5, 10 + 7) = (15, 17). Both passes carry that in the
// context, while the event of the window pass stays at 10.
TEST_F(OpFixture, UnzoomedPanShiftsPositionAndPressPoint) {
  Make({A(XtNdrawWidth, 60), A(XtNdrawHeight, 60), A(XtNwidth, 30), A(XtNheight, 30)});
  XtVaSetValues(s->paint, XtNzoomX, 5, XtNzoomY, 7, nullptr);
  Send(s->paint, ButtonPress, 10, 10);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].ex, 10) << "window pass keeps window coordinates";
  for (const Call& c : calls) {
    EXPECT_EQ(c.x, 15);
    EXPECT_EQ(c.y, 17);
    EXPECT_EQ(c.rawX, 15);
    EXPECT_EQ(c.rawY, 17);
  }
  EXPECT_EQ(s->pw()->paint.downX, 15);
  EXPECT_EQ(s->pw()->paint.downY, 17);
}

// With a snap of 10, (27, 33) and (29, 38) both become (20, 30), so the second motion is dropped;
// (31, 38) becomes (30, 30) and counts as new.
TEST_F(OpFixture, SnapDropsRepeatedMotionButNotRepeatedPresses) {
  Make({A(XtNsnapOn, True), A(XtNsnap, 10)}, OP_PASS_PICTURE);
  Send(s->paint, MotionNotify, 27, 33);
  Send(s->paint, MotionNotify, 29, 38);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].x, 20);
  EXPECT_EQ(calls[0].y, 30);
  EXPECT_EQ(calls[0].rawX, 27) << "raw position is before snapping";
  Send(s->paint, MotionNotify, 31, 38);
  EXPECT_EQ(calls.size(), 2u);
  // Two clicks in one cell (the fill tool registers only presses).
  calls.clear();
  Send(s->paint, ButtonPress, 31, 38);
  Send(s->paint, ButtonPress, 33, 39);
  EXPECT_EQ(calls.size(), 2u);
}

// Each widget gets two motions that snap to one point, (20, 30) on a and (0, 0) on b, sent in
// turn. A last position shared between widgets would see a change every time and let all four
// through.
TEST(PaintOp, SnapRepeatsAreTheirOwnWidgetsAffair) {
  // A motion on another canvas in between does not make a repeat new.
  Shell a({A(XtNsnapOn, True), A(XtNsnap, 10)}), b({A(XtNsnapOn, True), A(XtNsnap, 10)});
  a.Realize();
  b.Realize();
  std::vector<Call> onA, onB;
  OpHandlerAdd(a.paint, OP_PASS_PICTURE, kMasks, False, Record, &onA);
  OpHandlerAdd(b.paint, OP_PASS_PICTURE, kMasks, False, Record, &onB);
  Send(a.paint, MotionNotify, 27, 33);
  Send(b.paint, MotionNotify, 5, 5);
  Send(a.paint, MotionNotify, 29, 38);
  Send(b.paint, MotionNotify, 7, 8);
  EXPECT_EQ(onA.size(), 1u);
  EXPECT_EQ(onB.size(), 1u);
  OpHandlerRemove(a.paint, OP_PASS_PICTURE, kMasks, False, Record, &onA);
  OpHandlerRemove(b.paint, OP_PASS_PICTURE, kMasks, False, Record, &onB);
}

// Three identical motions at zoom 1: the dropping of repeats must not reach a canvas with snapping
// off.
TEST_F(OpFixture, WithoutSnapEveryMotionArrives) {
  Make({}, OP_PASS_PICTURE);
  for (int i = 0; i < 3; i++) Send(s->paint, MotionNotify, 27, 33);
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(OpFixture, KeyPressKeepsTheLastPointerPosition) {
  Make({A(XtNzoom, 2), A(XtNdrawWidth, 50), A(XtNdrawHeight, 50)});
  Send(s->paint, MotionNotify, 21, 9);
  calls.clear();
  // The key event carries no useful position, so the context has to repeat that of the motion:
  // (21, 9) at zoom 2 is pixel (10, 4).
  Send(s->paint, KeyPress, 0, 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].pass, OP_PASS_WINDOW);
  EXPECT_EQ(calls[1].x, 10);
  EXPECT_EQ(calls[1].y, 4);
}

// Positions must not be converted a second time for the second registration. The press at x = 20,
// zoom 3, is pixel 6; dividing that by 3 again would give 2. The calls alternate by pass, so
// entries 1 and 3 are the picture passes of press and motion (26 / 3 = 8).
TEST_F(OpFixture, TwoRegistrationsSeeTheSameCoordinates) {
  Make({A(XtNzoom, 3), A(XtNdrawWidth, 40), A(XtNdrawHeight, 40)});
  std::vector<Call> second;
  OpHandlerAdd(s->paint, OP_PASS_WINDOW | OP_PASS_PICTURE, kMasks, False, Record, &second);
  Send(s->paint, ButtonPress, 20, 11);
  Send(s->paint, MotionNotify, 26, 14);
  ASSERT_EQ(calls.size(), 4u);
  ASSERT_EQ(second.size(), 4u);
  for (size_t i = 0; i < calls.size(); i++) {
    EXPECT_EQ(second[i].ex, calls[i].ex) << i;
    EXPECT_EQ(second[i].ey, calls[i].ey) << i;
    EXPECT_EQ(second[i].x, calls[i].x) << i;
  }
  EXPECT_EQ(calls[1].x, 6);
  EXPECT_EQ(calls[3].x, 8);
  OpHandlerRemove(s->paint, OP_PASS_WINDOW | OP_PASS_PICTURE, kMasks, False, Record, &second);
}

TEST_F(OpFixture, RemoveNeedsEveryArgumentToMatch) {
  Make({}, OP_PASS_PICTURE);
  // Neither of these two calls may remove anything: the first differs in the passes, the second in
  // the mask. The press that follows must still arrive.
  OpHandlerRemove(s->paint, OP_PASS_PICTURE | OP_PASS_WINDOW, kMasks, False, Record, &calls);
  OpHandlerRemove(s->paint, OP_PASS_PICTURE, ButtonPressMask, False, Record, &calls);
  Send(s->paint, ButtonPress, 1, 1);
  EXPECT_EQ(calls.size(), 1u);
  OpHandlerRemove(s->paint, OP_PASS_PICTURE, kMasks, False, Record, &calls);
  Send(s->paint, ButtonPress, 1, 1);
  EXPECT_EQ(calls.size(), 1u);
  // The handler is already off, and an empty pointer makes TearDown skip its own removal.
  s.reset();
}

// The view has no zoom of its own and takes the master's 6: (13, 20) is in cell (2, 3), with its
// middle at (15, 21). The view is declared after the master and so is destroyed before it.
TEST(PaintOp, InheritingViewSnapsToItsMastersCells) {
  Shell master({A(XtNzoom, 6), A(XtNdrawWidth, 20), A(XtNdrawHeight, 20)});
  master.Realize();
  Shell view({A(XtNzoom, PAINT_ZOOM_INHERIT), A(XtNwidth, 60), A(XtNheight, 60)}, master.paint);
  view.Realize();
  std::vector<Call> calls;
  OpHandlerAdd(view.paint, OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonPressMask, False, Record,
               &calls);
  Send(view.paint, ButtonPress, 13, 20);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].ex, 15);
  EXPECT_EQ(calls[0].ey, 21);
  EXPECT_EQ(calls[1].x, 2);
  EXPECT_EQ(calls[1].y, 3);
  EXPECT_EQ(calls[1].drawable, PaintCurrentPicture(master.paint)) << "views draw into the master";
  OpHandlerRemove(view.paint, OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonPressMask, False, Record,
                  &calls);
}

// A pencil-like test tool: checkpoint at the press, a point per position,
// reported with a refresh.
void Pencil(Widget w, XtPointer, XEvent* ev, OpContext* ctx) {
  if (ctx->pass != OP_PASS_PICTURE) return;
  // Must come before the drawing: the checkpoint puts the pixmap to draw into in ctx->drawable,
  // and the state before the stroke stays behind for undo.
  if (ev->type == ButtonPress) UndoCheckpointAt(w, ctx, ctx->x, ctx->y);
  XDrawPoint(XtDisplay(w), ctx->drawable, ctx->primaryGC, ctx->x, ctx->y);
  // Grows the rectangle stored with the checkpoint to take in this point.
  UndoRectExtend(w, ctx->x, ctx->y);
  XRectangle r = {static_cast<short>(ctx->x), static_cast<short>(ctx->y), 1, 1};
  PaintRefreshRect(w, &r, False);
}

TEST(PaintOp, TestToolStrokesLandAtThePicturePixels) {
  Shell s({A(XtNzoom, 3), A(XtNdrawWidth, 30), A(XtNdrawHeight, 20), A(XtNundoSize, 2)});
  s.Realize();
  XtVaSetValues(s.paint, XtNzoomX, 4, XtNzoomY, 2, XtNforeground, 0x0000ff, nullptr);
  OpHandlerAdd(s.paint, OP_PASS_PICTURE, ButtonPressMask | ButtonMotionMask, False, Pencil,
               nullptr);
  Send(s.paint, ButtonPress, 7, 7);     // cell (2, 2) -> picture (6, 4)
  Send(s.paint, MotionNotify, 8, 8);    // same cell: dropped
  Send(s.paint, MotionNotify, 31, 16);  // cell (10, 5) -> picture (14, 7)
  Pump();
  Pixels pic = Read(PaintCurrentPicture(s.paint), 0, 0, 30, 20);
  int blue = 0;
  for (unsigned long v : pic.v) blue += v == 0x0000ff;
  // Pencil sets single points and joins them with no line, so exactly two pixels change colour.
  EXPECT_EQ(blue, 2);
  EXPECT_EQ(pic.at(6, 4), 0x0000ffu);
  EXPECT_EQ(pic.at(14, 7), 0x0000ffu);
  // The zoomed window shows them in their cells.
  Pixels win = Read(s.window(), 0, 0, 90, 60);
  EXPECT_EQ(Mismatches(win, pic, 3, false, 4, 2), 0);
  // The stroke's rectangle bounds both points, and undo takes them away.
  UndoNode* n = s.pw()->paint.snapshotNode;
  EXPECT_EQ(n->x, 6);
  EXPECT_EQ(n->y, 4);
  // Columns 6 to 14 make a width of 9, rows 4 to 7 a height of 4.
  EXPECT_EQ(n->width, 9);
  EXPECT_EQ(n->height, 4);
  UndoRevert(s.paint);
  Pump();
  pic = Read(PaintCurrentPicture(s.paint), 0, 0, 30, 20);
  EXPECT_EQ(pic.at(6, 4), kWhite);
  // Window pixel (6, 6) is the top left corner of cell (2, 2), where the press was drawn.
  EXPECT_EQ(Read(s.window(), 2 * 3, 2 * 3, 1, 1).at(0, 0), kWhite);
  OpHandlerRemove(s.paint, OP_PASS_PICTURE, ButtonPressMask | ButtonMotionMask, False, Pencil,
                  nullptr);
}

}  // namespace
