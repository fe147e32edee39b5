// How a Paint widget shows its picture: plain copies at zoom 1, magnified
// cells drawn from a client-side copy of the picture above it, grid lines,
// and the small picture operations tools call after drawing.
#include <X11/IntrinsicP.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/Parallel.h"
#include "app/PixelStrip.h"
#include "app/Util.h"
#include "image/Image.h"
#include "paint/PaintP.h"
#include "paint/PaintRenderP.h"
#include "paint/UndoP.h"
#include "paint/Undo.h"
#include "paint/PaintRender.h"

namespace {

// Picture, picture size and cached image are read from the owner's record, since a view has no
// picture of its own. Pan and window size come from the widget being drawn.
PaintWidget Owner(Widget w) { return PaintOwnerOf(reinterpret_cast<PaintWidget>(w)); }

struct IRect {
  int x, y, w, h;
};

// Clips a in place. Right and bottom edges are exclusive, so rectangles that merely touch give
// false and an all-zero a. {0,0,10,10} against {8,8,10,10} leaves {8,8,2,2}.
bool Intersect(IRect* a, const IRect& b) {
  int x1 = a->x > b.x ? a->x : b.x, y1 = a->y > b.y ? a->y : b.y;
  int x2 = a->x + a->w < b.x + b.w ? a->x + a->w : b.x + b.w;
  int y2 = a->y + a->h < b.y + b.h ? a->y + a->h : b.y + b.h;
  if (x2 <= x1 || y2 <= y1) {
    *a = {0, 0, 0, 0};
    return false;
  }
  *a = {x1, y1, x2 - x1, y2 - y1};
  return true;
}

// The number 1 has its set bit in the first byte on a little-endian host.
bool HostIsLsb() {
  const uint16_t one = 1;
  return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

// Reads by memory where the layout allows, else through Xlib.
struct PixelReader {
  XImage* im;
  int mode;  // 8: bytes, 16 and 32: native words, 0: XGetPixel
  explicit PixelReader(XImage* image) : im(image) {
    const bool native = (im->byte_order == LSBFirst) == HostIsLsb();
    if (im->bits_per_pixel == 8)
      mode = 8;
    else if ((im->bits_per_pixel == 16 || im->bits_per_pixel == 32) && native)
      mode = im->bits_per_pixel;
    else
      mode = 0;
  }
  unsigned long operator()(int x, int y) const {
    const char* row = im->data + static_cast<size_t>(y) * static_cast<size_t>(im->bytes_per_line);
    if (mode == 8) return (reinterpret_cast<const unsigned char*>(row))[x];
    if (mode == 16) return (static_cast<const uint16_t*>(static_cast<const void*>(row)))[x];
    if (mode == 32) return (static_cast<const uint32_t*>(static_cast<const void*>(row)))[x];
    return XGetPixel(im, x, y);
  }
};

Visual* VisualOf(PaintWidget pw) {
  if (pw->paint.visual) return pw->paint.visual;
  return DefaultVisualOfScreen(XtScreen(reinterpret_cast<Widget>(pw)));
}

// One grid GC per depth: the lines are drawn on windows of that depth only.
GC GridGcFor(Widget target) {
  struct Entry {
    Display* dpy;
    int depth;
    GC gc;
  };
  // A null gc marks a free slot. Both display and depth must match, because a GC belongs to one
  // display and can draw only on drawables of its own depth.
  static Entry entries[8];
  Display* dpy = XtDisplay(target);
  int depth = target->core.depth;
  for (Entry& e : entries)
    if (e.gc && e.dpy == dpy && e.depth == depth) return e.gc;
  XGCValues v;
  v.foreground = BlackPixelOfScreen(XtScreen(target));
  v.graphics_exposures = False;
  GC gc = XCreateGC(dpy, XtWindow(target), GCForeground | GCGraphicsExposures, &v);
  for (Entry& e : entries) {
    if (!e.gc) {
      e = {dpy, depth, gc};
      return gc;
    }
  }
  return gc;  // more depths than slots: a fresh GC each time is still correct
}

// Pixels of a cell's side that take its colour: from zoom 6 on the last
// row and column stay background, so that cells stand apart.
constexpr int CellSize(int z) { return z <= 5 ? z : z - 1; }

// One marker byte per cell, kept between calls and grown when a larger area comes.
unsigned char* cellDoneBuffer;
size_t cellDoneSize;

// Moves on whenever any widget's picture cache may change: what the
// segment holds of a cache is good only while its generation stands.
unsigned long cacheGeneration = 1;

// What the display's segment holds of a zoomed redraw, and every input
// that made it: a redraw inside its cells with the same inputs puts from
// the segment instead of filling it again.
struct ZoomKept {
  Display* dpy;
  unsigned long kept;  // the segment's content, as the strip named it
  PaintWidget pw;
  Widget target;
  XImage* image;
  unsigned long generation;
  Visual* visual;
  int depth, z;
  Pixel bg;
  IRect area;  // picture cells
  int bandH;   // rows a strip
};

std::vector<ZoomKept> zoomKept;

ZoomKept* ZoomKeptOf(Display* dpy) {
  for (ZoomKept& k : zoomKept)
    if (k.dpy == dpy) return &k;
  zoomKept.push_back({dpy, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0, {0, 0, 0, 0}, 0});
  return &zoomKept.back();
}

// True when what the segment holds was made from these inputs.
bool ZoomKeptFor(const ZoomKept& k, PaintWidget pw, Widget target, XImage* image, XImage* mask,
                 int z) {
  PaintWidget owner = Owner(reinterpret_cast<Widget>(pw));
  // Only the widget's own cache, whose changes the generation follows.
  return k.kept && !mask && image == owner->paint.pictureImage &&
         !owner->paint.pictureImageStale && k.pw == pw && k.target == target &&
         k.image == image && k.generation == cacheGeneration && k.visual == VisualOf(owner) &&
         k.depth == image->depth && k.z == z && k.bg == target->core.background_pixel;
}

// Puts area (cells, at cell origin ox, oy), or only its pixels inside clip
// (window pixels) when given, from the segment when it holds exactly what
// a fill would write there; false when it does not.
bool ZoomPutKept(const ZoomKept& k, Widget target, GC gc, int ox, int oy, const IRect& area,
                 const IRect* clip) {
  IRect in = area;
  if (!Intersect(&in, k.area) || in.x != area.x || in.y != area.y || in.w != area.w ||
      in.h != area.h)
    return false;
  const int z = k.z;
  IRect out = {ox * z, oy * z, area.w * z, area.h * z};
  if (clip && !Intersect(&out, *clip)) return true;
  // Where out's corner lies in the rows the segment holds.
  const int x0 = (area.x - k.area.x) * z + out.x - ox * z;
  const int y0 = (area.y - k.area.y) * z + out.y - oy * z, y1 = y0 + out.h;
  for (int top = y0; top < y1;) {
    const int strip = top / k.bandH, end = (strip + 1) * k.bandH < y1 ? (strip + 1) * k.bandH : y1;
    // Nothing writes the segment between these puts: the first decides.
    if (!PixelStripPutKept(XtDisplay(target), k.kept, strip, XtWindow(target), gc, x0,
                           top - strip * k.bandH, out.x, out.y + (top - y0), out.w, end - top))
      return false;
    top = end;
  }
  return true;
}

void ZoomFillCells(PaintWidget pw, Widget target, GC gc, XImage* image, XImage* mask,
                   Boolean isExpose, int ox, int oy, int z, const IRect& area) {
  Display* dpy = XtDisplay(reinterpret_cast<Widget>(pw));
  size_t n = static_cast<size_t>(area.w) * static_cast<size_t>(area.h);
  if (n == 0) return;
  if (n > cellDoneSize) {
    free(cellDoneBuffer);
    cellDoneBuffer = static_cast<unsigned char*>(MallocChecked(n));
    cellDoneSize = n;
  }
  unsigned char* done = cellDoneBuffer;
  memset(done, 0, n);
  PixelReader pix(image);
  if (mask) {
    for (int j = 0; j < area.h; j++)
      for (int i = 0; i < area.w; i++)
        if (XGetPixel(mask, area.x + i, area.y + j) == 0)
          done[static_cast<size_t>(j) * area.w + i] = 1;
  }
  int cs = CellSize(z);
  Pixel bg = target->core.background_pixel;
  XRectangle batch[256];
  for (int r = 0; r < 256; r++) batch[r].width = batch[r].height = static_cast<unsigned short>(cs);
  Window win = XtWindow(target);
  for (size_t k = 0; k < n; k++) {
    if (done[k]) continue;
    int i0 = static_cast<int>(k % static_cast<size_t>(area.w)),
        j0 = static_cast<int>(k / static_cast<size_t>(area.w));
    unsigned long colour = pix(area.x + i0, area.y + j0);
    XSetForeground(dpy, gc, colour);
    bool skip = isExpose && colour == bg;
    int count = 0;
    for (size_t q = k; q < n; q++) {
      if (done[q]) continue;
      int i = static_cast<int>(q % static_cast<size_t>(area.w)),
          j = static_cast<int>(q / static_cast<size_t>(area.w));
      if (pix(area.x + i, area.y + j) != colour) continue;
      done[q] = 1;
      if (skip) continue;
      batch[count].x = XPos16((ox + i) * z);
      batch[count].y = XPos16((oy + j) * z);
      if (++count == 256) {
        XFillRectangles(dpy, win, gc, batch, count);
        count = 0;
      }
    }
    if (count) XFillRectangles(dpy, win, gc, batch, count);
  }
}

// Writes count pixels of one value into a row of a 32-, 16- or 8-bit image.
inline void FillRow(char* row, int bpp, int from, int count, unsigned long v) {
  if (bpp == 32) {
    uint32_t* p = static_cast<uint32_t*>(static_cast<void*>(row)) + from;
    for (int i = 0; i < count; i++) p[i] = static_cast<uint32_t>(v);
  } else if (bpp == 16) {
    uint16_t* p = static_cast<uint16_t*>(static_cast<void*>(row)) + from;
    for (int i = 0; i < count; i++) p[i] = static_cast<uint16_t>(v);
  } else {
    memset(row + from, static_cast<int>(v & 0xff), static_cast<size_t>(count));
  }
}

// One magnified band: what every cell row of it needs.
struct ZoomBand {
  XImage* image;  // the picture cache
  XImage* mask;   // or nullptr
  XImage* dest;   // the strip being filled
  XImage* mdest;  // its mask image, or nullptr
  int z, cs;      // zoom and drawn cell size
  Pixel bg;
  IRect area;
};

// Bytes a cell line may be written past its end.
constexpr size_t CELL_SLACK = 16;

// The cells of one picture row, z pixels apart and cs wide, each followed
// by its gap pixel when cs < z.
template <typename T>
void CellLine(char* line, const char* src, int n, int z, int cs, T bg) {
  T* out = static_cast<T*>(static_cast<void*>(line));
  const T* in = static_cast<const T*>(static_cast<const void*>(src));
  for (int i = 0; i < n; i++) {
    T* cell = out + static_cast<size_t>(i) * static_cast<size_t>(z);
    for (int k = 0; k < cs; k++) cell[k] = in[i];
    if (cs < z) cell[cs] = bg;
  }
}

#if defined(__SSE2__)
// Four source pixels at a time, each spread by a shuffle. Cells without a
// gap touch: output quad q takes lane (4q + l) / Z for its pixel l. A
// gapped cell is whole stores of its colour with its gap pixel written
// over the last one; a store that runs into the next cell is overwritten
// by it.
template <int Z, int Q>
constexpr int QuadLanes() {
  int imm = 0;
  for (int l = 0; l < 4; l++) imm |= ((4 * Q + l) / Z) << (2 * l);
  return imm;
}

// The shuffle's lanes as a template argument: in some builds the
// intrinsic is a macro, which would split QuadLanes<Z, Q> at its comma.
template <int LANES>
inline __m128i Shuffled(__m128i s) {
  return _mm_shuffle_epi32(s, LANES);
}

template <int Z, int... Q>
inline void TouchingCells(uint32_t* out, __m128i s, std::integer_sequence<int, Q...>) {
  (_mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * Q), Shuffled<QuadLanes<Z, Q>()>(s)), ...);
}

