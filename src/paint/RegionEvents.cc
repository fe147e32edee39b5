// The selection region's event handlers: dragging and turning the window,
// its grips and zoom changes.
#include <X11/IntrinsicP.h>

#include <cmath>
#include <cstdlib>

#include "app/PixelStrip.h"
#include "paint/PaintP.h"
#include "paint/RegionWindow.h"
#include "paint/RegionReshape.h"
#include "paint/RegionWindowP.h"
#include "paint/RegionEventsP.h"
#include "paint/RegionReshapeP.h"
#include "paint/PaintRender.h"

using namespace region;

namespace {

// Caches one cursor for the latest display. The static display starts out null, so the first call
// creates the cursor.
Cursor FleurCursor(Display* dpy) {
  static Cursor c;
  static Display* d;
  if (d != dpy) {
    c = XCreateFontCursor(dpy, XC_fleur);
    d = dpy;
  }
  return c;
}

// Slots run row by row in threes, so 0, 2, 6 and 8 are corners and 1, 3, 5 and 7 sides. An unknown
// widget gives -1, which callers must test before indexing gripTable.
int GripIndex(PaintWidget pw, Widget g) {
  for (int i = 0; i < 9; i++)
    if (pw->paint.grips[i] == g) return i;
  return -1;
}

}  // namespace

extern "C" {

// A moved window keeps its content, but a masked one shows picture pixels that belong to the old
// place. The ConfigureNotify is passed on so that only that part is drawn again.
void regionStructureHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont) {
  PaintWidget pw = static_cast<PaintWidget>(paint);
  if (pw->paint.regionMask == None) return;
  if (event->type != ConfigureNotify) return;
  regionExposeHandler(rw, paint, event, cont);
}

void regionPressHandler(Widget rw, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = static_cast<PaintWidget>(paint);
  PaintPart& p = pw->paint;
  if (event->type != ButtonPress) return;
  p.rotating = event->xbutton.button == Button2;
  // Keeps the gap between pointer and window position, so motion can subtract it to get the wanted
  // position. A press at root x 130 on a window at 100 stores 30; the pointer at 150 then asks for
  // 120.
  p.regionGrabX = XPos16(event->xbutton.x_root - rw->core.x);
  p.regionGrabY = XPos16(event->xbutton.y_root - rw->core.y);
  p.pressRootX = XPos16(event->xbutton.x_root);
  p.pressRootY = XPos16(event->xbutton.y_root);
  if (p.rotating) {
    static Cursor exchange;
    static Display* d;
    if (d != XtDisplay(rw)) {
      exchange = XCreateFontCursor(XtDisplay(rw), XC_exchange);
      d = XtDisplay(rw);
    }
    XDefineCursor(XtDisplay(rw), XtWindow(rw), exchange);
    p.rotateAngle = 0;
  }
  // While this is set the expose handler draws an outline instead of resampling, which keeps
  // turning cheap until the button is released.
  p.outlineMode = p.rotating;
}

void regionMotionHandler(Widget rw, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = static_cast<PaintWidget>(paint);
  PaintPart& p = pw->paint;
  if (!p.regionActive || event->type != MotionNotify) return;
  Display* dpy = XtDisplay(rw);
  // Queued motions are collapsed into the newest. Nothing is lost, because both dragging and
  // turning work from the pointer's present position and not from the sum of steps.
  XEvent newer;
  while (XCheckTypedWindowEvent(dpy, XtWindow(rw), MotionNotify, &newer)) *event = newer;
  // Lifting waits for the first motion, so a mere click leaves the content in the picture.
  RegionLift(reinterpret_cast<Widget>(pw));
  const XMotionEvent& m = event->xmotion;
  int z = Zoom(pw);
  if (p.rotating) {
    double a = atan2(static_cast<double>(m.y - p.regionRect.height / 2),
                     static_cast<double>(m.x - p.regionRect.width / 2));
    // Shift snaps to steps of 15 degrees, cut toward zero: 0.9 radians is 3.44 steps, becomes 3
    // and gives 45 degrees.
    if (m.state & ShiftMask) a = trunc(a / (M_PI / 12)) * (M_PI / 12);
    // The matrix is multiplied on at each motion, so just the difference to the last angle may be
    // applied: going from 30 to 45 degrees turns by 15.
    double delta = a - p.rotateAngle;
    p.rotateAngle = static_cast<float>(a);
    float r[4] = {static_cast<float>(cos(delta)), static_cast<float>(-sin(delta)),
                  static_cast<float>(sin(delta)), static_cast<float>(cos(delta))};
    RegionApplyMatrix(reinterpret_cast<Widget>(pw), r);
    return;
  }
  int nx = m.x_root - p.regionGrabX, ny = m.y_root - p.regionGrabY;
  // Shift holds the drag to the axis with the longer way from the press and puts the other
  // coordinate back to its value at the press.
  if (m.state & ShiftMask) {
    if (abs(m.x_root - p.pressRootX) > abs(m.y_root - p.pressRootY))
      ny = p.pressRootY - p.regionGrabY;
    else
      nx = p.pressRootX - p.regionGrabX;
  }
  // The window moves by whole picture pixels. At zoom 4 a 3 pixel way gives 0 and returns, but it
  // is not lost: the next motion measures again from the window's actual position.
  int dx = (nx - rw->core.x) / z, dy = (ny - rw->core.y) / z;
  if (dx == 0 && dy == 0) return;
  p.regionRect.x = XPos16(p.regionRect.x + dx);
  p.regionRect.y = XPos16(p.regionRect.y + dy);
  MoveWindowTo(pw);
}

