// The pencil (a continuous freehand line) and the dot pencil (one dot per
// reported pointer position).
#pragma once

#include <X11/Intrinsic.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

struct PencilState {
  Boolean isDot;
  int lastX, lastY;  // picture position of the previous point of the stroke
  GC gc;             // the stroke's GC; NULL between strokes
};

extern ToolOps pencilToolOps, dotPencilToolOps;
void* PencilToolAttach(Widget paint);
void PencilToolDetach(Widget paint, void* state);
void* DotPencilToolAttach(Widget paint);
void DotPencilToolDetach(Widget paint, void* state);

void PencilToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void PencilToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void PencilToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
