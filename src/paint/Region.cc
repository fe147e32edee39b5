// The floating selection region: its data on the Paint widget, placing,
// pasting down, lifting, copying out and transforming it, and the child
// window it floats in with its eight grips.
#include "paint/Region.h"

#include <X11/IntrinsicP.h>
#include <X11/Xaw/Grip.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "app/Busy.h"
#include "app/Util.h"
#include "image/Image.h"
#include "paint/PaintP.h"
#include "paint/RegionTransform.h"
#include "paint/Undo.h"

// The region window's handlers.
extern "C" {
static void regionExposeHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont);
static void regionPressHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont);
static void regionReleaseHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont);
static void regionMotionHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont);
static void regionStructureHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont);
static void regionGripPressHandler(Widget g, XtPointer paint, XEvent* event, Boolean* cont);
static void regionGripMotionHandler(Widget g, XtPointer paint, XEvent* event, Boolean* cont);
static void regionGripReleaseHandler(Widget g, XtPointer paint, XEvent* event, Boolean* cont);
static void regionZoomCallback(Widget w, XtPointer, XtPointer);
}

namespace {

constexpr int GRIP_SIZE = 6;
constexpr int MIN_WINDOW = 10;

struct GripInfo {
  unsigned cursorShape;
  int anchor;
  bool movesLeft, movesTop, side;
};
// Indexed by grip index; index 4 (the centre) has no grip.
const GripInfo gripTable[9] = {
    {XC_top_left_corner, 8, true, true, false},     {XC_top_side, 8, false, true, true},
    {XC_top_right_corner, 6, false, true, false},   {XC_left_side, 8, true, false, true},
    {0, 4, false, false, false},                    {XC_right_side, 6, false, false, true},
    {XC_bottom_left_corner, 2, true, false, false}, {XC_bottom_side, 2, false, false, true},
    {XC_bottom_right_corner, 0, false, false, false},
};
static_assert(sizeof(gripTable) / sizeof(gripTable[0]) == 9, "a grip row per cell of 3 x 3");

Cursor gripCursors[9];
Display* gripCursorDisplay;
XPoint lastOutline[5];

PaintWidget PW(Widget w) { return (PaintWidget)w; }
int Zoom(PaintWidget pw) { return PaintZoomOf(pw); }
Display* Dpy(PaintWidget pw) { return XtDisplay((Widget)pw); }

short Clamp16(int v) { return (short)(v < SHRT_MIN ? SHRT_MIN : v > SHRT_MAX ? SHRT_MAX : v); }
unsigned short Side16(long v) {
  return (unsigned short)(v < 1 ? 1 : v > REGION_MAX_SIDE ? REGION_MAX_SIDE : v);
}

bool HasContent(PaintWidget pw) {
  return pw->paint.regionActive && (pw->paint.regionPixmap != None || pw->paint.regionImage);
}

// Source size: what the region was made from.
int SrcW(PaintWidget pw) { return pw->paint.regionOrigin.width; }
int SrcH(PaintWidget pw) { return pw->paint.regionOrigin.height; }
// Shown content size in picture pixels.
int ShownW(PaintWidget pw) { return pw->paint.regionRect.width / Zoom(pw); }
int ShownH(PaintWidget pw) { return pw->paint.regionRect.height / Zoom(pw); }

Visual* VisualOf(PaintWidget pw) {
  return pw->paint.visual ? pw->paint.visual : DefaultVisualOfScreen(XtScreen((Widget)pw));
}

XImage* BitImage(Display* dpy, int width, int height) {
  XImage* im = XCreateImage(dpy, NULL, 1, ZPixmap, 0, NULL, (unsigned)width, (unsigned)height, 8, 0);
  if (!im) return NULL;
  im->data = (char*)calloc((size_t)im->bytes_per_line * (size_t)height + 1, 1);
  if (!im->data) {
    XDestroyImage(im);
    return NULL;
  }
  return im;
}

GC MaskGC(PaintWidget pw, Drawable bitmap) {
  if (!pw->paint.maskGC) pw->paint.maskGC = XCreateGC(Dpy(pw), bitmap, 0, NULL);
  return pw->paint.maskGC;
}

Pixmap BitmapCreate(PaintWidget pw, int width, int height) {
  if (!ImageSizeValid(width, height)) return None;
  return PaintPixmapCreate((Widget)pw, width, height, 1);
}

void FreePixmap(Display* dpy, Pixmap* p) {
  if (*p != None) XFreePixmap(dpy, *p);
  *p = None;
}
void FreeImage(XImage** im) {
  if (*im) XDestroyImage(*im);
  *im = NULL;
}

void MoveWindowTo(PaintWidget pw) {
  PaintPart& p = pw->paint;
  if (!p.regionWidget) return;
  int z = Zoom(pw);
  XtConfigureWidget(p.regionWidget, Clamp16((p.regionRect.x - p.zoomX) * z),
                    Clamp16((p.regionRect.y - p.zoomY) * z), p.regionRect.width,
                    p.regionRect.height, 0);
}

void ShapeNone(PaintWidget pw) {
  Widget rw = pw->paint.regionWidget;
  if (!rw || !XtIsRealized(rw)) return;
  int ev, er;
  if (!XShapeQueryExtension(Dpy(pw), &ev, &er)) return;
  XShapeCombineMask(Dpy(pw), XtWindow(rw), ShapeBounding, 0, 0, None, ShapeSet);
}

void PlaceGripsPlain(PaintWidget pw) {
  PaintPart& p = pw->paint;
  int cols[3] = {0, p.regionRect.width / 2 - GRIP_SIZE / 2, p.regionRect.width - GRIP_SIZE};
  int rows[3] = {0, p.regionRect.height / 2 - GRIP_SIZE / 2, p.regionRect.height - GRIP_SIZE};
  for (int i = 0; i < 9; i++)
    if (p.grips[i]) XtMoveWidget(p.grips[i], Clamp16(cols[i % 3]), Clamp16(rows[i / 3]));
}

void UpdateMatrix(PaintWidget pw) {
  PaintPart& p = pw->paint;
  RegionMatrixCompose(p.regionBaseMatrix, p.regionScaleX, p.regionScaleY, p.regionMatrix);
}

void RegionBuildClipGCs(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  if (p.regionMask == None || p.regionRect.width == 0 || p.regionRect.height == 0) return;
  FreePixmap(dpy, &p.regionInvMask);
  int w = ShownW(pw), h = ShownH(pw);
  p.regionInvMask = BitmapCreate(pw, p.regionRect.width, p.regionRect.height);
  if (p.regionInvMask != None) {
    GC gc = MaskGC(pw, p.regionInvMask);
    XSetFunction(dpy, gc, GXset);
    XFillRectangle(dpy, p.regionInvMask, gc, 0, 0, p.regionRect.width, p.regionRect.height);
    XSetFunction(dpy, gc, GXcopyInverted);
    XCopyArea(dpy, p.regionMask, p.regionInvMask, gc, 0, 0, (unsigned)w, (unsigned)h, 0, 0);
    XSetFunction(dpy, gc, GXcopy);
  }
  if (p.invMaskClipGC) XSetClipMask(dpy, p.invMaskClipGC, p.regionInvMask);
  if (p.maskClipGC) XSetClipMask(dpy, p.maskClipGC, p.regionMask);
}

void EnsureClipGCs(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  Drawable d = XtIsRealized((Widget)pw) ? XtWindow((Widget)pw) : RootWindowOfScreen(XtScreen((Widget)pw));
  XGCValues v;
  v.graphics_exposures = False;
  if (!p.maskClipGC) p.maskClipGC = XCreateGC(dpy, d, GCGraphicsExposures, &v);
  if (!p.invMaskClipGC) p.invMaskClipGC = XCreateGC(dpy, d, GCGraphicsExposures, &v);
}

// Source images from the shown pixmaps, the first time they are needed.
void RegionFetchImages(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  int w = SrcW(pw), h = SrcH(pw);
  if (!p.regionImage && p.regionPixmap != None)
    p.regionImage = XGetImage(dpy, p.regionPixmap, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
  if (!p.regionMaskImage && p.regionMask != None)
    p.regionMaskImage = XGetImage(dpy, p.regionMask, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
}

// Resamples the source into new shown pixmaps; the window shape comes
// along at zoom 1 for masked regions.
void RegionRecompute(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  p.regionChanged = False;
  RegionFetchImages(pw);
  if (!p.regionImage) return;
  float inv[4];
  if (!RegionMatrixInverse(p.regionMatrix, inv)) return;
  int W = ShownW(pw), H = ShownH(pw);
  if (W < 1 || H < 1) return;
  XImage* out = ClientImageCreate(dpy, VisualOf(pw), p.regionImage->depth, W, H);
  XImage* outMask = BitImage(dpy, W, H);
  XImage* shape = BitImage(dpy, W, H);
  if (!out || !outMask || !shape) {
    if (out) XDestroyImage(out);
    if (outMask) XDestroyImage(outMask);
    if (shape) XDestroyImage(shape);
    return;
  }
  long outside = RegionResampleImages(inv, p.regionImage, p.regionMaskImage, out, p.regionCenterX,
                                      p.regionCenterY, outMask, shape);
  // Pixels beyond the transformed source must never show or paste, so a
  // rectangular region that no longer fills its box gains a mask of ones.
  if (outside > 0 && !p.regionMaskImage) {
    p.regionMaskImage = BitImage(dpy, SrcW(pw), SrcH(pw));
    if (p.regionMaskImage) memset(p.regionMaskImage->data, 0xff,
                                  (size_t)p.regionMaskImage->bytes_per_line * (size_t)SrcH(pw));
  }
  bool masked = p.regionMaskImage != NULL;

  Pixmap pix = PaintPixmapCreate((Widget)pw, W, H, p.regionImage->depth);
  if (pix != None) {
    XPutImage(dpy, pix, p.plainGC ? p.plainGC : PaintOwnerOf(pw)->paint.plainGC, out, 0, 0, 0, 0,
              (unsigned)W, (unsigned)H);
    FreePixmap(dpy, &p.regionPixmap);
    p.regionPixmap = pix;
  }
  FreePixmap(dpy, &p.regionMask);
  Pixmap shapePix = None;
  if (masked) {
    p.regionMask = BitmapCreate(pw, W, H);
    if (p.regionMask != None)
      XPutImage(dpy, p.regionMask, MaskGC(pw, p.regionMask), outMask, 0, 0, 0, 0, (unsigned)W,
                (unsigned)H);
    if (Zoom(pw) == 1) {
      shapePix = BitmapCreate(pw, W, H);
      if (shapePix != None)
        XPutImage(dpy, shapePix, MaskGC(pw, shapePix), shape, 0, 0, 0, 0, (unsigned)W,
                  (unsigned)H);
    }
    EnsureClipGCs(pw);
  }
  XDestroyImage(out);
  XDestroyImage(outMask);
  XDestroyImage(shape);
  RegionBuildClipGCs(pw);
  Widget rw = p.regionWidget;
  int ev, er;
  if (rw && XtIsRealized(rw) && XShapeQueryExtension(dpy, &ev, &er))
    XShapeCombineMask(dpy, XtWindow(rw), ShapeBounding, 0, 0, shapePix, ShapeSet);
  if (shapePix != None) XFreePixmap(dpy, shapePix);
}

PaintWidget FindOwner(PaintWidget pw) {
  if (HasContent(pw)) return pw;
  PaintWidget master = PaintOwnerOf(pw);
  if (HasContent(master)) return master;
  for (int i = 0; i < master->paint.viewCount; i++) {
    PaintWidget v = (PaintWidget)master->paint.views[i];
    if (HasContent(v)) return v;
  }
  return NULL;
}

void RegionPasteDown(PaintWidget pw) {
  PaintPart& p = pw->paint;
  if (!p.regionActive || p.regionInPicture) return;
  if (p.regionChanged) RegionRecompute(pw);
  if (p.regionPixmap == None) return;
  Widget w = (Widget)pw;
  PaintWidget o = PaintOwnerOf(pw);
  Display* dpy = Dpy(pw);
  XRectangle dest = {p.regionRect.x, p.regionRect.y, (unsigned short)ShownW(pw),
                     (unsigned short)ShownH(pw)};
  Pixmap target = p.regionTarget;
  if (target == None || target != o->paint.picture) target = UndoCheckpoint(w, &dest);
  if (target == None) return;
  UndoRectUnion(w, &dest);
  if (p.regionMask != None && p.maskClipGC) {
    XSetClipOrigin(dpy, p.maskClipGC, dest.x, dest.y);
    XCopyArea(dpy, p.regionPixmap, target, p.maskClipGC, 0, 0, dest.width, dest.height, dest.x,
              dest.y);
    XSetClipOrigin(dpy, p.maskClipGC, 0, 0);
  } else {
    XCopyArea(dpy, p.regionPixmap, target, o->paint.plainGC, 0, 0, dest.width, dest.height,
              dest.x, dest.y);
  }
  PaintRefreshRect(w, &dest, True);
}

void RegionClose(PaintWidget pw, bool unmap, bool commit) {
  PaintPart& p = pw->paint;
  if (!p.regionActive) return;
  if (commit) RegionPasteDown(pw);
  Display* dpy = Dpy(pw);
  FreeImage(&p.regionImage);
  FreeImage(&p.regionMaskImage);
  FreePixmap(dpy, &p.regionPixmap);
  FreePixmap(dpy, &p.regionMask);
  FreePixmap(dpy, &p.regionInvMask);
  p.regionTarget = None;
  if (p.outlineDrawn) RegionDrawOutline((Widget)pw, False);
  p.outlineMode = False;
  if (unmap) {
    if (p.regionWidget) XtUnmapWidget(p.regionWidget);
    p.regionActive = False;
  }
}

void Redraw(PaintWidget pw);

// Lays the window out around the transformed content after a change.
bool RegionRelayout(PaintWidget pw) {
  PaintPart& p = pw->paint;
  int z = Zoom(pw);
  int bw, bh;
  if (!RegionBoundingSize(p.regionMatrix, SrcW(pw), SrcH(pw), REGION_MAX_SIDE / z, &bw, &bh))
    return false;
  int x = p.regionRect.x + RegionTruncate(p.regionCenterX - bw / 2.0);
  int y = p.regionRect.y + RegionTruncate(p.regionCenterY - bh / 2.0);
  p.regionCenterX = bw / 2.0f;
  p.regionCenterY = bh / 2.0f;
  int ww = bw * z < MIN_WINDOW ? MIN_WINDOW : bw * z;
  int wh = bh * z < MIN_WINDOW ? MIN_WINDOW : bh * z;
  p.regionRect = {Clamp16(x), Clamp16(y), Side16(ww), Side16(wh)};
  MoveWindowTo(pw);
  float g[9][2];
  RegionGripsOf(p.regionMatrix, SrcW(pw), SrcH(pw), (float)z, g);
  for (int i = 0; i < 9; i++) {
    if (!p.grips[i]) continue;
    int gx = RegionTruncate(g[i][0] + z * p.regionCenterX - GRIP_SIZE / 2);
    int gy = RegionTruncate(g[i][1] + z * p.regionCenterY - GRIP_SIZE / 2);
    if (gx > ww - GRIP_SIZE) gx = ww - GRIP_SIZE;
    if (gy > wh - GRIP_SIZE) gy = wh - GRIP_SIZE;
    if (gx < 0) gx = 0;
    if (gy < 0) gy = 0;
    XtMoveWidget(p.grips[i], (Position)gx, (Position)gy);
  }
  return true;
}

// The end of every transform: the new matrix holds when the region stays
// drawable, else the old state comes back.
void TransformDone(PaintWidget pw, const float oldBase[4], float oldSX, float oldSY) {
  PaintPart& p = pw->paint;
  UpdateMatrix(pw);
  float inv[4];
  int bw, bh;
  bool ok = RegionMatrixInverse(p.regionMatrix, inv) &&
            RegionBoundingSize(p.regionMatrix, SrcW(pw), SrcH(pw), REGION_MAX_SIDE / Zoom(pw), &bw,
                               &bh);
  if (!ok) {
    memcpy(p.regionBaseMatrix, oldBase, sizeof(p.regionBaseMatrix));
    p.regionScaleX = oldSX;
    p.regionScaleY = oldSY;
    UpdateMatrix(pw);
    XBell(Dpy(pw), 0);
    return;
  }
  p.regionChanged = True;
  if (!p.outlineMode) RegionRelayout(pw);
  Redraw(pw);
}


void Redraw(PaintWidget pw) {
  if (pw->paint.regionWidget) regionExposeHandler(pw->paint.regionWidget, (XtPointer)pw, NULL, NULL);
}

void ExposeArea(PaintWidget pw, int ax, int ay, int aw, int ah, bool contentToo) {
  PaintPart& p = pw->paint;
  Widget rw = p.regionWidget;
  Display* dpy = Dpy(pw);
  Window win = XtWindow(rw);
  PaintWidget o = PaintOwnerOf(pw);
  GC plain = o->paint.plainGC;
  if (!plain) return;
  int z = Zoom(pw);
  int W = ShownW(pw), H = ShownH(pw);
  if (z == 1) {
    if (contentToo && p.regionPixmap != None) {
      GC gc = p.regionMask != None && p.maskClipGC ? p.maskClipGC : plain;
      XCopyArea(dpy, p.regionPixmap, win, gc, ax, ay, (unsigned)aw, (unsigned)ah, ax, ay);
    }
    if (p.regionMask != None && p.invMaskClipGC && p.regionInvMask != None &&
        o->paint.picture != None) {
      // The picture beneath shows where the mask is empty; only the part of
      // the window over the picture can show it.
      int sx = p.regionRect.x, sy = p.regionRect.y;
      int x0 = sx < 0 ? -sx : 0, y0 = sy < 0 ? -sy : 0;
      int x1 = o->paint.drawWidth - sx, y1 = o->paint.drawHeight - sy;
      if (x1 > p.regionRect.width) x1 = p.regionRect.width;
      if (y1 > p.regionRect.height) y1 = p.regionRect.height;
      if (x1 > x0 && y1 > y0)
        XCopyArea(dpy, o->paint.picture, win, p.invMaskClipGC, sx + x0, sy + y0,
                  (unsigned)(x1 - x0), (unsigned)(y1 - y0), x0, y0);
    }
    return;
  }
  int px = ax / z, py = ay / z;
  int pw_ = (aw + (ax % z) + z - 1) / z, ph = (ah + (ay % z) + z - 1) / z;
  if (px + pw_ > W) pw_ = W - px;
  if (py + ph > H) ph = H - py;
  if (pw_ <= 0 || ph <= 0) return;
  if (contentToo && p.regionPixmap != None) {
    XImage* im = XGetImage(dpy, p.regionPixmap, px, py, (unsigned)pw_, (unsigned)ph, AllPlanes, ZPixmap);
    XImage* mk = p.regionMask != None ? XGetImage(dpy, p.regionMask, px, py, (unsigned)pw_,
                                                  (unsigned)ph, AllPlanes, ZPixmap)
                                      : NULL;
    XRectangle area = {0, 0, (unsigned short)pw_, (unsigned short)ph};
    if (im) PaintZoomRender((Widget)pw, rw, plain, im, mk, False, px, py, z, &area);
    if (im) XDestroyImage(im);
    if (mk) XDestroyImage(mk);
  }
  if (p.regionMask != None && p.regionInvMask != None && o->paint.picture != None) {
    int qx = p.regionRect.x + px, qy = p.regionRect.y + py, qw = pw_, qh = ph;
    if (qx < 0) {
      qw += qx;
      qx = 0;
    }
    if (qy < 0) {
      qh += qy;
      qy = 0;
    }
    if (qx + qw > o->paint.drawWidth) qw = o->paint.drawWidth - qx;
    if (qy + qh > o->paint.drawHeight) qh = o->paint.drawHeight - qy;
    if (qw <= 0 || qh <= 0) return;
    int cx = qx - p.regionRect.x, cy = qy - p.regionRect.y;
    XImage* im = XGetImage(dpy, o->paint.picture, qx, qy, (unsigned)qw, (unsigned)qh, AllPlanes, ZPixmap);
    XImage* mk = XGetImage(dpy, p.regionInvMask, cx, cy, (unsigned)qw, (unsigned)qh, AllPlanes, ZPixmap);
    XRectangle area = {0, 0, (unsigned short)qw, (unsigned short)qh};
    if (im && mk) PaintZoomRender((Widget)pw, rw, plain, im, mk, False, cx, cy, z, &area);
    if (im) XDestroyImage(im);
    if (mk) XDestroyImage(mk);
  }
}

void RegionWindowCreate(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Widget w = (Widget)pw;
  Display* dpy = Dpy(pw);
  Arg args[3];
  XtSetArg(args[0], XtNborderWidth, 0);
  XtSetArg(args[1], XtNwidth, p.regionRect.width);
  XtSetArg(args[2], XtNheight, p.regionRect.height);
  Widget rw = XtCreateWidget("region", compositeWidgetClass, w, args, 3);
  p.regionWidget = rw;
  XtAddEventHandler(rw, ButtonPressMask, False, regionPressHandler, (XtPointer)pw);
  XtAddEventHandler(rw, ButtonReleaseMask, False, regionReleaseHandler, (XtPointer)pw);
  XtAddEventHandler(rw, ButtonMotionMask, False, regionMotionHandler, (XtPointer)pw);
  XtAddEventHandler(rw, ExposureMask, False, regionExposeHandler, (XtPointer)pw);
  XtAddEventHandler(rw, StructureNotifyMask, False, regionStructureHandler, (XtPointer)pw);
  XtAddCallback(w, XtNsizeChanged, regionZoomCallback, NULL);
  MoveWindowTo(pw);
  XtSetMappedWhenManaged(rw, False);
  XtManageChild(rw);
  if (XtIsRealized(w)) XtRealizeWidget(rw);

  if (gripCursorDisplay != dpy) {
    for (int i = 0; i < 9; i++)
      gripCursors[i] = i == 4 ? None : XCreateFontCursor(dpy, gripTable[i].cursorShape);
    gripCursorDisplay = dpy;
  }
  for (int i = 0; i < 9; i++) {
    if (i == 4) continue;
    Arg ga[3];
    XtSetArg(ga[0], XtNwidth, GRIP_SIZE);
    XtSetArg(ga[1], XtNheight, GRIP_SIZE);
    XtSetArg(ga[2], XtNborderWidth, 0);
    p.grips[i] = XtCreateManagedWidget("grip", gripWidgetClass, rw, ga, 3);
    XtAddEventHandler(p.grips[i], ButtonPressMask, False, regionGripPressHandler, (XtPointer)pw);
    XtAddEventHandler(p.grips[i], ButtonMotionMask, False, regionGripMotionHandler, (XtPointer)pw);
    XtAddEventHandler(p.grips[i], ButtonReleaseMask, False, regionGripReleaseHandler,
                      (XtPointer)pw);
  }
  if (XtIsRealized(rw)) {
    XDefineCursor(dpy, XtWindow(rw), XCreateFontCursor(dpy, XC_fleur));
    for (int i = 0; i < 9; i++)
      if (p.grips[i]) XDefineCursor(dpy, XtWindow(p.grips[i]), gripCursors[i]);
  }
}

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

extern "C" {

static void regionExposeHandler(Widget rw, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = (PaintWidget)paint;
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
    RegionDrawOutline((Widget)pw, True);
    return;
  }
  if (p.regionChanged) RegionRecompute(pw);
  // Within a series of exposures only the content is drawn; the picture
  // that shows through waits for the last one.
  if (event && event->type == Expose && event->xexpose.count > 0 && Zoom(pw) == 1) {
    GC gc = p.regionMask != None && p.maskClipGC ? p.maskClipGC : PaintOwnerOf(pw)->paint.plainGC;
    if (gc && p.regionPixmap != None)
      XCopyArea(Dpy(pw), p.regionPixmap, XtWindow(rw), gc, ax, ay, (unsigned)aw, (unsigned)ah, ax, ay);
    return;
  }
  ExposeArea(pw, ax, ay, aw, ah, contentToo);
}

static void regionStructureHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont) {
  PaintWidget pw = (PaintWidget)paint;
  if (pw->paint.regionMask == None) return;
  if (event->type != ConfigureNotify) return;
  regionExposeHandler(rw, paint, event, cont);
}

static void regionPressHandler(Widget rw, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = (PaintWidget)paint;
  PaintPart& p = pw->paint;
  if (event->type != ButtonPress) return;
  p.rotating = event->xbutton.button == Button2;
  p.regionGrabX = Clamp16(event->xbutton.x_root - rw->core.x);
  p.regionGrabY = Clamp16(event->xbutton.y_root - rw->core.y);
  p.pressRootX = Clamp16(event->xbutton.x_root);
  p.pressRootY = Clamp16(event->xbutton.y_root);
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

static void regionMotionHandler(Widget rw, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = (PaintWidget)paint;
  PaintPart& p = pw->paint;
  if (!p.regionActive || event->type != MotionNotify) return;
  Display* dpy = XtDisplay(rw);
  XEvent newer;
  while (XCheckTypedWindowEvent(dpy, XtWindow(rw), MotionNotify, &newer)) *event = newer;
  RegionLift((Widget)pw);
  const XMotionEvent& m = event->xmotion;
  int z = Zoom(pw);
  if (p.rotating) {
    double a = atan2((double)(m.y - p.regionRect.height / 2), (double)(m.x - p.regionRect.width / 2));
    if (m.state & ShiftMask) a = trunc(a / (M_PI / 12)) * (M_PI / 12);
    double delta = a - p.rotateAngle;
    p.rotateAngle = (float)a;
    float r[4] = {(float)cos(delta), (float)-sin(delta), (float)sin(delta), (float)cos(delta)};
    RegionApplyMatrix((Widget)pw, r);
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
  p.regionRect.x = Clamp16(p.regionRect.x + dx);
  p.regionRect.y = Clamp16(p.regionRect.y + dy);
  MoveWindowTo(pw);
}

static void regionReleaseHandler(Widget rw, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = (PaintWidget)paint;
  PaintPart& p = pw->paint;
  if (event->type != ButtonRelease) return;
  p.outlineMode = False;
  if (p.outlineDrawn) RegionDrawOutline((Widget)pw, False);
  if (p.rotating && p.regionChanged) {
    RegionRelayout(pw);
    Redraw(pw);
  }
  p.rotating = False;
  XDefineCursor(XtDisplay(rw), XtWindow(rw), FleurCursor(XtDisplay(rw)));
}

static void regionGripPressHandler(Widget g, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = (PaintWidget)paint;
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

static void regionGripMotionHandler(Widget g, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = (PaintWidget)paint;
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
  RegionLift((Widget)pw);
  if (i == 1 || i == 7) d0 = 0;
  if (i == 3 || i == 5) d1 = 0;
  int W = SrcW(pw), H = SrcH(pw);
  if (W < 1 || H < 1) return;
  // The extent never reaches 0 pixels: a grip dragged onto the anchor edge
  // leaves one pixel with the sign the region had.
  auto extent = [](double d, float press, int side) {
    int e = RegionTruncate(d + RegionTruncate((double)press * side));
    if (e == 0) e = press < 0 ? -1 : 1;
    return (float)e / (float)side;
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

static void regionGripReleaseHandler(Widget, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = (PaintWidget)paint;
  PaintPart& p = pw->paint;
  if (event->type != ButtonRelease) return;
  p.outlineMode = False;
  if (p.outlineDrawn) RegionDrawOutline((Widget)pw, False);
  if (p.regionActive && p.regionChanged) {
    RegionRelayout(pw);
    Redraw(pw);
  }
}

static void regionZoomCallback(Widget w, XtPointer, XtPointer) {
  PaintWidget pw = (PaintWidget)w;
  PaintPart& p = pw->paint;
  int z = Zoom(pw);
  if (!p.regionActive || z == p.regionZoom || p.regionZoom < 1) return;
  int W = p.regionRect.width / p.regionZoom, H = p.regionRect.height / p.regionZoom;
  p.regionRect.width = Side16((long)W * z);
  p.regionRect.height = Side16((long)H * z);
  p.regionZoom = z;
  p.regionChanged = True;
  MoveWindowTo(pw);
  PlaceGripsPlain(pw);
  if (z > 1) ShapeNone(pw);
  Redraw(pw);
}

}  // extern "C"

// --- public operations ---

Widget RegionOwner(Widget w) { return w ? (Widget)FindOwner(PW(w)) : NULL; }

Boolean RegionIsActive(Widget w) { return RegionOwner(w) != NULL; }

void RegionNotify(Widget w, XtPointer present) {
  PaintWidget o = PaintOwnerOf(PW(w));
  XtCallCallbackList((Widget)o, o->paint.regionSetCallback, present);
  for (int i = 0; i < o->paint.viewCount; i++) {
    Widget v = o->paint.views[i];
    XtCallCallbackList(v, PW(v)->paint.regionSetCallback, present);
  }
}

void RegionPlace(Widget w, XRectangle* rect, Pixmap content, Pixmap mask) {
  PaintWidget pw = PW(w);
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  RegionCommit(w, True);
  if (!rect) return;
  PaintWidget o = PaintOwnerOf(pw);
  int z = Zoom(pw);
  bool inPicture = content == None;
  int rx = rect->x, ry = rect->y, rw = rect->width, rh = rect->height;
  if (inPicture) {
    // Clipped in int: the caller's 16-bit fields only see the result.
    if (rx < 0) {
      rw += rx;
      rx = 0;
    }
    if (ry < 0) {
      rh += ry;
      ry = 0;
    }
    if (rx + rw > o->paint.drawWidth) rw = o->paint.drawWidth - rx;
    if (ry + rh > o->paint.drawHeight) rh = o->paint.drawHeight - ry;
    if (rw < 0) rw = 0;
    if (rh < 0) rh = 0;
    *rect = {(short)rx, (short)ry, (unsigned short)rw, (unsigned short)rh};
    if (rw < 1 || rh < 1 || o->paint.picture == None) {
      if (mask != None) XFreePixmap(dpy, mask);
      return;
    }
    content = PaintPixmapCreate(w, rw, rh, o->core.depth);
    if (content == None) {
      if (mask != None) XFreePixmap(dpy, mask);
      return;
    }
    XCopyArea(dpy, o->paint.picture, content, o->paint.plainGC, rx, ry, (unsigned)rw, (unsigned)rh,
              0, 0);
  } else {
    int cw = 0, ch = 0;
    DrawableGeometry(dpy, content, &cw, &ch, NULL);
    if (cw < 1 || ch < 1) return;
    rw = cw;
    rh = ch;
  }
  if (mask != None) {
    int mw = 0, mh = 0, md = 0;
    DrawableGeometry(dpy, mask, &mw, &mh, &md);
    if (md != 1 || mw < rw || mh < rh) {
      XFreePixmap(dpy, mask);
      mask = None;
    }
  }
  p.regionZoom = z;
  p.outlineMode = p.outlineDrawn = p.rotating = False;
  p.regionChanged = False;
  p.regionPixmap = content;
  p.regionMask = mask;
  p.regionOrigin = {(short)rx, (short)ry, (unsigned short)rw, (unsigned short)rh};
  if (!inPicture) p.regionOrigin = {rect->x, rect->y, (unsigned short)rw, (unsigned short)rh};
  int px = inPicture ? rx : p.downX, py = inPicture ? ry : p.downY;
  p.regionRect = {Clamp16(px), Clamp16(py), Side16((long)rw * z), Side16((long)rh * z)};
  p.regionScaleX = p.regionScaleY = 1;
  p.regionCenterX = rw / 2.0f;
  p.regionCenterY = rh / 2.0f;
  RegionMatrixIdentity(p.regionBaseMatrix);
  UpdateMatrix(pw);

  if (mask != None) {
    EnsureClipGCs(pw);
    MaskGC(pw, mask);
    RegionBuildClipGCs(pw);
  } else {
    if (p.maskClipGC) XSetClipMask(dpy, p.maskClipGC, None);
    if (p.invMaskClipGC) XSetClipMask(dpy, p.invMaskClipGC, None);
  }
  if (!p.regionWidget) {
    RegionWindowCreate(pw);
  } else {
    MoveWindowTo(pw);
    if (XtIsRealized(p.regionWidget))
      XClearArea(dpy, XtWindow(p.regionWidget), 0, 0, 0, 0, True);
  }
  p.regionActive = True;
  PlaceGripsPlain(pw);
  if (p.regionWidget) {
    if (!XtIsRealized(p.regionWidget) && XtIsRealized(w)) XtRealizeWidget(p.regionWidget);
    XtMapWidget(p.regionWidget);
  }
  ShapeNone(pw);
  p.regionInPicture = inPicture;
  RegionNotify(w, (XtPointer)1);
}

void RegionCommit(Widget w, Boolean all) {
  PaintWidget pw = PW(w);
  if (!all) {
    RegionClose(pw, true, true);
    return;
  }
  PaintWidget o = PaintOwnerOf(pw);
  RegionClose(o, true, true);
  for (int i = 0; i < o->paint.viewCount; i++) RegionClose(PW(o->paint.views[i]), true, true);
  RegionNotify(w, NULL);
}

Boolean RegionDiscard(Widget w, Boolean all) {
  PaintWidget pw = PW(w);
  PaintWidget look = all ? PaintOwnerOf(pw) : pw;
  Boolean had = look->paint.regionActive;
  if (!all) {
    RegionClose(pw, true, false);
    return had;
  }
  RegionClose(look, true, false);
  for (int i = 0; i < look->paint.viewCount; i++) RegionClose(PW(look->paint.views[i]), true, false);
  RegionNotify(w, NULL);
  return had;
}

void RegionLift(Widget w) {
  PaintWidget r = FindOwner(PW(w));
  if (!r) return;
  PaintPart& p = r->paint;
  if (!p.regionInPicture) return;
  p.regionInPicture = False;
  Display* dpy = Dpy(r);
  PaintWidget o = PaintOwnerOf(r);
  XRectangle area = p.regionOrigin;
  Pixmap target = UndoCheckpoint((Widget)r, &area);
  p.regionTarget = target;
  if (target == None || !o->paint.eraseGC) return;
  // The hole has the source's shape at the place it was taken from.
  Pixmap clip = None;
  if (p.regionMaskImage) {
    clip = BitmapCreate(r, area.width, area.height);
    if (clip != None)
      XPutImage(dpy, clip, MaskGC(r, clip), p.regionMaskImage, 0, 0, 0, 0, area.width, area.height);
  } else if (p.regionMask != None && !p.regionImage) {
    clip = p.regionMask;
  }
  GC gc = o->paint.eraseGC;
  if (clip != None) {
    XSetClipMask(dpy, gc, clip);
    XSetClipOrigin(dpy, gc, area.x, area.y);
  }
  XFillRectangle(dpy, target, gc, area.x, area.y, area.width, area.height);
  if (clip != None) {
    XSetClipMask(dpy, gc, None);
    XSetClipOrigin(dpy, gc, 0, 0);
    if (clip != p.regionMask) XFreePixmap(dpy, clip);
  }
  PaintRefreshRect((Widget)r, &area, True);
}

void RegionDelete(Widget w) {
  PaintWidget r = FindOwner(PW(w));
  if (!r) return;
  RegionLift((Widget)r);
  RegionClose(r, true, false);
  RegionNotify(w, NULL);
}

namespace {

// Fresh pixmaps of the source content and mask (mask None when there is
// none); False when nothing could be made.
bool SourcePixmaps(PaintWidget r, Pixmap* content, Pixmap* mask) {
  PaintPart& p = r->paint;
  Display* dpy = Dpy(r);
  PaintWidget o = PaintOwnerOf(r);
  int W = SrcW(r), H = SrcH(r);
  int depth = p.regionImage ? p.regionImage->depth : (int)o->core.depth;
  *content = PaintPixmapCreate((Widget)r, W, H, depth);
  *mask = None;
  if (*content == None) return false;
  GC plain = o->paint.plainGC;
  if (p.regionImage)
    XPutImage(dpy, *content, plain, p.regionImage, 0, 0, 0, 0, (unsigned)W, (unsigned)H);
  else if (p.regionPixmap != None)
    XCopyArea(dpy, p.regionPixmap, *content, plain, 0, 0, (unsigned)W, (unsigned)H, 0, 0);
  if (p.regionMaskImage || (p.regionMask != None && !p.regionImage)) {
    *mask = BitmapCreate(r, W, H);
    if (*mask != None) {
      GC mgc = MaskGC(r, *mask);
      if (p.regionMaskImage)
        XPutImage(dpy, *mask, mgc, p.regionMaskImage, 0, 0, 0, 0, (unsigned)W, (unsigned)H);
      else
        XCopyArea(dpy, p.regionMask, *mask, mgc, 0, 0, (unsigned)W, (unsigned)H, 0, 0);
    }
  }
  return true;
}

}  // namespace

Boolean RegionCopyOut(Widget w, Pixmap* content, Pixmap* mask) {
  PaintWidget r = FindOwner(PW(w));
  if (!r) return False;
  if (!content && !mask) return True;
  Display* dpy = Dpy(r);
  Pixmap c, m;
  if (!SourcePixmaps(r, &c, &m)) return False;
  if (m != None) {
    // Outside the source mask the copy holds the background: fill, then
    // copy the source back through its own mask.
    PaintWidget o = PaintOwnerOf(r);
    int W = SrcW(r), H = SrcH(r);
    Pixmap keep = PaintPixmapCreate((Widget)r, W, H, r->paint.regionImage ? r->paint.regionImage->depth
                                                                          : (int)o->core.depth);
    if (keep != None && o->paint.eraseGC) {
      XFillRectangle(dpy, keep, o->paint.eraseGC, 0, 0, (unsigned)W, (unsigned)H);
      GC gc = XCreateGC(dpy, keep, 0, NULL);
      XSetClipMask(dpy, gc, m);
      XCopyArea(dpy, c, keep, gc, 0, 0, (unsigned)W, (unsigned)H, 0, 0);
      XFreeGC(dpy, gc);
      XFreePixmap(dpy, c);
      c = keep;
    } else if (keep != None) {
      XFreePixmap(dpy, keep);
    }
  }
  if (content)
    *content = c;
  else
    XFreePixmap(dpy, c);
  if (mask)
    *mask = m;
  else if (m != None)
    XFreePixmap(dpy, m);
  return True;
}

void RegionReplaceContent(Widget w, Pixmap content) {
  PaintWidget r = FindOwner(PW(w));
  if (!r || content == None) return;
  PaintPart& p = r->paint;
  Display* dpy = Dpy(r);
  int cw = 0, ch = 0;
  DrawableGeometry(dpy, content, &cw, &ch, NULL);
  if (cw < SrcW(r) || ch < SrcH(r)) return;
  // The source mask must be kept before the shown pixmaps go.
  RegionFetchImages(r);
  FreeImage(&p.regionImage);
  p.regionImage = XGetImage(dpy, content, 0, 0, (unsigned)SrcW(r), (unsigned)SrcH(r), AllPlanes, ZPixmap);
  XFreePixmap(dpy, content);
  p.regionChanged = True;
  Redraw(r);
}

void PaintCropToRegion(Widget w) {
  BusyAnimateAll(True);
  Pixmap content = None;
  if (RegionCopyOut(w, &content, NULL) && content != None) {
    PaintWidget o = PaintOwnerOf(PW(w));
    int cw = 0, ch = 0;
    DrawableGeometry(Dpy(o), content, &cw, &ch, NULL);
    o->paint.dirty = True;
    RegionCommit(w, True);
    // The size goes with the pixmap in one call, so the picture has the
    // region's size before its content is loaded.
    XtVaSetValues(w, XtNdrawWidth, cw, XtNdrawHeight, ch, XtNpixmap, content, NULL);
    if (XtIsRealized(w)) PaintCopyToDrawable(w, XtWindow(w), NULL);
  }
  BusyAnimateAll(False);
}

// --- transforms ---
namespace {
template <typename F>
void Transform(Widget w, bool lift, F change) {
  PaintWidget r = FindOwner(PW(w));
  if (!r) return;
  if (lift) RegionLift((Widget)r);
  PaintPart& p = r->paint;
  float oldBase[4];
  memcpy(oldBase, p.regionBaseMatrix, sizeof(oldBase));
  float sx = p.regionScaleX, sy = p.regionScaleY;
  change(p);
  TransformDone(r, oldBase, sx, sy);
}
bool Finite(float v) { return std::isfinite(v); }
}  // namespace

void RegionApplyMatrix(Widget w, float m[4]) {
  if (!m) return;
  Transform(w, true, [&](PaintPart& p) { RegionMatrixMultiply(p.regionBaseMatrix, m, p.regionBaseMatrix); });
}

void RegionScaleBy(Widget w, float* sx, float* sy) {
  Transform(w, true, [&](PaintPart& p) {
    if (sx && Finite(*sx)) p.regionScaleX *= *sx;
    if (sy && Finite(*sy)) p.regionScaleY *= *sy;
  });
}

void RegionAssignScale(Widget w, float* sx, float* sy) {
  Transform(w, false, [&](PaintPart& p) {
    if (sx && Finite(*sx)) p.regionScaleX = *sx;
    if (sy && Finite(*sy)) p.regionScaleY = *sy;
  });
}

void RegionSetBaseMatrix(Widget w, float m[4]) {
  if (!m) return;
  Transform(w, true, [&](PaintPart& p) { memcpy(p.regionBaseMatrix, m, sizeof(p.regionBaseMatrix)); });
}

void RegionResetTransform(Widget w) {
  Transform(w, true, [&](PaintPart& p) {
    RegionMatrixIdentity(p.regionBaseMatrix);
    p.regionScaleX = p.regionScaleY = 1;
  });
}

void RegionMoveBy(Widget w, int dx, int dy) {
  PaintWidget r = FindOwner(PW(w));
  if (!r) return;
  RegionLift((Widget)r);
  PaintPart& p = r->paint;
  p.regionRect.x = Clamp16(p.regionRect.x + dx);
  p.regionRect.y = Clamp16(p.regionRect.y + dy);
  MoveWindowTo(r);
  if (p.outlineDrawn) RegionDrawOutline((Widget)r, False);
}

void RegionDrawOutline(Widget w, Boolean draw) {
  PaintWidget pw = PW(w);
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  GC gc = PaintOwnerOf(pw)->paint.xorGC;
  if (!gc || !XtIsRealized(w)) return;
  if (p.outlineDrawn) {
    XDrawLines(dpy, XtWindow(w), gc, lastOutline, 5, CoordModeOrigin);
    p.outlineDrawn = False;
  }
  if (!draw || !p.regionWidget) return;
  float c[4][2];
  RegionCornersOf(p.regionMatrix, SrcW(pw), SrcH(pw), p.regionCenterX, p.regionCenterY,
                  (float)Zoom(pw), c);
  int ox = p.regionWidget->core.x, oy = p.regionWidget->core.y;
  for (int i = 0; i < 4; i++)
    lastOutline[i] = {Clamp16(RegionTruncate(c[i][0]) + ox), Clamp16(RegionTruncate(c[i][1]) + oy)};
  lastOutline[4] = lastOutline[0];
  XDrawLines(dpy, XtWindow(w), gc, lastOutline, 5, CoordModeOrigin);
  p.outlineDrawn = True;
}

void RegionFollowPan(Widget w) {
  PaintWidget pw = PW(w);
  if (!pw->paint.regionWidget || !pw->paint.regionActive) return;
  MoveWindowTo(pw);
}

void RegionObjectsFree(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = XtDisplay((Widget)pw);
  Pixmap* pixmaps[] = {&p.regionPixmap, &p.regionMask, &p.regionInvMask};
  for (Pixmap* pix : pixmaps) FreePixmap(dpy, pix);
  FreeImage(&p.regionImage);
  FreeImage(&p.regionMaskImage);
  GC* gcs[] = {&p.maskClipGC, &p.invMaskClipGC};
  for (GC* gc : gcs) {
    if (*gc) XFreeGC(dpy, *gc);
    *gc = NULL;
  }
  p.regionActive = False;
}