template <int Z, int L>
inline void GappedCell(uint32_t* cell, __m128i s, uint32_t bg) {
  const __m128i v = Shuffled<L * 0x55>(s);
  for (int k = 0; k < CellSize(Z); k += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cell + k), v);
  cell[CellSize(Z)] = bg;
}

template <int Z>
void CellLine32(char* line, const char* src, int n, uint32_t bg) {
  uint32_t* out = static_cast<uint32_t*>(static_cast<void*>(line));
  const uint32_t* in = static_cast<const uint32_t*>(static_cast<const void*>(src));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    uint32_t* c = out + static_cast<size_t>(i) * Z;
    if constexpr (CellSize(Z) == Z) {
      TouchingCells<Z>(c, s, std::make_integer_sequence<int, Z>());
    } else {
      GappedCell<Z, 0>(c, s, bg);
      GappedCell<Z, 1>(c + Z, s, bg);
      GappedCell<Z, 2>(c + 2 * Z, s, bg);
      GappedCell<Z, 3>(c + 3 * Z, s, bg);
    }
  }
  CellLine<uint32_t>(reinterpret_cast<char*>(out + static_cast<size_t>(i) * Z),
                     reinterpret_cast<const char*>(in + i), n - i, Z, CellSize(Z), bg);
}

