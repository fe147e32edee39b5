// The quill. The path between two motion events is a quadratic curve that
// leaves in the direction the previous one ended, evaluated in 24.8 fixed
// point with a power-of-two number of steps; the nib is stamped at each.
#include "tools/quillOp.h"

#include <cstdio>
#include <cstdlib>

#include "app/Util.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Undo.h"
#include "tools/ToolSupport.h"

// toolTable points at this pair, and its address is what identifies the quill as the active tool.
ToolOps quillToolOps = {QuillToolAttach, QuillToolDetach};

// clang-format off
XPoint quillNibTable[QUILL_NIB_COUNT][QUILL_NIB_POINTS] = {
    // "vert"
    {{0, 0}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1},
     {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1},
     {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}, {0,-1}},
    // "60"
    {{0, 0}, {0,-1}, {1,-1}, {0,-1}, {0,-1}, {1,0}, {0,-1}, {1,-1}, {0,-1}, {1,-1}, {0,-1},
     {1,-1}, {0,-1}, {1,-1}, {0,-1}, {1,-1}, {1,-1}, {0,-1}, {1,-1}, {0,-1}, {0,-1}, {1,0},
     {0,-1}, {1,-1}, {0,-1}, {1,-1}, {0,-1}, {1,-1}, {0,-1}, {1,-1}, {0,-1}, {1,-1}},
    // "45"
    {{0, 0}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1},
     {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1},
     {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}, {1,-1}},
    // "30"
    {{0, 0}, {1,0}, {1,-1}, {1,0}, {1,-1}, {1,0}, {1,-1}, {1,0}, {1,0}, {1,-1}, {1,0},
     {1,-1}, {1,0}, {1,-1}, {1,0}, {1,-1}, {1,0}, {1,0}, {1,-1}, {1,0}, {1,-1}, {1,0},
     {1,-1}, {1,0}, {1,0}, {1,-1}, {1,0}, {1,-1}, {1,0}, {1,-1}, {1,0}, {1,-1}},
    // "horiz"
    {{0, 0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0},
     {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0},
     {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}, {1,0}},
    // "135"
    {{0, 0}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1},
     {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1},
     {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}, {1,1}},
    // "skippy"
    {{0, 0}, {0,-1}, {2,-3}, {0,-1}, {0,-1}, {1,0}, {0,-3}, {1,-1}, {0,-1}, {1,-1}, {0,-1},
     {1,-1}, {0,-1}, {2,-3}, {0,-1}, {1,-1}, {1,-1}, {0,-1}, {1,-1}, {0,-1}, {0,-1}, {1,0},
     {0,-1}, {1,-1}, {0,-1}, {1,-1}, {0,-1}, {2,-4}, {0,-1}, {1,-1}, {0,-1}, {1,-1}},
};
// clang-format on
static_assert(sizeof quillNibTable == sizeof(XPoint) * QUILL_NIB_COUNT * QUILL_NIB_POINTS);

