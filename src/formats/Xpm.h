// The "XPM Format" row, through the Xpm library and the X server.
#pragma once

#include "image/Image.h"

int XpmFileTest(const char* fileName);
RasterImage* XpmFileRead(const char* fileName);
int XpmFileWrite(const char* fileName, RasterImage* image);