// The zooms with a line maker of their own, from 2 on.
using CellLineFn = void (*)(char*, const char*, int, uint32_t);
constexpr CellLineFn CELL_LINES_32[] = {CellLine32<2>, CellLine32<3>, CellLine32<4>, CellLine32<5>,
                                        CellLine32<6>, CellLine32<7>, CellLine32<8>};
#endif

void CellLine32Any(char* line, const char* src, int n, int z, int cs, uint32_t bg) {
#if defined(__SSE2__)
  constexpr int FIRST = 2, LAST = FIRST + static_cast<int>(std::size(CELL_LINES_32)) - 1;
  if (z >= FIRST && z <= LAST) return CELL_LINES_32[z - FIRST](line, src, n, bg);
#endif
  CellLine<uint32_t>(line, src, n, z, cs, bg);
}

// One cell row (picture row sy) from row0 on: its line of cells and the
// gap line are made in the thread's own memory, then copied. Single
// stores into the segment, whose lines the server read last, cost a
// transfer from its cache each; whole-line copies stream.
void ZoomRowFast(const ZoomBand& b, const PixelReader& pix, char* row0, int sy) {
  const int bpp = b.dest->bits_per_pixel, z = b.z, cs = b.cs;
  const size_t bpl = static_cast<size_t>(b.dest->bytes_per_line);
  thread_local std::vector<char> cells, gap;
  thread_local Pixel gapBg;
  if (cells.size() < bpl + CELL_SLACK) cells.resize(bpl + CELL_SLACK);
  char* line = cells.data();
  if (pix.mode == bpp) {
    const char* src = b.image->data +
                      static_cast<size_t>(sy) * static_cast<size_t>(b.image->bytes_per_line) +
                      static_cast<size_t>(b.area.x) * static_cast<size_t>(bpp / 8);
    if (bpp == 32)
      CellLine32Any(line, src, b.area.w, z, cs, static_cast<uint32_t>(b.bg));
    else if (bpp == 16)
      CellLine<uint16_t>(line, src, b.area.w, z, cs, static_cast<uint16_t>(b.bg));
    else
      CellLine<uint8_t>(line, src, b.area.w, z, cs, static_cast<uint8_t>(b.bg));
  } else {
    for (int i = 0; i < b.area.w; i++) {
      FillRow(line, bpp, i * z, cs, pix(b.area.x + i, sy));
      if (cs < z) FillRow(line, bpp, i * z + cs, 1, b.bg);
    }
  }
  for (int k = 0; k < cs; k++) memcpy(row0 + static_cast<size_t>(k) * bpl, line, bpl);
  if (cs < z) {
    // Made again only when the width or the colour changes.
    if (gap.size() != bpl || gapBg != b.bg) {
      gap.assign(bpl, 0);
      FillRow(gap.data(), bpp, 0, static_cast<int>(bpl * 8 / static_cast<size_t>(bpp)), b.bg);
      gapBg = b.bg;
    }
    memcpy(row0 + static_cast<size_t>(cs) * bpl, gap.data(), bpl);
  }
}

