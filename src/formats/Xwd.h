// The "XWD Format" row: X window dumps of file version 7.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/Image.h"

int XwdFileTest(const char* fileName);
RasterImage* XwdFileRead(const char* fileName);
int XwdFileWrite(const char* fileName, RasterImage* image);

bool XwdReadBe32(FILE* file, uint32_t* value);
bool XwdReadBe16(FILE* file, uint16_t* value);
void XwdWriteBe32(FILE* file, uint32_t value);
void XwdWriteBe16(FILE* file, unsigned value);
uint32_t XwdSwap32(uint32_t value);
uint16_t XwdSwap16(uint16_t value);
// The next pixel of the current dump; false at the end of the file.
bool XwdNextPixel(FILE* file, uint32_t* pixel);
// 24-bit pixels in 32-bit units: three bytes in the dump's byte order.
bool XwdNextPixel24(FILE* file, uint32_t* pixel);

// One colour channel of a TrueColor or DirectColor pixel, taken through its
// mask and scaled to 8 bits.
struct XwdChannel {
  int shift;
  int width;
  unsigned char take(uint32_t pixel) const;
};
void XwdChannelsFromMasks(uint32_t red, uint32_t green, uint32_t blue, uint32_t bitsPerPixel,
                          XwdChannel out[3]);
