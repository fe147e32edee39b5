// Temporary stand-ins for the pot rack, edit operations, dialogs and save
// commands of canvas windows. Each goes when the real definition arrives.
#include <X11/Intrinsic.h>

#include "canvas/CanvasParts.h"

#define WEAK __attribute__((weak))

WEAK void EditPopupCreate(Widget) {}
WEAK void SizeDialogOpen(Widget, Widget, void (*)(Widget, int, int, int)) {}
WEAK const char* SaveFormatForNewCanvas() { return nullptr; }
WEAK void colorRangeCallback(Widget, XtPointer, XtPointer) {}