// Cell row jj through XPutPixel, with the mask where there is one.
void ZoomRowSlow(const ZoomBand& b, const PixelReader& pix, int jj, int sy) {
  for (int i = 0; i < b.area.w; i++) {
    bool on = !b.mask || XGetPixel(b.mask, b.area.x + i, sy) != 0;
    unsigned long c = pix(b.area.x + i, sy);
    for (int y = 0; y < b.z; y++)
      for (int x = 0; x < b.z; x++) {
        bool inCell = x < b.cs && y < b.cs;
        int dx = i * b.z + x, dy = jj * b.z + y;
        if (!b.mask) {
          XPutPixel(b.dest, dx, dy, inCell ? c : b.bg);
        } else if (on && inCell) {
          XPutPixel(b.dest, dx, dy, c);
          XPutPixel(b.mdest, dx, dy, 1);
        }
      }
  }
}

// Sends a filled band; through a clip mask made from its mask image.
void ZoomSendBand(PaintWidget owner, PixelStrip& strip, Window win, GC gc, XImage* mdest, int x,
                  int y, int w, int h, bool last) {
  if (!mdest) {
    strip.put(win, gc, x, y, w, h, last);
    return;
  }
  Display* dpy = strip.display();
  Pixmap clip = XCreatePixmap(dpy, win, static_cast<unsigned>(w), static_cast<unsigned>(h), 1);
  if (!owner->paint.maskGC) owner->paint.maskGC = XCreateGC(dpy, clip, 0, nullptr);
  XPutImage(dpy, clip, owner->paint.maskGC, mdest, 0, 0, 0, 0, static_cast<unsigned>(w),
            static_cast<unsigned>(h));
  XSetClipMask(dpy, gc, clip);
  XSetClipOrigin(dpy, gc, x, y);
  strip.put(win, gc, x, y, w, h, last);
  XSetClipMask(dpy, gc, None);
  XFreePixmap(dpy, clip);
}

// A view's redraw is short: threads enough that the fill keeps ahead of
// the server, which copies on a core of its own.
int ZoomFillThreads(size_t bytes) {
  // More threads wait longer for their wake-up than they save, and each
  // takes from the memory the server's copy runs on: at 1000 x 800 two
  // fill sooner on average than one or three.
  constexpr size_t PER_THREAD = size_t{2} << 20;
  const unsigned hw = std::thread::hardware_concurrency();
  const size_t most = hw > 2 ? hw / 2 : 1;
  const size_t n = bytes / PER_THREAD + 1;
  return static_cast<int>(n < most ? n : most);
}

