// The program's message box: text, "OK" and optionally "Cancel".
#pragma once

#include <X11/Intrinsic.h>

// Pops up at once over the shell of w; the chosen procedure is called
// later as proc(w, closure, NULL), after the alert is gone. No cancelProc:
// no "Cancel" button.
void AlertShow(Widget w, const char* message, XtCallbackProc okProc, XtCallbackProc cancelProc,
               XtPointer closure);
// Formats (at most 511 characters, longer text is cut) and shows with "OK".
void AlertPrintf(Widget w, const char* format, ...) __attribute__((format(printf, 2, 3)));
