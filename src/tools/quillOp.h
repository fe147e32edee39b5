// The quill: a slanted nib of pixels stamped along smooth curves through the
// pointer's path, so strokes are thick across the nib and thin along it.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

constexpr int QUILL_NIB_COUNT = 7;
constexpr int QUILL_NIB_POINTS = 32;

// Point 0 of each nib is the stamping position, written before every use;
// the rest are steps from the point before (CoordModePrevious).
extern XPoint quillNibTable[QUILL_NIB_COUNT][QUILL_NIB_POINTS];

struct QuillState {
  int nib;           // 0-based, taken at the press
  int count;         // nib points stamped, taken at the press
  long curX, curY;   // start of the next curve, 24.8 fixed point
  long midX, midY;   // middle of the previous curve, 24.8 fixed point
  GC gc;             // the stroke's GC; NULL before the first press
  int lastX, lastY;  // picture position of the previous event
};

extern ToolOps quillToolOps;

void* QuillToolAttach(Widget paint);
void QuillToolDetach(Widget paint, void* state);
void QuillToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void QuillToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void QuillToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);

// nib 1..7; length 1..32 (the menu offers powers of two).
void QuillSelectNib(int nib);
void QuillSelectNibSize(int length);
int QuillNibLength();  // 1..32

struct QuillPoint {
  int x, y;  // pixels
};
// The stamping positions of one motion from the curve start (cx, cy) with
// the previous curve's middle (mx, my) towards (qx, qy), all 24.8 fixed
// point: the interpolated points followed by the last one again. The new
// middle point goes to *newMid{X,Y}.
std::vector<QuillPoint> QuillCurve(long cx, long cy, long mx, long my, long qx, long qy,
                                   long* newMidX, long* newMidY);
