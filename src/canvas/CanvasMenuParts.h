// Entry points of the colour dialogs and the brush outline that the canvas
// menus call, and the headers of the edit operations, filter frame, save
// commands and palette files they bind. The outline is declared here until
// its own header exists.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "canvas/Edit.h"
#include "canvas/FilterFrame.h"
#include "canvas/PotRack.h"
#include "canvas/SaveLoad.h"
#include "dialogs/Chroma.h"
#include "dialogs/ColorEdit.h"

// Brush outline of zoomed views.
void BrushOutlineEnable(int zoom, Widget w);
void BrushOutlineDisable(Widget w);
