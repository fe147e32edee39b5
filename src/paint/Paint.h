// Paint: the widget that holds one picture and shows it, optionally as a
// view of another Paint widget (its master). Public names and resources,
// the picture, refresh and undo calls, the drawing-operation registry and
// the list of paint widgets the active tool works on.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// --- resources (XtNfont, XtNpixmap, XtNforeground, XtNcursor are Xt's) ---
#define XtNcompress "compress"
#define XtCCompress "Compress"
#define XtNdrawWidth "drawWidth"
#define XtCDrawWidth "DrawWidth"
#define XtNdrawHeight "drawHeight"
#define XtCDrawHeight "DrawHeight"
#ifndef XtNlineWidth
#define XtNlineWidth "lineWidth"
#endif
#ifndef XtCLineWidth
#define XtCLineWidth "LineWidth"
#endif
#define XtNpattern "pattern"
#define XtCPattern "Pattern"
#define XtNlinePattern "linePattern"
#define XtCLinePattern "LinePattern"
#define XtNlineForeground "lineForeground"
#define XtCLineForeground "LineForeground"
#define XtNsnap "snap"
#define XtCSnap "Snap"
#define XtNregionSetCallback "regionSetCallback"
#define XtCRegionSetCallback "RegionSetCallback"
#define XtNsizeChanged "sizeChanged"
#define XtCSizeChanged "SizeChanged"
#define XtNfatBack "fatBack"
#define XtCFatBack "FatBack"
#define XtNundoSize "undoSize"
#define XtCUndoSize "UndoSize"
#define XtNzoom "zoom"
#define XtCZoom "Zoom"
#define XtNzoomX "zoomX"
#define XtCZoomX "ZoomX"
#define XtNzoomY "zoomY"
#define XtCZoomY "ZoomY"
#define XtNgrid "grid"
#define XtCGrid "Grid"
#define XtNsnapOn "snapOn"
#define XtCSnapOn "SnapOn"
#define XtNpaint "paint"
#define XtCPaint "Paint"
#define XtNdirty "dirty"
#define XtCDirty "Dirty"
#define XtNfillRule "fillRule"
#define XtCFillRule "FillRule"
#define XtNlineFillRule "lineFillRule"
#define XtCLineFillRule "LineFillRule"
#define XtNdownX "downX"
#define XtCDownX "DownX"
#define XtNdownY "downY"
#define XtCDownY "DownY"
#define XtNmenuwidgets "menuwidgets"
#define XtCMenuwidgets "Menuwidgets"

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
