// The "JPEG Format" row, through libjpeg's version 6 interface.
#pragma once

#include "image/Image.h"

int JpegFileTest(const char* fileName);
RasterImage* JpegFileRead(const char* fileName);
int JpegFileWrite(const char* fileName, RasterImage* image);
