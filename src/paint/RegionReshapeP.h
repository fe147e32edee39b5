// Inside the region's files: the matrix and what follows from it
// (RegionReshape.cc).
#pragma once

#include "paint/RegionP.h"

namespace region {

void UpdateMatrix(PaintWidget pw);
void RegionFetchImages(PaintWidget pw);
void RegionRecompute(PaintWidget pw);
bool RegionRelayout(PaintWidget pw);
void TransformDone(PaintWidget pw, const float oldBase[4], float oldSX, float oldSY);

}  // namespace region
