// The "XBM Format" row: X11 and X10 bitmaps in, X11 bitmaps out.
#pragma once

#include <cstdio>

#include "image/Image.h"

int XbmFileTest(const char* fileName);
RasterImage* XbmFileRead(const char* fileName);
int XbmFileWrite(const char* fileName, RasterImage* image);
void XbmHexTableInit();
int XbmNextHexValue(FILE* file);
