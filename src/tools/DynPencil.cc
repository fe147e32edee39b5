// The dynamic pencil. Each step draws the quadrilateral between the pen's
// previous and present position, each end as wide as the speed allows and
// set across the direction of motion. Idle steps take their time from a
// property change on the window, so that they share the server's clock
// with the pointer events.
#include "tools/DynPencil.h"

#include <X11/Xatom.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/ToolSupport.h"

// Draws a stroke by pulling a simulated pen towards the pointer and filling one quadrilateral for
// each step that moves it. A press resets the model and saves the drawing context. After that,
// motion events, the idle timer and the run after release all go through Advance, which steps the
// model, paints and rearms the timer. The timer and the pointer handlers share the state allocated
// on attach, so detach removes them before freeing it. Width, mass and drag are read at the press,
// so a change takes effect with the next stroke.
ToolOps dynpencilToolOps = {DynPencilToolAttach, DynPencilToolDetach};

namespace {

float dynWidth = 10, dynMass = 600, dynDrag = 15;
Boolean dynAutoFinish = False;
Atom dynPencilAtom = None;

void Handlers(Widget paint, DynPencilState* s, bool add) {
  static const ToolHandler rows[] = {{OP_PASS_PICTURE, ButtonPressMask, DynPencilToolPress},
                                     {OP_PASS_PICTURE, ButtonMotionMask, DynPencilToolMotion},
                                     {OP_PASS_PICTURE, ButtonReleaseMask, DynPencilToolRelease}};
  ToolHandlersSet(paint, rows, s, add);
}

void TimerRemove(DynPencilState* s) {
  if (s->timer) XtRemoveTimeOut(s->timer);
  s->timer = 0;
}

// The property notifications only end the idle wait; Xt must keep asking
// for them whenever it selects the window's events anew.
void IgnoreProperty(Widget, XtPointer, XEvent*, Boolean*) {}

// One step of the stroke towards (x, y) at time t, drawn with the
// stroke's context.
void Advance(Widget paint, DynPencilState* s, int x, int y, Time t) {
  // Cancelling first keeps at most one timer pending. When the step then reports no movement, none
  // is rearmed and the stroke rests until the next motion event.
  TimerRemove(s);
  if (!DynPencilStep(s, x, y, t)) return;
  const float w = DynPencilHalfWidth(s->speed, s->width);
  const float offX = s->dirX * w, offY = s->dirY * w;
  // The corners run round the outline: both old ones, then the new ones in reverse order. The old
  // offset is zero on the first step, so the stroke starts as a triangle from the press point.
  XPoint q[4] = {{ToolPos16F(s->prevX + s->prevOffX), ToolPos16F(s->prevY + s->prevOffY)},
                 {ToolPos16F(s->prevX - s->prevOffX), ToolPos16F(s->prevY - s->prevOffY)},
                 {ToolPos16F(s->penX - offX), ToolPos16F(s->penY - offY)},
                 {ToolPos16F(s->penX + offX), ToolPos16F(s->penY + offY)}};
  Display* dpy = XtDisplay(paint);
  OpContext* ctx = &s->context;
  XFillPolygon(dpy, ctx->drawable, s->gc, q, 4, Complex, CoordModeOrigin);
  if (!ctx->zoomed && XtIsRealized(paint))
    XFillPolygon(dpy, XtWindow(paint), s->gc, q, 4, Complex, CoordModeOrigin);
  s->prevOffX = offX;
  s->prevOffY = offY;
  int x0 = q[0].x, y0 = q[0].y, x1 = q[0].x, y1 = q[0].y;
  for (const XPoint& p : q) {
    if (p.x < x0) x0 = p.x;
    if (p.x > x1) x1 = p.x;
    if (p.y < y0) y0 = p.y;
    if (p.y > y1) y1 = p.y;
  }
  // Both edges belong to the box, hence the added 1: x from 10 to 14 is 5 pixels wide.
  XRectangle box = {XPos16(x0), XPos16(y0), XSize16(x1 - x0 + 1L), XSize16(y1 - y0 + 1L)};
  UndoRectUnion(paint, &box);
  s->anchorX = static_cast<float>(x);
  s->anchorY = static_cast<float>(y);
  PaintRefreshRect(paint, &box, False);
  if (!s->finishing && s->stroking)
    s->timer = XtAppAddTimeOut(XtWidgetToApplicationContext(paint), DYN_PENCIL_STEP_MS,
                               dynPencilTimerCallback, s);
}

}  // namespace

