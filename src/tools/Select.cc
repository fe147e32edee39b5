// The selection tools. Bands and trails are drawn on the window only; the
// release (button 2 for the polygon) turns the outline into a depth-1 mask
// in picture coordinates, which the colour range may thin out, and hands
// it to the region of the Paint widget.
#include "tools/Select.h"

#include <X11/IntrinsicP.h>
#include <X11/keysym.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Busy.h"
#include "app/Util.h"
#include "app/XError.h"
#include "dialogs/ChromaRange.h"
#include "image/Palette.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"
#include "paint/Region.h"
#include "paint/RegionReshape.h"
#include "tools/ToolSupport.h"

// Turns pointer strokes on a Paint widget into a selected rectangle with an optional depth-1 mask.
// Attaching allocates a SelectToolState and registers the handlers, which collect outline points
// in two parallel arrays: window points to draw with, picture points to build the mask from. When
// a stroke ends, its path sets the state's rectangle and perhaps a mask, and SelectFinish filters
// by colour, then places the region or drops the selection. Shape and colour mode are shared by
// all attached widgets and outlive a detach. A press needs its window pass before its picture
// pass, which uses the position saved by the first.
ToolOps selectBoxToolOps = {SelectBoxToolAttach, SelectBoxToolDetach};
ToolOps lassoToolOps = {LassoToolAttach, LassoToolDetach};
ToolOps selectPolyToolOps = {SelectPolyToolAttach, SelectPolyToolDetach};

