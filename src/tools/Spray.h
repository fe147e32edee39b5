// The spray can: random dots in a circle around the pointer while a button
// is held, at the press, at every motion and at every timer tick.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

struct SprayToolState {
  Widget widget;
  int gaussian;
  int x, y;              // picture: centre of the burst
  XtIntervalId timer;    // 0 when none is pending
  Boolean ownGC;         // a line width was seen: dots need a one-pixel GC
  Boolean drawSegments;  // a fill pattern: segments take the tile, points do not
  Boolean outlineDrawn;
  Boolean spraying;
  int outlineX, outlineY;  // window
  int outlineRadius;       // window pixels of the circle on screen
  int zoom;
  GC gc;         // the pressed button's GC, or the private copy
  GC privateGC;  // None until first needed
  GC outlineGC;
  Drawable picture;
  int zoomed;
};

// One burst's dots fit in this many bytes (points or segments).
constexpr int SPRAY_BUFFER_BYTES = 4096;
constexpr int SPRAY_MAX_DENSITY = SPRAY_BUFFER_BYTES / static_cast<int>(sizeof(XSegment));

extern ToolOps sprayToolOps;

void* SprayToolAttach(Widget paint);
void* SprayToolSetup(Widget paint, bool gaussian);
void SprayToolDetach(Widget paint, void* state);
void SprayConfigure(int radius, int density, int rate);
Boolean SprayGetGaussian();
void SpraySetGaussian(Boolean on);
// The current settings, for the prompt and tests.
int SprayRadius();
int SprayDensity();
int SprayInterval();

// An offset inside the circle of the given radius: uniform over the
// enclosing square (and retried), or normal with deviation 0.4 radius.
void SprayDotOffset(int radius, bool gaussian, int* dx, int* dy);

void SprayBurst(SprayToolState* state);
void sprayTimerCallback(XtPointer state, XtIntervalId* id);
void SprayDrawOutline(Widget paint, SprayToolState* state, int x, int y, bool draw);

void SprayToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void SprayToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void SprayToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void SprayToolLeave(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
