// Paint: the widget that holds one picture and shows it, optionally as a
// view of another Paint widget (its master). Public names and resources,
// the picture, refresh and undo calls, the drawing-operation registry and
// the list of paint widgets the active tool works on.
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

// --- drawing-operation registry (PaintOp.cc) ---
constexpr int OP_PASS_PICTURE = 1;
constexpr int OP_PASS_WINDOW = 2;

struct OpContext {
  int refCount;
  int pass;           // OP_PASS_WINDOW or OP_PASS_PICTURE for this call
  Drawable drawable;  // the event's window, or the owner's current picture
  GC primaryGC, secondaryGC, eraseGC;
  int zoomed;         // effective zoom above 1
  int x, y;           // picture position, snapped
  int rawX, rawY;     // picture position before snapping
  int zoom;           // effective zoom, at least 1
  Pixmap pixmap;      // the master's "pixmap" resource: the picture it was created with
};

typedef void (*OpHandlerProc)(Widget w, XtPointer data, XEvent* event, OpContext* ctx);

void OpHandlerAdd(Widget w, int passes, long eventMask, Boolean nonMaskable, OpHandlerProc proc,
                  XtPointer data);
void OpHandlerRemove(Widget w, int passes, long eventMask, Boolean nonMaskable,
                     OpHandlerProc proc, XtPointer data);

// --- undo and redo (Undo.cc); w may be a view, all act on its owner ---
Pixmap UndoCheckpoint(Widget w, XRectangle* rect);
void UndoCheckpointPass(Widget w, OpContext* ctx);
void UndoCheckpointAt(Widget w, OpContext* ctx, int x, int y);
void UndoCheckpointRect(Widget w, OpContext* ctx, XRectangle* rect);
void UndoRectExtend(Widget w, int x, int y);
void UndoRectSet(Widget w, XRectangle* rect);
void UndoRectUnion(Widget w, XRectangle* rect);
void UndoRectSetPadded(Widget w, XRectangle* rect);
void UndoRevert(Widget w);
void UndoReapply(Widget w);

// --- the list of paint widgets the active tool works on (PaintList.cc) ---
// A tool's operation pair: attach returns the tool's state for one widget,
// detach takes it back and frees it.
typedef void* (*ToolAttachProc)(Widget paint);
typedef void (*ToolDetachProc)(Widget paint, void* state);
struct ToolOps {
  ToolAttachProc attach;
  ToolDetachProc detach;
};
// The active tool; NULL before the tool box exists. Defined by the tool box.
extern ToolOps* activeToolOps;

typedef void (*PaintListProc)(Widget paint, XtPointer data);
void PaintListAdd(Widget paint);
void PaintListForEach(PaintListProc fn, XtPointer data);
void PaintListSwitchTool(ToolDetachProc detach, ToolAttachProc attach);
void* PaintListToolData(Widget paint);
