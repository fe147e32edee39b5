// The program's message box: text, "OK" and optionally "Cancel".
#pragma once

#include <X11/Intrinsic.h>

// Pops up at once over the shell of w; the chosen procedure is called
// later as proc(w, closure, NULL), after the alert is gone. No cancelProc:
// no "Cancel" button.
void AlertShow(Widget w, const char* message, XtCallbackProc okProc, XtCallbackProc cancelProc,
               XtPointer closure);
// Formats (at most 64 KB) and shows with "OK". Any alert's line too wide for
// a 1024-pixel screen loses the middle of its longest word to "...".
void AlertPrintf(Widget w, const char* format, ...) __attribute__((format(printf, 2, 3)));
