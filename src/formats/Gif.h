// The "GIF Format" row: the first image of a GIF87a or GIF89a file in
// (GifRead.cc), GIF87a out (GifWrite.cc).
#pragma once

#include "image/Image.h"

int GifFileTest(const char* fileName);
RasterImage* GifFileRead(const char* fileName);
int GifFileWrite(const char* fileName, RasterImage* image);
