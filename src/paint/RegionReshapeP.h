// Inside the region's files: the matrix and what follows from it, the
// window's content drawn through it (RegionReshape.cc).
#pragma once

#include "paint/RegionWindowP.h"

namespace region {

void UpdateMatrix(PaintWidget pw);
void RegionFetchImages(PaintWidget pw);
void RegionRecompute(PaintWidget pw);
bool RegionRelayout(PaintWidget pw);
void TransformDone(PaintWidget pw, const float oldBase[4], float oldSX, float oldSY);
// Drawing the window's content.
void Redraw(PaintWidget pw);
void ExposeArea(PaintWidget pw, int ax, int ay, int aw, int ah, bool contentToo);

}  // namespace region

// The region window's exposure handler.
extern "C" void regionExposeHandler(Widget rw, XtPointer paint, XEvent* event, Boolean* cont);
