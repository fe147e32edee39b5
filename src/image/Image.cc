#include "image/Image.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/Parallel.h"

const unsigned long pixelMaskTable[33] = {
    0x0UL,       0x1UL,        0x3UL,        0x7UL,        0xfUL,       0x1fUL,      0x3fUL,
    0x7fUL,      0xffUL,       0x1ffUL,      0x3ffUL,      0x7ffUL,     0xfffUL,     0x1fffUL,
    0x3fffUL,    0x7fffUL,     0xffffUL,     0x1ffffUL,    0x3ffffUL,   0x7ffffUL,   0xfffffUL,
    0x1fffffUL,  0x3fffffUL,   0x7fffffUL,   0xffffffUL,   0x1ffffffUL, 0x3ffffffUL, 0x7ffffffUL,
    0xfffffffUL, 0x1fffffffUL, 0x3fffffffUL, 0x7fffffffUL, 0xffffffffUL};

// Negative values are refused before the casts, which would turn them into huge sizes. The product
// needs size_t: 32767 x 32767 x 3 is 3221028867, more than a 32-bit int holds. On failure the
// output is left untouched.
bool ImageBufferSize(int width, int height, int bytes, size_t* out) {
  if (width < 0 || height < 0 || bytes < 0) return false;
  size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height),
         b = static_cast<size_t>(bytes);
  size_t n;
  if (__builtin_mul_overflow(w, h, &n) || __builtin_mul_overflow(n, b, &n)) return false;
  *out = n;
  return true;
}

namespace {

// Big pixel buffers that ImageRelease freed wait here for the next picture
// of the same byte size: a filter's input and output, or the picture read
// back before the next filter. Their pages are mapped already; fresh memory
// of that size costs a page fault per huge page on first touch, and many
// threads faulting at once stall each other for far longer than the work.
constexpr size_t SPARE_MIN_BYTES = size_t{4} << 20;
constexpr int SPARE_SLOTS = 2;

struct Spare {
  unsigned char* pixels;
  size_t bytes;
};

std::mutex spareLock;
Spare spares[SPARE_SLOTS];  // the most recently released first

unsigned char* TakeSpare(size_t bytes) {
  if (bytes < SPARE_MIN_BYTES) return nullptr;
  std::lock_guard<std::mutex> hold(spareLock);
  for (int i = 0; i < SPARE_SLOTS; i++) {
    if (!spares[i].pixels || spares[i].bytes != bytes) continue;
    unsigned char* p = spares[i].pixels;
    for (int k = i; k + 1 < SPARE_SLOTS; k++) spares[k] = spares[k + 1];
    spares[SPARE_SLOTS - 1] = {nullptr, 0};
    return p;
  }
  return nullptr;
}

// Keeps p for reuse, handing back the oldest spare to the system.
void KeepSpare(unsigned char* p, size_t bytes) {
  unsigned char* dropped;
  {
    std::lock_guard<std::mutex> hold(spareLock);
    dropped = spares[SPARE_SLOTS - 1].pixels;
    for (int k = SPARE_SLOTS - 1; k > 0; k--) spares[k] = spares[k - 1];
    spares[0] = {p, bytes};
  }
  free(dropped);
}

void FreePixels(const RasterImage* im) {
  size_t n = 0;
  if (im->pixels && ImageBufferSize(im->width, im->height, im->bytesPerPixel, &n) &&
      n >= SPARE_MIN_BYTES)
    KeepSpare(im->pixels, n);
  else
    XtFree(reinterpret_cast<char*>(im->pixels));
}

// Zero-size buffers stay NULL. Running out of memory is reported, never
// fatal: the open canvases matter more than one picture.
bool AllocPixels(int width, int height, int bpp, unsigned char** out) {
  size_t n = 0;
  *out = nullptr;
  if (!ImageBufferSize(width, height, bpp, &n)) {
    MemoryFailureNote(width, height);
    return false;
  }
  if (n == 0) return true;
  if ((*out = TakeSpare(n))) return true;
  *out = static_cast<unsigned char*>(malloc(n));
  if (!*out) {
    MemoryFailureNote(width, height);
    return false;
  }
  // Readers fill a big picture once, on one thread: its pages are faulted
  // in on all threads first, under huge pages where the kernel has them.
  // The buffer is still freed with free().
  MemoryPreferHugePages(*out, n);
  MemoryFaultIn(*out, n);
  return true;
}

// XtMalloc ends the program when memory runs out, so the result needs no check. Zeroing makes the
// record valid for ImageRelease from the start.
RasterImage* NewRecord() {
  RasterImage* im = reinterpret_cast<RasterImage*>(XtMalloc(sizeof(RasterImage)));
  memset(im, 0, sizeof *im);
  im->references = 1;
  return im;
}

// Sides come from files; refuse what the X protocol cannot address before
// anything is allocated.
bool SidesAcceptable(int width, int height) {
  if (width >= 0 && height >= 0 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE) return true;
  fprintf(stderr, "Picture size %d x %d is outside 1..%d\n", width, height, IMAGE_MAX_SIDE);
  return false;
}

}  // namespace

