// The line tool (one straight line per drag) and the ray tool (a cluster of
// lines from one centre, ended by button 2). Shift constrains the line to
// horizontal, vertical or 45 degrees.
#pragma once

#include <X11/Intrinsic.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

struct LineState {
  int ray;          // the ray tool
  int constrained;  // Shift was held at the last motion event
  Boolean undoTaken, rectStarted, active;
  int startX, startY;              // picture coordinates
  int windowStartX, windowStartY;  // window coordinates
  int endX, endY;                  // band end (window); the drawn end after a release
  int bandDrawn;
  Boolean bandHidden;  // taken off for an undo or redo, to come back after it
  Drawable window;     // where the band is drawn
  GC bandGC;
  GC bandOpenGC;  // leaves out the centre once a line from it is drawn
};

extern ToolOps lineToolOps, rayToolOps;
void* LineToolAttach(Widget paint);
void LineToolDetach(Widget paint, void* state);
void* RayToolAttach(Widget paint);
void RayToolDetach(Widget paint, void* state);

void LineToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void LineToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void LineToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);

// The end point that Shift makes of (px, py) from the start (sx, sy).
void LineConstrain(int sx, int sy, int px, int py, int* ex, int* ey);
