// The selection region's window: its place, shape and grips, the GCs and
// bitmaps of its mask, its outline, and lifting it out of the picture.
#include "paint/RegionWindow.h"

#include <X11/IntrinsicP.h>
#include <X11/extensions/shape.h>

#include "app/Util.h"
#include "image/Image.h"
#include "paint/PaintP.h"
#include "paint/PaintRender.h"
#include "paint/RegionTransform.h"
#include "paint/RegionWindowP.h"
#include "paint/Undo.h"
#include "paint/UndoP.h"

using namespace region;

namespace {

// Points of the outline last drawn, kept because erasing means drawing the very same lines again.
// The fifth point repeats the first to close the shape.
XPoint lastOutline[5];

}  // namespace

namespace region {

// Created on first use and then shared. A GC fits drawables of the depth it was made for, so
// bitmap must have depth 1, and whoever changes the GC's function has to set it back to GXcopy.
GC MaskGC(PaintWidget pw, Drawable bitmap) {
  if (!pw->paint.maskGC) pw->paint.maskGC = XCreateGC(Dpy(pw), bitmap, 0, nullptr);
  return pw->paint.maskGC;
}

Pixmap BitmapCreate(PaintWidget pw, int width, int height) {
  if (!ImageSizeValid(width, height)) return None;
  return PaintPixmapCreate(reinterpret_cast<Widget>(pw), width, height, 1);
}

// Resetting the handle to None makes a repeated call harmless and lets callers test whether a
// pixmap exists.
void FreePixmap(Display* dpy, Pixmap* p) {
  if (*p != None) XFreePixmap(dpy, *p);
  *p = None;
}
void FreeImage(XImage** im) {
  if (*im) XDestroyImage(*im);
  *im = nullptr;
}

void MoveWindowTo(PaintWidget pw) {
  PaintPart& p = pw->paint;
  if (!p.regionWidget) return;
  int z = Zoom(pw);
  // The position is in picture pixels and is scaled here, while regionRect's width and height are
  // already window pixels. With x = 30, zoomX = 10 and zoom 4 the window goes to 80.
  XtConfigureWidget(p.regionWidget, XPos16((p.regionRect.x - p.zoomX) * z),
                    XPos16((p.regionRect.y - p.zoomY) * z), p.regionRect.width, p.regionRect.height,
                    0);
}

void ShapeNone(PaintWidget pw) {
  Widget rw = pw->paint.regionWidget;
  if (!rw || !XtIsRealized(rw)) return;
  int ev, er;
  if (!XShapeQueryExtension(Dpy(pw), &ev, &er)) return;
  // Combining with None under ShapeSet removes the bounding shape, so the window is a plain
  // rectangle again.
  XShapeCombineMask(Dpy(pw), XtWindow(rw), ShapeBounding, 0, 0, None, ShapeSet);
}

void PlaceGripsPlain(PaintWidget pw) {
  PaintPart& p = pw->paint;
  // Offsets place each grip flush with an edge or centred on it: a width of 100 gives 0, 47 and
  // 94. Index i is column i % 3 and row i / 3, so grip 5 sits halfway down the right edge.
  int cols[3] = {0, p.regionRect.width / 2 - GRIP_SIZE / 2, p.regionRect.width - GRIP_SIZE};
  int rows[3] = {0, p.regionRect.height / 2 - GRIP_SIZE / 2, p.regionRect.height - GRIP_SIZE};
  for (int i = 0; i < 9; i++)
    if (p.grips[i]) XtMoveWidget(p.grips[i], XPos16(cols[i % 3]), XPos16(rows[i / 3]));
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
    // Filled with ones first because the inverted copy below covers just the shown size in picture
    // pixels. At zoom 4 a width of 100 copies 25 columns, and the remaining 75 stay set.
    XSetFunction(dpy, gc, GXset);
    XFillRectangle(dpy, p.regionInvMask, gc, 0, 0, p.regionRect.width, p.regionRect.height);
    XSetFunction(dpy, gc, GXcopyInverted);
    XCopyArea(dpy, p.regionMask, p.regionInvMask, gc, 0, 0, static_cast<unsigned>(w),
              static_cast<unsigned>(h), 0, 0);
    XSetFunction(dpy, gc, GXcopy);
  }
  // The clip GCs are skipped while they don't exist, so EnsureClipGCs has to run first for the
  // masks to take effect.
  if (p.invMaskClipGC) XSetClipMask(dpy, p.invMaskClipGC, p.regionInvMask);
  if (p.maskClipGC) XSetClipMask(dpy, p.maskClipGC, p.regionMask);
}