namespace {

// Caps a curve piece at 512 steps, however far the pointer jumped.
constexpr int MAX_STEPS_LOG2 = 9;

// Counted from one, unlike QuillState::nib, which is the table index; 2 is the row marked "60".
int quillNib = 2;
// Twice the nib length, as the length rows of the menu give it.
int quillNibSize2 = 8;

// s is part of the registration, so detaching has to pass the same pointer that attaching did.
void Handlers(Widget paint, QuillState* s, bool add) {
  static const ToolHandler rows[] = {{OP_PASS_PICTURE, ButtonPressMask, QuillToolPress},
                                     {OP_PASS_PICTURE, ButtonMotionMask, QuillToolMotion},
                                     {OP_PASS_PICTURE, ButtonReleaseMask, QuillToolRelease}};
  ToolHandlersSet(paint, rows, s, add);
}

// Offsets of the nib's pixels from the stamping position, as a box.
struct Extent {
  int minX, minY, maxX, maxY;
};

// Entries after the first are offsets from the pixel before, so they are summed. The "60" nib with
// 4 pixels passes (0,-1), (1,-2) and (1,-3), giving x 0 to 1 and y -3 to 0. Entry 0 is left out
// because Stamp overwrites it with a position.
Extent NibExtent(int nib, int count) {
  Extent e = {0, 0, 0, 0};
  int x = 0, y = 0;
  for (int i = 1; i < count; i++) {
    x += quillNibTable[nib][i].x;
    y += quillNibTable[nib][i].y;
    if (x < e.minX) e.minX = x;
    if (y < e.minY) e.minY = y;
    if (x > e.maxX) e.maxX = x;
    if (y > e.maxY) e.maxY = y;
  }
  return e;
}

// Writes the position into entry 0 of the shared table; CoordModePrevious then places the other
// pixels relative to it. This is why the table is not const.
void Stamp(Widget paint, QuillState* s, OpContext* ctx, int x, int y) {
  XPoint* nib = quillNibTable[s->nib];
  nib[0].x = XPos16(x);
  nib[0].y = XPos16(y);
  Display* dpy = XtDisplay(paint);
  XDrawPoints(dpy, ctx->drawable, s->gc, nib, s->count, CoordModePrevious);
  // Unzoomed, picture and window coordinates agree, so the same points can go straight to the
  // window. When zoomed, showing the stamp is left to the refresh in Changed.
  if (!ctx->zoomed && XtIsRealized(paint))
    XDrawPoints(dpy, XtWindow(paint), s->gc, nib, s->count, CoordModePrevious);
}

// Records and reports the box of stamping positions widened by the nib.
void Changed(Widget paint, QuillState* s, int x0, int y0, int x1, int y1) {
  // Expects x0 <= x1 and y0 <= y1. A stamp at (10,10) with the "60" nib of length 4 covers x 10 to
  // 11 and y 7 to 10. Both ends are inclusive, hence the + 1: a 2 by 4 rectangle.
  Extent e = NibExtent(s->nib, s->count);
  int left = x0 + e.minX, top = y0 + e.minY, right = x1 + e.maxX, bottom = y1 + e.maxY;
  UndoRectExtend(paint, left, top);
  UndoRectExtend(paint, right, bottom);
  XRectangle r = {XPos16(left), XPos16(top), XSize16(right - left + 1L),
                  XSize16(bottom - top + 1L)};
  PaintRefreshRect(paint, &r, False);
}

}  // namespace

// An invalid number leaves the nib as it was, whereas QuillSelectNibSize clamps. Either setting
// reaches a stroke only at the next press, which copies it into the state.
void QuillSelectNib(int nib) {
  if (nib >= 1 && nib <= QUILL_NIB_COUNT) quillNib = nib;
}

void QuillSelectNibSize(int length) {
  if (length < 1) length = 1;
  if (length > QUILL_NIB_POINTS) length = QUILL_NIB_POINTS;
  quillNibSize2 = 2 * length;
}

int QuillNibLength() { return quillNibSize2 / 2; }

void* QuillToolAttach(Widget paint) {
  // XtMalloc neither clears memory nor runs constructors, so the fields are set by hand. The null
  // gc tells QuillToolMotion that no stroke has begun.
  QuillState* s = reinterpret_cast<QuillState*>(XtMalloc(sizeof(QuillState)));
  s->nib = quillNib - 1;
  s->count = QuillNibLength();
  s->curX = s->curY = s->midX = s->midY = 0;
  s->gc = nullptr;
  s->lastX = s->lastY = 0;
  XtVaSetValues(paint, XtNcompress, False, nullptr);
  Handlers(paint, s, true);
  CursorSetCrosshair(paint);
  fputs("quill tool selected\n", stdout);
  fflush(stdout);
  return s;
}

void QuillToolDetach(Widget paint, void* state) {
  QuillState* s = static_cast<QuillState*>(state);
  // The handlers go first, since they are registered with s and must not be called once it is
  // freed.
  Handlers(paint, s, false);
  XtFree(reinterpret_cast<char*>(s));
}

