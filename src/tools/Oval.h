// The oval tools: the outline of an ellipse dragged over its bounding box
// ("oval"), or filled with the outline over the fill ("fOval"). Shift makes
// circles of the larger extent; "pull from center" makes the press the
// centre.
#pragma once

#include <X11/Intrinsic.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

struct OvalState {
  Boolean shift, button2;
  int startX, startY;  // picture coordinates
  int fromX, fromY;    // fixed point: window press for the band, picture press at the release
  int toX, toY;        // moving point
  int bandDrawn;
  int filled;
  GC bandGC;
};

extern ToolOps ovalToolOps, fOvalToolOps;
void* OvalToolAttach(Widget paint);
void OvalToolDetach(Widget paint, void* state);
void* FilledOvalToolAttach(Widget paint);
void FilledOvalToolDetach(Widget paint, void* state);

Boolean OvalToolGetFromCenter();
void OvalToolSetFromCenter(Boolean on);

// Draws the ellipse of the state's points into d (fill first, then the
// outline; either GC may be NULL). Returns the covered rectangle, owned
// here until the next call, or NULL when the points coincide.
XRectangle* OvalToolDraw(Widget paint, Drawable d, GC lineGC, GC fillGC, OvalState* state);

void OvalToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void OvalToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void OvalToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