namespace {

// 0 is the rectangle, 1 the ellipse. It is read when the band is drawn and again when the mask is
// built.
int selectShape = 0;
// 0 leaves the selection unfiltered, 1 removes the pixels inside the colour range, 2 removes those
// outside it.
int selectColorMode = 0;

constexpr int BOTH_PASSES = OP_PASS_PICTURE | OP_PASS_WINDOW;

int DrawWidth(Widget w) {
  int v = 0;
  XtVaGetValues(w, XtNdrawWidth, &v, nullptr);
  return v;
}
int DrawHeight(Widget w) {
  int v = 0;
  XtVaGetValues(w, XtNdrawHeight, &v, nullptr);
  return v;
}

// Clipped in long; the result goes to the 16-bit rectangle only at the end.
// False when nothing of it lies in the picture.
bool ClipToPicture(Widget paint, int x, int y, int w, int h, XRectangle* out) {
  long bx = x, by = y, bw = w, bh = h;
  bool some = BoxClip(&bx, &by, &bw, &bh, DrawWidth(paint), DrawHeight(paint));
  *out = {XPos16(bx), XPos16(by), XSize16(bw), XSize16(bh)};
  return some;
}

// Makes room before an append. With a capacity of 8, a count of 5 still fits, while a count of 6
// enlarges both arrays by step. The arrays may move, so no pointer into them may be kept across a
// call.
void Grow(SelectToolState* s, int step) {
  if (s->count <= s->capacity - 3) return;
  s->capacity += step;
  s->picturePoints = reinterpret_cast<XPoint*>(
      XtRealloc(reinterpret_cast<char*>(s->picturePoints),
                static_cast<Cardinal>(sizeof(XPoint) * static_cast<size_t>(s->capacity))));
  s->windowPoints = reinterpret_cast<XPoint*>(
      XtRealloc(reinterpret_cast<char*>(s->windowPoints),
                static_cast<Cardinal>(sizeof(XPoint) * static_cast<size_t>(s->capacity))));
}

// Writes both arrays at the same index, so that entry i is the same vertex in window and in
// picture coordinates.
void Append(SelectToolState* s, int wx, int wy, int px, int py, int step) {
  Grow(s, step);
  s->windowPoints[s->count] = {XPos16(wx), XPos16(wy)};
  s->picturePoints[s->count] = {XPos16(px), XPos16(py)};
  s->count++;
}

// The band rectangle from point 0 to (cx, cy) with the square rule.
void BandRect(int x0, int y0, int cx, int cy, bool square, int* x, int* y, int* w, int* h) {
  // The square takes the shorter side and stays in the quadrant of the drag. From (10, 10) to (4,
  // 30), dx is -6 and dy is 20, so size is 6 and the square starts at (4, 10). Without the square
  // rule the result is 6 by 20 at the same corner.
  int dx = cx - x0, dy = cy - y0;
  if (square) {
    int size = abs(dx) < abs(dy) ? abs(dx) : abs(dy);
    *x = dx < 0 ? x0 - size : x0;
    *y = dy < 0 ? y0 - size : y0;
    *w = *h = size;
  } else {
    *x = dx < 0 ? cx : x0;
    *y = dy < 0 ? cy : y0;
    *w = abs(dx);
    *h = abs(dy);
  }
}

// Drawing is a toggle: a second call with the same point 0, end position and square flag takes the
// band away again. Those fields must therefore not change while bandDrawn is set.
void DrawBand(Widget paint, SelectToolState* s) {
  if (!XtIsRealized(paint)) return;
  int x, y, w, h;
  BandRect(s->windowPoints[0].x, s->windowPoints[0].y, s->boxLastX, s->boxLastY, s->square, &x, &y,
           &w, &h);
  Display* dpy = XtDisplay(paint);
  if (selectShape == 0) {
    XRectangle r = {XPos16(x), XPos16(y), XSize16(w), XSize16(h)};
    XDrawRectangles(dpy, XtWindow(paint), s->gc, &r, 1);
  } else {
    XDrawArc(dpy, XtWindow(paint), s->gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
             0, 360 * 64);
  }
}

void SelectBandShape(Widget paint, SelectToolState* s, XEvent* event, OpContext* ctx) {
  // The old band has to go before the end position and the square flag are overwritten, as it is
  // erased from those values.
  if (s->bandDrawn) DrawBand(paint, s);
  s->bandDrawn = False;
  // The same shift is applied to point 0 at the press, so both corners move alike. With a zoom of
  // 8, half is 4 and a pointer at 43 is stored as 39.
  int half = ctx->zoom / 2;
  s->boxLastX = event->xmotion.x - half;
  s->boxLastY = event->xmotion.y - half;
  // Kept in the state because the release builds its rectangle from this flag, not from the Shift
  // key at that moment.
  s->square = (event->xmotion.state & ShiftMask) != 0;
  // A band without width or height is not drawn, and bandDrawn stays False so that the next motion
  // does not try to erase it.
  if (s->boxLastX != s->windowPoints[0].x && s->boxLastY != s->windowPoints[0].y) {
    DrawBand(paint, s);
    s->bandDrawn = True;
  }
}

void SelectBandFreehand(Widget paint, SelectToolState* s, XEvent* event, OpContext* ctx) {
  if (s->count < 1) return;
  // Copied by value, since the append below may move the array.
  XPoint last = s->picturePoints[s->count - 1];
  // Several window positions can fall on one picture pixel; repeats add nothing to the outline.
  if (last.x == ctx->x && last.y == ctx->y) return;
  Append(s, event->xmotion.x, event->xmotion.y, ctx->x, ctx->y, 256);
  if (!XtIsRealized(paint)) return;
  Display* dpy = XtDisplay(paint);
  XPoint a = s->windowPoints[s->count - 2], b = s->windowPoints[s->count - 1];
  XDrawLine(dpy, XtWindow(paint), s->gc, a.x, a.y, b.x, b.y);
  // Each touch flips a pixel, and the next segment starts on this segment's end. The extra point
  // changes how often that shared pixel is flipped.
  XDrawPoint(dpy, XtWindow(paint), s->gc, b.x, b.y);
}

Pixmap MaskCreate(Widget paint, int w, int h) {
  // X refuses a pixmap with a zero side, and 32767 is the largest signed 16-bit coordinate.
  if (w < 1 || h < 1 || w > 32767 || h > 32767) return None;
  return PixmapCreateChecked(XtDisplay(paint), RootWindowOfScreen(XtScreen(paint)),
                             static_cast<unsigned>(w), static_cast<unsigned>(h), 1);
}

// A cleared mask for the selection's rectangle and a GC that sets its bits
// (freed by the caller); None when the server refuses the mask.
Pixmap ClearedMask(Widget paint, const XRectangle& rect, GC* setGC) {
  Pixmap mask = MaskCreate(paint, rect.width, rect.height);
  if (mask == None) return None;
  Display* dpy = XtDisplay(paint);
  *setGC = XCreateGC(dpy, mask, 0, nullptr);
  // A new pixmap has undefined contents, so its bits are cleared before the GC is switched to
  // setting them. The GC exists only when a mask is returned; on None the caller has nothing to
  // free.
  XSetFunction(dpy, *setGC, GXclear);
  XFillRectangle(dpy, mask, *setGC, 0, 0, rect.width, rect.height);
  XSetFunction(dpy, *setGC, GXset);
  return mask;
}

bool SelectShapeMask(Widget paint, SelectToolState* s, XEvent*, OpContext* ctx, Pixmap* mask) {
  if (s->bandDrawn) DrawBand(paint, s);
  s->bandDrawn = False;
  *mask = None;
  int x, y, w, h;
  // The far corner is left out: a drag from (10, 10) to (30, 25) gives 20 by 15 pixels. A plain
  // rectangle needs no mask, so *mask stays None and the rectangle alone describes the selection.
  BandRect(s->picturePoints[0].x, s->picturePoints[0].y, ctx->x, ctx->y, s->square, &x, &y, &w, &h);
  ClipToPicture(paint, x, y, w, h, &s->rect);
  if (selectShape == 1 && s->rect.width > 1 && s->rect.height > 1) {
    Display* dpy = XtDisplay(paint);
    GC gc;
    *mask = ClearedMask(paint, s->rect, &gc);
    if (*mask == None) return true;
    XFillArc(dpy, *mask, gc, 0, 0, s->rect.width, s->rect.height, 0, 360 * 64);
    XFreeGC(dpy, gc);
  }
  return true;
}

// Steps 2 to 4 of the freehand mask: close, bound, clip and fill.
bool OutlineMask(Widget paint, SelectToolState* s, Pixmap* mask) {
  *mask = None;
  // Fewer than three points enclose no area. This is the one case that returns false, and it
  // leaves the rectangle of an earlier stroke in place, so the caller must not use it.
  if (s->count <= 2) return false;
  Append(s, s->windowPoints[0].x, s->windowPoints[0].y, s->picturePoints[0].x,
         s->picturePoints[0].y, 32);
  int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
  for (int i = 0; i < s->count; i++) {
    const XPoint& p = s->picturePoints[i];
    if (p.x < minX) minX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.x > maxX) maxX = p.x;
    if (p.y > maxY) maxY = p.y;
  }
  // Both extremes belong to the outline, hence the + 1: points from 5 to 9 are 5 pixels wide. The
  // mask is sized from the clipped rectangle, so clipping comes first.
  if (!ClipToPicture(paint, minX, minY, maxX - minX + 1, maxY - minY + 1, &s->rect)) return true;
  Display* dpy = XtDisplay(paint);
  GC gc;
  *mask = ClearedMask(paint, s->rect, &gc);
  if (*mask == None) return true;
  // Points relative to the clipped corner, computed in int: an outline
  // reaching left of the picture keeps its shape.
  XPoint* rel = static_cast<XPoint*>(MallocChecked(sizeof(XPoint) * static_cast<size_t>(s->count)));
  for (int i = 0; i < s->count; i++)
    rel[i] = {XPos16(s->picturePoints[i].x - s->rect.x), XPos16(s->picturePoints[i].y - s->rect.y)};
  // An outline may cross itself, which Complex allows for. Under the GC's default even-odd rule,
  // an area enclosed twice stays unset.
  XFillPolygon(dpy, *mask, gc, rel, s->count, Complex, CoordModeOrigin);
  free(rel);
  XFreeGC(dpy, gc);
  return true;
}