// Positions are pixels times 256: c is the last event point, m the middle of the previous piece, q
// the new event point. With t running from 0 to 1, the sums approximate c + 2(c - m)t(1 - t) + (q
// - c)t². The curve therefore leaves c in the direction from m to c and heads for q.
std::vector<QuillPoint> QuillCurve(long cx, long cy, long mx, long my, long qx, long qy,
                                   long* newMidX, long* newMidY) {
  // 64-bit: 4 x d0 x i overflows 32 bits on large pictures.
  const int64_t d0x = cx - mx, d0y = cy - my, d1x = qx - cx, d1y = qy - cy;
  // n is roughly the distance in pixels, and steps becomes the next power of two above it, so
  // dividing is a shift. Moving 10 pixels sideways gives 2560 / 253 = 10, then k = 4 and 16 steps.
  const int64_t n = ((d1x < 0 ? -d1x : d1x) + (d1y < 0 ? -d1y : d1y)) / 253;
  int k = 0;
  while ((int64_t{1} << k) <= n && k < MAX_STEPS_LOG2) k++;
  const int64_t steps = int64_t{1} << k;
  std::vector<QuillPoint> out;
  out.reserve(static_cast<size_t>(steps) + 1);
  int64_t ax = 0, bx = 0, ay = 0, by = 0, x = cx, y = cy;
  *newMidX = mx;
  *newMidY = my;
  for (int64_t i = 0; i < steps; i++) {
    // The a sums carry the old direction and fade out, while the b sums grow towards the new
    // point. Starting from rest at 0 towards 2560, each step adds 20 x i, which ends at 2400, or
    // pixel 9 instead of 10.
    ax += (2 * d0x - ((4 * d0x * i) >> k)) >> k;
    bx += ((2 * d1x * i) >> k) >> k;
    x = cx + ax + bx;
    ay += (2 * d0y - ((4 * d0y * i) >> k)) >> k;
    by += ((2 * d1y * i) >> k) >> k;
    y = cy + ay + by;
    // The halfway point gives the next piece its starting direction.
    if (i == steps / 2) {
      *newMidX = static_cast<long>(x);
      *newMidY = static_cast<long>(y);
    }
    out.push_back({static_cast<int>(x >> 8), static_cast<int>(y >> 8)});
  }
  out.push_back({static_cast<int>(x >> 8), static_cast<int>(y >> 8)});
  return out;
}

void QuillToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  QuillState* s = static_cast<QuillState*>(state);
  if (ctx->pass != OP_PASS_PICTURE) return;
  // The event's state describes the buttons before this press, so a second button pressed during a
  // stroke is ignored and cannot change its GC or nib.
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  const int x = event->xbutton.x, y = event->xbutton.y;
  s->gc = event->xbutton.button == Button2 ? ctx->secondaryGC : ctx->primaryGC;
  s->lastX = x;
  s->lastY = y;
  s->count = QuillNibLength();
  s->nib = quillNib - 1;
  // With mid equal to cur there is no earlier direction, so the first piece runs straight.
  s->curX = s->midX = static_cast<long>(x) * 256;
  s->curY = s->midY = static_cast<long>(y) * 256;
  // The checkpoint comes before the first stamp, and Changed then extends the undo area around
  // what was drawn.
  UndoCheckpointAt(paint, ctx, x, y);
  XSetFunction(XtDisplay(paint), s->gc, gcFunction);
  Stamp(paint, s, ctx, x, y);
  Changed(paint, s, x, y, x, y);
}

void QuillToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx) {
  QuillState* s = static_cast<QuillState*>(state);
  if (ctx->pass != OP_PASS_PICTURE || !s->gc) return;  // no press of ours yet
  const int ex = event->xmotion.x, ey = event->xmotion.y;
  // midX and midY are passed by value as well as through the result pointers, so the old values
  // are read before being replaced.
  std::vector<QuillPoint> pts =
      QuillCurve(s->curX, s->curY, s->midX, s->midY, static_cast<long>(ex) * 256,
                 static_cast<long>(ey) * 256, &s->midX, &s->midY);
  // The curve can bulge beyond the two event points.
  int x0 = ex < s->lastX ? ex : s->lastX, x1 = ex < s->lastX ? s->lastX : ex;
  int y0 = ey < s->lastY ? ey : s->lastY, y1 = ey < s->lastY ? s->lastY : ey;
  for (const QuillPoint& p : pts) {
    Stamp(paint, s, ctx, p.x, p.y);
    if (p.x < x0) x0 = p.x;
    if (p.x > x1) x1 = p.x;
    if (p.y < y0) y0 = p.y;
    if (p.y > y1) y1 = p.y;
  }
  // Continues from the exact event point, not the last curve point, which can fall short. Rounding
  // errors therefore do not add up along the stroke.
  s->curX = static_cast<long>(ex) * 256;
  s->curY = static_cast<long>(ey) * 256;
  Changed(paint, s, x0, y0, x1, y1);
  s->lastX = ex;
  s->lastY = ey;
}

// Each motion has already drawn and reported its own piece, so nothing is left to finish. The gc
// stays set until the next press replaces it.
void QuillToolRelease(Widget, XtPointer, XEvent*, OpContext*) {}
