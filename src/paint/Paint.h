// Paint: the widget that holds one picture and shows it, optionally as a
// view of another Paint widget (its master). Public names and resources,
// class-level operations. Rendering and picture access (PaintRender.h), the
// drawing operations (PaintOp.h), undo (Undo.h) and the list of paint
// widgets (PaintList.h) have headers of their own.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// --- resources (XtNfont, XtNpixmap, XtNforeground, XtNcursor are Xt's; the
// names are String so that they pass to the Xt calls as they stand) ---
#define XtNcompress (const_cast<char*>("compress"))
#define XtCCompress (const_cast<char*>("Compress"))
#define XtNdrawWidth (const_cast<char*>("drawWidth"))
#define XtCDrawWidth (const_cast<char*>("DrawWidth"))
#define XtNdrawHeight (const_cast<char*>("drawHeight"))
#define XtCDrawHeight (const_cast<char*>("DrawHeight"))
#ifndef XtNlineWidth
#define XtNlineWidth "lineWidth"
#endif
#ifndef XtCLineWidth
#define XtCLineWidth "LineWidth"
#endif
#define XtNpattern (const_cast<char*>("pattern"))
#define XtCPattern (const_cast<char*>("Pattern"))
#define XtNlinePattern (const_cast<char*>("linePattern"))
#define XtCLinePattern (const_cast<char*>("LinePattern"))
#define XtNlineForeground (const_cast<char*>("lineForeground"))
#define XtCLineForeground (const_cast<char*>("LineForeground"))
#define XtNsnap (const_cast<char*>("snap"))
#define XtCSnap (const_cast<char*>("Snap"))
#define XtNregionSetCallback (const_cast<char*>("regionSetCallback"))
#define XtCRegionSetCallback (const_cast<char*>("RegionSetCallback"))
#define XtNsizeChanged (const_cast<char*>("sizeChanged"))
#define XtCSizeChanged (const_cast<char*>("SizeChanged"))
#define XtNfatBack (const_cast<char*>("fatBack"))
#define XtCFatBack (const_cast<char*>("FatBack"))
#define XtNundoSize (const_cast<char*>("undoSize"))
#define XtCUndoSize (const_cast<char*>("UndoSize"))
#define XtNzoom (const_cast<char*>("zoom"))
#define XtCZoom (const_cast<char*>("Zoom"))
#define XtNzoomX (const_cast<char*>("zoomX"))
#define XtCZoomX (const_cast<char*>("ZoomX"))
#define XtNzoomY (const_cast<char*>("zoomY"))
#define XtCZoomY (const_cast<char*>("ZoomY"))
#define XtNgrid (const_cast<char*>("grid"))
#define XtCGrid (const_cast<char*>("Grid"))
#define XtNsnapOn (const_cast<char*>("snapOn"))
#define XtCSnapOn (const_cast<char*>("SnapOn"))
#define XtNpaint (const_cast<char*>("paint"))
#define XtCPaint (const_cast<char*>("Paint"))
#define XtNdirty (const_cast<char*>("dirty"))
#define XtCDirty (const_cast<char*>("Dirty"))
#define XtNfillRule (const_cast<char*>("fillRule"))
#define XtCFillRule (const_cast<char*>("FillRule"))
#define XtNlineFillRule (const_cast<char*>("lineFillRule"))
#define XtCLineFillRule (const_cast<char*>("LineFillRule"))
#define XtNdownX (const_cast<char*>("downX"))
#define XtCDownX (const_cast<char*>("DownX"))
#define XtNdownY (const_cast<char*>("downY"))
#define XtCDownY (const_cast<char*>("DownY"))
#ifndef XtNcursor
#define XtNcursor "cursor"
#endif
#define XtNmenuwidgets (const_cast<char*>("menuwidgets"))
#define XtCMenuwidgets (const_cast<char*>("Menuwidgets"))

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
