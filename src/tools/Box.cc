// The box tools: band in the window pass, the rectangle drawn at the
// release with the raster operation of the press.
#include "tools/Box.h"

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

ToolOps boxToolOps = {BoxToolAttach, BoxToolDetach};
ToolOps fBoxToolOps = {FilledBoxToolAttach, FilledBoxToolDetach};

namespace {

// Shared by both box tools and all canvases.
Boolean boxFromCenter = False;

// Read again at each motion, so pressing Shift in the middle of a drag changes the shape at once.
// From the centre with Shift gives 3.
unsigned char ModeOf(unsigned state) {
  return static_cast<unsigned char>(2 * (boxFromCenter ? 1 : 0) + ((state & ShiftMask) ? 1 : 0));
}

void Handlers(Widget paint, BoxState* s, bool add) {
  static const ToolHandler rows[] = {
      {OP_PASS_WINDOW, ButtonPressMask, BoxToolPress},
      {OP_PASS_WINDOW, ButtonMotionMask, BoxToolMotion},
      {OP_PASS_WINDOW | OP_PASS_PICTURE, ButtonReleaseMask, BoxToolRelease}};
  ToolHandlersSet(paint, rows, s, add);
}

// Drawing twice with the same mode and points removes the band, so callers erase before they
// update these fields.
void Band(Widget paint, BoxState* s) {
  XRectangle r = BoxRect(s->mode, s->windowStartX, s->windowStartY, s->currentX, s->currentY);
  XDrawRectangle(XtDisplay(paint), XtWindow(paint), s->bandGC, r.x, r.y, r.width, r.height);
}

// Serves both tools; filled decides later whether the release paints the inside. The state belongs
// to the tool until Detach frees it.
void* Attach(Widget paint, Boolean filled) {
  BoxState* s = reinterpret_cast<BoxState*>(XtMalloc(sizeof(BoxState)));
  *s = BoxState{};
  s->filled = filled;
  s->bandGC = RubberBandGcGet(paint);
  XtVaSetValues(paint, XtNcompress, !filled, nullptr);
  Handlers(paint, s, true);
  CursorSetCrosshair(paint);
  fputs(filled ? "filled BOX tool. secondary palette selection is fill pattern\n"
               : "open BOX tool. Uses line width. Hold shift for squares.\n",
        stdout);
  fflush(stdout);
  return s;
}

void Detach(Widget paint, void* state) {
  BoxState* s = static_cast<BoxState*>(state);
  Handlers(paint, s, false);
  // The band can be erased only while the window still exists.
  if (s->bandDrawn && XtIsRealized(paint) && !paint->core.being_destroyed) Band(paint, s);
  XtFree(reinterpret_cast<char*>(s));
}

}  // namespace

// From (10, 10) to (40, 30) the extents are 30 and 20. Mode 0 gives (10, 10) 30 x 20, mode 1 (10,
// 10) 30 x 30, mode 2 (-20, -10) 60 x 40 and mode 3 (-20, -20) 60 x 60. The sizes are those
// XDrawRectangle takes, one less than the pixels covered.
XRectangle BoxRect(int mode, int sx, int sy, int px, int py) {
  long adx = labs(static_cast<long>(px) - sx), ady = labs(static_cast<long>(py) - sy);
  long sq = adx > ady ? adx : ady;
  long x, y, w, h;
  switch (mode) {
    case 1:
      // The square keeps a corner at the press and grows towards the pointer. From (10, 10) to (0,
      // 30) the side is 20, so x becomes -10 and y stays 10.
      x = px >= sx ? sx : sx - sq;
      y = py >= sy ? sy : sy - sq;
      w = h = sq;
      break;
    case 2:
      x = sx - adx;
      y = sy - ady;
      w = 2 * adx;
      h = 2 * ady;
      break;
    case 3:
      x = sx - sq;
      y = sy - sq;
      w = h = 2 * sq;
      break;
    default:
      x = px < sx ? px : sx;
      y = py < sy ? py : sy;
      w = adx;
      h = ady;
      break;
  }
  XRectangle r = {XPos16(x), XPos16(y), XSize16(w), XSize16(h)};
  return r;
}

Boolean BoxToolGetFromCenter() { return boxFromCenter; }
void BoxToolSetFromCenter(Boolean on) { boxFromCenter = on != 0; }

void* BoxToolAttach(Widget paint) { return Attach(paint, False); }
void BoxToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* FilledBoxToolAttach(Widget paint) { return Attach(paint, True); }
void FilledBoxToolDetach(Widget paint, void* state) { Detach(paint, state); }

void BoxToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  BoxState* s = static_cast<BoxState*>(state);
  if (ctx->pass != OP_PASS_WINDOW) return;
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  ToolUseFunction(paint, ctx);
  if (s->bandDrawn) Band(paint, s);
  // Kept for the release, which swaps the two GCs for button 2.
  s->button2 = event->xbutton.button == Button2;
  // The start is kept in both coordinate systems, since a zoomed or scrolled window does not match
  // the picture.
  s->startX = ctx->x;
  s->startY = ctx->y;
  s->windowStartX = s->currentX = event->xbutton.x;
  s->windowStartY = s->currentY = event->xbutton.y;
  s->mode = ModeOf(event->xbutton.state);
  s->bandDrawn = False;
}

void BoxToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  BoxState* s = static_cast<BoxState*>(state);
  if (ctx->pass != OP_PASS_WINDOW) return;
  if (s->bandDrawn) Band(paint, s);
  s->currentX = event->xmotion.x;
  s->currentY = event->xmotion.y;
  s->mode = ModeOf(event->xmotion.state);
  // One differing coordinate is enough: a flat box shows as a line.
  s->bandDrawn = s->currentX != s->windowStartX || s->currentY != s->windowStartY;
  if (s->bandDrawn) Band(paint, s);
}

void BoxToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  BoxState* s = static_cast<BoxState*>(state);
  // The released button is still in the state; another held button postpones the end of the drag.
  if (event->xbutton.state & TOOL_ALL_BUTTONS & ~ToolButtonMask(event->xbutton.button)) return;
  int px = event->xbutton.x, py = event->xbutton.y;
  XRectangle r;
  if (ctx->pass == OP_PASS_WINDOW) {
    if (s->bandDrawn) Band(paint, s);
    s->bandDrawn = False;
    if (ctx->zoomed) return;
    r = BoxRect(s->mode, s->windowStartX, s->windowStartY, px, py);
  } else {
    // In the picture pass the event position is in picture coordinates, so it pairs with startX
    // and startY. The mode is that of the last press or motion, so the result matches the band.
    r = BoxRect(s->mode, s->startX, s->startY, px, py);
    UndoCheckpointPass(paint, ctx);
  }
  GC line = s->button2 ? ctx->secondaryGC : ctx->primaryGC;
  GC fill = s->button2 ? ctx->primaryGC : ctx->secondaryGC;
  Display* dpy = XtDisplay(paint);
  // The fill comes first so that the outline stays on top of it.
  if (s->filled) XFillRectangle(dpy, ctx->drawable, fill, r.x, r.y, r.width, r.height);
  XDrawRectangle(dpy, ctx->drawable, line, r.x, r.y, r.width, r.height);
  if (ctx->pass != OP_PASS_PICTURE) return;
  // An outline of width 30 and height 20 touches 31 x 21 pixels, and undo and refresh must cover
  // them all.
  r.width = XSize16(r.width + 1L);
  r.height = XSize16(r.height + 1L);
  UndoRectSetPadded(paint, &r);
  PaintRefreshRect(paint, &r, False);
}
