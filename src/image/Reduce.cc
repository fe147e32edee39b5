/*
 * Reduces a picture to a map of at most n colours. One pass over the pixels fills a 5-5-5
 * histogram and, alongside it, a table of exact colours that stops growing at n + 1. If no more
 * than n turned up, the table becomes the map and no colour changes; otherwise the occupied
 * histogram cells are split into boxes by median cut and each pixel takes the colour of its box.
 * The boxes sit in a list ordered so that its head is the next one to cut. The input is released
 * only once a result exists, so a failure leaves it with the caller.
 */
#include "image/Reduce.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Parallel.h"
#include "app/Util.h"
#include "image/TreeHash.h"

namespace {

// A cell number packs three 5-bit levels: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4.
// Each of these takes one level back out, as 0 to 31.
inline int RedLevel(unsigned c) { return static_cast<int>(c >> 10) & 31; }
inline int GreenLevel(unsigned c) { return static_cast<int>(c >> 5) & 31; }
inline int BlueLevel(unsigned c) { return static_cast<int>(c) & 31; }
// Dropping the low three bits of each byte puts 512 neighbouring colours into one cell: 200, 100,
// 50 gives the levels 25, 12, 6 and the cell 25 * 1024 + 12 * 32 + 6 = 25990.
inline unsigned CellOf(const unsigned char* rgb) {
  return static_cast<unsigned>(rgb[0] >> 3) << 10 | static_cast<unsigned>(rgb[1] >> 3) << 5 |
         static_cast<unsigned>(rgb[2] >> 3);
}

}  // namespace

// Cell numbers are distinct, so these orders are total and never tie.
#define QUANT_COMPARATOR(name, A, B, C)                                                    \
  static int name(const void* pa, const void* pb) {                                        \
    unsigned a = *static_cast<const uint16_t*>(pa), b = *static_cast<const uint16_t*>(pb); \
    if (A(a) != A(b)) return A(a) < A(b) ? -1 : 1;                                         \
    if (B(a) != B(b)) return B(a) < B(b) ? -1 : 1;                                         \
    return C(a) < C(b) ? -1 : 1;                                                           \
  }
// The letters give the order of comparison. After a sort by the first axis, a cut at any position
// splits the box along that axis, and the other two only settle ties.
QUANT_COMPARATOR(compareCellsRgb, RedLevel, GreenLevel, BlueLevel)
QUANT_COMPARATOR(compareCellsRbg, RedLevel, BlueLevel, GreenLevel)
QUANT_COMPARATOR(compareCellsGrb, GreenLevel, RedLevel, BlueLevel)
QUANT_COMPARATOR(compareCellsGbr, GreenLevel, BlueLevel, RedLevel)
QUANT_COMPARATOR(compareCellsBgr, BlueLevel, GreenLevel, RedLevel)
QUANT_COMPARATOR(compareCellsBrg, BlueLevel, RedLevel, GreenLevel)
#undef QUANT_COMPARATOR

namespace {

// Leaves index out of the comparison, so a key with just r, g and b set finds its entry.
int compareColorEntries(const void* stored, const void* key) {
  const QuantColorEntry* a = static_cast<const QuantColorEntry*>(stored);
  const QuantColorEntry* b = static_cast<const QuantColorEntry*>(key);
  if (a->r != b->r) return a->r < b->r ? -1 : 1;
  if (a->g != b->g) return a->g < b->g ? -1 : 1;
  if (a->b != b->b) return a->b < b->b ? -1 : 1;
  return 0;
}

// The entries are slots of a single XtCalloc block, so the table must not free them one by one; a
// NULL in place of this function would make it call free() on each.
void freeColorEntry(void*) {}

}  // namespace