void DynPencilConfigure(float width, float mass, float drag) {
  dynWidth = width;
  dynMass = mass;
  dynDrag = drag;
}
Boolean DynPencilGetAutoFinish() { return dynAutoFinish; }
void DynPencilSetAutoFinish(Boolean on) { dynAutoFinish = on ? True : False; }

void DynPencilStart(DynPencilState* s, int x, int y, Time time, float width, float mass,
                    float drag) {
  s->width = width;
  s->mass = mass;
  s->drag = drag;
  s->targetX = x;
  s->targetY = y;
  s->anchorX = s->penX = s->prevX = static_cast<float>(x);
  s->anchorY = s->penY = s->prevY = static_cast<float>(y);
  s->time = static_cast<int>(time);
  s->velX = s->velY = s->speed = s->accX = s->accY = 0;
  s->dirX = s->dirY = 0;
  s->prevOffX = s->prevOffY = 0;
}

bool DynPencilStep(DynPencilState* s, int x, int y, Time time) {
  // A resting pen ignores pointer moves of up to 2 pixels on each axis, so a slightly shaky click
  // draws nothing. The stored time stays unchanged, so the first real step counts from the press.
  if (s->speed == 0.0f && std::fabs(static_cast<float>(x) - s->anchorX) <= 2.0f &&
      std::fabs(static_cast<float>(y) - s->anchorY) <= 2.0f)
    return false;
  s->targetX = x;
  s->targetY = y;
  const float fx = static_cast<float>(x) - s->penX, fy = static_cast<float>(y) - s->penY;
  if (std::sqrt(fx * fx + fy * fy) < 1e-9f) return false;
  s->accX = fx / s->mass;
  s->accY = fy / s->mass;
  s->velX += s->accX;
  s->velY += s->accY;
  s->speed = std::sqrt(s->velX * s->velX + s->velY * s->velY);
  if (s->speed < 1e-6f) return false;
  // The velocity turned by a quarter: motion along +x gives (0, 1). Speed is taken before damping,
  // so this must be computed before the velocity shrinks.
  s->dirX = -s->velY / s->speed;
  s->dirY = s->velX / s->speed;
  // With drag 15 the factor is 1 - 0.00005 * 225 = 0.98875. It applies once per step, however much
  // time has passed.
  const float damping = 1.0f - 0.00005f * s->drag * s->drag;
  s->velX *= damping;
  s->velY *= damping;
  s->prevX = s->penX;
  s->prevY = s->penY;
  // Unsigned 32-bit subtraction survives the wrap of the server clock: from 0xFFFFFFF8 to 7 gives
  // 15 ms.
  uint32_t elapsed = static_cast<uint32_t>(time) - static_cast<uint32_t>(s->time);
  // A time older than the last step would read as nearly 50 days.
  if (elapsed > 0x7fffffffu) elapsed = 0;
  // Only the distance travelled scales with time. At mass 600 a pointer 60 pixels away adds 0.1 to
  // the velocity; from rest with drag 15, 30 ms is 2 steps and moves the pen about 0.2 pixels.
  const float steps = static_cast<float>(elapsed) / static_cast<float>(DYN_PENCIL_STEP_MS);
  s->penX += s->velX * steps;
  s->penY += s->velY * steps;
  s->time = static_cast<int>(time);
  return true;
}

float DynPencilHalfWidth(float speed, float width) {
  // Width 10 gives 10 at rest and 5 at speed 4; the floor of 1 keeps fast strokes visible.
  float w = (8.0f - speed) * 0.125f * width;
  return w < 1.0f ? 1.0f : w;
}

void* DynPencilToolAttach(Widget paint) {
  // Zeroed memory means no timer and no stroke, so motion before the first press is ignored.
  DynPencilState* s = reinterpret_cast<DynPencilState*>(XtCalloc(1, sizeof(DynPencilState)));
  XtVaSetValues(paint, XtNcompress, False, nullptr);
  Handlers(paint, s, true);
  CursorSetPencil(paint);
  Display* dpy = XtDisplay(paint);
  if (dynPencilAtom == None) dynPencilAtom = XInternAtom(dpy, "ZEMBRA_DUMMY", False);
  XtAddEventHandler(paint, PropertyChangeMask, False, IgnoreProperty, nullptr);
  if (XtIsRealized(paint)) {
    XWindowAttributes a;
    // XSelectInput replaces this client's whole mask, so the present one is read and extended.
    if (XGetWindowAttributes(dpy, XtWindow(paint), &a))
      XSelectInput(dpy, XtWindow(paint), a.your_event_mask | PropertyChangeMask);
  }
  fputs("the sling pencil ( bungee brush?) tool is active\n", stdout);
  fflush(stdout);
  return s;
}

