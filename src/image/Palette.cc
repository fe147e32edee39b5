/*
 * Turns X colours into pixel values and back, with one palette for each display and colormap it
 * manages. On TrueColor and DirectColor visuals a pixel is computed from channel shifts and
 * ranges; on the others two hashes, by rounded colour and by pixel, lead to the same cells. A
 * colour the hash lacks gets a new cell, or the nearest existing one when none can be had. A
 * cell's place in the colour hash follows from its colour, so it is unlinked before a change and
 * inserted again after. PaletteFree leaves the colormap itself alone; PaletteColormapRelease takes
 * that afterwards.
 */
#include "image/Palette.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Busy.h"
#include "app/Util.h"
#include "image/TreeHash.h"

// For XESetCloseDisplay; it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

// New bindings go in at the head and PaletteForColormap stops at the first match, so the newest
// wins if two share a display and colormap. The bitmap palette is not in this list.
PaletteBinding* paletteList = nullptr;
namespace {

// The default palette used last, a shortcut past the list walk. With several displays open it may
// belong to another one, so its display is compared before use.
ColorPalette* defaultPalette = nullptr;
ColorPalette* bitmapPalette = nullptr;

// Read-only colormaps of closed canvases, kept for the next canvas: the
// toolkit caches every colour resource it converts per colormap, for good,
// so a fresh colormap per canvas would grow that cache with each one.
struct SpareColormap {
  Display* dpy;
  Visual* visual;
  Colormap colormap;
};
std::vector<SpareColormap> spareColormaps;
// One limit for all displays and visuals together: a colormap released while eight are held is
// freed at once.
constexpr size_t SPARE_COLORMAPS = 8;

int ForgetSpareColormaps(Display* dpy, XExtCodes*) {
  std::erase_if(spareColormaps, [dpy](const SpareColormap& s) { return s.dpy == dpy; });
  return 0;
}

bool ReadOnlyClass(const Visual* visual) {
  return visual->c_class == TrueColor || visual->c_class == StaticColor ||
         visual->c_class == StaticGray;
}

// A spare leaves the list as it is handed out, so the next caller cannot be given the same one.
Colormap ReadOnlyColormap(Display* dpy, Window root, Visual* visual) {
  for (auto s = spareColormaps.begin(); s != spareColormaps.end(); ++s)
    if (s->dpy == dpy && s->visual == visual) {
      Colormap c = s->colormap;
      spareColormaps.erase(s);
      return c;
    }
  return XCreateColormap(dpy, root, visual, AllocNone);
}

}  // namespace

// Only read-only colormaps are passed on; a writable one would carry one canvas's colours into the
// next. The caller must not use the colormap afterwards: it is either freed or waiting for another
// palette.
void PaletteColormapRelease(Display* dpy, Visual* visual, Colormap colormap) {
  if (!ReadOnlyClass(visual) || spareColormaps.size() >= SPARE_COLORMAPS) {
    XFreeColormap(dpy, colormap);
    return;
  }
  bool known = false;
  for (const SpareColormap& s : spareColormaps) known |= s.dpy == dpy;
  // A closed display takes its spares with it: a later connection may get
  // the same address.
  if (!known)
    if (XExtCodes* codes = XAddExtension(dpy))
      XESetCloseDisplay(dpy, codes->extension, ForgetSpareColormaps);
  spareColormaps.push_back({dpy, visual, colormap});
}

constexpr int PALETTE_BUCKETS = 128;
constexpr unsigned short ROUND_MASK = 0xFF00;

