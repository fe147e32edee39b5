// The spray can. Dots go into the picture and, unzoomed, onto the window in
// one request each; a timer keeps spraying while the pointer stands still.
#include "tools/Spray.h"

#include <X11/IntrinsicP.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/ToolSupport.h"

// A press stores the centre, picture and GC in the state, sprays one burst and arms a timer whose
// callback sprays and re-arms itself until the release or the detach removes it. Motion moves the
// centre and sprays again or, with no stroke running, moves the circle outline on the window.
// Radius, density and interval are shared by all widgets and read afresh by each burst or tick, so
// a change takes effect in mid-stroke. The gaussian choice is copied into the state at the press
// and holds for that stroke.
ToolOps sprayToolOps = {SprayToolAttach, SprayToolDetach};

namespace {

int sprayRadius = 10;
int sprayRadiusSquared = 100;
int sprayDensity = 10;
int sprayInterval = 100;
Boolean sprayGaussian = True;

constexpr int SPRAY_MAX_RADIUS = 1000;

// With 8-byte segments the 4096 bytes hold 512 dots, and 1024 as 4-byte points, so a density
// capped at 512 fits in either form.
static_assert(SPRAY_MAX_DENSITY * sizeof(XSegment) <= SPRAY_BUFFER_BYTES);
static_assert(SPRAY_BUFFER_BYTES / sizeof(XPoint) >= static_cast<size_t>(SPRAY_MAX_DENSITY));

// Attach and detach go through the same rows, so what is removed is exactly what was added. Motion
// is listed for both passes because the outline needs window coordinates and the dots need picture
// ones.
void Handlers(Widget paint, SprayToolState* s, bool add) {
  static const ToolHandler rows[] = {
      {OP_PASS_PICTURE, ButtonPressMask, SprayToolPress},
      {OP_PASS_WINDOW | OP_PASS_PICTURE, PointerMotionMask, SprayToolMotion},
      {OP_PASS_PICTURE, ButtonReleaseMask, SprayToolRelease},
      {OP_PASS_WINDOW, LeaveWindowMask, SprayToolLeave}};
  ToolHandlersSet(paint, rows, s, add);
}

// Must draw the same pixels for the same arguments, since the outline is erased by drawing it a
// second time.
void Circle(Widget paint, SprayToolState* s, int x, int y, int r) {
  if (!XtIsRealized(paint)) return;
  XDrawArc(XtDisplay(paint), XtWindow(paint), s->outlineGC, x - r, y - r,
           static_cast<unsigned>(2 * r), static_cast<unsigned>(2 * r), 0, 360 * 64);
}

}  // namespace

void SprayConfigure(int radius, int density, int rate) {
  // The prompt checks its ranges; the burst buffer and the refresh
  // rectangle rely on these bounds whoever calls.
  sprayRadius = std::clamp(radius, 1, SPRAY_MAX_RADIUS);
  sprayRadiusSquared = sprayRadius * sprayRadius;
  sprayDensity = std::clamp(density, 1, SPRAY_MAX_DENSITY);
  // The rate counts steps of 10 ms: 10 gives 100 ms, and 0 is raised to 1 and gives 10 ms. The
  // upper bound keeps the product within an int.
  sprayInterval = std::clamp(rate, 1, INT_MAX / 10) * 10;
}

Boolean SprayGetGaussian() { return sprayGaussian; }
void SpraySetGaussian(Boolean on) { sprayGaussian = on ? True : False; }
int SprayRadius() { return sprayRadius; }
int SprayDensity() { return sprayDensity; }
int SprayInterval() { return sprayInterval; }

void SprayDotOffset(int radius, bool gaussian, int* dx, int* dy) {
  if (radius <= 0) {
    *dx = *dy = 0;
    return;
  }
  long r2 = static_cast<long>(radius) * radius;
  // Draws again until the point lies in the circle: for radius 10, (8, 7) gives 113 > 100 and is
  // retried, while (6, 8) gives exactly 100 and is kept.
  for (;;) {
    long x, y;
    if (gaussian) {
      x = GaussSpread(radius);
      y = GaussSpread(radius);
    } else {
      // The cast truncates toward zero: with radius 10, draws of 0.97 and 0.03 give 9 and -9, and
      // +10 never comes up.
      x = static_cast<long>(drand48() * 2 * radius - radius);
      y = static_cast<long>(drand48() * 2 * radius - radius);
    }
    if (x * x + y * y <= r2) {
      *dx = static_cast<int>(x);
      *dy = static_cast<int>(y);
      return;
    }
  }
}

