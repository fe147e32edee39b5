// Tools that go on drawing into the picture of an earlier checkpoint (a ray
// cluster, a text run, a polygon) hear of every undo and redo of the
// widget's owner: once before the picture changes, while the window still
// shows what they drew over it, and once after its refresh.
#pragma once

#include <X11/Intrinsic.h>

typedef void (*UndoWatchProc)(Widget paint, XtPointer data, Boolean after);
void UndoWatchAdd(Widget paint, UndoWatchProc proc, XtPointer data);
void UndoWatchRemove(Widget paint, UndoWatchProc proc, XtPointer data);
