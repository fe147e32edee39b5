// The three selection tools: "selectBox" (rectangle or ellipse), "lasso"
// (freehand outline) and "selectPoly" (clicked corners). Each builds a mask
// of its shape, optionally filters it by the colour range, and hands it to
// the Paint widget's floating region.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

struct SelectToolState {
  int kind;  // 0 selectBox, 1 lasso, 2 selectPoly
  unsigned char square;
  unsigned char polyInProgress;
  unsigned char skipRelease;
  unsigned char bandDrawn;
  int pressX, pressY;  // window coordinates
  int capacity, count;
  XPoint* picturePoints;
  XPoint* windowPoints;
  int polyAnchorX, polyCurrentX, polyAnchorY, polyCurrentY;
  int boxLastX, boxLastY;
  GC gc;
  XRectangle rect;  // the selection, picture coordinates
};

extern ToolOps selectBoxToolOps, lassoToolOps, selectPolyToolOps;
void* SelectBoxToolAttach(Widget paint);
void SelectBoxToolDetach(Widget paint, void* state);
void* LassoToolAttach(Widget paint);
void LassoToolDetach(Widget paint, void* state);
void* SelectPolyToolAttach(Widget paint);
void SelectPolyToolDetach(Widget paint, void* state);

void SelectSetShape(int shape);
void SelectSetColorMode(int mode);
int SelectGetColorMode();

void SelectToolPress(Widget w, XtPointer state, XEvent* event, OpContext* ctx);
void SelectToolMotion(Widget w, XtPointer state, XEvent* event, OpContext* ctx);
void SelectToolRelease(Widget w, XtPointer state, XEvent* event, OpContext* ctx);
void SelectToolKey(Widget w, XtPointer state, XEvent* event, OpContext* ctx);
void SelectPolyPress(Widget w, XtPointer state, XEvent* event, OpContext* ctx);
void SelectPolyMotion(Widget w, XtPointer state, XEvent* event, OpContext* ctx);
void SelectPolyRelease(Widget w, XtPointer state, XEvent* event, OpContext* ctx);

// Clears the mask bits the colour mode rejects; False when none is kept.
bool SelectFilterMaskByColor(Widget paint, SelectToolState* s, Pixmap* mask);