void* SprayToolAttach(Widget paint) {
  fputs("The SPRAY tool is active\n", stdout);
  fflush(stdout);
  return SprayToolSetup(paint, sprayGaussian);
}

void* SprayToolSetup(Widget paint, bool gaussian) {
  // XtMalloc does not clear the memory; the assignment below zeroes the timer, GC and flags that
  // other methods test before use.
  SprayToolState* s = reinterpret_cast<SprayToolState*>(XtMalloc(sizeof(SprayToolState)));
  *s = SprayToolState{};
  s->widget = paint;
  s->gaussian = gaussian;
  s->zoom = 1;
  s->outlineGC = RubberBandGcGet(paint);
  static char cursorName[] = "spraycan";
  XtVaSetValues(paint, XtNcompress, False, XtVaTypedArg, XtNcursor, XtRString, cursorName,
                static_cast<int>(sizeof cursorName), nullptr);
  Handlers(paint, s, true);
  return s;
}

void SprayToolDetach(Widget paint, void* state) {
  SprayToolState* s = static_cast<SprayToolState*>(state);
  Handlers(paint, s, false);
  // The outline would otherwise stay on the window under the next tool.
  if (s->outlineDrawn && !paint->core.being_destroyed) SprayDrawOutline(paint, s, 0, 0, false);
  if (s->privateGC) XFreeGC(XtDisplay(paint), s->privateGC);
  // The pending callback holds this state as its argument, so it has to go before the memory does.
  if (s->timer) XtRemoveTimeOut(s->timer);
  XtFree(reinterpret_cast<char*>(s));
}

// Relies on the press having set the picture, the GC and the centre.
void SprayBurst(SprayToolState* s) {
  Widget paint = s->widget;
  Display* dpy = XtDisplay(paint);
  const int R = sprayRadius;
  // No offset exceeds R on either axis, so these two corners cover every dot without extending the
  // rectangle dot by dot.
  UndoRectExtend(paint, s->x - R, s->y - R);
  UndoRectExtend(paint, s->x + R, s->y + R);

  union {
    XPoint points[SPRAY_BUFFER_BYTES / sizeof(XPoint)];
    XSegment segments[SPRAY_BUFFER_BYTES / sizeof(XSegment)];
  } dots;
  static_assert(sizeof dots == SPRAY_BUFFER_BYTES);
  const int n = std::min(sprayDensity, SPRAY_MAX_DENSITY);
  for (int i = 0; i < n; i++) {
    int dx = 0, dy = 0;
    SprayDotOffset(R, s->gaussian != 0, &dx, &dy);
    short px = XPos16(static_cast<long>(s->x) + dx), py = XPos16(static_cast<long>(s->y) + dy);
    if (s->drawSegments)
      dots.segments[i] = XSegment{px, py, px, py};
    else
      dots.points[i] = XPoint{px, py};
  }
  auto draw = [&](Drawable d) {
    XSetFunction(dpy, s->gc, gcFunction);
    if (s->drawSegments)
      XDrawSegments(dpy, d, s->gc, dots.segments, n);
    else
      XDrawPoints(dpy, d, s->gc, dots.points, n, CoordModeOrigin);
  };
  draw(s->picture);
  if (!s->zoomed && XtIsRealized(paint)) draw(XtWindow(paint));
  // Both edges count: R = 10 around x = 50 spans 40 to 60, which is 21 pixels.
  XRectangle r = {XPos16(static_cast<long>(s->x) - R), XPos16(static_cast<long>(s->y) - R),
                  XSize16(2L * R + 1), XSize16(2L * R + 1)};
  PaintRefreshRect(paint, &r, False);
}

void sprayTimerCallback(XtPointer state, XtIntervalId*) {
  SprayToolState* s = static_cast<SprayToolState*>(state);
  SprayBurst(s);
  // Xt timeouts fire once, so each tick arms the next, with the interval as it is now.
  s->timer = XtAppAddTimeOut(XtWidgetToApplicationContext(s->widget),
                             static_cast<unsigned long>(sprayInterval), sprayTimerCallback, s);
}

