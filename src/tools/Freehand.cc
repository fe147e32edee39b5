// The freehand shape tools: picture pass only, an undo checkpoint at the
// press, drawing into the picture and, unzoomed, straight onto the window,
// with the raster operation of the press.
#include "tools/Freehand.h"

#include <X11/IntrinsicP.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/ToolSupport.h"

// Draws a freehand stroke and closes it at the release, as an outline or as a filled polygon.
// Attach allocates the state the three handlers share; the press picks the GCs and draws the first
// dot, motions add lines, and the release closes the shape. A non-null lineGC means a stroke is in
// progress, and motion and release do nothing without it. The filled tool also collects the
// points, because the polygon can be filled only once the whole path is known.
ToolOps freehandToolOps = {FreehandToolAttach, FreehandToolDetach};
ToolOps fFreehandToolOps = {FilledFreehandToolAttach, FilledFreehandToolDetach};

namespace {

void Handlers(Widget paint, FreehandState* s, bool add) {
  static const ToolHandler rows[] = {{OP_PASS_PICTURE, ButtonPressMask, FreehandToolPress},
                                     {OP_PASS_PICTURE, ButtonMotionMask, FreehandToolMotion},
                                     {OP_PASS_PICTURE, ButtonReleaseMask, FreehandToolRelease}};
  ToolHandlersSet(paint, rows, s, add);
}

void* Attach(Widget paint, Boolean filled) {
  // XtMalloc leaves the memory undefined, so the record is reset at once; lineGC must be null
  // until a press sets it. The outline tool gets a point array too, which spares Detach a special
  // case.
  FreehandState* s = reinterpret_cast<FreehandState*>(XtMalloc(sizeof(FreehandState)));
  *s = FreehandState{};
  s->filled = filled;
  s->pointCapacity = FREEHAND_POINT_STEP;
  s->points = reinterpret_cast<XPoint*>(XtCalloc(FREEHAND_POINT_STEP, sizeof(XPoint)));
  XtVaSetValues(paint, XtNcompress, filled, nullptr);
  Handlers(paint, s, true);
  CursorSetPencil(paint);
  fputs(filled ? "filled freehand closing shape tool is active\n"
               : "outline closing freehand shape tool is active\n",
        stdout);
  fflush(stdout);
  return s;
}

void Detach(Widget paint, void* state) {
  FreehandState* s = static_cast<FreehandState*>(state);
  // Removed first, since the handlers hold the state that is freed next.
  Handlers(paint, s, false);
  XtFree(reinterpret_cast<char*>(s->points));
  XtFree(reinterpret_cast<char*>(s));
}

bool OnWindow(Widget paint, OpContext* ctx) { return !ctx->zoomed && XtIsRealized(paint); }

// The window of an unzoomed widget may show the picture panned.
void Segment(Widget paint, FreehandState* s, OpContext* ctx, int x0, int y0, int x1, int y1) {
  // The picture takes the coordinates as they are, the window takes them less the pan: with panX =
  // 40, x = 100 is drawn at 60.
  Display* dpy = XtDisplay(paint);
  XDrawLine(dpy, ctx->drawable, s->lineGC, x0, y0, x1, y1);
  if (OnWindow(paint, ctx))
    XDrawLine(dpy, XtWindow(paint), s->lineGC, x0 - s->panX, y0 - s->panY, x1 - s->panX,
              y1 - s->panY);
}

// Room for two more points is always kept for the release.
void Append(FreehandState* s, int x, int y) {
  if (s->pointCount >= s->pointCapacity) return;  // never: the array grows first
  s->points[s->pointCount].x = XPos16(x);
  s->points[s->pointCount].y = XPos16(y);
  s->pointCount++;
  // Grows while two slots are still free: at a capacity of 100 the 98th point would trigger it.
  // The release appends two points, its own and the closing one. The INT_MAX test keeps the
  // capacity from overflowing.
  if (s->pointCount > s->pointCapacity - 3 && s->pointCapacity <= INT_MAX - FREEHAND_POINT_STEP) {
    s->pointCapacity += FREEHAND_POINT_STEP;
    s->points = reinterpret_cast<XPoint*>(
        XtRealloc(reinterpret_cast<char*>(s->points),
                  static_cast<Cardinal>(static_cast<size_t>(s->pointCapacity) * sizeof(XPoint))));
  }
}

}  // namespace

