// The paint widget's drawing and picture access: redraw, the picture cache,
// copies in and out of the current picture, the zoomed cells and the grid.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

void PaintRedisplay(Widget w, XRectangle* rect, Boolean isExpose);
void PaintCopyToDrawable(Widget w, Drawable d, XRectangle* rect);
XRectangle* PaintVisibleRect(Widget w);
XImage* PaintCachedImage(Widget w, XRectangle* rect);
// Every picture change ends with this on the changed rectangle (NULL: the
// snapshot rectangle); force also redraws an unzoomed master's window.
void PaintRefreshRect(Widget w, XRectangle* rect, Boolean force);
void paintViewUpdateCallback(Widget master, XtPointer view, XtPointer rect);
void PaintCopyPicture(Widget w, Pixmap* out, int* width, int* height);
Pixmap PaintCurrentPicture(Widget w);
void PaintLoadPixmap(Widget w, Pixmap p);
void PaintPastePixmap(Widget w, Pixmap p);
void PaintRestoreRect(Widget w, XRectangle* rect);
XRectangle* PaintRectIdentity(Widget w, XRectangle* rect);
void PaintPixmapResize(Widget w, Pixmap* p);
// Draws (on) or removes (off) the grid lines between zoomed cells.
void PaintDrawGrid(Widget w, Widget target, Boolean on, int zoom, int x1, int y1, int x2, int y2);
// Draws image pixels of area as zoom-sized cells at cell origin (ox, oy) of
// target's window; mask (may be NULL) is a depth-1 image of the same layout.
void PaintZoomRender(Widget w, Widget target, GC gc, XImage* image, XImage* mask, Boolean isExpose,
                     int ox, int oy, int zoom, XRectangle* area);
