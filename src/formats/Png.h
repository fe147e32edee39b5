// PNG rows of the format table: one tester, the reader, and the plain and
// Adam7-interlaced writers over one core.
#pragma once

#include "image/Image.h"

int PngFileTest(const char* fileName);
RasterImage* ReadPNG(const char* fileName);
int WritePNG(const char* fileName, RasterImage* image, int interlaced);
int PngFileWrite(const char* fileName, RasterImage* image);
int PngFileWriteInterlaced(const char* fileName, RasterImage* image);