namespace {

// The hashes store PaletteCell pointers but are searched with a plain XColor. One cast serves both
// because the XColor is the first member of PaletteCell; it has to stay there.
int compareCellColor(const void* stored, const void* key) {
  const XColor* a = static_cast<const XColor*>(stored);
  const XColor* b = static_cast<const XColor*>(key);
  if (a->red != b->red) return a->red < b->red ? -1 : 1;
  if (a->green != b->green) return a->green < b->green ? -1 : 1;
  if (a->blue != b->blue) return a->blue < b->blue ? -1 : 1;
  return 0;
}

int compareCellPixel(const void* stored, const void* key) {
  Pixel a = (static_cast<const XColor*>(stored))->pixel,
        b = (static_cast<const XColor*>(key))->pixel;
  return a < b ? -1 : a > b ? 1 : 0;
}

// The hashes do not own their entries: the same cell sits in both, and PaletteFree releases it
// through the cell array or looseCells.
void freeNothing(void*) {}

// Rounded channels are multiples of 256, so summing them would put every
// colour in one bucket; mix the three high bytes instead.
int RgbBucket(const XColor* c) {
  uint32_t h = static_cast<uint32_t>(c->red >> 8) | static_cast<uint32_t>(c->green >> 8) << 8 |
               static_cast<uint32_t>(c->blue >> 8) << 16;
  h *= 2654435761u;
  // The top seven bits give 0 to 127, one value per bucket, so this shift and the mask in
  // PixelBucket must change together with PALETTE_BUCKETS.
  return static_cast<int>(h >> 25);
}
int PixelBucket(Pixel p) { return static_cast<int>(p & 0x7F); }

void RoundColor(XColor* c) {
  c->red &= ROUND_MASK;
  c->green &= ROUND_MASK;
  c->blue &= ROUND_MASK;
}

// Comparing addresses works because CellBatchLoad gives cell i the pixel i, which makes
// reservedIndex a pixel and an array index at once.
bool IsReserved(const ColorPalette* p, const PaletteCell* cell) {
  return p->hasReserved && p->cells && cell == &p->cells[p->reservedIndex];
}

void InsertColor(ColorPalette* p, PaletteCell* cell) {
  // The reserved cell is rewritten by live colour editing; no lookup by
  // colour may find it.
  if (IsReserved(p, cell)) return;
  HashInsert(p->rgbHash, RgbBucket(&cell->color), cell);
}
// Call this while the cell still has the colour it was inserted under. The bucket is worked out
// from that colour, so after a change the search would go to the wrong one.
void UnlinkColor(ColorPalette* p, PaletteCell* cell) {
  HashUnlink(p->rgbHash, RgbBucket(&cell->color), cell);
}

// A recoloured cell may become the nearest, or stop being it, for any colour already answered, so
// the whole cache goes. Zeroing is enough: a valid key has bit 24 set and is never 0.
void NearCacheClear(ColorPalette* p) {
  if (p->nearCache) memset(p->nearCache, 0, sizeof(PaletteNearEntry) * PALETTE_NEAR_CACHE);
}

}  // namespace

// The count drops only on the first taking, so calling this again for a cell in use leaves
// freeCells right.
void PaletteTakeCell(ColorPalette* p, PaletteCell* cell) {
  if (!cell->used) p->freeCells--;
  cell->used = 1;
  cell->stale = 0;
}