void EraseTrail(Widget paint, SelectToolState* s) {
  if (s->count >= 2 && XtIsRealized(paint))
    XDrawLines(XtDisplay(paint), XtWindow(paint), s->gc, s->windowPoints, s->count,
               CoordModeOrigin);
}

bool SelectFreehandMask(Widget paint, SelectToolState* s, Pixmap* mask) {
  // The trail must be erased before OutlineMask appends the closing point. That last edge was not
  // drawn on the window, so toggling it would leave a line behind.
  EraseTrail(paint, s);
  return OutlineMask(paint, s, mask);
}

// Step 4 shared by every tool: place the region or drop the selection.
void SelectFinish(Widget paint, SelectToolState* s, Pixmap mask) {
  // A selection one pixel wide or high counts as a plain click and drops the current selection.
  bool drop = s->rect.width <= 1 || s->rect.height <= 1;
  // The filter may create a mask where there was none, so it gets the address; whichever mask
  // results is freed below on a drop or handed to RegionPlace.
  if (!drop && selectColorMode != 0 && !SelectFilterMaskByColor(paint, s, &mask)) drop = true;
  if (drop) {
    if (mask != None) XFreePixmap(XtDisplay(paint), mask);
    RegionCommit(paint, True);
    return;
  }
  XRectangle r = s->rect;
  RegionPlace(paint, &r, None, mask);
}

