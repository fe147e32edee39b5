// The magnifier ("scope") of a canvas: a window with a zoomed view of part
// of the picture and a frame on the canvas that marks and moves that part.
#pragma once

#include <X11/Intrinsic.h>

struct FatbitsView {
  int grabX, grabY;  // pointer root position minus the frame's at the press
  Widget frame;      // the Box "fatBox" on the canvas
  Widget fatPaint;   // the view inside the frame, at the canvas's zoom
  Widget zoomView;   // the view "paint" in the magnifier window
  Widget canvas;     // the canvas's Paint widget
  Widget shell;      // the magnifier window
  int canvasZoom;    // the canvas's zoom as last seen
  short innerX, innerY;
  unsigned short innerBorder;
  FatbitsView* next;
  // The zoomed view's size as the window gives it; the view itself would
  // ask for zoom x picture size whenever either changes.
  int viewWidth, viewHeight;
};
extern FatbitsView* fatbitsList;

void FatbitsOpen(Widget canvas);
void FatbitsSetView(FatbitsView* view, int x, int y, int cellsW, int cellsH);
void FatbitsRelayout(FatbitsView* view);
// zoom 0 or less: only the size changed.
void FatbitsZoomChanged(Widget canvas, int zoom);
// The open magnifier of a canvas, NULL when none.
FatbitsView* FatbitsOf(Widget canvas);

void fatbitsFramePressHandler(Widget w, XtPointer view, XEvent* event, Boolean* cont);
void fatbitsFrameMotionHandler(Widget w, XtPointer view, XEvent* event, Boolean* cont);
void fatbitsSizeChangedCallback(Widget w, XtPointer view, XtPointer);
void fatbitsViewStructureHandler(Widget w, XtPointer view, XEvent* event, Boolean* cont);
void fatbitsZoomToggleCallback(Widget w, XtPointer view, XtPointer);
void fatbitsDoneCallback(Widget w, XtPointer view, XtPointer);
void fatbitsDestroyCallback(Widget w, XtPointer view, XtPointer);