namespace {

int MaskShift(unsigned long mask) {
  int s = 0;
  if (!mask) return 0;
  while (!(mask & 1)) {
    mask >>= 1;
    s++;
  }
  return s;
}
// How many values the channel can hold: 0xF800 shifts down to 0x1F, whose five ones double r from
// 1 to 32. An empty mask gives 1, for which PaletteChannelValue yields 0.
int MaskRange(unsigned long mask) {
  int r = 1;
  if (!mask) return 1;
  mask >>= MaskShift(mask);
  while (mask & 1) {
    r <<= 1;
    mask >>= 1;
  }
  return r;
}

// Full scale stays full scale: a 5-bit 31 reads back as 0xFF00, not 0xF800.
unsigned short ExpandChannel(unsigned long v, int range) {
  return static_cast<unsigned short>(PaletteChannelColor(v, range) & ROUND_MASK);
}

// With masks 0xF800, 0x07E0 and 0x001F, red 0xFFFF, green 0x8000 and blue 0 become 31 << 11 | 32
// << 5 | 0, which is 0xFC00.
inline Pixel ComputedPixel(const ColorPalette* p, const XColor* c) {
  return PaletteChannelValue(c->red, p->redRange) << p->redShift |
         PaletteChannelValue(c->green, p->greenRange) << p->greenShift |
         PaletteChannelValue(c->blue, p->blueRange) << p->blueShift;
}

void Bind(ColorPalette* p) {
  PaletteBinding* b = reinterpret_cast<PaletteBinding*>(XtMalloc(sizeof(PaletteBinding)));
  b->display = p->display;
  b->colormap = p->colormap;
  b->palette = p;
  b->next = paletteList;
  paletteList = b;
}

ColorPalette* NewRecord() {
  ColorPalette* p = reinterpret_cast<ColorPalette*>(XtMalloc(sizeof(ColorPalette)));
  memset(p, 0, sizeof *p);
  p->rgbHash = HashTableNew(compareCellColor, freeNothing, PALETTE_BUCKETS);
  p->pixelHash = HashTableNew(compareCellPixel, freeNothing, PALETTE_BUCKETS);
  return p;
}

// DirectColor pixels are computed like TrueColor; its colormap holds
// identity ramps so that a channel value shows as itself.
void StoreDirectRamps(ColorPalette* p) {
  int n = p->cellCount;
  std::vector<XColor> ramp(static_cast<size_t>(n));
  // One entry sets up to three channels, and the flags keep a shorter channel from being written
  // past its end. In a 5-6-5 layout with 64 entries, i = 40 is beyond red and blue, so it stores
  // green alone, at pixel 40 << 5.
  for (int i = 0; i < n; i++) {
    XColor& c = ramp[static_cast<size_t>(i)];
    c.pixel = 0;
    c.flags = 0;
    c.red = c.green = c.blue = 0;
    if (i < p->redRange) {
      c.pixel |= static_cast<unsigned long>(i) << p->redShift;
      c.red = PaletteChannelColor(static_cast<unsigned long>(i), p->redRange);
      c.flags |= DoRed;
    }
    if (i < p->greenRange) {
      c.pixel |= static_cast<unsigned long>(i) << p->greenShift;
      c.green = PaletteChannelColor(static_cast<unsigned long>(i), p->greenRange);
      c.flags |= DoGreen;
    }
    if (i < p->blueRange) {
      c.pixel |= static_cast<unsigned long>(i) << p->blueShift;
      c.blue = PaletteChannelColor(static_cast<unsigned long>(i), p->blueRange);
      c.flags |= DoBlue;
    }
  }
  XStoreColors(p->display, p->colormap, ramp.data(), n);
}

// TrueColor and DirectColor pixels are computed from these.
void ChannelLayout(ColorPalette* p, const Visual* visual) {
  p->redShift = MaskShift(visual->red_mask);
  p->greenShift = MaskShift(visual->green_mask);
  p->blueShift = MaskShift(visual->blue_mask);
  p->redRange = MaskRange(visual->red_mask);
  p->greenRange = MaskRange(visual->green_mask);
  p->blueRange = MaskRange(visual->blue_mask);
}

// Cells count - b from b on start as the default colormap's colours (white
// past its end), are stored into a private colormap and become known cells.
void CellBatchLoad(ColorPalette* p, Screen* scr, int b, int count) {
  Display* dpy = p->display;
  int defEntries = DefaultVisualOfScreen(scr)->map_entries;
  XColor batch[256];
  int known = 0;
  for (int i = 0; i < count; i++) {
    batch[i].pixel = static_cast<unsigned long>(b + i);
    batch[i].flags = DoRed | DoGreen | DoBlue;
    batch[i].pad = 0;
    // The default map may be smaller than this one. With 16 default entries and 256 cells, cells 0
    // to 15 are queried and 16 to 255 become white.
    if (b + i < defEntries) {
      known = i + 1;
    } else {
      batch[i].red = batch[i].green = batch[i].blue = 0xFFFF;
    }
  }
  if (known > 0) XQueryColors(dpy, DefaultColormapOfScreen(scr), batch, known);
  for (int i = 0; i < count; i++) batch[i].flags = DoRed | DoGreen | DoBlue;
  // The shared default colormap already shows these colours and is not ours to overwrite. A
  // private one has undefined contents until this store.
  if (!p->defaultMap) XStoreColors(dpy, p->colormap, batch, count);
  for (int i = 0; i < count; i++) {
    PaletteCell* cell = &p->cells[b + i];
    cell->color = batch[i];
    RoundColor(&cell->color);
    cell->used = 0;
    cell->stale = 0;
    HashInsert(p->rgbHash, RgbBucket(&cell->color), cell);
    HashInsert(p->pixelHash, PixelBucket(cell->color.pixel), cell);
  }
}

// A private colormap keeps black and white taken, and one more cell
// reserved.
void ReserveCells(ColorPalette* p, Screen* scr) {
  Pixel black = BlackPixelOfScreen(scr), white = WhitePixelOfScreen(scr);
  bool reserved = false;
  // With black at pixel 0 and white at 1, cell 2 becomes the reserved one, and a map of 256 is
  // left with 253 free cells.
  for (int i = 0; i < p->cellCount; i++) {
    PaletteCell* cell = &p->cells[i];
    if (cell->color.pixel == black || cell->color.pixel == white) {
      PaletteTakeCell(p, cell);
    } else if (!reserved) {
      reserved = true;
      p->reservedIndex = cell->color.pixel;
      PaletteTakeCell(p, cell);
      // The cell leaves the colour hash but stays in pixelHash, so PaletteColorOf can still read
      // it while lookups by colour pass it by.
      UnlinkColor(p, cell);
      p->hasReserved = 1;
    }
  }
}

// PseudoColor and GrayScale: cells the program allocates itself, starting
// from the default colormap's colours.
void CellsBuild(ColorPalette* p, Screen* scr, bool useDefault) {
  if (useDefault) {
    p->colormap = DefaultColormapOfScreen(scr);
    p->defaultMap = 1;
  } else {
    p->colormap = XCreateColormap(p->display, RootWindowOfScreen(scr), p->visual, AllocAll);
  }
  int n = p->cellCount;
  p->cells =
      reinterpret_cast<PaletteCell*>(XtCalloc(static_cast<Cardinal>(n), sizeof(PaletteCell)));
  p->nearCache =
      reinterpret_cast<PaletteNearEntry*>(XtCalloc(PALETTE_NEAR_CACHE, sizeof(PaletteNearEntry)));
  for (int b = 0; b < n; b += 256) CellBatchLoad(p, scr, b, n - b < 256 ? n - b : 256);
  // Set before ReserveCells, because PaletteTakeCell counts down from it.
  p->freeCells = n;
  if (!p->defaultMap) ReserveCells(p, scr);
}

}  // namespace