void SprayDrawOutline(Widget paint, SprayToolState* s, int x, int y, bool draw) {
  // Erases with the stored centre and radius, not the current settings, which may have changed
  // since the circle was drawn.
  if (s->outlineDrawn) Circle(paint, s, s->outlineX, s->outlineY, s->outlineRadius);
  s->outlineDrawn = False;
  if (!draw) return;
  s->outlineRadius = sprayRadius * s->zoom;
  Circle(paint, s, x, y, s->outlineRadius);
  s->outlineX = x;
  s->outlineY = y;
  s->outlineDrawn = True;
}

void SprayToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  SprayToolState* s = static_cast<SprayToolState*>(state);
  if (ctx->pass != OP_PASS_PICTURE) return;
  // The state field tells which buttons were down before this press, so a second button cannot
  // restart a running stroke.
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  unsigned button = event->xbutton.button;
  if (button != Button1 && button != Button2) return;
  s->x = ctx->x;
  s->y = ctx->y;
  s->gaussian = sprayGaussian;
  s->spraying = True;
  SprayDrawOutline(paint, s, 0, 0, false);
  UndoCheckpointAt(paint, ctx, s->x, s->y);
  s->picture = ctx->drawable;
  s->zoomed = ctx->zoomed;
  int lineWidth = 0, fillRule = 0, lineFillRule = 0;
  XtVaGetValues(paint, XtNlineWidth, &lineWidth, XtNfillRule, &fillRule, XtNlineFillRule,
                &lineFillRule, nullptr);
  // Never cleared again, but the private copy is refreshed at each press, so later strokes still
  // follow the chosen GC.
  if (lineWidth != 0) s->ownGC = True;
  GC chosen;
  if (button == Button2) {
    chosen = ctx->secondaryGC;
    s->drawSegments = lineFillRule != 0;
  } else {
    chosen = ctx->primaryGC;
    s->drawSegments = fillRule != 0;
  }
  if (s->ownGC) {
    Display* dpy = XtDisplay(paint);
    if (!s->privateGC) s->privateGC = XCreateGC(dpy, s->picture, 0, nullptr);
    // Every GC component except the line width is copied, so the private GC keeps the default
    // width of 0 it was created with.
    XCopyGC(dpy, chosen, ((1UL << (GCLastBit + 1)) - 1) & ~static_cast<unsigned long>(GCLineWidth),
            s->privateGC);
    s->gc = s->privateGC;
  } else {
    s->gc = chosen;
  }
  // A timer still pending means the chain is running; starting another would lose the first id and
  // leave it unstoppable.
  if (!s->timer)
    sprayTimerCallback(s, nullptr);
  else
    SprayBurst(s);
}

void SprayToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  SprayToolState* s = static_cast<SprayToolState*>(state);
  if (s->spraying) {
    if (ctx->pass != OP_PASS_PICTURE) return;
    s->x = ctx->x;
    s->y = ctx->y;
    SprayBurst(s);
    return;
  }
  if (ctx->pass != OP_PASS_WINDOW) return;
  s->zoom = ctx->zoom;
  SprayDrawOutline(paint, s, event->xmotion.x, event->xmotion.y, true);
}

void SprayToolRelease(Widget, XtPointer state, XEvent* event, OpContext* ctx) {
  SprayToolState* s = static_cast<SprayToolState*>(state);
  if (ctx->pass != OP_PASS_PICTURE) return;
  // The state still includes the button being released, so it is masked out. With buttons 1 and 3
  // down, releasing 3 leaves 1 set and the stroke goes on.
  if (event->xbutton.state & TOOL_ALL_BUTTONS & ~ToolButtonMask(event->xbutton.button)) return;
  if (s->timer) XtRemoveTimeOut(s->timer);
  // Zero makes the next press start a new timer chain instead of a single burst.
  s->timer = 0;
  s->spraying = False;
}

void SprayToolLeave(Widget paint, XtPointer state, XEvent*, OpContext* ctx) {
  SprayToolState* s = static_cast<SprayToolState*>(state);
  if (ctx->pass != OP_PASS_WINDOW) return;
  SprayDrawOutline(paint, s, 0, 0, false);
}
