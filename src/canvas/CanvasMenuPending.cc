// Stand-ins for the brush outline until it is in the program. Each goes
// when the real definition arrives.
#include "canvas/CanvasMenuParts.h"

#define WEAK __attribute__((weak))

WEAK void BrushOutlineEnable(int, Widget) {}
WEAK void BrushOutlineDisable(Widget) {}
