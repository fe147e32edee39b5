// Stand-ins for the colour dialogs and the brush outline until they are in
// the program. Each goes when the real definition arrives.
#include "canvas/CanvasMenuParts.h"

#define WEAK __attribute__((weak))

// Without the dialog the request ends at once as if cancelled.
WEAK void ColorEditDialogOpen(Widget owner, Pixel, ColorPalette*, Boolean, ColorEditDoneProc done,
                              XtPointer client) {
  if (done) done(owner, client, nullptr);
}
WEAK void ChromaDialogOpen(Widget, ColorPalette*) {}
