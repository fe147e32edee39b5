/*
 * Shrinks a picture's colour map in place to the entries its pixels use. One pass marks the used
 * indexes in a table, which then becomes the translation from old to new index while the map is
 * packed. A last pass rewrites the pixels, going from two bytes to one when at most 256 entries
 * remain.
 */
#include <cstring>
#include <vector>

#include "image/Image.h"
#include "image/ImageCompact.h"

void ImageCompactMap(RasterImage* im) {
  // RGB pictures have mapSize 0 and leave here too.
  if (im->mapSize <= 2 || im->mapCompact) return;
  const int oldSize = im->mapSize;
  const size_t total = static_cast<size_t>(im->width) * static_cast<size_t>(im->height);
  if (total == 0) return;
  std::vector<int> table(static_cast<size_t>(oldSize), -1);
  int count = 0;
  for (size_t i = 0; i < total; i++) {
    unsigned v = ImageIndexAt(im, i);
    if (v >= static_cast<unsigned>(oldSize))
      continue;  // only unchecked outside data; mapped to 0 below
    if (table[v] < 0) {
      table[v] = 0;
      // Stops scanning as soon as every entry has been seen.
      if (++count == oldSize) {
        im->mapCompact = 1;
        return;
      }
    }
  }
  if (count == oldSize) {
    im->mapCompact = 1;
    return;
  }
  unsigned char* map =
      reinterpret_cast<unsigned char*>(XtCalloc(static_cast<Cardinal>(count ? count : 1), 3));
  int next = 0;
  for (int i = 0; i < oldSize; i++) {
    if (table[static_cast<size_t>(i)] < 0) continue;
    memcpy(map + next * 3, im->mapColors + i * 3, 3);
    // Entries keep their order: if only 2 and 5 are used, they become 0 and 1.
    table[static_cast<size_t>(i)] = next++;
  }
  if (oldSize <= 256) {
    for (size_t i = 0; i < total; i++) {
      unsigned v = im->pixels[i];
      im->pixels[i] = static_cast<unsigned char>(v < static_cast<unsigned>(oldSize) ? table[v] : 0);
    }
  } else if (count > 256) {
    uint16_t* p = reinterpret_cast<uint16_t*>(im->pixels);
    for (size_t i = 0; i < total; i++)
      p[i] = static_cast<uint16_t>(p[i] < static_cast<unsigned>(oldSize) ? table[p[i]] : 0);
  } else {
    const uint16_t* src = reinterpret_cast<const uint16_t*>(im->pixels);
    unsigned char* dst = im->pixels;
    // Byte i is written after 16-bit value i is read: writes never overtake.
    for (size_t i = 0; i < total; i++) {
      uint16_t v = src[i];
      dst[i] = static_cast<unsigned char>(v < static_cast<unsigned>(oldSize) ? table[v] : 0);
    }
    if (total)
      im->pixels = reinterpret_cast<unsigned char*>(
          XtRealloc(reinterpret_cast<char*>(im->pixels), static_cast<Cardinal>(total)));
    // ImageIndexAt picks the index width from mapSize, so the narrowed pixels and the smaller
    // mapSize set below belong together.
    im->bytesPerPixel = 1;
  }
  XtFree(reinterpret_cast<char*>(im->mapColors));
  im->mapColors = map;
  im->mapSize = count;
  im->mapCompact = 1;
  // With entries dropped, an index no longer equals its grey level.
  im->greyMap = 0;
}
