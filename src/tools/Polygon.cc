// The polygon tools: placed edges and the band live on the window (drawn
// with the exclusive-or GC), the polygon reaches the picture when button 2
// ends it or the tool is detached, with the raster operation of its first
// press.
#include "tools/Polygon.h"

#include <X11/IntrinsicP.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/ToolSupport.h"

ToolOps polygonToolOps = {PolygonToolAttach, PolygonToolDetach};
ToolOps fPolygonToolOps = {FilledPolygonToolAttach, FilledPolygonToolDetach};
ToolOps cLineToolOps = {ConnectedLineToolAttach, ConnectedLineToolDetach};

namespace {

void Handlers(Widget paint, PolygonState* s, bool add) {
  static const ToolHandler rows[] = {
      {OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonPressMask, PolygonToolPress},
      {OP_PASS_WINDOW, PointerMotionMask, PolygonToolMotion},
      {OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonReleaseMask, PolygonToolRelease}};
  ToolHandlersSet(paint, rows, s, add);
}

bool Same(const XPoint& a, const XPoint& b) { return a.x == b.x && a.y == b.y; }

void Band(Widget paint, PolygonState* s) {
  XDrawLine(XtDisplay(paint), XtWindow(paint), s->bandGC, s->lastX, s->lastY, s->currentX,
            s->currentY);
}

// The placed edges and the band, drawn or taken away alike.
void ToggleShown(Widget paint, PolygonState* s) {
  for (int i = 1; i < s->pointCount; i++)
    if (!Same(s->windowPoints[i - 1], s->windowPoints[i]))
      XDrawLine(XtDisplay(paint), XtWindow(paint), s->edgeGC, s->windowPoints[i - 1].x,
                s->windowPoints[i - 1].y, s->windowPoints[i].x, s->windowPoints[i].y);
  if (s->bandDrawn) Band(paint, s);
}

// An undo or redo refreshes the window under the edges and takes away the
// picture of the polygon's checkpoint.
void Undone(Widget paint, XtPointer state, Boolean) {
  PolygonState* s = static_cast<PolygonState*>(state);
  if (!s->active || !XtIsRealized(paint)) return;
  ToggleShown(paint, s);
  if (s->picture != None) s->stale = True;
}

void* Attach(Widget paint, int flags) {
  PolygonState* s = reinterpret_cast<PolygonState*>(XtMalloc(sizeof(PolygonState)));
  *s = PolygonState{};
  s->flags = flags;
  s->bandDrawn = False;
  s->awaitingFirstRelease = True;
  s->active = False;
  s->bandGC = RubberBandGcGet(paint);
  s->edgeGC = RubberBandGcGet(paint, CapNotLast);
  XtVaSetValues(paint, XtNcompress, True, nullptr);
  Handlers(paint, s, true);
  UndoWatchAdd(paint, Undone, s);
  CursorSetCrosshair(paint);
  fputs(flags == (POLYGON_CLOSE | POLYGON_FILL) ? "filled POLYGON tool. button 2 to close.\n"
        : flags == POLYGON_CLOSE                ? "outline POLYGON tool. button 2 to close.\n"
                                 : "connected LINE segments tool. button 2 to finish.\n",
        stdout);
  fflush(stdout);
  return s;
}

void Detach(Widget paint, void* state) {
  PolygonState* s = static_cast<PolygonState*>(state);
  Handlers(paint, s, false);
  UndoWatchRemove(paint, Undone, s);
  PolygonToolFinish(paint, s);
  XtFree(reinterpret_cast<char*>(s));
}

// A new undo step for a polygon whose checkpoint an undo or redo replaced.
void Checkpoint(Widget paint, PolygonState* s) {
  s->picture = UndoCheckpoint(paint, nullptr);
  s->stale = False;
  long x0 = s->picturePoints[0].x, y0 = s->picturePoints[0].y, x1 = x0, y1 = y0;
  for (int i = 1; i < s->pointCount; i++) {
    x0 = std::min<long>(x0, s->picturePoints[i].x);
    y0 = std::min<long>(y0, s->picturePoints[i].y);
    x1 = std::max<long>(x1, s->picturePoints[i].x);
    y1 = std::max<long>(y1, s->picturePoints[i].y);
  }
  XRectangle r = {XPos16(x0), XPos16(y0), XSize16(x1 - x0 + 1), XSize16(y1 - y0 + 1)};
  UndoRectSetPadded(paint, &r);
}

}  // namespace

void* PolygonToolAttach(Widget paint) { return Attach(paint, POLYGON_CLOSE); }
void PolygonToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* FilledPolygonToolAttach(Widget paint) { return Attach(paint, POLYGON_CLOSE | POLYGON_FILL); }
void FilledPolygonToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* ConnectedLineToolAttach(Widget paint) { return Attach(paint, 0); }
void ConnectedLineToolDetach(Widget paint, void* state) { Detach(paint, state); }