void ZoomPutImage(PaintWidget pw, Widget target, GC gc, XImage* image, XImage* mask, int ox, int oy,
                  int z, const IRect& area) {
  Display* dpy = XtDisplay(reinterpret_cast<Widget>(pw));
  PaintWidget owner = Owner(reinterpret_cast<Widget>(pw));
  const int W = area.w * z;
  // Only the widget's own cache, whose changes the generation follows.
  const bool cache = !mask && image == owner->paint.pictureImage && !owner->paint.pictureImageStale;
  ZoomKept* kept = ZoomKeptOf(dpy);
  if (ZoomKeptFor(*kept, pw, target, image, mask, z) &&
      ZoomPutKept(*kept, target, gc, ox, oy, area, nullptr))
    return;
  // Bands of whole cell rows near 512 kB: the first goes out soon, and the
  // server reads it while the threads fill the next ones.
  size_t rowBytes = static_cast<size_t>(W) * 4 + 4;
  int bandCells =
      static_cast<int>(static_cast<size_t>(512u << 10) / (rowBytes * static_cast<size_t>(z)));
  if (bandCells < 1) bandCells = 1;
  if (bandCells > area.h) bandCells = area.h;
  const int bandH = bandCells * z;

  // A band a strip, in the shared segment where the server offers it: the
  // ring holds a view's bands, filled at once.
  const int tall = area.h * z < 32767 ? area.h * z : 32767;
  PixelStrip strip(dpy, VisualOf(owner), image->depth, W, tall > bandH ? tall : bandH, bandH,
                   bandH);
  if (!strip.ok()) return;
  ZoomBand b = {image, mask, strip.image(), nullptr, z, CellSize(z), target->core.background_pixel,
                area};
  if (mask) {
    b.mdest = XCreateImage(dpy, VisualOf(owner), 1, ZPixmap, 0, nullptr, static_cast<unsigned>(W),
                           static_cast<unsigned>(bandH), 8, 0);
    if (!b.mdest) return;
    b.mdest->data = static_cast<char*>(
        calloc(static_cast<size_t>(b.mdest->bytes_per_line) * static_cast<size_t>(bandH) + 1, 1));
  }
  const int bpp = b.dest->bits_per_pixel;
  const bool fast =
      !mask &&
      (bpp == 8 || ((bpp == 16 || bpp == 32) && (b.dest->byte_order == LSBFirst) == HostIsLsb()));
  const PixelReader pix(image);
  if (fast) {
    // Cell rows write lines of their own: any number of threads.
    const ZoomBand& fb = b;
    PixelStripFill(strip, XtWindow(target), gc, ox * z, oy * z, W, area.h * z, z,
                   ZoomFillThreads(static_cast<size_t>(b.dest->bytes_per_line) *
                                   static_cast<size_t>(area.h * z)),
                   [&](char* line, int y, int) { ZoomRowFast(fb, pix, line, area.y + y / z); });
  } else {
    for (int j0 = 0; j0 < area.h; j0 += bandCells) {
      const int rows = area.h - j0 < bandCells ? area.h - j0 : bandCells;
      b.dest = strip.image();
      if (b.mdest)
        memset(b.mdest->data, 0,
               static_cast<size_t>(b.mdest->bytes_per_line) * static_cast<size_t>(bandH));
      for (int jj = 0; jj < rows; jj++) ZoomRowSlow(b, pix, jj, area.y + j0 + jj);
      ZoomSendBand(owner, strip, XtWindow(target), gc, b.mdest, ox * z, (oy + j0) * z, W, rows * z,
                   j0 + rows >= area.h);
    }
  }
  if (b.mdest) XDestroyImage(b.mdest);
  // The strip's slots now hold this view: what a later redraw may reuse.
  const Pixel bg = target->core.background_pixel;
  *kept = {dpy, cache ? strip.kept() : 0, pw, target, image, cacheGeneration, VisualOf(owner),
           image->depth, z, bg, area, bandH};
}

void Redisplay(PaintWidget pw, IRect r, Boolean isExpose);

// exposed: the window pixels an Expose cleared, when it is one. Few cells
// go cell by cell, which leaves what the server cleared to the background;
// from the segment, the same pixels are those inside exposed.
void ZoomRender(PaintWidget pw, Widget target, GC gc, XImage* image, XImage* mask, Boolean isExpose,
                int ox, int oy, int zoom, const IRect& a, const IRect* exposed) {
  if (static_cast<long>(a.w) * a.h <= 1279) {
    const ZoomKept* kept = ZoomKeptOf(XtDisplay(target));
    if (!(isExpose && exposed && target->core.background_pixmap == XtUnspecifiedPixmap &&
          ZoomKeptFor(*kept, pw, target, image, mask, zoom) &&
          ZoomPutKept(*kept, target, gc, ox, oy, a, exposed)))
      ZoomFillCells(pw, target, gc, image, mask, isExpose, ox, oy, zoom, a);
  } else {
    ZoomPutImage(pw, target, gc, image, mask, ox, oy, zoom, a);
  }
  if (pw->paint.grid)
    PaintDrawGrid(reinterpret_cast<Widget>(pw), target, True, zoom, ox * zoom - 1, oy * zoom - 1,
                  (ox + a.w + 1) * zoom - 2, (oy + a.h + 1) * zoom - 2);
}

void ExposeZoomed(PaintWidget pw, Boolean isExpose, IRect r) {
  XRectangle* vis = PaintVisibleRect(reinterpret_cast<Widget>(pw));
  if (!Intersect(&r, {vis->x, vis->y, vis->width, vis->height})) return;
  int z = PaintZoomOf(pw);
  PaintWidget o = Owner(reinterpret_cast<Widget>(pw));
  int px = r.x / z, py = r.y / z;
  int cw = (r.x % z + r.w + z - 1) / z, ch = (r.y % z + r.h + z - 1) / z;
  IRect area = {px + pw->paint.zoomX, py + pw->paint.zoomY, cw, ch};
  if (!Intersect(&area, {0, 0, o->paint.drawWidth, o->paint.drawHeight})) return;
  XRectangle xa = {XPos16(area.x), XPos16(area.y), XSize16(area.w), XSize16(area.h)};
  XImage* image = PaintCachedImage(reinterpret_cast<Widget>(pw), &xa);
  if (!image || !o->paint.plainGC) return;
  ZoomRender(pw, reinterpret_cast<Widget>(pw), o->paint.plainGC, image, nullptr, isExpose,
             area.x - pw->paint.zoomX, area.y - pw->paint.zoomY, z, area, &r);
}