void* FreehandToolAttach(Widget paint) { return Attach(paint, False); }
void FreehandToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* FilledFreehandToolAttach(Widget paint) { return Attach(paint, True); }
void FilledFreehandToolDetach(Widget paint, void* state) { Detach(paint, state); }

void FreehandToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  FreehandState* s = static_cast<FreehandState*>(state);
  if (ctx->pass != OP_PASS_PICTURE) return;
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  int x = event->xbutton.x, y = event->xbutton.y;
  s->startX = s->lastX = x;
  s->startY = s->lastY = y;
  s->pointCount = 0;
  if (s->filled) Append(s, x, y);
  // Button 2 swaps the roles: it outlines with the secondary GC and fills with the primary.
  bool two = event->xbutton.button == Button2;
  s->lineGC = two ? ctx->secondaryGC : ctx->primaryGC;
  s->fillGC = two ? ctx->primaryGC : ctx->secondaryGC;
  ToolUseFunction(paint, ctx);
  s->panX = s->panY = 0;
  XtVaGetValues(paint, XtNzoomX, &s->panX, XtNzoomY, &s->panY, nullptr);
  // The checkpoint must come before the first dot, or undo would not remove it.
  UndoCheckpointAt(paint, ctx, x, y);
  Segment(paint, s, ctx, x, y, x, y);
  XRectangle r = {XPos16(x), XPos16(y), 1, 1};
  PaintRefreshRect(paint, &r, False);
}

void FreehandToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  FreehandState* s = static_cast<FreehandState*>(state);
  if (ctx->pass != OP_PASS_PICTURE || !s->lineGC) return;  // no stroke of ours
  int x = event->xmotion.x, y = event->xmotion.y;
  Segment(paint, s, ctx, s->lastX, s->lastY, x, y);
  UndoRectExtend(paint, x, y);
  XRectangle r;
  // Covers both ends: from 10 to 14 is 5 pixels wide. It must be worked out before lastX and lastY
  // move on.
  r.x = XPos16(s->lastX < x ? s->lastX : x);
  r.y = XPos16(s->lastY < y ? s->lastY : y);
  r.width = static_cast<unsigned short>(abs(x - s->lastX) + 1);
  r.height = static_cast<unsigned short>(abs(y - s->lastY) + 1);
  s->lastX = x;
  s->lastY = y;
  if (s->filled) Append(s, x, y);
  PaintRefreshRect(paint, &r, False);
}

void FreehandToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  FreehandState* s = static_cast<FreehandState*>(state);
  if (ctx->pass != OP_PASS_PICTURE || !s->lineGC) return;
  // The state of a release event still includes the released button, so that one is masked out. If
  // another is still down, the stroke goes on.
  if (event->xbutton.state & TOOL_ALL_BUTTONS & ~ToolButtonMask(event->xbutton.button)) return;
  int x = event->xbutton.x, y = event->xbutton.y;
  Display* dpy = XtDisplay(paint);
  if (s->filled) Append(s, x, y);
  UndoRectExtend(paint, x, y);
  if (s->filled) {
    bool window = OnWindow(paint, ctx);
    // XDrawLines does not close a path, so the start is repeated for it; XFillPolygon does, and
    // gets n - 1 points. A click without motion gives n = 3.
    Append(s, s->points[0].x, s->points[0].y);
    int n = s->pointCount;  // with the closing point; the fill leaves it out
    if (window) {
      std::vector<XPoint> shown(s->points, s->points + n);
      for (XPoint& p : shown) {
        p.x = XPos16(p.x - s->panX);
        p.y = XPos16(p.y - s->panY);
      }
      XFillPolygon(dpy, XtWindow(paint), s->fillGC, shown.data(), n - 1, Complex, CoordModeOrigin);
      XDrawLines(dpy, XtWindow(paint), s->lineGC, shown.data(), n, CoordModeOrigin);
    }
    // The fill comes before the outline, which would otherwise be partly covered.
    XFillPolygon(dpy, ctx->drawable, s->fillGC, s->points, n - 1, Complex, CoordModeOrigin);
    XDrawLines(dpy, ctx->drawable, s->lineGC, s->points, n, CoordModeOrigin);
  } else {
    s->lastX = x;
    s->lastY = y;
    Segment(paint, s, ctx, x, y, s->startX, s->startY);
  }
  // Ends the stroke: motion is ignored until the next press.
  s->lineGC = s->fillGC = nullptr;
  PaintRefreshRect(paint, nullptr, False);
}