// With useDefault the screen's own visual and depth are forced; otherwise the shell's are taken,
// and the screen's fill in for a null visual or a zero depth. The palette is bound before it is
// returned, so PaletteForColormap finds it from then on.
ColorPalette* PaletteBuild(Widget shell, Boolean useDefault) {
  Display* dpy = XtDisplay(shell);
  Screen* scr = XtScreen(shell);
  Visual* visual = nullptr;
  Cardinal depth = 0;
  XtVaGetValues(shell, XtNvisual, &visual, XtNdepth, &depth, nullptr);
  if (!visual || useDefault) visual = DefaultVisualOfScreen(scr);
  if (static_cast<int>(depth) <= 0 || useDefault)
    depth = static_cast<Cardinal> DefaultDepthOfScreen(scr);
  Window root = RootWindowOfScreen(scr);

  ColorPalette* p = NewRecord();
  p->display = dpy;
  p->visual = visual;
  p->depth = static_cast<int>(depth);
  int cls = visual->c_class;
  p->indexedPixels = cls != TrueColor && cls != DirectColor;
  p->greyVisual = cls == StaticGray || cls == GrayScale;
  p->cellCount = visual->map_entries;

  if (cls == TrueColor || cls == DirectColor) ChannelLayout(p, visual);
  if (cls == DirectColor) {
    p->fixedCells = 1;
    if (useDefault && visual == DefaultVisualOfScreen(scr)) {
      p->colormap = DefaultColormapOfScreen(scr);
      p->defaultMap = 1;
    } else {
      // AllocAll makes the cells writable but leaves them undefined, so computed pixels show
      // proper colours only once the ramps are stored.
      p->colormap = XCreateColormap(dpy, root, visual, AllocAll);
      StoreDirectRamps(p);
    }
  } else if (cls == TrueColor || cls == StaticGray || cls == StaticColor) {
    p->fixedCells = 1;
    p->colormap = ReadOnlyColormap(dpy, root, visual);
  } else {
    p->fixedCells = 0;
    CellsBuild(p, scr, useDefault);
  }
  Bind(p);
  return p;
}

ColorPalette* PaletteNewPrivate(Widget w) { return PaletteBuild(WidgetShellOf(w), False); }

// One per display: the first connection of the start-up stays open beside
// the real one, and tests open several servers.
ColorPalette* PaletteDefaultMap(Widget w) {
  Display* dpy = XtDisplay(w);
  if (defaultPalette && defaultPalette->display == dpy) return defaultPalette;
  for (PaletteBinding* b = paletteList; b; b = b->next)
    if (b->palette->defaultSingleton && b->display == dpy) return defaultPalette = b->palette;
  defaultPalette = PaletteBuild(WidgetShellOf(w), True);
  defaultPalette->defaultSingleton = 1;
  return defaultPalette;
}

