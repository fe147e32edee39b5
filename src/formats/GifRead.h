// The "GIF Format" row's reader: the first image of a GIF87a or GIF89a file.
#pragma once

#include "image/Image.h"

int GifFileTest(const char* fileName);
RasterImage* GifFileRead(const char* fileName);