void PolygonToolFinish(Widget paint, PolygonState* s) {
  if (!s->active) return;
  s->active = False;
  Display* dpy = XtDisplay(paint);
  bool window = XtIsRealized(paint) && !paint->core.being_destroyed;
  // Each placed edge was drawn as its own line; erasing them the same way
  // leaves no pixel of a shared vertex behind.
  if (window) ToggleShown(paint, s);
  s->bandDrawn = False;
  if (s->picture == None) return;
  if (s->stale) {
    if (paint->core.being_destroyed) return;
    Checkpoint(paint, s);
  }
  // Unzoomed, the window vertices are the picture vertices as the window
  // shows them, panned or not.
  bool onWindow = window && !s->zoomed;
  Window win = onWindow ? XtWindow(paint) : None;
  int n = s->pointCount;
  if (s->flags & POLYGON_FILL) {
    if (onWindow) XFillPolygon(dpy, win, s->fillGC, s->windowPoints, n, Complex, CoordModeOrigin);
    XFillPolygon(dpy, s->picture, s->fillGC, s->picturePoints, n, Complex, CoordModeOrigin);
  }
  if (n == 1) {
    // A polyline of one point draws nothing; one click still leaves a dot.
    const XPoint& p = s->picturePoints[0];
    const XPoint& w = s->windowPoints[0];
    if (onWindow) XDrawLine(dpy, win, s->lineGC, w.x, w.y, w.x, w.y);
    XDrawLine(dpy, s->picture, s->lineGC, p.x, p.y, p.x, p.y);
  } else {
    if (s->flags & POLYGON_CLOSE) {
      s->picturePoints[n] = s->picturePoints[0];
      s->windowPoints[n] = s->windowPoints[0];
      n++;
    }
    if (onWindow) XDrawLines(dpy, win, s->lineGC, s->windowPoints, n, CoordModeOrigin);
    XDrawLines(dpy, s->picture, s->lineGC, s->picturePoints, n, CoordModeOrigin);
  }
  s->picture = None;
  if (!paint->core.being_destroyed) PaintRefreshRect(paint, nullptr, False);
}

void PolygonToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  PolygonState* s = static_cast<PolygonState*>(state);
  unsigned button = event->xbutton.button;
  if (ctx->pass == OP_PASS_WINDOW) {
    if (!s->active && button == Button1) {
      s->lastX = s->currentX = event->xbutton.x;
      s->lastY = s->currentY = event->xbutton.y;
      s->button = 1;
      s->windowPoints[0].x = XPos16(event->xbutton.x);
      s->windowPoints[0].y = XPos16(event->xbutton.y);
      s->picturePoints[0].x = XPos16(ctx->x);
      s->picturePoints[0].y = XPos16(ctx->y);
      s->pointCount = 1;
      s->bandDrawn = False;
      s->active = True;
      s->awaitingFirstRelease = True;
      s->zoomed = ctx->zoomed != 0;
      s->fillGC = ctx->secondaryGC;
      s->lineGC = ctx->primaryGC;
      ToolUseFunction(paint, ctx);
      s->picture = None;
      s->stale = False;
      s->widget = nullptr;
    } else if (s->active && button == Button2) {
      PolygonToolFinish(paint, s);
    }
    return;
  }
  // Only the press that started the polygon takes its checkpoint.
  if (s->active && s->awaitingFirstRelease && s->picture == None) {
    UndoCheckpointAt(paint, ctx, ctx->x, ctx->y);
    s->picture = ctx->drawable;
    s->widget = paint;
  }
}

void PolygonToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  PolygonState* s = static_cast<PolygonState*>(state);
  if (ctx->pass != OP_PASS_WINDOW || !s->active || s->awaitingFirstRelease) return;
  if (s->bandDrawn) Band(paint, s);
  s->currentX = event->xmotion.x;
  s->currentY = event->xmotion.y;
  s->bandDrawn = s->currentX != s->lastX || s->currentY != s->lastY;
  if (s->bandDrawn) Band(paint, s);
}

void PolygonToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  PolygonState* s = static_cast<PolygonState*>(state);
  if (!s->active || s->pointCount >= POLYGON_MAX_VERTICES) return;
  if (s->awaitingFirstRelease) {
    if (ctx->pass == OP_PASS_PICTURE) s->awaitingFirstRelease = False;
    return;
  }
  int n = s->pointCount;
  if (ctx->pass == OP_PASS_WINDOW) {
    int x = event->xbutton.x, y = event->xbutton.y;
    // The band becomes the placed edge, drawn as a line of its own.
    if (s->bandDrawn) Band(paint, s);
    s->bandDrawn = False;
    // The band goes on from this vertex and draws it.
    if (x != s->lastX || y != s->lastY)
      XDrawLine(XtDisplay(paint), XtWindow(paint), s->edgeGC, s->lastX, s->lastY, x, y);
    s->windowPoints[n].x = XPos16(x);
    s->windowPoints[n].y = XPos16(y);
    s->lastX = s->currentX = x;
    s->lastY = s->currentY = y;
    return;
  }
  s->picturePoints[n].x = XPos16(ctx->x);
  s->picturePoints[n].y = XPos16(ctx->y);
  s->pointCount = n + 1;
  UndoRectExtend(paint, ctx->x, ctx->y);
}
