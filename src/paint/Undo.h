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

