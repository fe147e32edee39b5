// The oval tools: band in the window pass, the ellipse drawn at the release
// with the raster operation of the press.
#include "tools/Oval.h"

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

// Draws ellipses spanned by a press and a drag, outlined or also filled. The band and the final
// shape both go through OvalToolDraw, which reads its geometry from the OvalState, so the handlers
// only update points and flags and pick the GCs. Drawing the band a second time with unchanged
// state erases it, which is why each handler does that before storing new coordinates. At the
// release the window pass has to come before the picture pass, since the latter replaces the fixed
// point with picture coordinates.
ToolOps ovalToolOps = {OvalToolAttach, OvalToolDetach};
ToolOps fOvalToolOps = {FilledOvalToolAttach, FilledOvalToolDetach};

namespace {

// One setting shared by both oval tools, read at each draw and not stored per drag.
Boolean ovalFromCenter = False;

void Handlers(Widget paint, OvalState* s, bool add) {
  static const ToolHandler rows[] = {
      {OP_PASS_WINDOW, ButtonPressMask, OvalToolPress},
      {OP_PASS_WINDOW, ButtonMotionMask, OvalToolMotion},
      {OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonReleaseMask, OvalToolRelease}};
  ToolHandlersSet(paint, rows, s, add);
}

void* Attach(Widget paint, int filled) {
  OvalState* s = reinterpret_cast<OvalState*>(XtMalloc(sizeof(OvalState)));
  *s = OvalState{};
  s->filled = filled;
  s->bandGC = RubberBandGcGet(paint);
  XtVaSetValues(paint, XtNcompress, True, nullptr);
  Handlers(paint, s, true);
  CursorSetCrosshair(paint);
  fputs(filled ? "filled oval. primary palette selection is outline\n"
               : "oval tool. hold shift for circles\n",
        stdout);
  fflush(stdout);
  return s;
}

void Detach(Widget paint, void* state) {
  OvalState* s = static_cast<OvalState*>(state);
  // The handlers go first, so that no event can reach the state once it is freed.
  Handlers(paint, s, false);
  // A window that is missing or being destroyed must not be drawn on, and then there is no band
  // left to remove either.
  if (s->bandDrawn && XtIsRealized(paint) && !paint->core.being_destroyed)
    OvalToolDraw(paint, XtWindow(paint), s->bandGC, nullptr, s);
  XtFree(reinterpret_cast<char*>(s));
}

}  // namespace

Boolean OvalToolGetFromCenter() { return ovalFromCenter; }
void OvalToolSetFromCenter(Boolean on) { ovalFromCenter = on != 0; }

XRectangle* OvalToolDraw(Widget paint, Drawable d, GC lineGC, GC fillGC, OvalState* s) {
  static XRectangle rect;
  // The null return also tells the callers that nothing was drawn: motion stores it as no band,
  // and the release skips the refresh.
  if (s->toX == s->fromX && s->toY == s->fromY) return nullptr;
  long dx = labs(static_cast<long>(s->fromX) - s->toX);
  long dy = labs(static_cast<long>(s->fromY) - s->toY);
  if (s->shift) dx = dy = dx > dy ? dx : dy;
  XArc arc;
  if (ovalFromCenter) {
    // From the centre the drag gives half the box: a press at (50, 50) dragged to (60, 55) yields
    // a box at (40, 45) of 20 by 10.
    arc.x = XPos16(s->fromX - dx);
    arc.y = XPos16(s->fromY - dy);
    arc.width = XSize16(2 * dx);
    arc.height = XSize16(2 * dy);
  } else {
    arc.x = XPos16(s->fromX < s->toX ? s->fromX : s->toX);
    arc.y = XPos16(s->fromY < s->toY ? s->fromY : s->toY);
    arc.width = XSize16(dx);
    arc.height = XSize16(dy);
  }
  arc.angle1 = 0;
  // X counts arc angles in 64ths of a degree, so this is the full ellipse.
  arc.angle2 = 360 * 64;
  Display* dpy = XtDisplay(paint);
  // The fill goes first, or it would cover the inner part of the outline.
  if (fillGC) XFillArcs(dpy, d, fillGC, &arc, 1);
  if (lineGC) XDrawArcs(dpy, d, lineGC, &arc, 1);
  rect.x = arc.x;
  rect.y = arc.y;
  // An outline of width w touches w + 1 pixel columns, so the 20 by 10 box above covers 21 by 11
  // pixels.
  rect.width = XSize16(arc.width + 1L);
  rect.height = XSize16(arc.height + 1L);
  return &rect;
}

