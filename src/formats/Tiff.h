// The "TIFF Format" row, through libtiff.
#pragma once

#include "image/Image.h"

int TiffFileTest(const char* fileName);
RasterImage* TiffFileRead(const char* fileName);
int TiffFileWrite(const char* fileName, RasterImage* image);
