// The selection region's event handlers: dragging and turning the window,
// its grips, exposures and zoom changes, and drawing its content.
#include <X11/IntrinsicP.h>

#include <cmath>
#include <cstdlib>

#include "app/PixelStrip.h"
#include "paint/PaintP.h"
#include "paint/Region.h"
#include "paint/RegionReshape.h"
#include "paint/RegionP.h"
#include "paint/RegionEventsP.h"
#include "paint/RegionReshapeP.h"
#include "paint/PaintRender.h"

using namespace region;

namespace {

Cursor FleurCursor(Display* dpy) {
  static Cursor c;
  static Display* d;
  if (d != dpy) {
    c = XCreateFontCursor(dpy, XC_fleur);
    d = dpy;
  }
  return c;
}

int GripIndex(PaintWidget pw, Widget g) {
  for (int i = 0; i < 9; i++)
    if (pw->paint.grips[i] == g) return i;
  return -1;
}

}  // namespace

namespace region {

void Redraw(PaintWidget pw) {
  if (pw->paint.regionWidget) regionExposeHandler(pw->paint.regionWidget, pw, nullptr, nullptr);
}

namespace {

// Unzoomed: the content copied straight, the picture beneath copied
// through the inverted mask where the mask is empty; only the part of the
// window over the picture can show it.
void ExposePlain(PaintWidget pw, int ax, int ay, int aw, int ah, bool contentToo) {
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  Window win = XtWindow(p.regionWidget);
  PaintWidget o = PaintOwnerOf(pw);
  GC plain = o->paint.plainGC;
  if (contentToo && p.regionPixmap != None) {
    GC gc = p.regionMask != None && p.maskClipGC ? p.maskClipGC : plain;
    XCopyArea(dpy, p.regionPixmap, win, gc, ax, ay, static_cast<unsigned>(aw),
              static_cast<unsigned>(ah), ax, ay);
  }
  if (p.regionMask == None || !p.invMaskClipGC || p.regionInvMask == None ||
      o->paint.picture == None)
    return;
  int sx = p.regionRect.x, sy = p.regionRect.y;
  int x0 = sx < 0 ? -sx : 0, y0 = sy < 0 ? -sy : 0;
  int x1 = o->paint.drawWidth - sx, y1 = o->paint.drawHeight - sy;
  if (x1 > p.regionRect.width) x1 = p.regionRect.width;
  if (y1 > p.regionRect.height) y1 = p.regionRect.height;
  if (x1 > x0 && y1 > y0)
    XCopyArea(dpy, o->paint.picture, win, p.invMaskClipGC, sx + x0, sy + y0,
              static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), x0, y0);
}

// Renders the w x h block of source at (x, y) into the region's window as
// the content's block at (mx, my), through the same block of mask when
// there is one; without its mask (needMask) nothing is drawn.
void ZoomRenderPart(PaintWidget pw, Pixmap source, int x, int y, Pixmap mask, int mx, int my,
                    int w, int h, bool needMask) {
  Display* dpy = Dpy(pw);
  XImage* im = PixelStripGetImage(dpy, source, x, y, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), PaintOwnerOf(pw)->core.depth);
  XImage* mk = mask != None ? XGetImage(dpy, mask, mx, my, static_cast<unsigned>(w),
                                        static_cast<unsigned>(h), AllPlanes, ZPixmap)
                            : nullptr;
  XRectangle area = {0, 0, static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  if (im && (mk || !needMask))
    PaintZoomRender(reinterpret_cast<Widget>(pw), pw->paint.regionWidget,
                    PaintOwnerOf(pw)->paint.plainGC, im, mk, False, mx, my, Zoom(pw), &area);
  if (im) XDestroyImage(im);
  if (mk) XDestroyImage(mk);
}

// Zoomed: the content's pixels under the exposed cells rendered, then the
// picture beneath them where the mask is empty.
void ExposeZoomed(PaintWidget pw, int ax, int ay, int aw, int ah, bool contentToo) {
  PaintPart& p = pw->paint;
  PaintWidget o = PaintOwnerOf(pw);
  int z = Zoom(pw);
  int W = ShownW(pw), H = ShownH(pw);
  int px = ax / z, py = ay / z;
  int pw_ = (aw + (ax % z) + z - 1) / z, ph = (ah + (ay % z) + z - 1) / z;
  if (px + pw_ > W) pw_ = W - px;
  if (py + ph > H) ph = H - py;
  if (pw_ <= 0 || ph <= 0) return;
  if (contentToo && p.regionPixmap != None)
    ZoomRenderPart(pw, p.regionPixmap, px, py, p.regionMask, px, py, pw_, ph, false);
  if (p.regionMask == None || p.regionInvMask == None || o->paint.picture == None) return;
  int qx = p.regionRect.x + px, qy = p.regionRect.y + py, qw = pw_, qh = ph;
  if (!ClipToPicture(o, &qx, &qy, &qw, &qh)) return;
  ZoomRenderPart(pw, o->paint.picture, qx, qy, p.regionInvMask, qx - p.regionRect.x,
                 qy - p.regionRect.y, qw, qh, true);
}

}  // namespace

