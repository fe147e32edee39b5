// The freehand shape tools: a line that follows the pointer, closed into a
// shape at the release: "freehand" with a straight line back to the start,
// "fFreehand" by filling the polygon of every point under its outline.
#pragma once

#include <X11/Intrinsic.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

constexpr int FREEHAND_POINT_STEP = 256;

struct FreehandState {
  Boolean filled;
  int startX, startY;  // picture coordinates
  int lastX, lastY;
  GC lineGC, fillGC;  // of the current stroke; NULL between strokes
  int pointCount;
  int pointCapacity;
  XPoint* points;  // fFreehand: the stroke's points
  int panX, panY;  // picture position of the window's origin during the stroke
};

extern ToolOps freehandToolOps, fFreehandToolOps;
void* FreehandToolAttach(Widget paint);
void FreehandToolDetach(Widget paint, void* state);
void* FilledFreehandToolAttach(Widget paint);
void FilledFreehandToolDetach(Widget paint, void* state);

void FreehandToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void FreehandToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void FreehandToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
