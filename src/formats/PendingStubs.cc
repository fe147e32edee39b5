// Stand-in until the colour reduction lands: exact maps up to n colours,
// else a fixed 3-3-2 cube. Weak, so the real one replaces it.
#include <cstring>
#include <map>

#include "image/Image.h"

// Turns an image into one with at most 256 palette entries, or hands it back untouched if it is
// bilevel or its map already has fewer than n entries. A first pass numbers the distinct colours
// in order of first appearance and a second looks up each pixel's number; meeting colour n + 1
// jumps to the fixed cube, or returns null if exactOnly is set. The cube index packs the top 3, 3
// and 2 bits: (200, 100, 50) gives 6 << 5 | 3 << 2 | 0 = 204, whose entry is (218, 109, 0). When a
// new image is returned, the mask has moved to it and the input is released; otherwise the caller
// still owns the input.
__attribute__((weak)) RasterImage* ImageReduceColors(RasterImage* image, int n, int exactOnly) {
  if (image->bilevelMap || (image->mapSize != 0 && image->mapSize < n)) return image;
  size_t count = (size_t)image->width * (size_t)image->height;
  std::map<unsigned, unsigned> seen;
  for (int y = 0; y < image->height; y++)
    for (int x = 0; x < image->width; x++) {
      const unsigned char* c = ImagePixelColor(image, x, y);
      unsigned key = (unsigned)c[0] << 16 | (unsigned)c[1] << 8 | c[2];
      if (!seen.count(key)) {
        if ((int)seen.size() >= n) goto tooMany;
        seen.emplace(key, (unsigned)seen.size());
      }
    }
  {
    RasterImage* out = ImageCreateMapped(image->width, image->height, (int)seen.size());
    for (auto& [key, index] : seen) {
      out->mapColors[3 * index] = (unsigned char)(key >> 16);
      out->mapColors[3 * index + 1] = (unsigned char)(key >> 8);
      out->mapColors[3 * index + 2] = (unsigned char)key;
    }
    size_t i = 0;
    for (int y = 0; y < image->height; y++)
      for (int x = 0; x < image->width; x++, i++) {
        const unsigned char* c = ImagePixelColor(image, x, y);
        ImageSetIndexAt(out, i, seen[(unsigned)c[0] << 16 | (unsigned)c[1] << 8 | c[2]]);
      }
    out->mapCompact = 1;
    out->mask = image->mask;
    image->mask = nullptr;
    ImageRelease(image);
    return out;
  }
tooMany:
  if (exactOnly) return nullptr;
  {
    RasterImage* out = ImageCreateMapped(image->width, image->height, 256);
    for (int i = 0; i < 256; i++) {
      out->mapColors[3 * i] = (unsigned char)((i >> 5) * 255 / 7);
      out->mapColors[3 * i + 1] = (unsigned char)(((i >> 2) & 7) * 255 / 7);
      out->mapColors[3 * i + 2] = (unsigned char)((i & 3) * 255 / 3);
    }
    size_t i = 0;
    for (int y = 0; y < image->height; y++)
      for (int x = 0; x < image->width; x++, i++) {
        const unsigned char* c = ImagePixelColor(image, x, y);
        out->pixels[i] = (unsigned char)((c[0] >> 5) << 5 | (c[1] >> 5) << 2 | c[2] >> 6);
      }
    (void)count;
    out->mask = image->mask;
    image->mask = nullptr;
    ImageRelease(image);
    return out;
  }
}
