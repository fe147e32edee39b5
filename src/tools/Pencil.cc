// The pencil tools: picture pass only, an undo checkpoint at the press,
// drawing into the picture and, unzoomed, straight onto the window.
#include "tools/Pencil.h"

#include <cstdio>
#include <cstdlib>

#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/ToolSupport.h"

// Draws freehand strokes into the picture as the pointer moves, either as joined segments or as
// separate dots. A press chooses the stroke's GC and takes the undo checkpoint, each motion event
// adds a piece through Segment and enlarges the undo rectangle, and the release ends the stroke.
// The GC in PencilState doubles as the sign that a stroke is running: motion does nothing while it
// is null.
ToolOps pencilToolOps = {PencilToolAttach, PencilToolDetach};
ToolOps dotPencilToolOps = {DotPencilToolAttach, DotPencilToolDetach};

namespace {

void Handlers(Widget paint, PencilState* s, bool add) {
  static const ToolHandler rows[] = {{OP_PASS_PICTURE, ButtonPressMask, PencilToolPress},
                                     {OP_PASS_PICTURE, ButtonMotionMask, PencilToolMotion},
                                     {OP_PASS_PICTURE, ButtonReleaseMask, PencilToolRelease}};
  ToolHandlersSet(paint, rows, s, add);
}

void* Attach(Widget paint, Boolean dot) {
  PencilState* s = reinterpret_cast<PencilState*>(XtMalloc(sizeof(PencilState)));
  s->isDot = dot;
  s->lastX = s->lastY = 0;
  // XtMalloc does not clear its memory, and a stray pointer here would pass for a running stroke
  // and, with the dot pencil, be freed.
  s->gc = nullptr;
  // The pencil wants every motion event, the dot pencil only the latest.
  XtVaSetValues(paint, XtNcompress, dot, nullptr);
  Handlers(paint, s, true);
  CursorSetPencil(paint);
  fputs(dot ? "dot PENCIL tool\n" : "basic PENCIL tool is active\n", stdout);
  fflush(stdout);
  return s;
}

// The dot pencil's private GC of a stroke: freed at the release, or at a
// detach in the middle of the stroke.
void DropStrokeGc(Widget paint, PencilState* s) {
  // Only the dot pencil owns its GC; the basic pencil borrows one from the context and must not
  // free it.
  if (s->isDot && s->gc) XFreeGC(XtDisplay(paint), s->gc);
  s->gc = nullptr;
}

void Detach(Widget paint, void* state) {
  PencilState* s = static_cast<PencilState*>(state);
  Handlers(paint, s, false);
  DropStrokeGc(paint, s);
  XtFree(reinterpret_cast<char*>(s));
}

void Segment(Widget paint, PencilState* s, OpContext* ctx, int x, int y) {
  Display* dpy = XtDisplay(paint);
  // Set before each piece, because the basic pencil's GC is shared and its function may have been
  // changed since the last event.
  XSetFunction(dpy, s->gc, gcFunction);
  XDrawLine(dpy, ctx->drawable, s->gc, s->lastX, s->lastY, x, y);
  if (!ctx->zoomed && XtIsRealized(paint)) {
    XSetFunction(dpy, s->gc, gcFunction);
    XDrawLine(dpy, XtWindow(paint), s->gc, s->lastX, s->lastY, x, y);
  }
}

}  // namespace

void* PencilToolAttach(Widget paint) { return Attach(paint, False); }
void PencilToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* DotPencilToolAttach(Widget paint) { return Attach(paint, True); }
void DotPencilToolDetach(Widget paint, void* state) { Detach(paint, state); }

void PencilToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  PencilState* s = static_cast<PencilState*>(state);
  if (ctx->pass != OP_PASS_PICTURE) return;
  // A second button pressed during a stroke must not replace its GC or start point.
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  int x = event->xbutton.x, y = event->xbutton.y;
  DropStrokeGc(paint, s);
  s->lastX = x;
  s->lastY = y;
  GC gc = event->xbutton.button == Button2 ? ctx->secondaryGC : ctx->primaryGC;
  if (s->isDot) {
    // Everything of the widget's GC but its line width: dots stay one pixel.
    Display* dpy = XtDisplay(paint);
    // Created on the same drawable, since XCopyGC needs both GCs to match in root and depth. The
    // new GC starts with line width 0, X's thin line, and the copy leaves that alone.
    GC own = XCreateGC(dpy, ctx->drawable, 0, nullptr);
    XCopyGC(dpy, gc, ((1UL << (GCLastBit + 1)) - 1) & ~static_cast<unsigned long>(GCLineWidth),
            own);
    gc = own;
  }
  s->gc = gc;
  // Must precede the first Segment, or the checkpoint would already contain the first dot.
  UndoCheckpointAt(paint, ctx, x, y);
  // Start and end are the same here, so a click without any motion still leaves a mark.
  Segment(paint, s, ctx, x, y);
  XRectangle r = {static_cast<short>(x), static_cast<short>(y), 1, 1};
  PaintRefreshRect(paint, &r, False);
}

void PencilToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  PencilState* s = static_cast<PencilState*>(state);
  if (ctx->pass != OP_PASS_PICTURE || !s->gc) return;  // no stroke of ours
  int x = event->xmotion.x, y = event->xmotion.y;
  if (s->isDot) {
    // Moving the last point onto the current one first makes the segment a single dot, with no
    // line from the previous position.
    s->lastX = x;
    s->lastY = y;
  }
  Segment(paint, s, ctx, x, y);
  UndoRectExtend(paint, x, y);
  XRectangle r;
  // The rectangle spans both ends, whichever way the stroke runs: from (10, 5) to (7, 9) it starts
  // at (7, 5) and measures 4 by 5. For the dot pencil it is 1 by 1.
  r.x = static_cast<short>(s->lastX < x ? s->lastX : x);
  r.y = static_cast<short>(s->lastY < y ? s->lastY : y);
  r.width = static_cast<unsigned short>(abs(x - s->lastX) + 1);
  r.height = static_cast<unsigned short>(abs(y - s->lastY) + 1);
  // Updated only after the segment and its rectangle have used the old point; the next segment
  // starts here.
  s->lastX = x;
  s->lastY = y;
  PaintRefreshRect(paint, &r, False);
}

void PencilToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  PencilState* s = static_cast<PencilState*>(state);
  if (ctx->pass != OP_PASS_PICTURE) return;
  // The stroke goes on while another button is still down; the released one is masked out because
  // the state field still reports it.
  if (event->xbutton.state & TOOL_ALL_BUTTONS & ~ToolButtonMask(event->xbutton.button)) return;
  // Nothing is drawn at the release, as the motion events have already put the stroke into the
  // picture. Clearing the GC makes later motion events do nothing until the next press.
  DropStrokeGc(paint, s);
}
