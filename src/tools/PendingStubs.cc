// Temporary stand-ins for the tool families, dialogs and clipboard that are
// not in the program yet. Each goes when the real definition arrives (a weak
// definition in a static library can hide the real one from the linker).
#include <X11/Intrinsic.h>

#include "image/Image.h"
#include "tools/ToolParts.h"
#include "tools/Toolbox.h"

#define WEAK __attribute__((weak))

// The font browser is not in the program yet: the menu entry does nothing.
WEAK void FontSelectPopup(Widget, XtCallbackProc) {}