// Built on first use and shared by all displays, since it has no display or colormap. Pixel 0 is
// white and 1 is black, and no cell is free, so other colours go to the nearer of the two: grey
// 0x8000 is 127 from white and 128 from black in each channel, and becomes pixel 0.
ColorPalette* PaletteBitmap() {
  if (bitmapPalette) return bitmapPalette;
  ColorPalette* p = NewRecord();
  p->greyVisual = 1;
  p->indexedPixels = 1;
  p->cellCount = 2;
  p->depth = 1;
  p->cells = reinterpret_cast<PaletteCell*>(XtCalloc(2, sizeof(PaletteCell)));
  p->nearCache =
      reinterpret_cast<PaletteNearEntry*>(XtCalloc(PALETTE_NEAR_CACHE, sizeof(PaletteNearEntry)));
  for (int i = 0; i < 2; i++) {
    PaletteCell* cell = &p->cells[i];
    cell->color.pixel = static_cast<unsigned long>(i);
    cell->color.red = cell->color.green = cell->color.blue = i == 0 ? 0xFFFF : 0;
    cell->color.flags = DoRed | DoGreen | DoBlue;
    cell->used = 1;
    HashInsert(p->rgbHash, RgbBucket(&cell->color), cell);
    HashInsert(p->pixelHash, PixelBucket(cell->color.pixel), cell);
  }
  p->freeCells = 0;
  bitmapPalette = p;
  return p;
}

namespace {

// The array doubles from 64 and may move, but it holds only pointers. The cells stay where they
// are, so the hashes and lastCell remain valid.
void AddLooseCell(ColorPalette* p, PaletteCell* cell) {
  if (p->looseCount == p->looseCapacity) {
    p->looseCapacity = p->looseCapacity ? p->looseCapacity * 2 : 64;
    p->looseCells = reinterpret_cast<PaletteCell**>(XtRealloc(
        reinterpret_cast<char*>(p->looseCells),
        static_cast<Cardinal>(sizeof(PaletteCell*) * static_cast<size_t>(p->looseCapacity))));
  }
  p->looseCells[p->looseCount++] = cell;
}

// Nearest cell by squared 8-bit distance, lowest index on ties; the reserved
// cell is never an answer. Answers are cached until a cell changes colour.
Pixel NearestPixel(ColorPalette* p, const XColor* color) {
  int r = color->red >> 8, g = color->green >> 8, b = color->blue >> 8;
  uint32_t key = 0x1000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
                 static_cast<uint32_t>(b);
  PaletteNearEntry* e = nullptr;
  if (p->nearCache) {
    uint32_t h = (key * 2654435761u) >> 20;  // 12 bits
    // A slot holds one answer, and a colour that falls on the same slot replaces it. Comparing the
    // full key keeps one colour from getting another's answer.
    e = &p->nearCache[h & (PALETTE_NEAR_CACHE - 1)];
    if (e->key == key) return p->cells[e->index].color.pixel;
  }
  long best = -1;
  int bestIndex = 0;
  for (int i = 0; i < p->cellCount; i++) {
    const PaletteCell* c = &p->cells[i];
    if (IsReserved(p, c)) continue;
    long dr = (c->color.red >> 8) - r, dg = (c->color.green >> 8) - g,
         db = (c->color.blue >> 8) - b;
    long d = dr * dr + dg * dg + db * db;
    if (best < 0 || d < best) {
      best = d;
      bestIndex = i;
      if (d == 0) break;
    }
  }
  if (e) {
    e->key = key;
    e->index = static_cast<uint32_t>(bestIndex);
  }
  return p->cells[bestIndex].color.pixel;
}

}  // namespace

