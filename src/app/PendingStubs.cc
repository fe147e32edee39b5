// Temporary stand-ins for entry points that other folders provide; the real
// (strong) definitions replace them at link time.
#include <X11/Intrinsic.h>

#include <cstdlib>

#include "app/Busy.h"
#include "app/Pending.h"

#define WEAK __attribute__((weak))

// Until the tool box exists the shell's close simply ends the program.
static void toplevelCloseStub(Widget, XtPointer, XEvent*) { exit(0); }
WEAK void ToolboxCreate(Widget top) { ShellOnClose(top, toplevelCloseStub, nullptr); }
WEAK void BrushTableInit(Widget) {}
WEAK void canvasOpenFileCallback(Widget, String, RasterImage*) {}
WEAK void canvasNewCallback(Widget, XtPointer, XtPointer) {}
WEAK void ClipboardReset() {}