void* OvalToolAttach(Widget paint) { return Attach(paint, False); }
void OvalToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* FilledOvalToolAttach(Widget paint) { return Attach(paint, True); }
void FilledOvalToolDetach(Widget paint, void* state) { Detach(paint, state); }

void OvalToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  OvalState* s = static_cast<OvalState*>(state);
  if (ctx->pass != OP_PASS_WINDOW) return;
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  ToolUseFunction(paint, ctx);
  // A band left from an earlier drag has to go while its points are still in the state.
  if (s->bandDrawn) OvalToolDraw(paint, ctx->drawable, s->bandGC, nullptr, s);
  // The press is kept twice: start serves the picture pass of the release, from serves the band
  // and the window.
  s->startX = ctx->x;
  s->startY = ctx->y;
  s->fromX = s->toX = event->xbutton.x;
  s->fromY = s->toY = event->xbutton.y;
  s->button2 = event->xbutton.button == Button2;
  s->shift = (event->xbutton.state & ShiftMask) != 0;
  s->bandDrawn = False;
}

void OvalToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  OvalState* s = static_cast<OvalState*>(state);
  if (ctx->pass != OP_PASS_WINDOW) return;
  if (s->bandDrawn) OvalToolDraw(paint, ctx->drawable, s->bandGC, nullptr, s);
  s->toX = event->xmotion.x;
  s->toY = event->xmotion.y;
  s->shift = (event->xmotion.state & ShiftMask) != 0;
  // Back at the press point nothing is drawn, and the null result keeps the next event from
  // erasing a band that is not there.
  s->bandDrawn = OvalToolDraw(paint, ctx->drawable, s->bandGC, nullptr, s) != nullptr;
}

void OvalToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  OvalState* s = static_cast<OvalState*>(state);
  if (event->xbutton.state & TOOL_ALL_BUTTONS & ~ToolButtonMask(event->xbutton.button)) return;
  if (ctx->pass == OP_PASS_WINDOW) {
    if (s->bandDrawn) OvalToolDraw(paint, ctx->drawable, s->bandGC, nullptr, s);
    s->bandDrawn = False;
    // Under zoom the final ellipse reaches the window only through the refresh after the picture
    // pass.
    if (ctx->zoomed) return;
    // The window keeps the window press point as the fixed one.
  } else {
    // The checkpoint has to come before the drawing, so that it holds the picture without the
    // ellipse.
    UndoCheckpointPass(paint, ctx);
    s->fromX = s->startX;
    s->fromY = s->startY;
  }
  s->toX = event->xbutton.x;
  s->toY = event->xbutton.y;
  // A drag with button 2 swaps the colours of outline and fill.
  GC line = s->button2 ? ctx->secondaryGC : ctx->primaryGC;
  GC fill = s->button2 ? ctx->primaryGC : ctx->secondaryGC;
  XRectangle* r = OvalToolDraw(paint, ctx->drawable, line, s->filled ? fill : nullptr, s);
  if (ctx->pass != OP_PASS_PICTURE || !r) return;
  // The rectangle lives in static storage that the next OvalToolDraw overwrites, so a copy is
  // passed on.
  XRectangle changed = *r;
  UndoRectSetPadded(paint, &changed);
  PaintRefreshRect(paint, &changed, False);
}