// For a colour the caller has just failed to find in the colour hash; the pixel comes back in
// color->pixel. Fixed maps ask the server, the default map asks it for a shared cell, and a
// private map recolours its first unused cell. The last two fall back to NearestPixel.
void PaletteNewCell(ColorPalette* p, XColor* color) {
  if (p->fixedCells) {
    // Fixed maps have no cell array, so each colour gets a record of its own, kept in looseCells
    // for PaletteFree.
    PaletteCell* cell = reinterpret_cast<PaletteCell*>(XtMalloc(sizeof(PaletteCell)));
    XColor ask = *color;
    ask.flags = DoRed | DoGreen | DoBlue;
    ask.pixel = 0;
    if (p->display) XAllocColor(p->display, p->colormap, &ask);
    color->pixel = ask.pixel;
    // Filed under the colour asked for, not the one the server settled on. Asking for the same
    // colour again then hits the hash and saves a round trip.
    cell->color = *color;
    RoundColor(&cell->color);
    cell->color.pixel = ask.pixel;
    cell->color.flags = DoRed | DoGreen | DoBlue;
    cell->used = 1;
    cell->stale = 0;
    HashInsert(p->rgbHash, RgbBucket(&cell->color), cell);
    HashInsert(p->pixelHash, PixelBucket(cell->color.pixel), cell);
    AddLooseCell(p, cell);
    return;
  }
  if (p->defaultMap && p->freeCells > 0) {
    // Cells of the shared default map belong to every client: ask the server
    // for a shared cell, and fall back to the nearest one when it has none.
    XColor ask = *color;
    RoundColor(&ask);
    ask.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(p->display, p->colormap, &ask) &&
        ask.pixel < static_cast<Pixel>(p->cellCount)) {
      // The server's pixel serves as the array index, hence the range check above. The cell takes
      // the rounded requested colour, so that the next lookup for it succeeds.
      PaletteCell* cell = &p->cells[ask.pixel];
      UnlinkColor(p, cell);
      cell->color.red = color->red & ROUND_MASK;
      cell->color.green = color->green & ROUND_MASK;
      cell->color.blue = color->blue & ROUND_MASK;
      PaletteTakeCell(p, cell);
      InsertColor(p, cell);
      NearCacheClear(p);
      color->pixel = cell->color.pixel;
    } else {
      color->pixel = NearestPixel(p, color);
    }
    return;
  }
  if (p->freeCells <= 0) {
    color->pixel = NearestPixel(p, color);
    return;
  }
  for (int i = 0; i < p->cellCount; i++) {
    PaletteCell* cell = &p->cells[i];
    if (cell->used) continue;
    color->pixel = cell->color.pixel;
    UnlinkColor(p, cell);
    cell->color.red = color->red & ROUND_MASK;
    cell->color.green = color->green & ROUND_MASK;
    cell->color.blue = color->blue & ROUND_MASK;
    cell->color.flags = DoRed | DoGreen | DoBlue;
    PaletteTakeCell(p, cell);
    // The server gets the rounded colour, so the screen agrees with the hash: red 0x12AB is shown
    // and filed as 0x1200.
    if (p->display) XStoreColor(p->display, p->colormap, &cell->color);
    InsertColor(p, cell);
    NearCacheClear(p);
    return;
  }
  color->pixel = NearestPixel(p, color);
}

// The pixel goes to out in either case. The result is the cell when the colour was already known,
// and null when PaletteNewCell had to supply the pixel, so null is not a failure.
PaletteCell* PaletteExactCell(ColorPalette* p, XColor* color, Pixel* out) {
  XColor key = *color;
  RoundColor(&key);
  PaletteCell* cell = static_cast<PaletteCell*>(HashLookup(p->rgbHash, RgbBucket(&key), &key));
  if (cell) {
    if (!cell->used) PaletteTakeCell(p, cell);
    *out = cell->color.pixel;
    return cell;
  }
  PaletteNewCell(p, color);
  *out = color->pixel;
  return nullptr;
}

Pixel PalettePixelOf(ColorPalette* p, XColor* color) {
  if (!p->indexedPixels) return ComputedPixel(p, color);
  PaletteCell* last = p->lastCell;
  // Cells found by lookup hold rounded channels, so this shortcut serves only colours whose low
  // bytes are 0. Red 0x1234 never equals the stored 0x1200 and goes through the hash each time.
  if (last && last->color.red == color->red && last->color.green == color->green &&
      last->color.blue == color->blue) {
    color->pixel = last->color.pixel;
    return color->pixel;
  }
  p->lastCell = PaletteExactCell(p, color, &color->pixel);
  return color->pixel;
}

