// The line and ray tools: the rubber band lives in the window pass, the
// line reaches the picture at the release (one undo step per line or per
// ray cluster).
#include "tools/Line.h"

#include <X11/IntrinsicP.h>

#include <cstdio>
#include <cstdlib>

#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/ToolSupport.h"

// Draws straight lines by dragging an exclusive-or band in the window and putting the finished
// line into the picture at the release. Both tools share one LineState and the same three
// handlers; the ray flag decides whether a new press moves the start and whether the band follows
// the pointer with no button down. A press fixes the start in window and picture coordinates,
// motion moves the band, and the release runs once per pass. The window pass has to come first
// there, because the picture pass overwrites the end point and the flag that erasing the band
// relies on.
ToolOps lineToolOps = {LineToolAttach, LineToolDetach};
ToolOps rayToolOps = {RayToolAttach, RayToolDetach};

namespace {

// Between two rays no button is held, yet the band must keep following the pointer. The ray flag
// has to stay as Attach set it, so that removal names the same mask as registration.
long MotionMask(const LineState* s) { return s->ray ? PointerMotionMask : ButtonMotionMask; }

void Handlers(Widget paint, LineState* s, bool add) {
  const ToolHandler rows[] = {
      {OP_PASS_WINDOW, ButtonPressMask, LineToolPress},
      {OP_PASS_WINDOW, MotionMask(s), LineToolMotion},
      {OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonReleaseMask, LineToolRelease}};
  ToolHandlersSet(paint, rows, s, add);
}

// Once a line from the start is drawn, the start pixel shows it: the band
// then runs towards it and leaves it out, or its exclusive-or would hide it.
void Band(Widget paint, LineState* s) {
  // The choice of GC and direction hangs on rectStarted, so a band must be erased before that flag
  // changes; otherwise the second drawing would not cancel the first.
  if (s->rectStarted)
    XDrawLine(XtDisplay(paint), s->window, s->bandOpenGC, s->endX, s->endY, s->windowStartX,
              s->windowStartY);
  else
    XDrawLine(XtDisplay(paint), s->window, s->bandGC, s->windowStartX, s->windowStartY, s->endX,
              s->endY);
}

void EraseBand(Widget paint, LineState* s) {
  // Drawing the same band again restores the pixels, which works only while the end points are
  // still those it was drawn with.
  if (s->bandDrawn) Band(paint, s);
  s->bandDrawn = False;
}

// The cluster's checkpoint is gone or is no longer the current picture: the
// next line starts a new undo step.
void Undone(Widget paint, XtPointer state, Boolean after) {
  LineState* s = static_cast<LineState*>(state);
  if (!s->active) return;
  // Called before and after the picture changes. The band is taken off first, while rectStarted
  // still tells how it was drawn, and bandHidden remembers to put it back afterwards.
  if (!after) {
    s->bandHidden = s->bandDrawn;
    EraseBand(paint, s);
    s->undoTaken = s->rectStarted = False;
  } else if (s->bandHidden) {
    s->bandHidden = False;
    Band(paint, s);
    s->bandDrawn = True;
  }
}

void* Attach(Widget paint, int ray) {
  LineState* s = reinterpret_cast<LineState*>(XtMalloc(sizeof(LineState)));
  *s = LineState{};
  s->ray = ray;
  s->active = False;
  s->bandGC = RubberBandGcGet(paint);
  s->bandOpenGC = RubberBandGcGet(paint, CapNotLast);
  XtVaSetValues(paint, XtNcompress, True, nullptr);
  Handlers(paint, s, true);
  UndoWatchAdd(paint, Undone, s);
  CursorSetCrosshair(paint);
  fputs(ray ? "RAYS tool. button 2 to end a cluster.\n" : "basic LINE tool is active.\n", stdout);
  fflush(stdout);
  return s;
}

void Detach(Widget paint, void* state) {
  LineState* s = static_cast<LineState*>(state);
  // Handlers and watch go before the state is freed, since both hold a pointer to it.
  Handlers(paint, s, false);
  UndoWatchRemove(paint, Undone, s);
  // A band left behind would stay on the window until it is exposed again.
  if (s->active && s->bandDrawn && XtIsRealized(paint) && !paint->core.being_destroyed)
    EraseBand(paint, s);
  XtFree(reinterpret_cast<char*>(s));
}

}  // namespace

void LineConstrain(int sx, int sy, int px, int py, int* ex, int* ey) {
  long dx = px - sx, dy = py - sy;
  long adx = labs(dx), ady = labs(dy);
  long m = adx < ady ? adx : ady;
  // d is the squared distance from the pointer to the diagonal point (m, m). One of the two terms
  // is zero, so d is the square of the difference between the extents.
  long d = (m - adx) * (m - adx) + (m - ady) * (m - ady);
  // The nearest of the three directions wins. An offset of (10, 3) gives d = 49 against 9 and
  // becomes horizontal; (10, 6) gives 16 against 36 and goes to the diagonal as (6, 6). An exact
  // tie, such as (10, 5), also goes to the diagonal.
  if (ady * ady < d) {
    *ex = px;
    *ey = sy;
  } else if (adx * adx < d) {
    *ex = sx;
    *ey = py;
  } else if (ady > adx) {
    *ex = px;
    *ey = static_cast<int>(dy > 0 ? sy + adx : sy - adx);
  } else {
    *ex = static_cast<int>(dx > 0 ? sx + ady : sx - ady);
    *ey = py;
  }
}

