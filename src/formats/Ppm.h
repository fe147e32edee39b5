// The "PPM Format" row: reads every portable-anymap variant, writes the raw
// one that suits the image, and the plain text of palette-file patterns.
#pragma once

#include <cstdio>

#include "image/Image.h"

int PnmFileTest(const char* fileName);
RasterImage* PnmFileRead(const char* fileName);
int PnmFileWrite(const char* fileName, RasterImage* image);
// Writes to an open stream, raw or plain; name prefixes the messages.
int PnmStreamWrite(const char* name, FILE* file, RasterImage* image, int plain);
// Plain text for images embedded in palette files; messages say "filename".
int PnmStreamWritePlain(FILE* file, RasterImage* image);
