// The box tools: the outline of a rectangle dragged from corner to corner
// ("box"), or filled with the outline drawn over the fill ("fBox"). Shift
// makes squares; "pull from center" makes the press the centre.
#pragma once

#include <X11/Intrinsic.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

struct BoxState {
  int startX, startY;              // picture coordinates
  int windowStartX, windowStartY;  // window coordinates
  int currentX, currentY;          // last pointer position (window)
  int bandDrawn;
  unsigned char mode;  // 2 x from-centre + 1 with Shift
  Boolean filled, button2;
  GC bandGC;
};

extern ToolOps boxToolOps, fBoxToolOps;
void* BoxToolAttach(Widget paint);
void BoxToolDetach(Widget paint, void* state);
void* FilledBoxToolAttach(Widget paint);
void FilledBoxToolDetach(Widget paint, void* state);

Boolean BoxToolGetFromCenter();
void BoxToolSetFromCenter(Boolean on);

void BoxToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void BoxToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void BoxToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);

// The rectangle of a mode from the start (sx, sy) to the point (px, py).
XRectangle BoxRect(int mode, int sx, int sy, int px, int py);