// The common way to the window for exposes and picture changes: it clips to the widget and picks
// the plain copy or the magnified drawing.
void Redisplay(PaintWidget pw, IRect r, Boolean isExpose) {
  if (!XtIsRealized(reinterpret_cast<Widget>(pw))) return;
  // Moving the left edge to 0 must shorten the width as well, or the right edge would shift: x -3
  // and width 10 become 0 and 7.
  if (r.x < 0) {
    r.w += r.x;
    r.x = 0;
  }
  if (r.y < 0) {
    r.h += r.y;
    r.y = 0;
  }
  int W = pw->core.width, H = pw->core.height;
  if (r.w <= 0 || r.h <= 0 || r.x >= W || r.y >= H) return;
  if (r.x + r.w > W) r.w = W - r.x;
  if (r.y + r.h > H) r.h = H - r.y;
  if (PaintZoomOf(pw) <= 1) {
    XRectangle xr = {XPos16(r.x), XPos16(r.y), XSize16(r.w), XSize16(r.h)};
    PaintCopyToDrawable(reinterpret_cast<Widget>(pw), XtWindow(reinterpret_cast<Widget>(pw)), &xr);
  } else {
    ExposeZoomed(pw, isExpose, r);
  }
}

}  // namespace

extern "C" void PaintExpose(Widget w, XEvent* event, Region) {
  const XExposeEvent& e = event->xexpose;
  Redisplay(reinterpret_cast<PaintWidget>(w), {e.x, e.y, e.width, e.height}, True);
}

void PaintRedisplay(Widget w, XRectangle* rect, Boolean isExpose) {
  if (!rect) return;
  Redisplay(reinterpret_cast<PaintWidget>(w), {rect->x, rect->y, rect->width, rect->height},
            isExpose);
}

// Copies unmagnified picture pixels. The rectangle is in the widget's window positions, to which
// the pan is added; null or an empty one stands for the whole widget.
void PaintCopyToDrawable(Widget w, Drawable d, XRectangle* rect) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  PaintWidget o = Owner(w);
  GC gc = pw->paint.copyGC ? pw->paint.copyGC : o->paint.copyGC;
  if (!gc || o->paint.picture == None) return;
  IRect r = {0, 0, pw->core.width, pw->core.height};
  if (rect && rect->width && rect->height) r = {rect->x, rect->y, rect->width, rect->height};
  // Only what the picture has is copied; the rest of d stays as it is.
  IRect src = {r.x + pw->paint.zoomX, r.y + pw->paint.zoomY, r.w, r.h};
  IRect clipped = src;
  if (!Intersect(&clipped, {0, 0, o->paint.drawWidth, o->paint.drawHeight})) return;
  // The target moves by as much as clipping cut off the source. With zoomX -5 and r.x 0, the
  // source starts at 0 instead of -5 and lands at 5.
  XCopyArea(XtDisplay(w), o->paint.picture, d, gc, clipped.x, clipped.y,
            static_cast<unsigned>(clipped.w), static_cast<unsigned>(clipped.h),
            r.x + (clipped.x - src.x), r.y + (clipped.y - src.y));
}

// The result is in w's own coordinates and lives in a static that the next call overwrites, so
// copy it if it must last. A fully hidden widget gives an empty rectangle.
XRectangle* PaintVisibleRect(Widget w) {
  static XRectangle result;
  IRect r = {0, 0, w->core.width, w->core.height};
  int offX = 0, offY = 0;
  Widget child = w;
  for (Widget p = XtParent(w); p && !XtIsShell(p); child = p, p = XtParent(p)) {
    // The sums hold w's offset inside the ancestor p, so p's own area begins at minus that offset.
    // A widget at x -40 in a parent 100 wide, without borders, shows its columns 40 to 139.
    offX += child->core.x + child->core.border_width;
    offY += child->core.y + child->core.border_width;
    if (!Intersect(&r, {-offX, -offY, p->core.width, p->core.height})) break;
  }
  result = {XPos16(r.x), XPos16(r.y), XSize16(r.w), XSize16(r.h)};
  return &result;
}

void PaintCacheDrop(PaintWidget pw) {
  PaintPart& p = pw->paint;
  if (p.pictureImage) XDestroyImage(p.pictureImage);
  if (p.pictureImageArea) XDestroyRegion(p.pictureImageArea);
  p.pictureImage = nullptr;
  p.pictureImageArea = nullptr;
  p.pictureImageStale = False;
  cacheGeneration++;
}

