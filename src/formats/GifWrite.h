// The "GIF Format" row's writer: GIF87a.
#pragma once

#include "image/Image.h"

int GifFileWrite(const char* fileName, RasterImage* image);