void regionReleaseHandler(Widget rw, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = static_cast<PaintWidget>(paint);
  PaintPart& p = pw->paint;
  if (event->type != ButtonRelease) return;
  // Must be cleared before Redraw, or the expose handler would draw the outline again. The layout
  // was skipped while turning, so it is made up for here.
  p.outlineMode = False;
  if (p.outlineDrawn) RegionDrawOutline(reinterpret_cast<Widget>(pw), False);
  if (p.rotating && p.regionChanged) {
    RegionRelayout(pw);
    Redraw(pw);
  }
  p.rotating = False;
  XDefineCursor(XtDisplay(rw), XtWindow(rw), FleurCursor(XtDisplay(rw)));
}

void regionGripPressHandler(Widget g, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = static_cast<PaintWidget>(paint);
  PaintPart& p = pw->paint;
  if (event->type != ButtonPress || !p.regionActive) return;
  int i = GripIndex(pw, g);
  if (i < 0) return;
  p.outlineMode = True;
  float gp[9][2];
  RegionGripsOf(p.regionMatrix, SrcW(pw), SrcH(pw), 1, gp);
  // Grips 0 to 2 span the width and 0 to 6 the height, so these are the edges as shown, turned and
  // mirrored. They are stored as unit vectors, onto which motion projects the pointer.
  float ux = gp[2][0] - gp[0][0], uy = gp[2][1] - gp[0][1];
  float vx = gp[6][0] - gp[0][0], vy = gp[6][1] - gp[0][1];
  float lu = hypotf(ux, uy), lv = hypotf(vx, vy);
  // A collapsed edge gets divisor 1, so its direction becomes zero instead of a division by zero.
  if (lu <= 0) lu = 1;
  if (lv <= 0) lv = 1;
  p.edgeVectors[0] = ux / lu;
  p.edgeVectors[1] = uy / lu;
  p.edgeVectors[2] = vx / lv;
  p.edgeVectors[3] = vy / lv;
  p.pressScaleX = p.regionScaleX;
  p.pressScaleY = p.regionScaleY;
  const float* A = gp[gripTable[i].anchor];
  float c[4][2];
  RegionCornersOf(p.regionMatrix, SrcW(pw), SrcH(pw), 0, 0, 1, c);
  // Finds the source corner nearest to the anchor grip, the one motion will hold still. On a tie
  // the strict comparison keeps the first.
  int best = 0;
  double bestD = 1e300;
  for (int k = 0; k < 4; k++) {
    double d = hypot(c[k][0] - A[0], c[k][1] - A[1]);
    if (fabs(c[k][0] - A[0]) < 0.00001 && fabs(c[k][1] - A[1]) < 0.00001) {
      best = k;
      break;
    }
    if (d < bestD) {
      bestD = d;
      best = k;
    }
  }
  p.gripAnchor = best;
}

