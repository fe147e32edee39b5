/*
 * Reduces a picture to at most n colours and returns it with a colour map. One pass counts pixels
 * per 5-5-5 cell while a table collects distinct colours; if those fit in n, a second pass writes
 * exact indices. Otherwise the filled cells are split among boxes, cutting the most populated box
 * that still has two cells, and each box becomes one map colour. The histogram is then reused as
 * the table from cell to map index.
 */
#include "image/Reduce.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Busy.h"
#include "app/Util.h"
#include "image/TreeHash.h"

namespace {

inline int RedLevel(unsigned c) { return static_cast<int>(c >> 10) & 31; }
inline int GreenLevel(unsigned c) { return static_cast<int>(c >> 5) & 31; }
inline int BlueLevel(unsigned c) { return static_cast<int>(c) & 31; }
// Keeps the top five bits of each channel: rgb 200, 100, 50 gives levels 25, 12, 6 and cell 25 *
// 1024 + 12 * 32 + 6 = 25990.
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
// Each order sorts by its first channel and uses the others to break ties, so a box can be cut
// along its widest channel.
QUANT_COMPARATOR(compareCellsRgb, RedLevel, GreenLevel, BlueLevel)
QUANT_COMPARATOR(compareCellsRbg, RedLevel, BlueLevel, GreenLevel)
QUANT_COMPARATOR(compareCellsGrb, GreenLevel, RedLevel, BlueLevel)
QUANT_COMPARATOR(compareCellsGbr, GreenLevel, BlueLevel, RedLevel)
QUANT_COMPARATOR(compareCellsBgr, BlueLevel, GreenLevel, RedLevel)
QUANT_COMPARATOR(compareCellsBrg, BlueLevel, RedLevel, GreenLevel)
#undef QUANT_COMPARATOR

namespace {

int compareColorEntries(const void* stored, const void* key) {
  const QuantColorEntry* a = static_cast<const QuantColorEntry*>(stored);
  const QuantColorEntry* b = static_cast<const QuantColorEntry*>(key);
  if (a->r != b->r) return a->r < b->r ? -1 : 1;
  if (a->g != b->g) return a->g < b->g ? -1 : 1;
  if (a->b != b->b) return a->b < b->b ? -1 : 1;
  return 0;
}

// The table's items live in the entries array, which is freed as a whole, so the table must not
// free them.
void freeColorEntry(void*) {}

}  // namespace

// Keeps the list ordered by falling pixel total, with one-cell boxes at the tail since they cannot
// be split. The caller can thus take the head as the next box to cut, and a one-cell head means
// nothing is left to split.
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
  int R = hi[0] - lo[0], G = hi[1] - lo[1], B = hi[2] - lo[2];
  // Orders channels by their span in the box, widest first: spans R 10, G 4, B 7 pick the red,
  // blue, green order. On equal spans blue goes before green and green before red.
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
  box->prev = box->next = nullptr;
}

// Colour of pixel at offset i as three bytes, through the map when mapped.
inline const unsigned char* ColorAt(const RasterImage* im, size_t i) {
  if (im->mapSize == 0) return im->pixels + i * 3;
  return im->mapColors + static_cast<size_t>(ImageIndexAt(im, i)) * 3;
}

// The mask is detached before the release, so it passes to the new picture rather than going with
// the old.
RasterImage* Successor(RasterImage* in, RasterImage* out) {
  out->mask = in->mask;
  in->mask = nullptr;
  ImageRelease(in);
  return out;
}

}  // namespace

