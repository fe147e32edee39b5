// X protocol errors never end the program: they are reported on stderr.
// Where a failure must be noticed, a trap collects it instead.
#pragma once

#include <X11/Xlib.h>

// Installs the non-fatal handler (I/O errors still end the program).
void XErrorHandlerInstall();

// Errors between Begin and End are collected, not reported. End syncs and
// returns the first error code (0 = none). Traps nest; the first error
// inside the outermost trap is the one returned.
void XErrorTrapBegin(Display* dpy);
int XErrorTrapEnd(Display* dpy);

// A pixmap, or 0 when the server refuses it (BadAlloc and the like).
Pixmap PixmapCreateChecked(Display* dpy, Drawable d, unsigned width, unsigned height,
                           unsigned depth);
// Number of errors the handler reported since start (for tests).
unsigned long XErrorReportedCount();