void* LineToolAttach(Widget paint) { return Attach(paint, False); }
void LineToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* RayToolAttach(Widget paint) { return Attach(paint, True); }
void RayToolDetach(Widget paint, void* state) { Detach(paint, state); }

void LineToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  LineState* s = static_cast<LineState*>(state);
  if (ctx->pass != OP_PASS_WINDOW) return;
  // The state field holds the buttons that were down before this event, so a second button pressed
  // during a drag is ignored.
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  unsigned button = event->xbutton.button;
  // A ray cluster keeps its centre: while it is active, another button 1 press skips this block
  // and only moves the band's end.
  if (button == Button1 && (!s->ray || !s->active)) {
    if (s->active) EraseBand(paint, s);
    s->startX = ctx->x;
    s->startY = ctx->y;
    s->windowStartX = event->xbutton.x;
    s->windowStartY = event->xbutton.y;
    s->window = ctx->drawable;
    s->bandDrawn = False;
    s->constrained = False;
    // Clearing both flags makes the next release take a fresh checkpoint and start a new undo
    // rectangle.
    s->undoTaken = s->rectStarted = False;
    s->active = True;
  }
  if (button == Button2) {
    if (s->active) EraseBand(paint, s);
    s->active = False;
    return;
  }
  if (!s->active) return;
  EraseBand(paint, s);
  s->endX = event->xbutton.x;
  s->endY = event->xbutton.y;
  Band(paint, s);
  s->bandDrawn = True;
}

void LineToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  LineState* s = static_cast<LineState*>(state);
  if (ctx->pass != OP_PASS_WINDOW || !s->active) return;
  EraseBand(paint, s);
  s->constrained = (event->xmotion.state & ShiftMask) != 0;
  int px = event->xmotion.x, py = event->xmotion.y;
  if (s->constrained)
    LineConstrain(s->windowStartX, s->windowStartY, px, py, &s->endX, &s->endY);
  else {
    s->endX = px;
    s->endY = py;
  }
  // A band of no length is not drawn, and the flag records that, so the next erase does not draw a
  // stray one.
  s->bandDrawn = s->endX != s->windowStartX || s->endY != s->windowStartY;
  if (s->bandDrawn) Band(paint, s);
}

void LineToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  LineState* s = static_cast<LineState*>(state);
  if (!s->active) return;
  // At a release the state field still includes the button being let go, so it is masked out; if
  // another one remains down, the drag goes on.
  if (event->xbutton.state & TOOL_ALL_BUTTONS & ~ToolButtonMask(event->xbutton.button)) return;
  Display* dpy = XtDisplay(paint);
  int px = event->xbutton.x, py = event->xbutton.y;
  if (ctx->pass == OP_PASS_WINDOW) {
    EraseBand(paint, s);
    // Zoomed, the line cannot be drawn here in window pixels; the refresh at the end of the
    // picture pass brings it to the window.
    if (ctx->zoomed) return;
    // At zoom 1 the window shows the line at once; the window's own
    // coordinates keep it right however the picture is panned.
    int ex = px, ey = py;
    if (s->constrained) LineConstrain(s->windowStartX, s->windowStartY, px, py, &ex, &ey);
    XSetFunction(dpy, ctx->primaryGC, gcFunction);
    XDrawLine(dpy, ctx->drawable, ctx->primaryGC, s->windowStartX, s->windowStartY, ex, ey);
    return;
  }
  // Within a ray cluster only the first ray gets here, so one undo removes the whole cluster.
  if (!s->undoTaken) {
    UndoCheckpointPass(paint, ctx);
    s->undoTaken = True;
  }
  if (s->constrained)
    LineConstrain(s->startX, s->startY, px, py, &s->endX, &s->endY);
  else {
    s->endX = px;
    s->endY = py;
  }
  XSetFunction(dpy, ctx->primaryGC, gcFunction);
  XDrawLine(dpy, ctx->drawable, ctx->primaryGC, s->startX, s->startY, s->endX, s->endY);
  XRectangle r;
  r.x = static_cast<short>(s->startX < s->endX ? s->startX : s->endX);
  r.y = static_cast<short>(s->startY < s->endY ? s->startY : s->endY);
  // Both end pixels count: from 10 to 12 is a width of 3.
  r.width = static_cast<unsigned short>(abs(s->endX - s->startX) + 1);
  r.height = static_cast<unsigned short>(abs(s->endY - s->startY) + 1);
  if (!s->rectStarted) {
    UndoRectSetPadded(paint, &r);
    s->rectStarted = True;
  } else {
    // The centre is already inside the rectangle from the first ray, so adding the new end point
    // is enough.
    UndoRectExtend(paint, s->endX, s->endY);
  }
  PaintRefreshRect(paint, &r, False);
}
