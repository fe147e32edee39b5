// Colour reduction: an exact map when the picture has few enough colours,
// else a median cut over a 5-5-5 histogram.
#pragma once

#include <cstdint>

#include "image/Image.h"

// Cells of the 32768-entry histogram: (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3).
constexpr int QUANT_CELLS = 32768;
constexpr int QUANT_MAX_COLORS = 32768;

struct QuantColorEntry {
  uint16_t index;
  unsigned char r, g, b;
};

typedef int (*QuantCellCompare)(const void* a, const void* b);

struct QuantBox {
  uint16_t* cellIds;
  uint16_t cellIdCount;
  QuantCellCompare compare;
  uint32_t pixelTotal;
  QuantBox* prev;
  QuantBox* next;
};

// Returns the image itself when it needs no reduction, a new mapped image
// (consuming the input and taking its mask), or NULL when exactOnly is set
// and the picture has more than n colours.
RasterImage* ImageReduceColors(RasterImage* image, int n, int exactOnly);

// Computes a box's total and sort order and links it into the split list.
void QuantBoxInsert(int* histogram, QuantBox** head, QuantBox** tail, QuantBox* box);