void DrawPolyBand(Widget paint, SelectToolState* s) {
  if (XtIsRealized(paint))
    XDrawLine(XtDisplay(paint), XtWindow(paint), s->gc, s->polyAnchorX, s->polyAnchorY,
              s->polyCurrentX, s->polyCurrentY);
}

void SelectPolyFinish(Widget paint, SelectToolState* s, OpContext*) {
  // Cleared on the press of button 2, so that the release of the same button adds no vertex.
  s->polyInProgress = False;
  if (s->bandDrawn) DrawPolyBand(paint, s);
  s->bandDrawn = False;
  // Repainted through the widget so that zoomed views get their cells.
  if (XtIsRealized(paint)) {
    // The placed edges are old band lines left on the window; repainting the whole window removes
    // them. It comes before the count check so that an abandoned polygon leaves no lines either.
    XRectangle all = {0, 0, paint->core.width, paint->core.height};
    PaintRedisplay(paint, &all, False);
  }
  // With one or two corners nothing is selected, and the present region is left as it is.
  if (s->count <= 2) return;
  Pixmap mask = None;
  OutlineMask(paint, s, &mask);
  SelectFinish(paint, s, mask);
}

SelectToolState* NewState(int kind) {
  SelectToolState* s = reinterpret_cast<SelectToolState*>(XtCalloc(1, sizeof(SelectToolState)));
  s->kind = kind;
  // The box stores just its starting point, while the outlines grow with the stroke.
  s->capacity = kind == 0 ? 8 : 256;
  s->picturePoints =
      reinterpret_cast<XPoint*>(XtCalloc(static_cast<Cardinal>(s->capacity), sizeof(XPoint)));
  s->windowPoints =
      reinterpret_cast<XPoint*>(XtCalloc(static_cast<Cardinal>(s->capacity), sizeof(XPoint)));
  return s;
}

void Handlers(Widget paint, SelectToolState* s, bool add) {
  // The box and lasso tools share this table and part ways inside the handlers by kind. Adding and
  // removing must pick the same table, so kind may not change while the tool is attached.
  const ToolHandler box[4] = {{BOTH_PASSES, ButtonPressMask, SelectToolPress},
                              {OP_PASS_WINDOW, ButtonMotionMask, SelectToolMotion},
                              {OP_PASS_WINDOW, ButtonReleaseMask, SelectToolRelease},
                              {OP_PASS_WINDOW, KeyPressMask, SelectToolKey}};
  const ToolHandler poly[4] = {{BOTH_PASSES, ButtonPressMask, SelectPolyPress},
                               {OP_PASS_WINDOW, PointerMotionMask, SelectPolyMotion},
                               {OP_PASS_WINDOW, ButtonReleaseMask, SelectPolyRelease},
                               {OP_PASS_WINDOW, KeyPressMask, SelectToolKey}};
  ToolHandlersSet(paint, s->kind == 2 ? poly : box, s, add);
}