void DynPencilToolDetach(Widget paint, void* state) {
  DynPencilState* s = static_cast<DynPencilState*>(state);
  Handlers(paint, s, false);
  TimerRemove(s);
  XtFree(reinterpret_cast<char*>(s));
}

void DynPencilToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  DynPencilState* s = static_cast<DynPencilState*>(state);
  if (ctx->pass != OP_PASS_PICTURE) return;
  // The state field holds the buttons down before this press, so a second button cannot restart a
  // running stroke.
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  TimerRemove(s);
  s->autofinish = dynAutoFinish;
  s->finishing = 0;
  s->stroking = True;
  s->widget = paint;
  DynPencilStart(s, event->xbutton.x, event->xbutton.y, event->xbutton.time, dynWidth, dynMass,
                 dynDrag);
  s->gc = event->xbutton.button == Button2 ? ctx->secondaryGC : ctx->primaryGC;
  ToolUseFunction(paint, ctx);
  UndoCheckpointPass(paint, ctx);
  // Timer steps have no event context of their own, so they draw with this copy.
  s->context = *ctx;
}

void DynPencilToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  DynPencilState* s = static_cast<DynPencilState*>(state);
  if (ctx->pass != OP_PASS_PICTURE || !s->stroking) return;
  s->context.drawable = ctx->drawable;
  s->context.zoomed = ctx->zoomed;
  Advance(paint, s, event->xmotion.x, event->xmotion.y, event->xmotion.time);
}

void DynPencilToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  DynPencilState* s = static_cast<DynPencilState*>(state);
  if (ctx->pass != OP_PASS_PICTURE || !s->stroking) return;
  // A release event still lists its own button as down, so that bit is masked out. The stroke ends
  // only when no other button is held.
  if (event->xbutton.state & TOOL_ALL_BUTTONS & ~ToolButtonMask(event->xbutton.button)) return;
  TimerRemove(s);
  s->context.drawable = ctx->drawable;
  s->context.zoomed = ctx->zoomed;
  if (s->autofinish) {
    // Keeps Advance from arming the timer, since this loop supplies the steps itself, each 15 ms
    // after the last.
    s->finishing = 1;
    Time t = event->xbutton.time;
    for (int i = 0; i < DYN_PENCIL_FINISH_MAX_STEPS && s->speed > 0.1f; i++) {
      t += DYN_PENCIL_STEP_MS;
      float px = s->penX, py = s->penY;
      Advance(paint, s, event->xbutton.x, event->xbutton.y, t);
      // An unmoved pen means that further steps would bring nothing new.
      if (px == s->penX && py == s->penY) break;
    }
  }
  s->stroking = False;
}

Bool dynPencilEventPredicate(Display*, XEvent* event, XPointer state) {
  DynPencilState* s = reinterpret_cast<DynPencilState*>(state);
  if (event->type == MotionNotify) return True;
  // Only the notification of this change: an older one still queued
  // carries an older time.
  return event->type == PropertyNotify && event->xproperty.atom == dynPencilAtom &&
         event->xproperty.window == XtWindow(s->widget) && event->xany.serial >= s->waitSerial;
}

void dynPencilTimerCallback(XtPointer state, XtIntervalId*) {
  DynPencilState* s = static_cast<DynPencilState*>(state);
  // Xt has already dropped a timer that fired, so its id must not be passed to XtRemoveTimeOut.
  s->timer = 0;
  Widget w = s->widget;
  if (!w || !XtIsRealized(w)) return;
  Display* dpy = XtDisplay(w);
  // Must be read before the change is sent, so that it is the serial number of that very request.
  s->waitSerial = NextRequest(dpy);
  XChangeProperty(dpy, XtWindow(w), dynPencilAtom, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dynPencilAtom), 1);
  XEvent ev;
  // Sends the request and blocks until a match arrives, leaving the event in the queue for normal
  // dispatch.
  XPeekIfEvent(dpy, &ev, dynPencilEventPredicate, reinterpret_cast<XPointer>(s));
  if (ev.type != PropertyNotify) return;  // the motion handler takes that one
  // The picture or the zoom may have changed since the last event, so both are fetched again.
  s->context.drawable = PaintCurrentPicture(w);
  s->context.zoomed = PaintEffectiveZoom(w) > 1;
  Advance(w, s, s->targetX, s->targetY, ev.xproperty.time);
}
