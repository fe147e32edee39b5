// Temporary stand-ins for entry points that other folders provide; the real
// (strong) definitions replace them at link time.
#include <X11/Intrinsic.h>

#include <cstdlib>

#include "app/Busy.h"

#include "app/Pending.h"
#include "help/Help.h"
#include "image/PixelConverter.h"
#include "resources/Fallback.h"
#include "resources/ProgramIcon.h"

#define WEAK __attribute__((weak))

WEAK String fallbackResources[] = {
    const_cast<char*>("*alert.title: Alert"),
    const_cast<char*>("Zembra*background: #a2b5cd"),
    const_cast<char*>("Zembra*foreground: black"),
    const_cast<char*>("Zembra.width: 290\t"),
    const_cast<char*>("Zembra.height: 343"),
    nullptr,
};

// A 4 x 4 placeholder icon.
WEAK const char* programIconXpm[] = {
    "4 4 2 1", "  c #000000000000", ". c #0000FFFFFFFF", "....", ".  .", ".  .", "....",
};

WEAK void HelpWriteTopic(FILE*, const char*) {}
WEAK void HelpSetup(Widget) {}
WEAK void helpMenuCallback(Widget, XtPointer, XtPointer) {}
WEAK void PixelConverterRegister() {}
// Until the tool box exists the shell's close simply ends the program.
static void toplevelCloseStub(Widget, XtPointer, XEvent*) { exit(0); }
WEAK void ToolboxCreate(Widget top) { ShellOnClose(top, toplevelCloseStub, nullptr); }
WEAK void BrushTableInit(Widget) {}
WEAK void canvasOpenFileCallback(Widget, String, RasterImage*) {}
WEAK void canvasNewCallback(Widget, XtPointer, XtPointer) {}
WEAK RasterImage* FileReadBestGuess(String) { return nullptr; }
WEAK const char* FormatGetError() { return "no image readers yet"; }
WEAK void ClipboardReset() {}
