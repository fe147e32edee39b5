// Entry points of the colour dialogs and the brush outline that the canvas
// menus call, and the headers of the edit operations, filter frame, save
// commands and palette files they bind. The dialogs and the outline are
// declared here until their own headers exist; stand-ins live in
// CanvasMenuPending.cc.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "canvas/Edit.h"
#include "canvas/FilterFrame.h"
#include "canvas/PotRack.h"
#include "canvas/SaveLoad.h"

struct ColorPalette;

// Colour dialogs. done gets NULL on cancel.
typedef void (*ColorEditDoneProc)(Widget owner, XtPointer client, XColor* color);
void ColorEditDialogOpen(Widget owner, Pixel pixel, ColorPalette* palette, Boolean inPlace,
                         ColorEditDoneProc done, XtPointer client);
void ChromaDialogOpen(Widget w, ColorPalette* palette);

// Brush outline of zoomed views.
void BrushOutlineEnable(int zoom, Widget w);
void BrushOutlineDisable(Widget w);