void* Attach(Widget paint, int kind) {
  SelectToolState* s = NewState(kind);
  s->gc = RubberBandGcGet(paint);
  // On for the box, where just the latest position matters; off for the other two kinds.
  XtVaSetValues(paint, XtNcompress, kind == 0, nullptr);
  Handlers(paint, s, true);
  if (kind == 0)
    CursorSetCrosshair(paint);
  else
    CursorSetPencil(paint);
  static const char* const lines[3] = {"regular shape SELECT is the active tool.\n",
                                       "closing freehand SELECT is the active tool\n",
                                       "closing polygon SELECT is the active tool\n"};
  // Requires a kind from 0 to 2, as it indexes the table directly.
  fputs(lines[kind], stdout);
  fflush(stdout);
  return s;
}

void Detach(Widget paint, void* state) {
  SelectToolState* s = static_cast<SelectToolState*>(state);
  // The handlers hold the state pointer, so they are removed before it is freed.
  Handlers(paint, s, false);
  RegionCommit(paint, False);
  XtFree(reinterpret_cast<char*>(s->picturePoints));
  XtFree(reinterpret_cast<char*>(s->windowPoints));
  XtFree(reinterpret_cast<char*>(s));
}

}  // namespace

void* SelectBoxToolAttach(Widget paint) { return Attach(paint, 0); }
void SelectBoxToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* LassoToolAttach(Widget paint) { return Attach(paint, 1); }
void LassoToolDetach(Widget paint, void* state) { Detach(paint, state); }
void* SelectPolyToolAttach(Widget paint) { return Attach(paint, 2); }
void SelectPolyToolDetach(Widget paint, void* state) { Detach(paint, state); }

// Values other than 1 select the rectangle, whereas an unknown colour mode below is ignored and
// the old one kept.
void SelectSetShape(int shape) { selectShape = shape == 1 ? 1 : 0; }
void SelectSetColorMode(int mode) {
  if (mode >= 0 && mode <= 2) selectColorMode = mode;
}
int SelectGetColorMode() { return selectColorMode; }

void SelectToolPress(Widget, XtPointer state, XEvent* event, OpContext* ctx) {
  SelectToolState* s = static_cast<SelectToolState*>(state);
  // In a press event the state lists the buttons held before it, so a second button pressed during
  // a stroke does not restart it.
  if (event->xbutton.state & TOOL_ALL_BUTTONS) return;
  if (ctx->pass == OP_PASS_WINDOW) {
    s->pressX = event->xbutton.x;
    s->pressY = event->xbutton.y;
    s->bandDrawn = False;
    return;
  }
  int half = ctx->zoom / 2;
  s->count = 0;
  Append(s, s->pressX - half, s->pressY - half, ctx->x, ctx->y, 256);
}

void SelectToolMotion(Widget w, XtPointer state, XEvent* event, OpContext* ctx) {
  SelectToolState* s = static_cast<SelectToolState*>(state);
  // Without a button or modifier held, or before a press has stored point 0, there is no stroke to
  // extend.
  if (event->xmotion.state == 0 || s->count < 1) return;
  if (s->kind == 0)
    SelectBandShape(w, s, event, ctx);
  else
    SelectBandFreehand(w, s, event, ctx);
}

void SelectToolRelease(Widget w, XtPointer state, XEvent* event, OpContext* ctx) {
  SelectToolState* s = static_cast<SelectToolState*>(state);
  // In a release event the state still includes the button being released, so it is masked out.
  // With buttons 1 and 3 down, releasing 3 leaves button 1 set and the stroke goes on; releasing 1
  // then ends it.
  if ((event->xbutton.state & TOOL_ALL_BUTTONS) & ~ToolButtonMask(event->xbutton.button)) return;
  if (s->count < 1) return;
  Pixmap mask = None;
  bool ok =
      s->kind == 0 ? SelectShapeMask(w, s, event, ctx, &mask) : SelectFreehandMask(w, s, &mask);
  // An empty rectangle makes SelectFinish drop the selection instead of using the rectangle of an
  // earlier stroke.
  if (!ok) s->rect.width = s->rect.height = 0;
  SelectFinish(w, s, mask);
  // Ends the stroke: motions and releases are ignored until the next press stores a point.
  s->count = 0;
}