void EnsureClipGCs(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  // The drawable just fixes the GCs' screen and depth; before the widget is realized it has no
  // window, so the root window stands in.
  Drawable d = XtIsRealized(reinterpret_cast<Widget>(pw))
                   ? XtWindow(reinterpret_cast<Widget>(pw))
                   : RootWindowOfScreen(XtScreen(reinterpret_cast<Widget>(pw)));
  XGCValues v;
  // Keeps copies made with these GCs from producing GraphicsExpose and NoExpose events.
  v.graphics_exposures = False;
  if (!p.maskClipGC) p.maskClipGC = XCreateGC(dpy, d, GCGraphicsExposures, &v);
  if (!p.invMaskClipGC) p.invMaskClipGC = XCreateGC(dpy, d, GCGraphicsExposures, &v);
}

// Looks in pw itself, then in its owner, then in the owner's views, so a call made on one view
// finds content held by another.
PaintWidget FindOwner(PaintWidget pw) {
  if (HasContent(pw)) return pw;
  PaintWidget master = PaintOwnerOf(pw);
  if (HasContent(master)) return master;
  for (int i = 0; i < master->paint.viewCount; i++) {
    PaintWidget v = reinterpret_cast<PaintWidget>(master->paint.views[i]);
    if (HasContent(v)) return v;
  }
  return nullptr;
}

bool ClipToPicture(PaintWidget owner, int* x, int* y, int* w, int* h) {
  long bx = *x, by = *y, bw = *w, bh = *h;
  bool some = BoxClip(&bx, &by, &bw, &bh, owner->paint.drawWidth, owner->paint.drawHeight);
  *x = static_cast<int>(bx), *y = static_cast<int>(by);
  *w = static_cast<int>(bw), *h = static_cast<int>(bh);
  return some;
}

}  // namespace region

// Cuts the source out of the picture, once per region: regionInPicture is cleared before the work
// starts, so later calls return early. The erased place is regionOrigin, where the source was
// taken from, not where the region is shown now.
void RegionLift(Widget w) {
  PaintWidget r = FindOwner(PW(w));
  if (!r) return;
  PaintPart& p = r->paint;
  if (!p.regionInPicture) return;
  p.regionInPicture = False;
  Display* dpy = Dpy(r);
  PaintWidget o = PaintOwnerOf(r);
  XRectangle area = p.regionOrigin;
  // The checkpoint comes before the fill, which goes into the pixmap it returns.
  Pixmap target = UndoCheckpoint(reinterpret_cast<Widget>(r), &area);
  p.regionTarget = target;
  if (target == None || !o->paint.eraseGC) return;
  // The hole has the source's shape at the place it was taken from.
  Pixmap clip = None;
  // A client-side mask is uploaded to a temporary bitmap; otherwise regionMask is borrowed,
  // provided there is no regionImage. With neither, the whole rectangle is erased.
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
    // The bitmap's top-left stands for the area's corner, so the clip origin has to move there.
    XSetClipOrigin(dpy, gc, area.x, area.y);
  }
  XFillRectangle(dpy, target, gc, area.x, area.y, area.width, area.height);
  // eraseGC belongs to the owner and is used again, so its clipping is undone. Just the temporary
  // bitmap is freed; the borrowed regionMask stays with the region.
  if (clip != None) {
    XSetClipMask(dpy, gc, None);
    XSetClipOrigin(dpy, gc, 0, 0);
    if (clip != p.regionMask) XFreePixmap(dpy, clip);
  }
  PaintRefreshRect(reinterpret_cast<Widget>(r), &area, True);
}

// Erases the previous outline, if there is one, and then draws a new one when asked; passing False
// for draw simply erases.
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
                  static_cast<float>(Zoom(pw)), c);
  // The corners are relative to the region's window, so its position is added to get the Paint
  // widget's coordinates. With an identity matrix, source width 50, centre 25 and zoom 2, the
  // corners are at 0 and 100; a window at x = 80 puts them at 80 and 180.
  int ox = p.regionWidget->core.x, oy = p.regionWidget->core.y;
  for (int i = 0; i < 4; i++)
    lastOutline[i] = {XPos16(RegionTruncate(c[i][0]) + ox), XPos16(RegionTruncate(c[i][1]) + oy)};
  lastOutline[4] = lastOutline[0];
  XDrawLines(dpy, XtWindow(w), gc, lastOutline, 5, CoordModeOrigin);
  p.outlineDrawn = True;
}
