// The arc tool: band in the window pass, the quarter arc drawn at the
// release with the primary GC as it stands, whichever button drew it.
#include "tools/Arc.h"

#include <X11/IntrinsicP.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/ToolSupport.h"

ToolOps arcToolOps = {ArcToolAttach, ArcToolDetach};

namespace {

// The same rows add and remove the handlers, so detaching undoes exactly what attaching did. Only
// the release also runs in the picture pass, where the arc is stored.
void Handlers(Widget paint, ArcState* s, bool add) {
  static const ToolHandler rows[] = {
      {OP_PASS_WINDOW, ButtonPressMask, ArcToolPress},
      {OP_PASS_WINDOW, ButtonMotionMask, ArcToolMotion},
      {OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonReleaseMask, ArcToolRelease}};
  ToolHandlersSet(paint, rows, s, add);
}

void Draw(Display* dpy, Drawable d, GC gc, int fx, int fy, int tx, int ty, bool shift) {
  XArc a = ArcQuarter(fx, fy, tx, ty, shift);
  XDrawArcs(dpy, d, gc, &a, 1);
}

// A second call with unchanged fields takes the band away again, so erase it before changing any
// field used here.
void Band(Widget paint, ArcState* s) {
  Draw(XtDisplay(paint), XtWindow(paint), s->bandGC, s->fromX, s->fromY, s->toX, s->toY, s->shift);
}

}  // namespace

// The box spanned by F and T gives the semi-axes, so the X box is twice as large. F = (10, 10) and
// T = (40, 30) give w = 30 and h = 20, a box at (-20, 10) of 60 x 40 and a centre at (10, 30);
// angles 0 to 90 degrees, in 64ths, join T to F. The centre is (fx, ty) when x and y both grow or
// both do not, else (tx, fy).
XArc ArcQuarter(int fx, int fy, int tx, int ty, bool shift) {
  long x = fx < tx ? fx : tx, y = fy < ty ? fy : ty;
  long w = labs(static_cast<long>(tx) - fx), h = labs(static_cast<long>(ty) - fy);
  if (shift) {
    // The box shrinks towards F, so the arc still starts at the press but may end short of T.
    long sq = w < h ? w : h;
    w = h = sq;
    x = tx >= fx ? fx : fx - sq;
    y = ty >= fy ? fy : fy - sq;
  }
  long bx, by;
  int a1, a2;
  if (fx < tx && fy < ty) {
    bx = x - w, by = y, a1 = 0, a2 = 90 * 64;
  } else if (fx < tx) {
    bx = x, by = y, a1 = 90 * 64, a2 = 90 * 64;
  } else if (fy < ty) {
    bx = x - w, by = y - h, a1 = 0, a2 = -90 * 64;
  } else {
    bx = x, by = y - h, a1 = -90 * 64, a2 = -90 * 64;
  }
  XArc a;
  a.x = XPos16(bx);
  a.y = XPos16(by);
  a.width = XSize16(2 * w);
  a.height = XSize16(2 * h);
  a.angle1 = static_cast<short>(a1);
  a.angle2 = static_cast<short>(a2);
  return a;
}

void* ArcToolAttach(Widget paint) {
  ArcState* s = reinterpret_cast<ArcState*>(XtMalloc(sizeof(ArcState)));
  *s = ArcState{};
  XtVaSetValues(paint, XtNcompress, True, nullptr);
  Handlers(paint, s, true);
  CursorSetCrosshair(paint);
  s->bandGC = RubberBandGcGet(paint);
  fputs("arc line tool active\n", stdout);
  fflush(stdout);
  return s;
}

void ArcToolDetach(Widget paint, void* state) {
  ArcState* s = static_cast<ArcState*>(state);
  // Handlers go first, so none can be called with the state freed below.
  Handlers(paint, s, false);
  if (s->bandDrawn && XtIsRealized(paint) && !paint->core.being_destroyed) Band(paint, s);
  XtFree(reinterpret_cast<char*>(s));
}

void ArcToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  ArcState* s = static_cast<ArcState*>(state);
  if (ctx->pass != OP_PASS_WINDOW) return;
  // The state holds the buttons down before this press, so a second button does not restart a
  // drag.
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  ToolUseFunction(paint, ctx);
  if (s->bandDrawn) Band(paint, s);
  s->startX = ctx->x;
  s->startY = ctx->y;
  s->fromX = s->toX = event->xbutton.x;
  s->fromY = s->toY = event->xbutton.y;
  // A click without motion must not inherit the last drag's Shift.
  s->shift = (event->xbutton.state & ShiftMask) != 0;
  s->bandDrawn = False;
}

void ArcToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  ArcState* s = static_cast<ArcState*>(state);
  if (ctx->pass != OP_PASS_WINDOW) return;
  if (s->bandDrawn) Band(paint, s);
  s->toX = event->xmotion.x;
  s->toY = event->xmotion.y;
  s->shift = (event->xmotion.state & ShiftMask) != 0;
  // A band without width or height is not drawn.
  s->bandDrawn = s->toX != s->fromX && s->toY != s->fromY;
  if (s->bandDrawn) Band(paint, s);
}

void ArcToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  ArcState* s = static_cast<ArcState*>(state);
  // At a release the state still includes the released button; only other held buttons make it
  // wait.
  if (event->xbutton.state & TOOL_ALL_BUTTONS & ~ToolButtonMask(event->xbutton.button)) return;
  Display* dpy = XtDisplay(paint);
  int px = event->xbutton.x, py = event->xbutton.y;
  if (ctx->pass == OP_PASS_WINDOW) {
    if (s->bandDrawn) Band(paint, s);
    s->bandDrawn = False;
    // The zoomed view gets the arc from the refresh in the picture pass.
    if (ctx->zoomed) return;
    Draw(dpy, ctx->drawable, ctx->primaryGC, s->fromX, s->fromY, px, py, s->shift);
    return;
  }
  UndoCheckpointPass(paint, ctx);
  Draw(dpy, ctx->drawable, ctx->primaryGC, s->startX, s->startY, px, py, s->shift);
  // Both end pixels count, so x from 10 to 40 gives a width of 31.
  XRectangle r;
  r.x = XPos16(s->startX < px ? s->startX : px);
  r.y = XPos16(s->startY < py ? s->startY : py);
  r.width = XSize16(labs(static_cast<long>(px) - s->startX) + 1);
  r.height = XSize16(labs(static_cast<long>(py) - s->startY) + 1);
  UndoRectSetPadded(paint, &r);
  PaintRefreshRect(paint, &r, False);
}