// Serves all three tools and acts on the region, not on the stroke. Arrow keys move it by 1, or by
// 5 with Control.
void SelectToolKey(Widget w, XtPointer, XEvent* event, OpContext*) {
  if (event->type != KeyPress) return;
  char buf[20];
  KeySym ks = NoSymbol;
  int n = XLookupString(&event->xkey, buf, sizeof buf - 1, &ks, nullptr);
  int step = (event->xkey.state & ControlMask) ? 5 : 1;
  switch (ks) {
    case XK_Left:
      RegionMoveBy(w, -step, 0);
      return;
    case XK_Right:
      RegionMoveBy(w, step, 0);
      return;
    case XK_Up:
      RegionMoveBy(w, 0, -step);
      return;
    case XK_Down:
      RegionMoveBy(w, 0, step);
      return;
    default:
      break;
  }
  // The text is not null-terminated, so n bounds the loop. The codes 8 and 127 are ASCII backspace
  // and delete.
  for (int i = 0; i < n; i++)
    if (buf[i] == 8 || buf[i] == 127) {
      RegionDelete(w);
      return;
    }
}

void SelectPolyPress(Widget w, XtPointer state, XEvent* event, OpContext* ctx) {
  SelectToolState* s = static_cast<SelectToolState*>(state);
  unsigned button = event->xbutton.button;
  if (button == Button1 && !s->polyInProgress) {
    if (ctx->pass == OP_PASS_WINDOW) {
      s->pressX = event->xbutton.x;
      s->pressY = event->xbutton.y;
      return;
    }
    s->polyAnchorX = s->polyCurrentX = s->pressX;
    s->polyAnchorY = s->polyCurrentY = s->pressY;
    s->count = 0;
    Append(s, s->pressX, s->pressY, ctx->x, ctx->y, 32);
    s->bandDrawn = False;
    s->polyInProgress = True;
    // The release of the starting click would otherwise add its vertex a second time. Clicks at A,
    // B and C thus store three points, and OutlineMask adds A again as the fourth.
    s->skipRelease = True;
  } else if (button == Button2 && s->polyInProgress && ctx->pass == OP_PASS_PICTURE) {
    SelectPolyFinish(w, s, ctx);
  }
}

void SelectPolyMotion(Widget w, XtPointer state, XEvent* event, OpContext*) {
  SelectToolState* s = static_cast<SelectToolState*>(state);
  // The band follows the pointer with no button held, from the last vertex.
  if (!s->polyInProgress) return;
  if (s->bandDrawn) DrawPolyBand(w, s);
  s->bandDrawn = False;
  s->polyCurrentX = event->xmotion.x;
  s->polyCurrentY = event->xmotion.y;
  if (s->polyCurrentX != s->polyAnchorX || s->polyCurrentY != s->polyAnchorY) {
    DrawPolyBand(w, s);
    s->bandDrawn = True;
  }
}

void SelectPolyRelease(Widget, XtPointer state, XEvent* event, OpContext* ctx) {
  SelectToolState* s = static_cast<SelectToolState*>(state);
  // Only a polygon in progress takes vertices.
  if (!s->polyInProgress) return;
  if (s->skipRelease) {
    s->skipRelease = False;
    return;
  }
  // The next band starts at the new vertex, so the anchor moves with it.
  s->polyAnchorX = s->polyCurrentX = event->xbutton.x;
  s->polyAnchorY = s->polyCurrentY = event->xbutton.y;
  s->bandDrawn = False;  // the last band line stays as an edge
  Append(s, event->xbutton.x, event->xbutton.y, ctx->x, ctx->y, 32);
}

