// Inside the paint folder: the undo ring and stacks behind Undo.h.
#pragma once

#include "paint/PaintP.h"

UndoNode* UndoNodeNew(PaintWidget pw);
void UndoStacksCreate(PaintWidget pw, int levels);
void UndoStackPush(PaintWidget pw, Pixmap p);
Pixmap UndoStackPop(PaintWidget pw);
void RedoStackPush(PaintWidget pw, Pixmap p);
Pixmap RedoStackPop(PaintWidget pw);
void RedoStackClear(PaintWidget pw);
// Empties both stacks and clears every in-use mark.
void UndoStacksEmpty(PaintWidget pw);
// Builds the creation ring of undoSize + 2 nodes (no pixmaps yet).
void UndoRingBuild(PaintWidget pw);
// Rebuilds ring and stacks for a new undoSize; keeps the current picture.
// False (history kept as it was) when the server cannot hold the pixmaps.
Boolean UndoRingRebuild(PaintWidget pw);
void UndoRingFree(PaintWidget pw);
// Gives every ring node its pixmap at realize; nodes the server refuses are
// dropped with their undo levels. False when not even the picture exists.
Boolean UndoRingRealize(PaintWidget pw);
// Every ring pixmap to the new drawWidth x drawHeight, content kept at the
// top left; both stacks emptied. False (nothing changed) when the server
// cannot hold the new pixmaps.
Boolean UndoRingResize(PaintWidget pw, int oldWidth, int oldHeight);
// A pixmap made under an error trap: 0 when the server refuses it.
Pixmap PaintPixmapCreate(Widget w, int width, int height, int depth);