void PaletteAllocPixels(ColorPalette* p, XColor* colors, int count, Pixel* pixels) {
  if (count <= 0) return;
  if (!p->indexedPixels) {
    for (int i = 0; i < count; i++) pixels[i] = ComputedPixel(p, &colors[i]);
    return;
  }
  // Two passes, so that exact matches are claimed before any new cell is made. Otherwise a missing
  // first colour could recolour the very unused cell that a later colour in the list matches.
  std::vector<unsigned char> done(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; i++) {
    XColor key = colors[i];
    RoundColor(&key);
    PaletteCell* cell = static_cast<PaletteCell*>(HashLookup(p->rgbHash, RgbBucket(&key), &key));
    if (!cell) continue;
    if (!cell->used) PaletteTakeCell(p, cell);
    pixels[i] = cell->color.pixel;
    done[static_cast<size_t>(i)] = 1;
  }
  bool gaveReserved = false;
  for (int i = 0; i < count; i++) {
    if (!done[static_cast<size_t>(i)]) {
      XColor key = colors[i];
      RoundColor(&key);
      // Looked up again because an earlier round of this loop may have made the cell: a colour
      // listed twice gets one cell, not two.
      PaletteCell* cell = static_cast<PaletteCell*>(HashLookup(p->rgbHash, RgbBucket(&key), &key));
      if (cell) {
        if (!cell->used) PaletteTakeCell(p, cell);
        pixels[i] = cell->color.pixel;
      } else {
        PaletteNewCell(p, &colors[i]);
        pixels[i] = colors[i].pixel;
      }
    }
    if (p->hasReserved && pixels[i] == p->reservedIndex) gaveReserved = true;
  }
  // Lookups never hand out the reserved cell; should one ever have, the
  // reservation moves to the first free cell.
  if (gaveReserved && p->cells) {
    for (int i = 0; i < p->cellCount; i++)
      if (!p->cells[i].used) {
        PaletteCell* old = &p->cells[p->reservedIndex];
        UnlinkColor(p, &p->cells[i]);
        // The index moves before the old cell is inserted again, because InsertColor skips
        // whichever cell is reserved at that moment.
        p->reservedIndex = p->cells[i].color.pixel;
        PaletteTakeCell(p, &p->cells[i]);
        InsertColor(p, old);
        break;
      }
  }
}

// The result belongs to the palette code, and on computed visuals it is one static record that the
// next call overwrites, so copy it to keep it. An indexed pixel without a cell gives null.
XColor* PaletteColorOf(ColorPalette* p, Pixel pixel) {
  if (!p->indexedPixels) {
    static XColor c;
    c.red = ExpandChannel((pixel >> p->redShift) & static_cast<unsigned long>(p->redRange - 1),
                          p->redRange);
    c.green = ExpandChannel(
        (pixel >> p->greenShift) & static_cast<unsigned long>(p->greenRange - 1), p->greenRange);
    c.blue = ExpandChannel((pixel >> p->blueShift) & static_cast<unsigned long>(p->blueRange - 1),
                           p->blueRange);
    return &c;
  }
  XColor key;
  key.pixel = pixel;
  PaletteCell* cell = static_cast<PaletteCell*>(HashLookup(p->pixelHash, PixelBucket(pixel), &key));
  if (!cell) {
    printf("Shouldn't happen\n");
    return nullptr;
  }
  // The server's colour may have changed since the cell was filed, so it is read back now and the
  // cell moves to the bucket of its new colour.
  if (cell->stale) {
    UnlinkColor(p, cell);
    XColor q;
    q.pixel = cell->color.pixel;
    if (p->display)
      XQueryColor(p->display, p->colormap, &q);
    else
      q = cell->color;
    cell->color.red = q.red & ROUND_MASK;
    cell->color.green = q.green & ROUND_MASK;
    cell->color.blue = q.blue & ROUND_MASK;
    InsertColor(p, cell);
    cell->stale = 0;
    NearCacheClear(p);
  }
  return &cell->color;
}

// Only asks: no cell is taken or made. False means the colour has no cell, and out is then left
// unset; computed visuals always succeed.
Boolean PaletteMatchColor(ColorPalette* p, XColor* color, Pixel* out) {
  if (!p->indexedPixels) {
    *out = ComputedPixel(p, color);
    return True;
  }
  XColor key = *color;
  RoundColor(&key);
  PaletteCell* cell = static_cast<PaletteCell*>(HashLookup(p->rgbHash, RgbBucket(&key), &key));
  if (!cell) return False;
  *out = cell->color.pixel;
  return True;
}

Pixel PaletteReservedPixel(ColorPalette* p) { return p->reservedIndex; }

