// Stand-ins for the edit operations, filter frame, save commands, palette
// files, colour dialogs and brush outline until they are in the program.
// Each goes when the real definition arrives.
#include <X11/StringDefs.h>

#include "canvas/CanvasMenu.h"
#include "canvas/CanvasMenuParts.h"
#include "paint/Paint.h"

#define WEAK __attribute__((weak))

namespace {
void Add(Widget item, Widget paint) {
  if (item) XtAddCallback(item, XtNcallback, [](Widget, XtPointer, XtPointer) {}, paint);
}
// Region-dependent items already follow the region without their procedure.
void AddRegionItem(Widget item, Widget paint) {
  if (!item) return;
  XtAddCallback(paint, XtNregionSetCallback, regionItemSensitiveCallback, item);
  XtSetSensitive(item, False);
}
}  // namespace

WEAK void EditBindUndo(Widget item, Widget paint) {
  if (item)
    XtAddCallback(item, XtNcallback, [](Widget, XtPointer p, XtPointer) { UndoRevert((Widget)p); },
                  paint);
}
WEAK void EditBindRedo(Widget item, Widget paint) {
  if (item)
    XtAddCallback(item, XtNcallback,
                  [](Widget, XtPointer p, XtPointer) { UndoReapply((Widget)p); }, paint);
}
WEAK void EditBindCut(Widget item, Widget paint) { AddRegionItem(item, paint); }
WEAK void EditBindCopy(Widget item, Widget paint) { AddRegionItem(item, paint); }
WEAK void EditBindClear(Widget item, Widget paint) { AddRegionItem(item, paint); }
WEAK void EditBindDup(Widget item, Widget paint) { AddRegionItem(item, paint); }
WEAK void EditBindSaveRegion(Widget item, Widget paint) { AddRegionItem(item, paint); }
WEAK void EditBindPaste(Widget item, Widget paint) {
  if (item) XtSetSensitive(item, True);
  Add(item, paint);
}
WEAK void editSelectAllCallback(Widget, XtPointer, XtPointer) {}
WEAK void regionFlipXCallback(Widget, XtPointer, XtPointer) {}
WEAK void regionFlipYCallback(Widget, XtPointer, XtPointer) {}

WEAK void saveMenuCallback(Widget, XtPointer, XtPointer) {}
WEAK void saveAsMenuCallback(Widget, XtPointer, XtPointer) {}
WEAK void saveConfigMenuCallback(Widget, XtPointer, XtPointer) {}
WEAK void loadConfigMenuCallback(Widget, XtPointer, XtPointer) {}

WEAK void FilterRepeatLast(Widget) {}
WEAK void invertFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void sharpenFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void smoothFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void dirfiltFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void contrastFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void quantizeFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void togreyFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void despeckleFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void edgeFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void embossFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void oilFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void noiseFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void spreadFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void pixelizeFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void blendFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void solarizeFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void abuserFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void tiltFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void noRedFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void halveRedFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void lessRedFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void noGreenFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void halveGreenFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void lessGreenFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void noBlueFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void halveBlueFilterCallback(Widget, XtPointer, XtPointer) {}
WEAK void lessBlueFilterCallback(Widget, XtPointer, XtPointer) {}

// Without the dialog the request ends at once as if cancelled.
WEAK void ColorEditDialogOpen(Widget owner, Pixel, ColorPalette*, Boolean, ColorEditDoneProc done,
                              XtPointer client) {
  if (done) done(owner, client, nullptr);
}
WEAK void ChromaDialogOpen(Widget, ColorPalette*) {}

WEAK void BrushOutlineEnable(int, Widget) {}
WEAK void BrushOutlineDisable(Widget) {}
