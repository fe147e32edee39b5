// The drawing-operation registry: turns each X event on a Paint widget into
// a window-pass and a picture-pass call of the tool's handler, with the
// pointer snapped to the zoom cells or the snap grid.
#include <X11/IntrinsicP.h>

#include <cstdlib>

#include "paint/PaintOp.h"
#include "paint/PaintP.h"

namespace {

struct OpHandlerNode {
  Widget widget;
  OpHandlerProc proc;
  XtPointer data;
  long eventMask;
  int nonMaskable;
  int passes;
  OpHandlerNode* next;
  OpContext* context;
};

OpHandlerNode* opHandlerList;

bool IsPointer(int type) {
  return type == ButtonPress || type == ButtonRelease || type == MotionNotify;
}

// Division and remainder that round towards minus infinity, so positions
// left of or above the window land in the cell they are in.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int FloorSnap(int a, int step) { return FloorDiv(a, step) * step; }

Time EventTime(const XEvent& ev) {
  switch (ev.type) {
    case ButtonPress:
    case ButtonRelease:
      return ev.xbutton.time;
    case MotionNotify:
      return ev.xmotion.time;
    case KeyPress:
    case KeyRelease:
      return ev.xkey.time;
    case EnterNotify:
    case LeaveNotify:
      return ev.xcrossing.time;
    default:
      return 0;
  }
}

bool StillRegistered(OpHandlerNode* node) {
  for (OpHandlerNode* n = opHandlerList; n; n = n->next)
    if (n == node) return true;
  return false;
}

void ReleaseContext(OpContext* ctx) {
  if (--ctx->refCount <= 0) free(ctx);
}

void SetXY(XEvent* ev, int x, int y) {
  if (ev->type == MotionNotify) {
    ev->xmotion.x = x;
    ev->xmotion.y = y;
  } else {
    ev->xbutton.x = x;
    ev->xbutton.y = y;
  }
}

// The event's window position; 0, 0 for events without one.
void EventPoint(const XEvent& ev, bool pointer, int* ex, int* ey) {
  *ex = pointer ? (ev.type == MotionNotify ? ev.xmotion.x : ev.xbutton.x) : 0;
  *ey = pointer ? (ev.type == MotionNotify ? ev.xmotion.y : ev.xbutton.y) : 0;
}

// Snaps the position to the step. False when the event is to be dropped: a
// motion that stays in the snapped cell of the previous one, or the same
// event again after it was dropped for another registration.
bool SnapOrDrop(OpEventMemory& m, const XEvent& ev, bool pointer, int step, int* ex, int* ey) {
  Time time = EventTime(ev);
  // The same event handed to a second registration is not a repeat of itself.
  bool sameEvent = ev.xany.serial == m.serial && ev.type == m.type &&
                   ev.xany.window == m.window && ev.xany.display == m.display &&
                   time == m.time && *ex == m.x && *ey == m.y;
  bool candidate = !sameEvent && ev.type == m.type && ev.xany.window == m.window &&
                   ev.xany.display == m.display;
  m.type = ev.type;
  m.window = ev.xany.window;
  m.display = ev.xany.display;
  m.serial = ev.xany.serial;
  m.time = time;
  m.x = *ex;
  m.y = *ey;
  if (sameEvent && m.dropped) return false;
  if (!pointer || step <= 1) {
    if (!sameEvent) {
      m.dropped = False;
      m.snapX = m.snapY = -1;
    }
    return true;
  }
  *ex = FloorSnap(*ex, step);
  *ey = FloorSnap(*ey, step);
  if (sameEvent) return true;
  // Only motion repeats: a second press in the same cell is a new click.
  m.dropped = ev.type == MotionNotify && candidate && *ex == m.snapX && *ey == m.snapY;
  if (m.dropped) return false;
  m.snapX = *ex;
  m.snapY = *ey;
  return true;
}

// The picture position of the snapped window position, and the raw one
// (rawX, rawY hold the window position before snapping).
void PicturePoint(PaintWidget pw, OpContext* ctx, int ex, int ey, int z) {
  ctx->x = FloorDiv(ex, z) + pw->paint.zoomX;
  ctx->y = FloorDiv(ey, z) + pw->paint.zoomY;
  if (z > 1) {
    ctx->rawX = ctx->x;
    ctx->rawY = ctx->y;
  } else {
    ctx->rawX += pw->paint.zoomX;
    ctx->rawY += pw->paint.zoomY;
  }
}

// The window pass first, then the picture pass, each with the event's
// position as that pass sees it.
void CallPasses(Widget w, OpHandlerNode* node, XEvent* ev, OpContext* ctx, bool pointer, int ex,
                int ey) {
  PaintWidget owner = PaintOwnerOf(reinterpret_cast<PaintWidget>(w));
  OpHandlerProc proc = node->proc;
  XtPointer data = node->data;
  int passes = node->passes, z = ctx->zoom;
  ctx->refCount++;
  if (passes & OP_PASS_WINDOW) {
    if (pointer) SetXY(ev, ex + z / 2, ey + z / 2);
    ctx->pass = OP_PASS_WINDOW;
    ctx->drawable = ev->xany.window;
    proc(w, data, ev, ctx);
  }
  // A window-pass handler may have removed its own registration.
  if ((passes & OP_PASS_PICTURE) && (!(passes & OP_PASS_WINDOW) || StillRegistered(node))) {
    if (pointer) SetXY(ev, ctx->x, ctx->y);
    ctx->pass = OP_PASS_PICTURE;
    ctx->drawable = owner->paint.picture;
    proc(w, data, ev, ctx);
  }
  ReleaseContext(ctx);
}

}  // namespace