void ExposeArea(PaintWidget pw, int ax, int ay, int aw, int ah, bool contentToo) {
  if (!PaintOwnerOf(pw)->paint.plainGC) return;
  if (Zoom(pw) == 1)
    ExposePlain(pw, ax, ay, aw, ah, contentToo);
  else
    ExposeZoomed(pw, ax, ay, aw, ah, contentToo);
}

}  // namespace region

extern "C" {

void regionExposeHandler(Widget rw, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = static_cast<PaintWidget>(paint);
  PaintPart& p = pw->paint;
  if (!p.regionActive || !XtIsRealized(rw)) return;
  int ax = 0, ay = 0, aw = rw->core.width, ah = rw->core.height;
  bool contentToo = true;
  if (event) {
    if (event->type == Expose) {
      ax = event->xexpose.x;
      ay = event->xexpose.y;
      aw = event->xexpose.width;
      ah = event->xexpose.height;
    } else if (event->type == ConfigureNotify) {
      contentToo = false;
    } else {
      return;
    }
  }
  if (p.outlineMode) {
    RegionDrawOutline(reinterpret_cast<Widget>(pw), True);
    return;
  }
  if (p.regionChanged) RegionRecompute(pw);
  // Within a series of exposures only the content is drawn; the picture
  // that shows through waits for the last one.
  if (event && event->type == Expose && event->xexpose.count > 0 && Zoom(pw) == 1) {
    GC gc = p.regionMask != None && p.maskClipGC ? p.maskClipGC : PaintOwnerOf(pw)->paint.plainGC;
    if (gc && p.regionPixmap != None)
      XCopyArea(Dpy(pw), p.regionPixmap, XtWindow(rw), gc, ax, ay, static_cast<unsigned>(aw),
                static_cast<unsigned>(ah), ax, ay);
    return;
  }
  ExposeArea(pw, ax, ay, aw, ah, contentToo);
}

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
  p.outlineMode = p.rotating;
}

void regionMotionHandler(Widget rw, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = static_cast<PaintWidget>(paint);
  PaintPart& p = pw->paint;
  if (!p.regionActive || event->type != MotionNotify) return;
  Display* dpy = XtDisplay(rw);
  XEvent newer;
  while (XCheckTypedWindowEvent(dpy, XtWindow(rw), MotionNotify, &newer)) *event = newer;
  RegionLift(reinterpret_cast<Widget>(pw));
  const XMotionEvent& m = event->xmotion;
  int z = Zoom(pw);
  if (p.rotating) {
    double a = atan2(static_cast<double>(m.y - p.regionRect.height / 2),
                     static_cast<double>(m.x - p.regionRect.width / 2));
    if (m.state & ShiftMask) a = trunc(a / (M_PI / 12)) * (M_PI / 12);
    double delta = a - p.rotateAngle;
    p.rotateAngle = static_cast<float>(a);
    float r[4] = {static_cast<float>(cos(delta)), static_cast<float>(-sin(delta)),
                  static_cast<float>(sin(delta)), static_cast<float>(cos(delta))};
    RegionApplyMatrix(reinterpret_cast<Widget>(pw), r);
    return;
  }
  int nx = m.x_root - p.regionGrabX, ny = m.y_root - p.regionGrabY;
  if (m.state & ShiftMask) {
    if (abs(m.x_root - p.pressRootX) > abs(m.y_root - p.pressRootY))
      ny = p.pressRootY - p.regionGrabY;
    else
      nx = p.pressRootX - p.regionGrabX;
  }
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
  float ux = gp[2][0] - gp[0][0], uy = gp[2][1] - gp[0][1];
  float vx = gp[6][0] - gp[0][0], vy = gp[6][1] - gp[0][1];
  float lu = hypotf(ux, uy), lv = hypotf(vx, vy);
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
  double d0 = px * p.edgeVectors[0] + py * p.edgeVectors[1];
  double d1 = px * p.edgeVectors[2] + py * p.edgeVectors[3];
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
    int e = RegionTruncate(d + RegionTruncate(static_cast<double>(press) * side));
    if (e == 0) e = press < 0 ? -1 : 1;
    return static_cast<float>(e) / static_cast<float>(side);
  };
  float sx = extent(d0, p.pressScaleX, W), sy = extent(d1, p.pressScaleY, H);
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