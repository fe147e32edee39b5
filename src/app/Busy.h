// Window-manager close for every shell, and the busy cursors: an
// input-only shield with the watch or an animated cursor.
#pragma once

#include <X11/Intrinsic.h>

typedef void (*ShellCloseProc)(Widget shell, XtPointer closure, XEvent* event);

// Once per shell, right after creating it.
void ShellOnClose(Widget shell, ShellCloseProc closeProc, XtPointer closure);

// Counted requests: every on needs its off.
void BusyWatchAll(Boolean on);
void BusyAnimateAll(Boolean on);
void BusyShell(Widget w, Boolean on);
void BusyLinkShells(Widget child, Widget parent);
// From long loops: steps the animated cursor at most every 200 ms.
void BusyTick();

// For tests: the shield of a shell (0 until mapped), the current frame.
Window BusyShieldOf(Widget shell);
int BusyCurrentFrame();
Cursor BusyFrameCursor(int frame);
Cursor BusyWatchCursor();