void regionGripMotionHandler(Widget g, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = static_cast<PaintWidget>(paint);
  PaintPart& p = pw->paint;
  if (event->type != MotionNotify || !p.regionActive) return;
  int i = GripIndex(pw, g);
  if (i < 0) return;
  const GripInfo& gi = gripTable[i];
  int z = Zoom(pw);
  double px = event->xmotion.x, py = event->xmotion.y;
  // The grips are not laid out again until release, so the pointer's coordinates inside the grip
  // give the drag distance, split here along the two edges.
  double d0 = px * p.edgeVectors[0] + py * p.edgeVectors[1];
  double d1 = px * p.edgeVectors[2] + py * p.edgeVectors[3];
  // A mirrored edge points the other way. With scale -1 and width 10, dragging grip 2 outward by 5
  // projects to 5, becomes -5 and gives extent -15, so the scale grows to -1.5.
  if (p.pressScaleX < 0) d0 = -d0;
  if (p.pressScaleY < 0) d1 = -d1;
  if (gi.movesLeft) d0 = -d0;
  if (gi.movesTop) d1 = -d1;
  d0 /= z;
  d1 /= z;
  RegionLift(reinterpret_cast<Widget>(pw));
  if (i == 1 || i == 7) d0 = 0;
  if (i == 3 || i == 5) d1 = 0;
  int W = SrcW(pw), H = SrcH(pw);
  if (W < 1 || H < 1) return;
  // The extent never reaches 0 pixels: a grip dragged onto the anchor edge
  // leaves one pixel with the sign the region had.
  auto extent = [](double d, float press, int side) {
    // Works in whole pixels from the scale at the press, so rounding does not pile up over a drag.
    // Side 40, press scale 1.5 and distance 10 give 70 pixels and scale 1.75.
    int e = RegionTruncate(d + RegionTruncate(static_cast<double>(press) * side));
    if (e == 0) e = press < 0 ? -1 : 1;
    return static_cast<float>(e) / static_cast<float>(side);
  };
  float sx = extent(d0, p.pressScaleX, W), sy = extent(d1, p.pressScaleY, H);
  // Shift on a corner gives both axes the smaller size but keeps their signs: -1.5 and 0.8 become
  // -0.8 and 0.8.
  if (!gi.side && (event->xmotion.state & ShiftMask)) {
    float m = fabsf(sx) < fabsf(sy) ? fabsf(sx) : fabsf(sy);
    sx = copysignf(m, sx);
    sy = copysignf(m, sy);
  }
  float oldC[4][2];
  RegionCornersOf(p.regionMatrix, W, H, p.regionCenterX, p.regionCenterY, 1, oldC);
  float oldSX = p.regionScaleX, oldSY = p.regionScaleY;
  p.regionScaleX = sx;
  p.regionScaleY = sy;
  UpdateMatrix(pw);
  float inv[4];
  int bw, bh;
  if (!RegionMatrixInverse(p.regionMatrix, inv) ||
      !RegionBoundingSize(p.regionMatrix, W, H, REGION_MAX_SIDE / z, &bw, &bh)) {
    p.regionScaleX = oldSX;
    p.regionScaleY = oldSY;
    UpdateMatrix(pw);
    return;
  }
  float newC[4][2];
  RegionCornersOf(p.regionMatrix, W, H, p.regionCenterX, p.regionCenterY, 1, newC);
  // Shifts the centre so the anchor corner stays put. Width 100 around centre 50 scaled to 120
  // moves the left corner from 0 to -10; adding 10 puts the centre at 60 and the corner back at 0.
  p.regionCenterX += oldC[p.gripAnchor][0] - newC[p.gripAnchor][0];
  p.regionCenterY += oldC[p.gripAnchor][1] - newC[p.gripAnchor][1];
  p.regionChanged = True;
  Redraw(pw);
}

void regionGripReleaseHandler(Widget, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = static_cast<PaintWidget>(paint);
  PaintPart& p = pw->paint;
  if (event->type != ButtonRelease) return;
  p.outlineMode = False;
  if (p.outlineDrawn) RegionDrawOutline(reinterpret_cast<Widget>(pw), False);
  if (p.regionActive && p.regionChanged) {
    RegionRelayout(pw);
    Redraw(pw);
  }
}

void regionZoomCallback(Widget w, XtPointer, XtPointer) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  PaintPart& p = pw->paint;
  int z = Zoom(pw);
  if (!p.regionActive || z == p.regionZoom || p.regionZoom < 1) return;
  // The sides are in window pixels of the old zoom: 90 x 60 at zoom 3 is 30 x 20, and 60 x 40 at
  // zoom 2. The position is in picture pixels and needs no change.
  int W = p.regionRect.width / p.regionZoom, H = p.regionRect.height / p.regionZoom;
  p.regionRect.width = Side16(static_cast<long>(W) * z);
  p.regionRect.height = Side16(static_cast<long>(H) * z);
  p.regionZoom = z;
  p.regionChanged = True;
  MoveWindowTo(pw);
  PlaceGripsPlain(pw);
  if (z > 1) ShapeNone(pw);
  Redraw(pw);
}

}  // extern "C"
