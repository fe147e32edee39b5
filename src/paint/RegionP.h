// Inside the selection region's files: what Region.cc gives the others
// (the class's needs and the region's life cycle). The window's helpers
// and the accessors all of them share are in RegionWindowP.h, the event
// handlers' and the transforms' own in RegionEventsP.h and
// RegionReshapeP.h.
#pragma once

#include "paint/PaintP.h"
#include "paint/RegionWindowP.h"

// Region.cc: what the class needs of the selection region.
void RegionFollowPan(Widget w);
void RegionObjectsFree(PaintWidget pw);

namespace region {

// Region.cc: the region's life cycle and its window.
void RegionPasteDown(PaintWidget pw);
void RegionClose(PaintWidget pw, bool unmap, bool commit);
void RegionWindowCreate(PaintWidget pw);

}  // namespace region