// Bounds and total are worked out afresh from the cells, since a cut changes both. The list runs
// in falling order of pixelTotal, with boxes of fewer than two cells at its end, so a head that
// cannot be cut means that no box can.
void QuantBoxInsert(int* histogram, QuantBox** head, QuantBox** tail, QuantBox* box) {
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  uint32_t total = 0;
  for (unsigned i = 0; i < box->cellIdCount; i++) {
    unsigned c = box->cellIds[i];
    int l[3] = {RedLevel(c), GreenLevel(c), BlueLevel(c)};
    for (int k = 0; k < 3; k++) {
      if (l[k] < lo[k]) lo[k] = l[k];
      if (l[k] > hi[k]) hi[k] = l[k];
    }
    total += static_cast<uint32_t>(histogram[c]);
  }
  box->pixelTotal = total;
  // The sides in levels, of which the longest decides the first sort axis. Sides of 10, 4 and 20
  // for red, green and blue pass R > G, fail G > B and R > B, and end at compareCellsBrg.
  int R = hi[0] - lo[0], G = hi[1] - lo[1], B = hi[2] - lo[2];
  if (R > G) {
    if (G > B)
      box->compare = compareCellsRgb;
    else if (R > B)
      box->compare = compareCellsRbg;
    else
      box->compare = compareCellsBrg;
  } else {
    if (G > B)
      box->compare = R > B ? compareCellsGrb : compareCellsGbr;
    else
      box->compare = compareCellsBgr;
  }

  box->prev = box->next = nullptr;
  if (!*head) {
    *head = *tail = box;
    return;
  }
  QuantBox* before = nullptr;
  // A one-cell box skips the search and goes to the tail, however many pixels it has. With totals
  // 90 and 40 in the list, a box of 50 goes between them; a box of 40 goes after the other 40.
  if (box->cellIdCount >= 2)
    for (QuantBox* b = *head; b; b = b->next)
      if (b->pixelTotal < box->pixelTotal || b->cellIdCount < 2) {
        before = b;
        break;
      }
  if (!before) {
    box->prev = *tail;
    (*tail)->next = box;
    *tail = box;
    return;
  }
  box->next = before;
  box->prev = before->prev;
  if (before->prev)
    before->prev->next = box;
  else
    *head = box;
  before->prev = box;
}

namespace {

void Unlink(QuantBox** head, QuantBox** tail, QuantBox* box) {
  if (box->prev)
    box->prev->next = box->next;
  else
    *head = box->next;
  if (box->next)
    box->next->prev = box->prev;
  else
    *tail = box->prev;
  // Cleared links let the box be inserted again.
  box->prev = box->next = nullptr;
}

// Colour of pixel at offset i as three bytes, through the map when mapped.
inline const unsigned char* ColorAt(const RasterImage* im, size_t i) {
  // A mapSize of 0 marks an RGB picture with three bytes per pixel.
  if (im->mapSize == 0) return im->pixels + i * 3;
  return im->mapColors + static_cast<size_t>(ImageIndexAt(im, i)) * 3;
}

RasterImage* Successor(RasterImage* in, RasterImage* out) {
  out->mask = in->mask;
  // Cleared before the release, so that the mask now held by the result does not go with the
  // input.
  in->mask = nullptr;
  ImageRelease(in);
  return out;
}

}  // namespace