XImage* PaintCachedImage(Widget w, XRectangle* rect) {
  PaintWidget o = Owner(w);
  PaintPart& p = o->paint;
  if (p.picture == None) return nullptr;
  Display* dpy = XtDisplay(reinterpret_cast<Widget>(o));
  IRect req = {0, 0, p.drawWidth, p.drawHeight};
  if (rect) {
    req = {rect->x, rect->y, rect->width, rect->height};
    if (!Intersect(&req, {0, 0, p.drawWidth, p.drawHeight})) return p.pictureImage;
  }
  if (!p.pictureImage) {
    XImage* im = XCreateImage(dpy, VisualOf(o), static_cast<unsigned>(o->core.depth), ZPixmap, 0,
                              nullptr, static_cast<unsigned>(p.drawWidth),
                              static_cast<unsigned>(p.drawHeight), 32, 0);
    if (!im) return nullptr;
    size_t bytes;
    if (!ImageBufferSize(im->bytes_per_line, p.drawHeight, 1, &bytes) ||
        !(im->data = static_cast<char*>(malloc(bytes)))) {
      XDestroyImage(im);
      return nullptr;
    }
    p.pictureImage = im;
    p.pictureImageArea = XCreateRegion();
    p.pictureImageStale = False;
    cacheGeneration++;
  }
  if (p.pictureImageStale) {
    XDestroyRegion(p.pictureImageArea);
    p.pictureImageArea = XCreateRegion();
    p.pictureImageStale = False;
    cacheGeneration++;
  }
  if (XRectInRegion(p.pictureImageArea, req.x, req.y, static_cast<unsigned>(req.w),
                    static_cast<unsigned>(req.h)) == RectangleIn)
    return p.pictureImage;
  Region want = XCreateRegion();
  XRectangle xr = {XPos16(req.x), XPos16(req.y), XSize16(req.w), XSize16(req.h)};
  XUnionRectWithRegion(&xr, want, want);
  XSubtractRegion(want, p.pictureImageArea, want);
  XRectangle box;
  XClipBox(want, &box);
  XDestroyRegion(want);
  IRect fetch = {box.x - 8, box.y - 8, box.width + 16, box.height + 16};
  if (Intersect(&fetch, {0, 0, p.drawWidth, p.drawHeight})) {
    PixelStripGetSubImage(dpy, p.picture, fetch.x, fetch.y, static_cast<unsigned>(fetch.w),
                          static_cast<unsigned>(fetch.h), p.pictureImage, fetch.x, fetch.y);
    cacheGeneration++;
    XRectangle fr = {XPos16(fetch.x), XPos16(fetch.y), XSize16(fetch.w), XSize16(fetch.h)};
    XUnionRectWithRegion(&fr, p.pictureImageArea, p.pictureImageArea);
  }
  return p.pictureImage;
}

void PaintZoomRender(Widget w, Widget target, GC gc, XImage* image, XImage* mask, Boolean isExpose,
                     int ox, int oy, int zoom, XRectangle* area) {
  if (!image || !area || zoom < 1 || !XtIsRealized(target)) return;
  IRect a = {area->x, area->y, area->width, area->height};
  if (a.w <= 0 || a.h <= 0) return;
  ZoomRender(reinterpret_cast<PaintWidget>(w), target, gc, image, mask, isExpose, ox, oy, zoom, a,
             nullptr);
}

// Lines start at x1 and y1 and repeat every z pixels, so both must already lie on a line. Zoom 1
// has no room for a grid and is ignored.
void PaintDrawGrid(Widget w, Widget target, Boolean on, int z, int x1, int y1, int x2, int y2) {
  if (z <= 1 || !XtIsRealized(target)) return;
  Display* dpy = XtDisplay(target);
  Window win = XtWindow(target);
  GC gc;
  // Removal depends on the zoom. Up to 5 the lines cover cell pixels, so the area is cleared with
  // exposures on and the expose draws the cells again. Above 5 they run in the gaps, and drawing
  // over them in the background colour is enough.
  if (on) {
    gc = GridGcFor(target);
  } else if (z <= 5) {
    // XClearArea takes a zero width or height as reaching to the window's edge, so an empty area
    // must not get there.
    if (x2 > x1 && y2 > y1)
      XClearArea(dpy, win, x1, y1, static_cast<unsigned>(x2 - x1), static_cast<unsigned>(y2 - y1),
                 True);
    return;
  } else {
    gc = Owner(w)->paint.eraseGC;
    if (!gc) return;
  }
  XSegment seg[256];
  int n = 0;
  auto add = [&](int ax, int ay, int bx, int by) {
    seg[n++] = {XPos16(ax), XPos16(ay), XPos16(bx), XPos16(by)};
    if (n == 256) {
      XDrawSegments(dpy, win, gc, seg, n);
      n = 0;
    }
  };
  for (int x = x1; x < x2; x += z) add(x, y1, x, y2);
  for (int y = y1; y < y2; y += z) add(x1, y, x2, y);
  if (n) XDrawSegments(dpy, win, gc, seg, n);
}

void PaintRefreshRect(Widget w, XRectangle* rect, Boolean force) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  PaintWidget o = Owner(w);
  IRect r;
  if (rect) {
    int lw = pw->paint.lineWidth;
    r = {rect->x - lw, rect->y - lw, rect->width + 2 * lw, rect->height + 2 * lw};
  } else if (UndoNode* n = o->paint.snapshotNode) {
    // A view has no snapshot of its own; its master's is the one that changed.
    r = {n->x, n->y, n->width, n->height};
  } else {
    r = {0, 0, pw->core.width, pw->core.height};
  }
  XRectangle xr = {XPos16(r.x), XPos16(r.y), XSize16(r.w), XSize16(r.h)};
  if (o->paint.pictureImage) o->paint.pictureImageStale = True;
  cacheGeneration++;
  XtCallCallbackList(reinterpret_cast<Widget>(o), o->paint.fatBack, &xr);
  if (force || pw->paint.zoom > 1 || pw->paint.paint)
    paintViewUpdateCallback(reinterpret_cast<Widget>(o), o, &xr);
}

void paintViewUpdateCallback(Widget, XtPointer viewP, XtPointer rectP) {
  PaintWidget view = static_cast<PaintWidget>(viewP);
  const XRectangle* r = static_cast<const XRectangle*>(rectP);
  if (!r) return;
  int z = PaintZoomOf(view);
  // Picture positions become window positions by taking off the pan and multiplying: at zoom 4 and
  // zoomX 10, x 12 and width 3 become 8 and 12. Redisplay clips the result. Nothing cleared the
  // window beforehand, so isExpose is False and background-coloured cells are drawn too.
  Redisplay(
      view,
      {(r->x - view->paint.zoomX) * z, (r->y - view->paint.zoomY) * z, r->width * z, r->height * z},
      False);
}

