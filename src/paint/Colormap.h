// Colormap: a grid of coloured squares, one per cell of the widget's
// colormap, with the selected cell outlined; a click on a cell selects it
// and reports its colour as an XColor* through "callback".
#pragma once

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>

#define XtNcolor (const_cast<char*>("color"))
#ifndef XtCColor
#define XtCColor "Color"
#endif
#define XtNcellWidth (const_cast<char*>("cellWidth"))
#define XtCCellWidth (const_cast<char*>("CellWidth"))
#define XtNcellHeight (const_cast<char*>("cellHeight"))
#define XtCCellHeight (const_cast<char*>("CellHeight"))
#ifndef XtNthickness
#define XtNthickness "thickness"
#endif
#ifndef XtCThickness
#define XtCThickness "Thickness"
#endif

typedef struct _ColormapRec* ColormapWidget;
typedef struct _ColormapClassRec* ColormapWidgetClass;

extern WidgetClass colormapWidgetClass;

// The selected cell with its colour read from the widget's colormap.
void ColormapGetColor(Widget w, XColor* out);
// Stores c's colour into the selected cell (writable cells only).
void ColormapStoreColor(Widget w, XColor* c);
