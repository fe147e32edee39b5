// Drops the colour-map entries no pixel uses.
#pragma once

#include "image/Image.h"

void ImageCompactMap(RasterImage* image);