namespace {

// The selection's mask as a client image: the given mask's pixels, or all
// set when there is none yet.
XImage* MaskImageOf(Widget paint, Pixmap mask, int W, int H) {
  Display* dpy = XtDisplay(paint);
  if (mask != None)
    return XGetImage(dpy, mask, 0, 0, static_cast<unsigned>(W), static_cast<unsigned>(H),
                     AllPlanes, ZPixmap);
  XImage* m = ClientImageCreate(dpy, DefaultVisualOfScreen(XtScreen(paint)), 1, W, H);
  // Filling whole lines, padding included, sets each pixel, so the colour test alone decides what
  // is kept.
  if (m) memset(m->data, 0xff, static_cast<size_t>(m->bytes_per_line) * static_cast<size_t>(H));
  return m;
}

// Whether a colour lies within the colour range around the base colour.
bool InRange(const XColor* c, const int base[3], const int var[3]) {
  // XColor channels have 16 bits; the shift brings them to 0 to 255. A null colour counts as
  // black. With a base of 200 and a variance of 10, values from 190 to 210 are in range, and all
  // three channels must be.
  int ch[3] = {c ? c->red >> 8 : 0, c ? c->green >> 8 : 0, c ? c->blue >> 8 : 0};
  bool in = true;
  for (int k = 0; k < 3; k++)
    if (ch[k] < base[k] - var[k] || ch[k] > base[k] + var[k]) in = false;
  return in;
}

// Clears the mask where the picture's colour is out of range (or in range,
// in the excluding mode); returns the pixels kept.
long MaskKeepByColor(XImage* m, XImage* pic, const XRectangle& r, ColorPalette* pal) {
  int base[3], var[3];
  ChromaGetBaseColor(&base[0], &base[1], &base[2]);
  ChromaGetVariance(&var[0], &var[1], &var[2]);
  const int W = r.width, H = r.height;
  // Gives a tick about every 16384 pixels: each 163 rows at a width of 100. For wider areas the
  // quotient can reach 0, which would make the modulo below divide by zero. The width itself must
  // be at least 1, which the caller checks.
  int tickRows = 16384 / W;
  if (tickRows < 1) tickRows = 1;
  long kept = 0;
  for (int y = 0; y < H; y++) {
    if (y % tickRows == 0) BusyTick();
    for (int x = 0; x < W; x++) {
      // Pixels outside the shape are passed over, so the filter can shrink the selection but not
      // extend it.
      if (!XGetPixel(m, x, y)) continue;
      bool in = InRange(PaletteColorOf(pal, XGetPixel(pic, x + r.x, y + r.y)), base, var);
      // Mode 1 clears on a match and mode 2 on a mismatch. Mode 0 would act like mode 2, but
      // SelectFinish does not call the filter then.
      if ((selectColorMode == 1) == in)
        XPutPixel(m, x, y, 0);
      else
        kept++;
    }
  }
  return kept;
}

}  // namespace

bool SelectFilterMaskByColor(Widget paint, SelectToolState* s, Pixmap* mask) {
  Display* dpy = XtDisplay(paint);
  XRectangle r = *PaintRectIdentity(paint, &s->rect);
  int W = r.width, H = r.height;
  if (W < 1 || H < 1) return false;
  XImage* pic = PaintCachedImage(paint, &r);
  if (!pic) return false;
  Widget shell = WidgetShellOf(paint);
  // The shell's colormap is preferred to the widget's own, and the default palette steps in when
  // that map has none.
  Colormap cmap = shell ? shell->core.colormap : paint->core.colormap;
  ColorPalette* pal = PaletteOfWidget(paint, cmap);
  if (!pal) pal = PaletteDefaultMap(paint);
  XImage* m = MaskImageOf(paint, *mask, W, H);
  if (!m) return false;
  // Small areas skip the busy animation: 64 by 32 is exactly 2048 and stays quiet.
  bool busy = static_cast<long>(W) * H > 2048;
  if (busy) BusyAnimateAll(True);
  long kept = MaskKeepByColor(m, pic, r, pal);
  if (busy) BusyAnimateAll(False);
  // When no pixel is kept, the mask is left unchanged and the false result makes SelectFinish free
  // it and drop the selection.
  if (kept > 0) {
    if (*mask == None) *mask = MaskCreate(paint, W, H);
    if (*mask != None) {
      GC gc = XCreateGC(dpy, *mask, 0, nullptr);
      XPutImage(dpy, *mask, gc, m, 0, 0, 0, 0, static_cast<unsigned>(W), static_cast<unsigned>(H));
      XFreeGC(dpy, gc);
    }
  }
  XDestroyImage(m);
  return kept > 0;
}