RasterImage* ImageReduceColors(RasterImage* image, int n, int exactOnly) {
  // The unsigned cast sends negative n to the upper limit along with too large values, while 0
  // becomes 1 below.
  if (static_cast<unsigned>(n) > static_cast<unsigned>(QUANT_MAX_COLORS)) n = QUANT_MAX_COLORS;
  if (n < 1) n = 1;
  // A map with fewer than n entries already meets the limit; one with exactly n goes on and comes
  // out with unused and duplicate entries dropped.
  if (image->bilevelMap || (image->mapSize != 0 && image->mapSize < n)) return image;

  const int width = image->width, height = image->height;
  const size_t w = static_cast<size_t>(width);
  // Red serves as the bucket number, hence 256 buckets.
  TreeHashTable* table = HashTableNew(compareColorEntries, freeColorEntry, 256);
  // One slot more than n: the extra one holds the colour that proves the limit is exceeded.
  QuantColorEntry* entries = reinterpret_cast<QuantColorEntry*>(
      XtCalloc(static_cast<Cardinal>(n + 1), sizeof(QuantColorEntry)));
  std::vector<int> histogram(QUANT_CELLS, 0);
  int* hist = histogram.data();
  int found = 0;

  for (int y = 0; y < height; y++) {
    size_t row = static_cast<size_t>(y) * w;
    size_t x = 0;
    // Until the table holds n + 1 colours every pixel is looked up; the
    // previous pixel's colour spares the lookup for runs.
    const unsigned char* prev = nullptr;
    for (; x < w && found <= n; x++) {
      const unsigned char* c = ColorAt(image, row + x);
      hist[CellOf(c)]++;
      if (prev && prev[0] == c[0] && prev[1] == c[1] && prev[2] == c[2]) continue;
      prev = c;
      // The next free slot doubles as the lookup key; it becomes an entry only when the colour is
      // new, else the next colour overwrites it.
      QuantColorEntry* e = &entries[found];
      e->r = c[0];
      e->g = c[1];
      e->b = c[2];
      if (!HashLookup(table, e->r, e)) {
        e->index = static_cast<uint16_t>(found);
        HashInsert(table, e->r, e);
        found++;
      }
    }
    // Past the limit only the histogram matters, so the table lookups stop.
    if (image->mapSize == 0) {
      const unsigned char* p = image->pixels + (row + x) * 3;
      for (; x < w; x++, p += 3) hist[CellOf(p)]++;
    } else {
      for (; x < w; x++) hist[CellOf(ColorAt(image, row + x))]++;
    }
    if (y % 256 == 0) BusyTick();
  }

  if (found <= n) {
    RasterImage* out = ImageCreateMapped(width, height, found);
    if (!out) {
      HashTableFree(table);
      XtFree(reinterpret_cast<char*>(entries));
      return nullptr;  // out of memory: the caller keeps its picture
    }
    for (int i = 0; i < found; i++) {
      out->mapColors[i * 3] = entries[i].r;
      out->mapColors[i * 3 + 1] = entries[i].g;
      out->mapColors[i * 3 + 2] = entries[i].b;
    }
    // For mapped input each map entry is looked up once.
    std::vector<int> entryIndex;
    if (image->mapSize > 0) {
      entryIndex.assign(static_cast<size_t>(image->mapSize), -1);
    }
    QuantColorEntry key{};
    int lastIndex = -1;
    unsigned char last[3] = {0, 0, 0};
    for (int y = 0; y < height; y++) {
      size_t row = static_cast<size_t>(y) * w;
      for (size_t x = 0; x < w; x++) {
        int index;
        if (image->mapSize > 0) {
          unsigned m = ImageIndexAt(image, row + x);
          index = entryIndex[m];
          if (index < 0) {
            const unsigned char* c = image->mapColors + static_cast<size_t>(m) * 3;
            key.r = c[0];
            key.g = c[1];
            key.b = c[2];
            index = entryIndex[m] =
                (static_cast<QuantColorEntry*>(HashLookup(table, key.r, &key)))->index;
          }
        } else {
          const unsigned char* c = image->pixels + (row + x) * 3;
          if (lastIndex >= 0 && c[0] == last[0] && c[1] == last[1] && c[2] == last[2]) {
            index = lastIndex;
          } else {
            key.r = c[0];
            key.g = c[1];
            key.b = c[2];
            // The lookup cannot miss: with found <= n the first pass entered every pixel's colour
            // in the table.
            index = (static_cast<QuantColorEntry*>(HashLookup(table, key.r, &key)))->index;
            memcpy(last, c, 3);
            lastIndex = index;
          }
        }
        ImageSetIndexAt(out, row + x, static_cast<unsigned>(index));
      }
      if (y % 256 == 0) BusyTick();
    }
    out->mapCompact = 1;
    HashTableFree(table);
    XtFree(reinterpret_cast<char*>(entries));
    return Successor(image, out);
  }

  HashTableFree(table);
  XtFree(reinterpret_cast<char*>(entries));
  if (exactOnly) return nullptr;

  // Only occupied cells enter the boxes. Each box is a slice of this one array, so a cut just
  // divides a slice and copies no cells.
  std::vector<uint16_t> cellIds;
  cellIds.reserve(QUANT_CELLS);
  for (int c = 0; c < QUANT_CELLS; c++)
    if (hist[c]) cellIds.push_back(static_cast<uint16_t>(c));
  QuantBox* boxes =
      reinterpret_cast<QuantBox*>(XtCalloc(static_cast<Cardinal>(n), sizeof(QuantBox)));
  QuantBox *head = nullptr, *tail = nullptr;
  boxes[0].cellIds = cellIds.data();
  boxes[0].cellIdCount = static_cast<uint16_t>(cellIds.size());
  QuantBoxInsert(hist, &head, &tail, &boxes[0]);
  int k = 1;
  while (k < n) {
    QuantBox* box = head;
    if (!box || box->cellIdCount < 2) break;
    unsigned count = box->cellIdCount;
    qsort(box->cellIds, count, sizeof(uint16_t), box->compare);
    // Takes cells in sorted order until at least half the pixels are in the lower part. Cell
    // counts 1, 1, 8 give half 5 and s = 3, which is pulled back to 2 so that the upper box is not
    // empty.
    uint32_t half = box->pixelTotal >> 1;
    unsigned s = 0;
    uint32_t sum = 0;
    while (s < count && sum < half) sum += static_cast<uint32_t>(hist[box->cellIds[s++]]);
    if (s == count) s = count - 1;
    if (s == 0) s = 1;
    QuantBox* nb = &boxes[k];
    nb->cellIds = box->cellIds + s;
    nb->cellIdCount = static_cast<uint16_t>(count - s);
    box->cellIdCount = static_cast<uint16_t>(s);
    // The cut box has lost cells, so it is relinked to get a fresh total, sort order and place in
    // the list.
    Unlink(&head, &tail, box);
    QuantBoxInsert(hist, &head, &tail, nb);
    QuantBoxInsert(hist, &head, &tail, box);
    k++;
    if (k % 64 == 0) BusyTick();
  }

  // k stays below n when the boxes are all down to one cell before n of them exist.
  RasterImage* out = ImageCreateMapped(width, height, k);
  if (!out) {
    XtFree(reinterpret_cast<char*>(boxes));
    return nullptr;  // out of memory: the caller keeps its picture
  }
  for (int j = 0; j < k; j++) {
    const QuantBox* box = &boxes[j];
    unsigned long sr = 0, sg = 0, sb = 0;
    // Each occupied cell counts once, whatever its pixel count. Levels 10 and 12 average to (84 +
    // 100) / 2 = 92.
    for (unsigned i = 0; i < box->cellIdCount; i++) {
      unsigned c = box->cellIds[i];
      // Cell centres, so that reduction does not darken the picture.
      sr += static_cast<unsigned long>(RedLevel(c)) * 8 + 4;
      sg += static_cast<unsigned long>(GreenLevel(c)) * 8 + 4;
      sb += static_cast<unsigned long>(BlueLevel(c)) * 8 + 4;
      // The pixel count is no longer needed, so the entry now maps the cell to its box's index.
      hist[c] = j;
    }
    unsigned long cells = box->cellIdCount ? box->cellIdCount : 1;
    unsigned long mr = sr / cells, mg = sg / cells, mb = sb / cells;
    out->mapColors[j * 3] = static_cast<unsigned char>(mr > 255 ? 255 : mr);
    out->mapColors[j * 3 + 1] = static_cast<unsigned char>(mg > 255 ? 255 : mg);
    out->mapColors[j * 3 + 2] = static_cast<unsigned char>(mb > 255 ? 255 : mb);
  }
  XtFree(reinterpret_cast<char*>(boxes));

  const size_t total = w * static_cast<size_t>(height);
  if (image->mapSize == 0) {
    const unsigned char* p = image->pixels;
    // Up to 256 colours fit one-byte indices; beyond that they are written as 16-bit values.
    if (k > 256) {
      uint16_t* o = reinterpret_cast<uint16_t*>(out->pixels);
      for (size_t i = 0; i < total; i++, p += 3) o[i] = static_cast<uint16_t>(hist[CellOf(p)]);
    } else {
      unsigned char* o = out->pixels;
      for (size_t i = 0; i < total; i++, p += 3) o[i] = static_cast<unsigned char>(hist[CellOf(p)]);
    }
  } else {
    for (size_t i = 0; i < total; i++)
      ImageSetIndexAt(out, i, static_cast<unsigned>(hist[CellOf(ColorAt(image, i))]));
  }
  out->mapCompact = 1;
  return Successor(image, out);
}
