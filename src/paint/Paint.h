// Paint: the widget that holds one picture and shows it, optionally as a
// view of another Paint widget (its master). Public names and resources,
// class-level operations, rendering and picture access. The drawing
// operations (PaintOp.h), undo (Undo.h) and the list of paint widgets
// (PaintList.h) have headers of their own.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// --- resources (XtNfont, XtNpixmap, XtNforeground, XtNcursor are Xt's; the
// names are String so that they pass to the Xt calls as they stand) ---
#define XtNcompress ((String) "compress")
#define XtCCompress ((String) "Compress")
#define XtNdrawWidth ((String) "drawWidth")
#define XtCDrawWidth ((String) "DrawWidth")
#define XtNdrawHeight ((String) "drawHeight")
#define XtCDrawHeight ((String) "DrawHeight")
#ifndef XtNlineWidth
#define XtNlineWidth "lineWidth"
#endif
#ifndef XtCLineWidth
#define XtCLineWidth "LineWidth"
#endif
#define XtNpattern ((String) "pattern")
#define XtCPattern ((String) "Pattern")
#define XtNlinePattern ((String) "linePattern")
#define XtCLinePattern ((String) "LinePattern")
#define XtNlineForeground ((String) "lineForeground")
#define XtCLineForeground ((String) "LineForeground")
#define XtNsnap ((String) "snap")
#define XtCSnap ((String) "Snap")
#define XtNregionSetCallback ((String) "regionSetCallback")
#define XtCRegionSetCallback ((String) "RegionSetCallback")
#define XtNsizeChanged ((String) "sizeChanged")
#define XtCSizeChanged ((String) "SizeChanged")
#define XtNfatBack ((String) "fatBack")
#define XtCFatBack ((String) "FatBack")
#define XtNundoSize ((String) "undoSize")
#define XtCUndoSize ((String) "UndoSize")
#define XtNzoom ((String) "zoom")
#define XtCZoom ((String) "Zoom")
#define XtNzoomX ((String) "zoomX")
#define XtCZoomX ((String) "ZoomX")
#define XtNzoomY ((String) "zoomY")
#define XtCZoomY ((String) "ZoomY")
#define XtNgrid ((String) "grid")
#define XtCGrid ((String) "Grid")
#define XtNsnapOn ((String) "snapOn")
#define XtCSnapOn ((String) "SnapOn")
#define XtNpaint ((String) "paint")
#define XtCPaint ((String) "Paint")
#define XtNdirty ((String) "dirty")
#define XtCDirty ((String) "Dirty")
#define XtNfillRule ((String) "fillRule")
#define XtCFillRule ((String) "FillRule")
#define XtNlineFillRule ((String) "lineFillRule")
#define XtCLineFillRule ((String) "LineFillRule")
#define XtNdownX ((String) "downX")
#define XtCDownX ((String) "DownX")
#define XtNdownY ((String) "downY")
#define XtCDownY ((String) "DownY")
#ifndef XtNcursor
#define XtNcursor "cursor"
#endif
#define XtNmenuwidgets ((String) "menuwidgets")
#define XtCMenuwidgets ((String) "Menuwidgets")

// A view's "zoom" that follows its master's zoom.
constexpr int PAINT_ZOOM_INHERIT = -10000;
// Window geometry is 16-bit: zoom x picture side never passes this.
constexpr int PAINT_MAX_WINDOW_SIDE = 32767;

typedef struct _PaintClassRec* PaintWidgetClass;
typedef struct _PaintRec* PaintWidget;
extern WidgetClass paintWidgetClass;

// --- class-level operations (Paint.cc) ---
// Appends a view to its master; done by the view's realize.
void PaintViewAttach(Widget master, Widget view);
// The master of a view, else the widget itself.
Widget PaintOwner(Widget w);
// The widget's zoom, or its master's for PAINT_ZOOM_INHERIT; at least 1.
int PaintEffectiveZoom(Widget w);

// --- rendering and picture access (PaintRender.cc) ---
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
void PaintDrawGrid(Widget w, Widget target, Boolean on, int zoom, int x1, int y1, int x2,
                   int y2);
// Draws image pixels of area as zoom-sized cells at cell origin (ox, oy) of
// target's window; mask (may be NULL) is a depth-1 image of the same layout.
void PaintZoomRender(Widget w, Widget target, GC gc, XImage* image, XImage* mask,
                     Boolean isExpose, int ox, int oy, int zoom, XRectangle* area);
