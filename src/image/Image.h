// The one in-memory picture: reference-counted, RGB or mapped, with an
// optional mask plane. Readers make them, writers and filters take them.
#pragma once

#include <X11/Intrinsic.h>

#include <cstddef>
#include <cstdint>

#include "app/Util.h"

// Largest map that 16-bit indexes address.
constexpr int IMAGE_MAX_MAP = 65536;

struct RasterImage {
  int references;            // 1 at creation
  int greyMap;               // map is the 256-level grey ramp
  int bilevelMap;            // map is {black, white}
  int bytesPerPixel;         // 3 RGB, 1 map <= 256, 2 larger map
  int mapCompact;            // every map entry is used
  int mapSize;               // 0: pixels are RGB
  unsigned char* mapColors;  // mapSize x (r, g, b)
  int width;
  int height;
  unsigned char* pixels;  // row-major, width x height x bytesPerPixel
  unsigned char* mask;    // width x height, 0 transparent; may be NULL
  Pixmap fromPixmap;
  Colormap fromColormap;
  Pixmap fromMaskPixmap;
};

// pixelMaskTable[n] == 2^n - 1, n = 0..32.
extern const unsigned long pixelMaskTable[33];

// True when width x height x bytes fits in size_t; stores the product.
bool ImageBufferSize(int width, int height, int bytes, size_t* out);
// True for sides the program can make pictures of (1..32767).
inline bool ImageSizeValid(int width, int height) {
  return width >= 1 && height >= 1 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE;
}

// Sides outside 0..32767 (or a map above 65536 entries) are refused with a
// message on stderr and give NULL; a side of 0 gives no pixel buffer. When
// memory runs out they (and ImageAllocMask) give NULL too, and
// MemoryFailureText() says "Not enough memory for a W x H picture".
RasterImage* ImageCreateRgb(int width, int height);
RasterImage* ImageCreateMapped(int width, int height, int colors);
RasterImage* ImageCreateBilevel(int width, int height);
RasterImage* ImageCreateGrey(int width, int height);
unsigned char* ImageAllocMask(RasterImage* image);
void ImageRelease(RasterImage* image);

// Pixel access that follows the invariants (index width from mapSize).
inline unsigned ImageIndexAt(const RasterImage* im, size_t offset) {
  return im->mapSize > 256 ? (reinterpret_cast<const uint16_t*>(im->pixels))[offset]
                           : im->pixels[offset];
}
inline void ImageSetIndexAt(RasterImage* im, size_t offset, unsigned v) {
  if (im->mapSize > 256)
    (reinterpret_cast<uint16_t*>(im->pixels))[offset] = static_cast<uint16_t>(v);
  else
    im->pixels[offset] = static_cast<unsigned char>(v);
}
// Colour of (x, y) as three bytes.
inline const unsigned char* ImagePixelColor(const RasterImage* im, int x, int y) {
  size_t off = static_cast<size_t>(y) * static_cast<size_t>(im->width) + static_cast<size_t>(x);
  if (im->mapSize == 0) return im->pixels + off * 3;
  return im->mapColors + static_cast<size_t>(ImageIndexAt(im, off)) * 3;
}
// True when every index is below mapSize; readers of outside data check it.
bool ImageIndexesValid(const RasterImage* im);