RasterImage* ImageCreateRgb(int width, int height) {
  if (!SidesAcceptable(width, height)) return nullptr;
  RasterImage* im = NewRecord();
  im->bytesPerPixel = 3;
  im->width = width;
  im->height = height;
  if (!AllocPixels(width, height, 3, &im->pixels)) {
    ImageRelease(im);
    return nullptr;
  }
  return im;
}

RasterImage* ImageCreateMapped(int width, int height, int colors) {
  if (!SidesAcceptable(width, height)) return nullptr;
  if (colors < 0 || colors > IMAGE_MAX_MAP) {
    fprintf(stderr, "Colour map of %d entries is outside 0..%d\n", colors, IMAGE_MAX_MAP);
    return nullptr;
  }
  // Zero sides give a bare record without a pixel buffer. The real sides and pixel size are filled
  // in next.
  RasterImage* im = ImageCreateRgb(0, 0);
  // No colours means RGB with 3 bytes, 256 colours still fit 1 byte, and 257 need 2. ImageIndexAt
  // derives the same widths from mapSize, so the two must agree.
  im->bytesPerPixel = colors == 0 ? 3 : colors <= 256 ? 1 : 2;
  im->width = width;
  im->height = height;
  if (!AllocPixels(width, height, im->bytesPerPixel, &im->pixels)) {
    ImageRelease(im);
    return nullptr;
  }
  if (colors != 0)
    im->mapColors = reinterpret_cast<unsigned char*>(XtMalloc(static_cast<Cardinal>(colors) * 3));
  im->mapSize = colors;
  return im;
}

RasterImage* ImageCreateBilevel(int width, int height) {
  RasterImage* im = ImageCreateMapped(width, height, 2);
  if (!im) return nullptr;
  im->bilevelMap = 1;
  // Index 0 is black and index 1 is white.
  static const unsigned char map[6] = {0, 0, 0, 255, 255, 255};
  memcpy(im->mapColors, map, sizeof map);
  return im;
}

RasterImage* ImageCreateGrey(int width, int height) {
  RasterImage* im = ImageCreateMapped(width, height, 256);
  if (!im) return nullptr;
  im->greyMap = 1;
  // Entry i is the grey (i, i, i), so an index is also its brightness.
  for (int i = 0; i < 256; i++) memset(im->mapColors + i * 3, i, 3);
  return im;
}

// Replaces any earlier mask, so old pointers to it become invalid. The new bytes are not
// initialised.
unsigned char* ImageAllocMask(RasterImage* im) {
  XtFree(reinterpret_cast<char*>(im->mask));
  AllocPixels(im->width, im->height, 1, &im->mask);
  return im->mask;
}

void ImageRelease(RasterImage* im) {
  if (!im) return;
  if (--im->references > 0) return;
  if (im->mapSize > 0) XtFree(reinterpret_cast<char*>(im->mapColors));
  FreePixels(im);
  XtFree(reinterpret_cast<char*>(im->mask));
  XtFree(reinterpret_cast<char*>(im));
}

bool ImageIndexesValid(const RasterImage* im) {
  // RGB pixels are colours rather than indexes, so there is nothing to check.
  if (im->mapSize == 0) return true;
  size_t n = static_cast<size_t>(im->width) * static_cast<size_t>(im->height);
  for (size_t i = 0; i < n; i++)
    if (ImageIndexAt(im, i) >= static_cast<unsigned>(im->mapSize)) return false;
  return true;
}
