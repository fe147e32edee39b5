// The polygon tools: vertices placed with button 1, ended with button 2.
// "polygon" draws the closed outline, "fPolygon" fills it under the closed
// outline, "cLine" draws the open chain. Nothing reaches the picture before
// the end.
#pragma once

#include <X11/Intrinsic.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

constexpr int POLYGON_MAX_VERTICES = 99;
constexpr int POLYGON_CLOSE = 1;
constexpr int POLYGON_FILL = 2;

struct PolygonState {
  int flags;               // POLYGON_CLOSE, POLYGON_FILL
  int lastX, lastY;        // last vertex, window coordinates
  int currentX, currentY;  // band end, window coordinates
  int button;              // of the starting press
  int bandDrawn;
  int awaitingFirstRelease;  // the starting press is still down
  int active;
  int pointCount;
  XPoint windowPoints[POLYGON_MAX_VERTICES + 1];
  XPoint picturePoints[POLYGON_MAX_VERTICES + 1];  // the last slot closes the outline
  GC fillGC, lineGC, bandGC;
  GC edgeGC;         // placed edges leave out their end: each vertex is drawn once
  Drawable picture;  // made current by the polygon's checkpoint
  Boolean stale;     // an undo or redo has replaced that picture since
  Widget widget;
  Boolean zoomed;
};

extern ToolOps polygonToolOps, fPolygonToolOps, cLineToolOps;
void* PolygonToolAttach(Widget paint);
void PolygonToolDetach(Widget paint, void* state);
void* FilledPolygonToolAttach(Widget paint);
void FilledPolygonToolDetach(Widget paint, void* state);
void* ConnectedLineToolAttach(Widget paint);
void ConnectedLineToolDetach(Widget paint, void* state);

// Draws the polygon in progress with the vertices placed so far and ends it.
void PolygonToolFinish(Widget paint, PolygonState* state);

void PolygonToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void PolygonToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void PolygonToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
