// Colormap manager: one palette per (display, colormap) turning colours into
// pixels and back for one visual.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>

struct TreeHashTable;

struct PaletteCell {
  XColor color;  // channels rounded to 8 bits; flags DoRed|DoGreen|DoBlue
  unsigned char used;
  unsigned char stale;
};

struct PaletteUser {
  Widget widget;
  PaletteUser* next;
};

struct ColorPalette;

struct PaletteBinding {
  Display* display;
  Colormap colormap;
  ColorPalette* palette;
  PaletteBinding* next;
};

// Answers of the nearest-colour rule on a full map, keyed by 24-bit colour.
struct PaletteNearEntry {
  uint32_t key;  // 0x1000000 | rgb24 when valid, 0 when empty
  uint32_t index;
};
constexpr int PALETTE_NEAR_CACHE = 4096;

struct ColorPalette {
  int greyVisual;
  int defaultMap;
  int indexedPixels;
  int cellCount;
  int fixedCells;
  Display* display;
  Colormap colormap;
  Visual* visual;
  int depth;
  TreeHashTable* rgbHash;
  TreeHashTable* pixelHash;
  PaletteCell* cells;
  Pixel reservedIndex;
  int redShift, greenShift, blueShift;
  int redRange, greenRange, blueRange;
  int freeCells;
  PaletteCell* lastCell;
  PaletteUser* users;
  // Beyond the shared fields.
  PaletteNearEntry* nearCache;  // nearest-colour answers on a full writable map
  PaletteCell** looseCells;     // cells allocated one by one (read-only maps)
  int looseCount, looseCapacity;
  int hasReserved;       // reservedIndex names a cell kept out of lookups
  int defaultSingleton;  // built by PaletteDefaultMap for its display
};

extern PaletteBinding* paletteList;

// TrueColor channels, for the palette and for the picture transfers alike.
// The 16-bit colour of a channel value: full scale stays full scale.
inline unsigned short PaletteChannelColor(unsigned long value, int range) {
  if (range <= 1) return 0;
  return static_cast<unsigned short>(value * 65535UL / static_cast<unsigned long>(range - 1));
}
// The channel value of a 16-bit colour.
inline unsigned long PaletteChannelValue(unsigned long color, int range) {
  return (color * static_cast<unsigned long>(range)) >> 16;
}

ColorPalette* PaletteNewPrivate(Widget w);
ColorPalette* PaletteDefaultMap(Widget w);
ColorPalette* PaletteBitmap();
void PaletteAllocPixels(ColorPalette* p, XColor* colors, int count, Pixel* pixels);
Pixel PalettePixelOf(ColorPalette* p, XColor* color);
XColor* PaletteColorOf(ColorPalette* p, Pixel pixel);
Boolean PaletteMatchColor(ColorPalette* p, XColor* color, Pixel* out);
Pixel PaletteReservedPixel(ColorPalette* p);
void PaletteMarkStale(ColorPalette* p, Pixel pixel);
Boolean PaletteStoreColor(ColorPalette* p, Pixel pixel, XColor* color);
ColorPalette* PaletteForColormap(Display* d, Colormap c);
ColorPalette* PaletteOfWidget(Widget w, Colormap c);
void PaletteAddWidget(ColorPalette* p, Widget w);
void PaletteFree(ColorPalette* p);
// For a canvas's own colormap once its palette is freed: a read-only one is
// kept for the next canvas on that visual, any other freed.
void PaletteColormapRelease(Display* dpy, Visual* visual, Colormap colormap);

// Internal steps, visible for tests.
ColorPalette* PaletteBuild(Widget shell, Boolean useDefault);
void PaletteNewCell(ColorPalette* p, XColor* color);
PaletteCell* PaletteExactCell(ColorPalette* p, XColor* color, Pixel* out);
void PaletteTakeCell(ColorPalette* p, PaletteCell* cell);
