// Transforming a Paint widget's floating selection.
#pragma once

#include <X11/Intrinsic.h>

// Transforms; a change that would make the region singular, not finite or
// larger than a window can be is refused (the region stays as it was).
void RegionApplyMatrix(Widget w, float m[4]);
void RegionScaleBy(Widget w, float* sx, float* sy);
void RegionAssignScale(Widget w, float* sx, float* sy);
void RegionSetBaseMatrix(Widget w, float m[4]);
void RegionResetTransform(Widget w);
void RegionMoveBy(Widget w, int dx, int dy);
