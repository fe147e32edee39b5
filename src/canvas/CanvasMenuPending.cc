// Stand-ins for the colour dialogs and the brush outline until they are in
// the program. Each goes when the real definition arrives.
#include "canvas/CanvasMenuParts.h"

#define WEAK __attribute__((weak))

WEAK void BrushOutlineEnable(int, Widget) {}
WEAK void BrushOutlineDisable(Widget) {}
