// The floating selection of a Paint widget: placing it, pasting it down,
// dropping it, copying it out, replacing its content, and the window it
// floats in with its eight grips. Transforms: RegionReshape.h.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

// The widget holding the region that operations on w act on, NULL when none.
Widget RegionOwner(Widget w);
// True when w's owner has a floating region.
Boolean RegionIsActive(Widget w);
// True when w's region shows where and as large as it was taken from;
// origin gets that place in picture pixels.
Boolean RegionAtOrigin(Widget w, XRectangle* origin);

// With content 0 the region is lifted from the picture inside rect (rect
// is clipped to the picture in place); otherwise content and mask (may be
// 0) become the region and the widget owns them. NULL rect only commits.
void RegionPlace(Widget w, XRectangle* rect, Pixmap content, Pixmap mask);
void RegionCommit(Widget w, Boolean all);
Boolean RegionDiscard(Widget w, Boolean all);
void RegionDelete(Widget w);
// New pixmaps of the untransformed source; outside the mask the content is
// the background. NULL outputs only ask whether there is a region.
Boolean RegionCopyOut(Widget w, Pixmap* content, Pixmap* mask);
// content (of the source size) becomes the new source; the widget owns it.
void RegionReplaceContent(Widget w, Pixmap content);
void PaintCropToRegion(Widget w);

void RegionNotify(Widget w, XtPointer present);