namespace {

void ReduceBusy() { ParallelBusyTick(); }

// The distinct colours met so far, at most n + 1 of them.
struct ExactColours {
  TreeHashTable* table;
  // The table's items point into this array, so it has to stay in place for as long as the table
  // is used.
  QuantColorEntry* entries;
  // Also the index of the next free slot; n + 1 means too many colours for an exact map.
  int found;
};

// One row into the histogram. Until the table holds n + 1 colours every
// pixel is looked up; the previous pixel's colour spares the lookup for runs.
void ReduceCountRow(const RasterImage* image, size_t row, int n, int* hist, ExactColours* ex) {
  const size_t w = static_cast<size_t>(image->width);
  size_t x = 0;
  const unsigned char* prev = nullptr;
  // When found passes n, the exact colours have no further use. The loop stops even in the middle
  // of a row, and the loops below count the rest from the same x.
  for (; x < w && ex->found <= n; x++) {
    const unsigned char* c = ColorAt(image, row + x);
    hist[CellOf(c)]++;
    // The pixel has been counted by now, so a run skips the lookup but not the histogram.
    if (prev && prev[0] == c[0] && prev[1] == c[1] && prev[2] == c[2]) continue;
    prev = c;
    // The candidate is written into the next free slot. If its colour is known, found stays and
    // the next candidate overwrites it; if it is new, the slot is simply kept. As found is at most
    // n here, the last slot used is entries[n], which is why there are n + 1.
    QuantColorEntry* e = &ex->entries[ex->found];
    e->r = c[0];
    e->g = c[1];
    e->b = c[2];
    // The red byte serves as the bucket number, which fits the table's 256 buckets.
    if (!HashLookup(ex->table, e->r, e)) {
      e->index = static_cast<uint16_t>(ex->found);
      HashInsert(ex->table, e->r, e);
      ex->found++;
    }
  }
  if (image->mapSize == 0) {
    const unsigned char* p = image->pixels + (row + x) * 3;
    for (; x < w; x++, p += 3) hist[CellOf(p)]++;
  } else {
    for (; x < w; x++) hist[CellOf(ColorAt(image, row + x))]++;
  }
}

// Counts every pixel into the 5-5-5 histogram and the exact colours into
// the table until there are more than n of them.
void ReduceCount(const RasterImage* image, int n, int* hist, ExactColours* ex) {
  const size_t w = static_cast<size_t>(image->width);
  for (int y = 0; y < image->height; y++) {
    ReduceCountRow(image, static_cast<size_t>(y) * w, n, hist, ex);
    if (y % 256 == 0) ReduceBusy();
  }
}

// The colour has to be in the table, as the result of the lookup is used directly. That holds for
// colours taken from pixels after a count that ended with at most n.
int ExactIndexOf(TreeHashTable* table, const unsigned char* c) {
  QuantColorEntry key{};
  key.r = c[0];
  key.g = c[1];
  key.b = c[2];
  return (static_cast<QuantColorEntry*>(HashLookup(table, key.r, &key)))->index;
}

// The picture through the map of its own colours; NULL when out of memory.
RasterImage* ReduceExact(const RasterImage* image, const ExactColours* ex) {
  const int width = image->width, height = image->height;
  const size_t w = static_cast<size_t>(width);
  RasterImage* out = ImageCreateMapped(width, height, ex->found);
  if (!out) return nullptr;
  for (int i = 0; i < ex->found; i++) {
    out->mapColors[i * 3] = ex->entries[i].r;
    out->mapColors[i * 3 + 1] = ex->entries[i].g;
    out->mapColors[i * 3 + 2] = ex->entries[i].b;
  }
  // For mapped input each map entry is looked up once; for RGB input the
  // previous pixel's index serves a run.
  std::vector<int> entryIndex;
  // -1 marks a map entry that no pixel has asked for yet. Entries without pixels may be absent
  // from the table, so they must not be looked up in advance.
  if (image->mapSize > 0) entryIndex.assign(static_cast<size_t>(image->mapSize), -1);
  int lastIndex = -1;
  unsigned char last[3] = {0, 0, 0};
  for (int y = 0; y < height; y++) {
    size_t row = static_cast<size_t>(y) * w;
    for (size_t x = 0; x < w; x++) {
      int index;
      if (image->mapSize > 0) {
        unsigned m = ImageIndexAt(image, row + x);
        if (entryIndex[m] < 0)
          entryIndex[m] = ExactIndexOf(ex->table, image->mapColors + static_cast<size_t>(m) * 3);
        index = entryIndex[m];
      } else {
        const unsigned char* c = image->pixels + (row + x) * 3;
        // The test on lastIndex forces a lookup for the first pixel, which could be black and
        // equal the initial value of last.
        if (lastIndex < 0 || c[0] != last[0] || c[1] != last[1] || c[2] != last[2]) {
          lastIndex = ExactIndexOf(ex->table, c);
          memcpy(last, c, 3);
        }
        index = lastIndex;
      }
      ImageSetIndexAt(out, row + x, static_cast<unsigned>(index));
    }
    if (y % 256 == 0) ReduceBusy();
  }
  out->mapCompact = 1;
  return out;
}

// Median cut: the box with most pixels is sorted along its longest side
// and cut where half its pixels lie, until there are n boxes or none can
// be cut. Returns the number of boxes.
int ReduceCut(int* hist, int n, std::vector<uint16_t>& cellIds, QuantBox* boxes) {
  QuantBox *head = nullptr, *tail = nullptr;
  // A box is a range of the shared cellIds array. Sorting or cutting it touches that range alone,
  // so the other boxes stay valid without any copying.
  boxes[0].cellIds = cellIds.data();
  boxes[0].cellIdCount = static_cast<uint16_t>(cellIds.size());
  QuantBoxInsert(hist, &head, &tail, &boxes[0]);
  int k = 1;
  while (k < n) {
    QuantBox* box = head;
    if (!box || box->cellIdCount < 2) break;
    unsigned count = box->cellIdCount;
    qsort(box->cellIds, count, sizeof(uint16_t), box->compare);
    // Cells with 5, 1 and 2 pixels in sorted order have a half of 4; the first cell reaches it, so
    // the cut leaves 5 on one side and 1 + 2 on the other.
    uint32_t half = box->pixelTotal >> 1;
    unsigned s = 0;
    uint32_t sum = 0;
    while (s < count && sum < half) sum += static_cast<uint32_t>(hist[box->cellIds[s++]]);
    // Both sides must keep at least one cell. With 1, 2 and 9 pixels the half of 6 is reached only
    // by the last cell, so s goes back from 3 to 2 and the cell of 9 gets its own box.
    if (s == count) s = count - 1;
    if (s == 0) s = 1;
    QuantBox* nb = &boxes[k];
    nb->cellIds = box->cellIds + s;
    nb->cellIdCount = static_cast<uint16_t>(count - s);
    box->cellIdCount = static_cast<uint16_t>(s);
    // Both halves have new totals and bounds, so the old box leaves the list and each half finds
    // its place again.
    Unlink(&head, &tail, box);
    QuantBoxInsert(hist, &head, &tail, nb);
    QuantBoxInsert(hist, &head, &tail, box);
    k++;
    if (k % 64 == 0) ReduceBusy();
  }
  return k;
}

// Each box's colour is the mean of its cells' centres, so that reduction
// does not darken the picture; boxOfCell gets the box of every cell.
void ReduceBoxColours(const QuantBox* boxes, int k, unsigned char* mapColors,
                      uint16_t* boxOfCell) {
  for (int j = 0; j < k; j++) {
    const QuantBox* box = &boxes[j];
    unsigned long sr = 0, sg = 0, sb = 0;
    for (unsigned i = 0; i < box->cellIdCount; i++) {
      unsigned c = box->cellIds[i];
      // Levels are 8 apart and 4 is the middle of a cell, so level 0 counts as 4 and level 31 as
      // 252. Cells weigh the same whatever their number of pixels.
      sr += static_cast<unsigned long>(RedLevel(c)) * 8 + 4;
      sg += static_cast<unsigned long>(GreenLevel(c)) * 8 + 4;
      sb += static_cast<unsigned long>(BlueLevel(c)) * 8 + 4;
      boxOfCell[c] = static_cast<uint16_t>(j);
    }
    unsigned long cells = box->cellIdCount ? box->cellIdCount : 1;
    unsigned long mr = sr / cells, mg = sg / cells, mb = sb / cells;
    mapColors[j * 3] = static_cast<unsigned char>(mr > 255 ? 255 : mr);
    mapColors[j * 3 + 1] = static_cast<unsigned char>(mg > 255 ? 255 : mg);
    mapColors[j * 3 + 2] = static_cast<unsigned char>(mb > 255 ? 255 : mb);
  }
}

// Every pixel becomes the box of its cell.
void ReduceRemap(const RasterImage* image, RasterImage* out, const uint16_t* boxOfCell) {
  const size_t total = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  if (image->mapSize != 0) {
    for (size_t i = 0; i < total; i++)
      ImageSetIndexAt(out, i, boxOfCell[CellOf(ColorAt(image, i))]);
    return;
  }
  const unsigned char* p = image->pixels;
  // A map of more than 256 entries has 16-bit indices, a smaller one has bytes. Choosing once here
  // keeps the test out of the pixel loop.
  if (out->mapSize > 256) {
    uint16_t* o = reinterpret_cast<uint16_t*>(out->pixels);
    for (size_t i = 0; i < total; i++, p += 3) o[i] = boxOfCell[CellOf(p)];
  } else {
    unsigned char* o = out->pixels;
    for (size_t i = 0; i < total; i++, p += 3) o[i] = static_cast<unsigned char>(boxOfCell[CellOf(p)]);
  }
}

// The picture through a map of at most n colours cut from its histogram;
// NULL when out of memory.
RasterImage* ReduceByCut(const RasterImage* image, int n, int* hist) {
  std::vector<uint16_t> cellIds;
  cellIds.reserve(QUANT_CELLS);
  // Only occupied cells enter the cut, so each box holds at least one pixel and no map entry is
  // spent on an absent colour.
  for (int c = 0; c < QUANT_CELLS; c++)
    if (hist[c]) cellIds.push_back(static_cast<uint16_t>(c));
  QuantBox* boxes =
      reinterpret_cast<QuantBox*>(XtCalloc(static_cast<Cardinal>(n), sizeof(QuantBox)));
  int k = ReduceCut(hist, n, cellIds, boxes);
  RasterImage* out = ImageCreateMapped(image->width, image->height, k);
  if (!out) {
    XtFree(reinterpret_cast<char*>(boxes));
    return nullptr;
  }
  // Cells without pixels keep 0, which is never read: the remap visits the same pixels that were
  // counted.
  std::vector<uint16_t> boxOfCell(QUANT_CELLS, 0);
  ReduceBoxColours(boxes, k, out->mapColors, boxOfCell.data());
  XtFree(reinterpret_cast<char*>(boxes));
  ReduceRemap(image, out, boxOfCell.data());
  out->mapCompact = 1;
  return out;
}

}  // namespace

