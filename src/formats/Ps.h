// The writer of the "PS Format" row: one-page Encapsulated PostScript.
#pragma once

#include <cstdio>

#include "image/Image.h"

int PsFileWrite(const char* fileName, RasterImage* image);
void PsWriteProlog(FILE* file, RasterImage* image);
void PsWriteImageData(FILE* file, RasterImage* image);
