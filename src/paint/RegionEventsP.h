// Inside the region's files: the region window's event handlers
// (RegionEvents.cc).
#pragma once

#include "paint/RegionWindowP.h"

// The region window's handlers (RegionEvents.cc).
extern "C" {
// These event handlers receive as paint the PaintWidget that holds the region; the first argument
// is the region window or grip that got the event.
void regionPressHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont);
void regionReleaseHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont);
void regionMotionHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont);
void regionStructureHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont);
void regionGripPressHandler(Widget g, XtPointer paint, XEvent* event, Boolean* cont);
void regionGripMotionHandler(Widget g, XtPointer paint, XEvent* event, Boolean* cont);
void regionGripReleaseHandler(Widget g, XtPointer paint, XEvent* event, Boolean* cont);
// Registered on the Paint widget itself, so w is the region's holder.
void regionZoomCallback(Widget w, XtPointer, XtPointer);
}
