// The arc tool: a quarter of an ellipse joining the press and the release
// point, centred on one of the other corners of the box they span. Shift
// makes a quarter circle of the smaller extent.
#pragma once

#include <X11/Intrinsic.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

struct ArcState {
  Boolean shift;       // Shift at the last motion
  int startX, startY;  // picture coordinates
  int fromX, fromY;    // press, window coordinates
  int toX, toY;        // last pointer position, window coordinates
  int bandDrawn;
  GC bandGC;
};

extern ToolOps arcToolOps;
void* ArcToolAttach(Widget paint);
void ArcToolDetach(Widget paint, void* state);

void ArcToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void ArcToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void ArcToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);

// The X arc of the quarter from F = (fx, fy) to T = (tx, ty).
XArc ArcQuarter(int fx, int fy, int tx, int ty, bool shift);
