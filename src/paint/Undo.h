// Undo and redo of a Paint widget's picture (Undo.cc). w may be a view;
// every call acts on its owner.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "paint/PaintOp.h"  // OpContext

Pixmap UndoCheckpoint(Widget w, XRectangle* rect);
void UndoCheckpointPass(Widget w, OpContext* ctx);
void UndoCheckpointAt(Widget w, OpContext* ctx, int x, int y);
void UndoCheckpointRect(Widget w, OpContext* ctx, XRectangle* rect);
void UndoRectExtend(Widget w, int x, int y);
void UndoRectSet(Widget w, XRectangle* rect);
void UndoRectUnion(Widget w, XRectangle* rect);
void UndoRectSetPadded(Widget w, XRectangle* rect);
void UndoRevert(Widget w);
void UndoReapply(Widget w);

// Tools that go on drawing into the picture of an earlier checkpoint (a ray
// cluster, a text run, a polygon) hear of every undo and redo of the
// widget's owner: once before the picture changes, while the window still
// shows what they drew over it, and once after its refresh.
typedef void (*UndoWatchProc)(Widget paint, XtPointer data, Boolean after);
void UndoWatchAdd(Widget paint, UndoWatchProc proc, XtPointer data);
void UndoWatchRemove(Widget paint, UndoWatchProc proc, XtPointer data);
