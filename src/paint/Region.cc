// What the Paint class needs of the selection region while the region's
// own behaviour (placing, dragging, transforming) is not in yet.
#include <X11/IntrinsicP.h>

#include "paint/PaintP.h"

void RegionFollowPan(Widget w) {
  PaintWidget pw = (PaintWidget)w;
  PaintPart& p = pw->paint;
  if (!p.regionWidget || !p.regionActive) return;
  int z = PaintZoomOf(pw);
  XtMoveWidget(p.regionWidget, (Position)((p.regionRect.x - p.zoomX) * z),
               (Position)((p.regionRect.y - p.zoomY) * z));
}

void RegionObjectsFree(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = XtDisplay((Widget)pw);
  Pixmap* pixmaps[] = {&p.regionPixmap, &p.regionMask, &p.regionInvMask};
  for (Pixmap* pix : pixmaps) {
    if (*pix != None) XFreePixmap(dpy, *pix);
    *pix = None;
  }
  XImage** images[] = {&p.regionImage, &p.regionMaskImage};
  for (XImage** im : images) {
    if (*im) XDestroyImage(*im);
    *im = NULL;
  }
  GC* gcs[] = {&p.maskClipGC, &p.invMaskClipGC};
  for (GC* gc : gcs) {
    if (*gc) XFreeGC(dpy, *gc);
    *gc = NULL;
  }
}