// Costs no round trip, as the query waits until PaletteColorOf next wants this pixel. Fixed maps
// are left out, and so is the bitmap palette, which has no display to ask.
void PaletteMarkStale(ColorPalette* p, Pixel pixel) {
  if (!p->indexedPixels || p->fixedCells || !p->display) return;
  XColor key;
  key.pixel = pixel;
  PaletteCell* cell = static_cast<PaletteCell*>(HashLookup(p->pixelHash, PixelBucket(pixel), &key));
  if (cell) cell->stale = 1;
}

// The screen changes at once, but the cell is only flagged; its recorded colour and hash place
// follow at the next PaletteColorOf for this pixel. Fixed maps, the shared default map and the
// bitmap palette return False with color untouched.
Boolean PaletteStoreColor(ColorPalette* p, Pixel pixel, XColor* color) {
  if (p->fixedCells || p->defaultMap || !p->display || !p->cells) return False;
  color->pixel = pixel;
  color->flags = DoRed | DoGreen | DoBlue;
  XStoreColor(p->display, p->colormap, color);
  XColor key;
  key.pixel = pixel;
  PaletteCell* cell = static_cast<PaletteCell*>(HashLookup(p->pixelHash, PixelBucket(pixel), &key));
  if (cell) cell->stale = 1;
  return True;
}

ColorPalette* PaletteForColormap(Display* d, Colormap c) {
  // The bitmap palette has no binding, so this reserved colormap value stands for it on any
  // display.
  if (c == static_cast<Colormap>(-1)) return PaletteBitmap();
  for (PaletteBinding* b = paletteList; b; b = b->next)
    if (b->colormap == c && b->display == d) return b->palette;
  return nullptr;
}

ColorPalette* PaletteOfWidget(Widget w, Colormap c) { return PaletteForColormap(XtDisplay(w), c); }

namespace {

void paletteUserDestroyCallback(Widget w, XtPointer client, XtPointer) {
  ColorPalette* p = static_cast<ColorPalette*>(client);
  for (PaletteUser** u = &p->users; *u; u = &(*u)->next) {
    if ((*u)->widget == w) {
      PaletteUser* dead = *u;
      *u = dead->next;
      XtFree(reinterpret_cast<char*>(dead));
      return;
    }
  }
}

}  // namespace

// The record lasts until the widget is destroyed or the palette freed, whichever comes first. The
// last widget's going does not free the palette.
void PaletteAddWidget(ColorPalette* p, Widget w) {
  PaletteUser* u = reinterpret_cast<PaletteUser*>(XtMalloc(sizeof(PaletteUser)));
  u->widget = w;
  u->next = p->users;
  p->users = u;
  XtAddCallback(w, XtNdestroyCallback, paletteUserDestroyCallback, p);
}

void PaletteFree(ColorPalette* p) {
  if (!p) return;
  HashTableFree(p->rgbHash);
  HashTableFree(p->pixelHash);
  XtFree(reinterpret_cast<char*>(p->cells));
  for (int i = 0; i < p->looseCount; i++) XtFree(reinterpret_cast<char*>(p->looseCells[i]));
  XtFree(reinterpret_cast<char*>(p->looseCells));
  XtFree(reinterpret_cast<char*>(p->nearCache));
  for (PaletteBinding** b = &paletteList; *b; b = &(*b)->next) {
    if ((*b)->palette == p) {
      PaletteBinding* dead = *b;
      *b = dead->next;
      XtFree(reinterpret_cast<char*>(dead));
      break;
    }
  }
  // Widgets may outlive the palette. Their callbacks must go too, or a later destruction would run
  // one with a pointer to freed memory.
  while (PaletteUser* u = p->users) {
    p->users = u->next;
    XtRemoveCallback(u->widget, XtNdestroyCallback, paletteUserDestroyCallback, p);
    XtFree(reinterpret_cast<char*>(u));
  }
  if (p == defaultPalette) {
    defaultPalette = nullptr;
    // Another display's default palette may still be bound; any one will do here, because
    // PaletteDefaultMap compares the display before using it.
    for (PaletteBinding* b = paletteList; b; b = b->next)
      if (b->palette->defaultSingleton) defaultPalette = b->palette;
  }
  if (p == bitmapPalette) bitmapPalette = nullptr;
  XtFree(reinterpret_cast<char*>(p));
}
