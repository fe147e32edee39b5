// Entry points of the edit operations, the filter frame, the save commands,
// the palette files, the colour dialogs and the brush outline that the
// canvas menus call. Declared here until their own headers exist; stand-ins
// that do nothing live in CanvasMenuPending.cc.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

struct ColorPalette;
struct CanvasWindow;

// Edit binding: each adds its procedure with the paint widget as closure;
// the region-dependent ones also follow the widget's regionSetCallback.
void EditBindUndo(Widget item, Widget paint);
void EditBindRedo(Widget item, Widget paint);
void EditBindCut(Widget item, Widget paint);
void EditBindCopy(Widget item, Widget paint);
void EditBindClear(Widget item, Widget paint);
void EditBindDup(Widget item, Widget paint);
void EditBindPaste(Widget item, Widget paint);
void EditBindSaveRegion(Widget item, Widget paint);
void editSelectAllCallback(Widget w, XtPointer paint, XtPointer);
void regionFlipXCallback(Widget w, XtPointer paint, XtPointer);
void regionFlipYCallback(Widget w, XtPointer paint, XtPointer);

// Save commands and palette files.
void saveMenuCallback(Widget w, XtPointer paint, XtPointer);
void saveAsMenuCallback(Widget w, XtPointer paint, XtPointer);
void saveConfigMenuCallback(Widget w, XtPointer win, XtPointer);
void loadConfigMenuCallback(Widget w, XtPointer win, XtPointer);

// The filter frame: one wrapper per filter, (widget, paint widget, call data).
void FilterRepeatLast(Widget paint);
void invertFilterCallback(Widget, XtPointer, XtPointer);
void sharpenFilterCallback(Widget, XtPointer, XtPointer);
void smoothFilterCallback(Widget, XtPointer, XtPointer);
void dirfiltFilterCallback(Widget, XtPointer, XtPointer);
void contrastFilterCallback(Widget, XtPointer, XtPointer);
void quantizeFilterCallback(Widget, XtPointer, XtPointer);
void togreyFilterCallback(Widget, XtPointer, XtPointer);
void despeckleFilterCallback(Widget, XtPointer, XtPointer);
void edgeFilterCallback(Widget, XtPointer, XtPointer);
void embossFilterCallback(Widget, XtPointer, XtPointer);
void oilFilterCallback(Widget, XtPointer, XtPointer);
void noiseFilterCallback(Widget, XtPointer, XtPointer);
void spreadFilterCallback(Widget, XtPointer, XtPointer);
void pixelizeFilterCallback(Widget, XtPointer, XtPointer);
void blendFilterCallback(Widget, XtPointer, XtPointer);
void solarizeFilterCallback(Widget, XtPointer, XtPointer);
void abuserFilterCallback(Widget, XtPointer, XtPointer);
void tiltFilterCallback(Widget, XtPointer, XtPointer);
void noRedFilterCallback(Widget, XtPointer, XtPointer);
void halveRedFilterCallback(Widget, XtPointer, XtPointer);
void lessRedFilterCallback(Widget, XtPointer, XtPointer);
void noGreenFilterCallback(Widget, XtPointer, XtPointer);
void halveGreenFilterCallback(Widget, XtPointer, XtPointer);
void lessGreenFilterCallback(Widget, XtPointer, XtPointer);
void noBlueFilterCallback(Widget, XtPointer, XtPointer);
void halveBlueFilterCallback(Widget, XtPointer, XtPointer);
void lessBlueFilterCallback(Widget, XtPointer, XtPointer);

// Colour dialogs. done gets NULL on cancel.
typedef void (*ColorEditDoneProc)(Widget owner, XtPointer client, XColor* color);
void ColorEditDialogOpen(Widget owner, Pixel pixel, ColorPalette* palette, Boolean inPlace,
                         ColorEditDoneProc done, XtPointer client);
void ChromaDialogOpen(Widget w, ColorPalette* palette);

// Brush outline of zoomed views.
void BrushOutlineEnable(int zoom, Widget w);
void BrushOutlineDisable(Widget w);
