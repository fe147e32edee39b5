// The brush outline of zoomed paint widgets: a pixmap cursor cannot grow
// with the zoom, so the brush shape's boundary is drawn, scaled, at the
// pointer with an exclusive-or GC and erased by drawing it again.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <vector>

struct BrushOutlineEntry {
  Widget widget;
  Boolean drawn;  // the outline is on the window
  int x, y;       // window position it was last drawn at
  GC gc;
  int zoom;
  BrushOutlineEntry* next;
};

struct BrushOutlineSegments {
  int capacity;
  int count;
  XSegment* data;  // unit edges in brush pixels, relative to the centre pixel
};

extern BrushOutlineEntry* brushOutlineList;
extern BrushOutlineSegments brushOutlineSegments;
extern Pixmap brushOutlineBitmap;
extern Boolean brushOutlineButtonDown;

void BrushOutlineEnable(int zoom, Widget w);
void BrushOutlineDisable(Widget w);
// Stops the outline but keeps the entry for a later enable; the entry still
// goes with its widget.
void BrushOutlineSuspend(Widget w);
void brushOutlineDestroyCallback(Widget w, XtPointer paint, XtPointer callData);
void BrushOutlineSetBitmap(Widget w, Pixmap shape);
void BrushOutlineBuild(Widget w, Pixmap shape, BrushOutlineSegments* vector);
void BrushOutlinePushSegment(BrushOutlineSegments* vector, int x1, int y1, int x2, int y2);
// The unit edges joined into the longest straight runs, and the points where
// runs end (corners, and where two corners of the shape touch). Drawn with
// exclusive-or, a run without its two ends and every end point once cover
// the outline with each pixel drawn exactly once.
void BrushOutlineMerge(const BrushOutlineSegments& edges, std::vector<XSegment>* runs,
                       std::vector<XPoint>* ends);
void brushOutlineEventHandler(Widget w, XtPointer entry, XEvent* event, Boolean* cont);
