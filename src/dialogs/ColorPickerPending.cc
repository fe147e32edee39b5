// Stand-in for picking from the screen until it is in the program: nothing
// is picked, so "match" and "delta" change nothing.
#include "dialogs/ColorPicker.h"

__attribute__((weak)) XColor* ScreenPickColor(Widget) { return nullptr; }