RasterImage* ImageReduceColors(RasterImage* image, int n, int exactOnly) {
  // The unsigned comparison also catches negative values: -1 becomes 32768, while 0 passes and is
  // raised to 1 below.
  if (static_cast<unsigned>(n) > static_cast<unsigned>(QUANT_MAX_COLORS)) n = QUANT_MAX_COLORS;
  if (n < 1) n = 1;
  // A map with exactly n entries is not returned here; it goes through the count and comes back as
  // a new picture.
  if (image->bilevelMap || (image->mapSize != 0 && image->mapSize < n)) return image;

  std::vector<int> histogram(QUANT_CELLS, 0);
  ExactColours exact;
  exact.table = HashTableNew(compareColorEntries, freeColorEntry, 256);
  exact.entries = reinterpret_cast<QuantColorEntry*>(
      XtCalloc(static_cast<Cardinal>(n + 1), sizeof(QuantColorEntry)));
  exact.found = 0;
  ReduceCount(image, n, histogram.data(), &exact);
  RasterImage* out = nullptr;
  bool few = exact.found <= n;
  // Needs both the table and the entries, so it has to run before they are freed.
  if (few) out = ReduceExact(image, &exact);
  HashTableFree(exact.table);
  XtFree(reinterpret_cast<char*>(exact.entries));
  if (!few && !exactOnly) out = ReduceByCut(image, n, histogram.data());
  // Out of memory, or too many colours for an exact map: the caller keeps
  // its picture.
  if (!out) return nullptr;
  return Successor(image, out);
}