// The caller owns the new pixmap and must free it. It is None if the server refuses it, though the
// sizes are still set; without a current picture it comes back unfilled.
void PaintCopyPicture(Widget w, Pixmap* out, int* width, int* height) {
  PaintWidget o = Owner(w);
  PaintPart& p = o->paint;
  if (width) *width = p.drawWidth;
  if (height) *height = p.drawHeight;
  if (!out) return;
  *out = PaintPixmapCreate(reinterpret_cast<Widget>(o), p.drawWidth, p.drawHeight, o->core.depth);
  if (*out == None || p.picture == None) return;
  XCopyArea(XtDisplay(w), p.picture, *out, p.copyGC, 0, 0, static_cast<unsigned>(p.drawWidth),
            static_cast<unsigned>(p.drawHeight), 0, 0);
}

Pixmap PaintCurrentPicture(Widget w) { return Owner(w)->paint.picture; }

void PaintLoadPixmap(Widget w, Pixmap pix) {
  PaintWidget pw = reinterpret_cast<PaintWidget>(w);
  PaintWidget o = Owner(w);
  GC gc = pw->paint.copyGC ? pw->paint.copyGC : o->paint.copyGC;
  if (pix == None || o->paint.picture == None || !gc) return;
  int width = 0, height = 0, depth = 0;
  DrawableGeometry(XtDisplay(w), pix, &width, &height, &depth);
  if (width <= 0 || height <= 0) return;
  Display* dpy = XtDisplay(w);
  if (depth == static_cast<int>(o->core.depth))
    XCopyArea(dpy, pix, o->paint.picture, gc, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height), 0, 0);
  else if (depth == 1)
    XCopyPlane(dpy, pix, o->paint.picture, gc, 0, 0, static_cast<unsigned>(width),
               static_cast<unsigned>(height), 0, 0, 1);
  if (o->paint.pictureImage) o->paint.pictureImageStale = True;
  cacheGeneration++;
}

void PaintPastePixmap(Widget w, Pixmap pix) {
  int width = 0, height = 0;
  DrawableGeometry(XtDisplay(w), pix, &width, &height, nullptr);
  XRectangle r = {0, 0, XSize16(width), XSize16(height)};
  // The checkpoint must come before the load, which overwrites the pixels that undo needs.
  UndoCheckpoint(w, &r);
  PaintLoadPixmap(w, pix);
  PaintRefreshRect(w, &r, True);
}

// Takes back what was drawn in the rectangle since the latest snapshot, then refreshes the
// windows.
void PaintRestoreRect(Widget w, XRectangle* rect) {
  PaintWidget o = Owner(w);
  UndoNode* snap = o->paint.snapshotNode;
  if (!rect || !snap || snap->pixmap == None || o->paint.picture == None) return;
  // When the snapshot is the current picture itself, there is nothing to copy back.
  if (snap->pixmap != o->paint.picture)
    XCopyArea(XtDisplay(w), snap->pixmap, o->paint.picture, o->paint.copyGC, rect->x, rect->y,
              rect->width, rect->height, rect->x, rect->y);
  PaintRefreshRect(w, rect, True);
}

XRectangle* PaintRectIdentity(Widget, XRectangle* rect) { return rect; }

// Replaces the pixmap with one of the owner's picture size, keeping the content at the top left.
// The old pixmap is freed, so other copies of its handle become invalid; if the server refuses the
// new one, pix keeps the old.
void PaintPixmapResize(Widget w, Pixmap* pix) {
  PaintWidget o = Owner(w);
  PaintPart& p = o->paint;
  Pixmap fresh =
      PaintPixmapCreate(reinterpret_cast<Widget>(o), p.drawWidth, p.drawHeight, o->core.depth);
  if (fresh == None) return;
  Display* dpy = XtDisplay(w);
  // A new pixmap's content is undefined, and the old one may cover just part of it, so it is
  // filled with background first.
  XFillRectangle(dpy, fresh, p.eraseGC, 0, 0, static_cast<unsigned>(p.drawWidth),
                 static_cast<unsigned>(p.drawHeight));
  if (*pix != None) {
    int width = 0, height = 0;
    DrawableGeometry(dpy, *pix, &width, &height, nullptr);
    XCopyArea(dpy, *pix, fresh, p.copyGC, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height), 0, 0);
    XFreePixmap(dpy, *pix);
  }
  *pix = fresh;
}

namespace {
// The class's procedures and the undo ring sit below the drawing and reach
// it through paintLink.
[[maybe_unused]] const bool linkedBelow = [] {
  paintLink.expose = PaintExpose;
  paintLink.cacheDrop = PaintCacheDrop;
  paintLink.loadPixmap = PaintLoadPixmap;
  paintLink.redisplay = PaintRedisplay;
  paintLink.visibleRect = PaintVisibleRect;
  paintLink.drawGrid = PaintDrawGrid;
  paintLink.viewUpdate = paintViewUpdateCallback;
  paintLink.refreshRect = PaintRefreshRect;
  return true;
}();
}  // namespace