extern "C" void opDispatchHandler(Widget w, XtPointer nodeP, XEvent* event, Boolean*) {
  OpHandlerNode* node = static_cast<OpHandlerNode*>(nodeP);
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  OpContext* ctx = node->context;
  // Every registration starts from the event as the server sent it.
  XEvent ev = *event;
  bool pointer = IsPointer(ev.type);
  int z = PaintZoomOf(pw);
  ctx->zoom = z;
  ctx->zoomed = z > 1;
  int step = z > 1 ? z : (pw->paint.snapOn && pw->paint.snap > 1 ? pw->paint.snap : 1);
  int ex, ey;
  EventPoint(ev, pointer, &ex, &ey);
  if (pointer) {
    ctx->rawX = ex;
    ctx->rawY = ey;
  }
  if (!SnapOrDrop(pw->paint.opEvents, ev, pointer, step, &ex, &ey)) return;
  if (pointer) PicturePoint(pw, ctx, ex, ey, z);
  if (ev.type == ButtonPress) {
    pw->paint.downX = static_cast<Position>(ctx->rawX);
    pw->paint.downY = static_cast<Position>(ctx->rawY);
  }
  CallPasses(w, node, &ev, ctx, pointer, ex, ey);
}

void OpHandlerAdd(Widget w, int passes, long eventMask, Boolean nonMaskable, OpHandlerProc proc,
                  XtPointer data) {
  OpHandlerNode* node = static_cast<OpHandlerNode*>(calloc(1, sizeof(OpHandlerNode)));
  OpContext* ctx = static_cast<OpContext*>(calloc(1, sizeof(OpContext)));
  if (!node || !ctx) {
    free(node);
    free(ctx);
    return;
  }
  PaintWidget owner = PaintOwnerOf(reinterpret_cast<PaintWidget>(w));
  ctx->refCount = 1;
  ctx->primaryGC = owner->paint.primaryGC;
  ctx->secondaryGC = owner->paint.secondaryGC;
  ctx->eraseGC = owner->paint.eraseGC;
  ctx->pixmap = owner->paint.pixmap;
  ctx->zoom = PaintZoomOf(reinterpret_cast<PaintWidget>(w));
  ctx->zoomed = ctx->zoom > 1;
  node->widget = w;
  node->proc = proc;
  node->data = data;
  node->eventMask = eventMask;
  node->nonMaskable = nonMaskable;
  node->passes = passes;
  node->context = ctx;
  node->next = opHandlerList;
  opHandlerList = node;
  XtAddEventHandler(w, static_cast<EventMask>(eventMask), nonMaskable, opDispatchHandler, node);
}

void OpHandlerRemove(Widget w, int passes, long eventMask, Boolean nonMaskable, OpHandlerProc proc,
                     XtPointer data) {
  for (OpHandlerNode** link = &opHandlerList; *link; link = &(*link)->next) {
    OpHandlerNode* n = *link;
    if (n->widget != w || n->data != data || n->eventMask != eventMask ||
        n->nonMaskable != nonMaskable || n->passes != passes || n->proc != proc)
      continue;
    XtRemoveEventHandler(w, static_cast<EventMask>(eventMask), nonMaskable, opDispatchHandler, n);
    *link = n->next;
    ReleaseContext(n->context);
    free(n);
    return;
  }
}
