// Conversions between image records and X pixmaps through palettes.
#include <X11/Xutil.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define DORV_SHUFFLE_ROWS 1
#endif

#include "image/Image.h"
#include "image/ImageX.h"
#include "image/ImageCompact.h"
#include "image/Palette.h"
#include "app/Memory.h"
#include "app/Parallel.h"
#include "app/Util.h"
#include "app/PixelStrip.h"
#include "app/XError.h"
#include "image/Reduce.h"

namespace {

// Looks at the first byte in memory of a 16-bit 1.
bool HostIsLsbFirst() {
  const uint16_t one = 1;
  return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

// Direct access to 32-bit pixels is the same as XGetPixel/XPutPixel when the
// image's byte order is the host's.
bool Direct32(const XImage* xi) {
  return xi->bits_per_pixel == 32 && xi->byte_order == (HostIsLsbFirst() ? LSBFirst : MSBFirst);
}

// The same for the 16-bit pixels of a 15- or 16-bit TrueColor display.
bool Direct16(const XImage* xi) {
  return xi->bits_per_pixel == 16 && xi->byte_order == (HostIsLsbFirst() ? LSBFirst : MSBFirst);
}

bool Rgb888(const ColorPalette* p) {
  return !p->indexedPixels && p->redRange == 256 && p->greenRange == 256 && p->blueRange == 256 &&
         p->redShift == 16 && p->greenShift == 8 && p->blueShift == 0;
}

#if defined(DORV_SHUFFLE_ROWS)
bool CanShuffle() {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3;
}

// The colour bytes of four 8-8-8 pixels from one shuffle, as far into the
// row as its sixteen-byte stores stay inside it: the pixels done.
__attribute__((target("ssse3"))) int UnshuffleRgb888Row(const uint32_t* in, int width,
                                                        unsigned char* o) {
  const __m128i order =
      HostIsLsbFirst() ? _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)
                       : _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
  int x = 0;
  // Four bytes past each store's twelve belong to the next pixels, which
  // another thread may be writing after this row: two pixels must follow.
  for (; x + 6 <= width; x += 4)
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(o + 3 * x),
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), order));
  return x;
}
#endif

// High byte of a TrueColor channel, as PaletteColorOf gives it, for every
// channel value.
std::vector<unsigned char> ChannelBytes(int range) {
  std::vector<unsigned char> t(static_cast<size_t>(range > 0 ? range : 1), 0);
  for (size_t v = 0; v < t.size(); v++)
    t[v] = static_cast<unsigned char>(PaletteChannelColor(v, range) >> 8);
  return t;
}

// Rows of a transfer strip of about a quarter megabyte (fits the cache).
int StripRows(int width) {
  // A row is counted as 4 bytes a pixel: width 1000 gives 262144 / 4000 = 65 rows, width 32767
  // gives 2. Very wide rows still get a strip of one row.
  int rows = (1 << 18) / (width > 0 ? width * 4 : 4);
  return rows < 1 ? 1 : rows;
}

// XCreatePixmap fails asynchronously; the checked creation waits for the
// answer so that a failed conversion is reported instead of leaving a dead id.
Pixmap CreatePixmapChecked(Display* dpy, Window root, int width, int height, int depth) {
  // Sides or a depth that cannot make a pixmap are refused without asking the server. The result 0
  // means no pixmap.
  if (!ImageSizeValid(width, height) || depth < 1) return 0;
  Pixmap p = PixmapCreateChecked(dpy, root, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), static_cast<unsigned>(depth));
  if (!p) MemoryFailureNote(width, height);  // the server's BadAlloc
  return p;
}

// An X error during the transfer is caught by the trap, and an image that arrived along with an
// error is thrown away. The caller destroys the image it gets.
XImage* GetImageChecked(Display* dpy, Drawable d, int width, int height) {
  XErrorTrapBegin(dpy);
  XImage* xi = XGetImage(dpy, d, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                         AllPlanes, ZPixmap);
  if (XErrorTrapEnd(dpy) != 0 && xi) {
    XDestroyImage(xi);
    xi = nullptr;
  }
  return xi;
}

// Slots of about 16 MB for reading: each fetch is a round trip, and all but
// the first wait while the threads read the last strip.
int ReadSlotRows(int width, int height) {
  const size_t line = static_cast<size_t>(width > 0 ? width : 1) * 4;
  const size_t rows = (size_t{16} << 20) / line;
  if (rows < 1) return 1;
  return rows < static_cast<size_t>(height) ? static_cast<int>(rows) : height;
}

// Rows of a pixmap, fetched in strips. Sent ones come in a small buffer that
// stays in cache and is reused, where one image of the whole picture would
// be fresh memory touched once. Where it can, the server writes them into
// the shared segment instead, in strips of a slot: there the round trips
// are what costs, and two slots let the next strip come while the threads
// read the last one.
class StripReader {
 public:
  StripReader(Display* dpy, Pixmap pixmap, int width, int height, int depth)
      : dpy_(dpy), pixmap_(pixmap), width_(width), height_(height), rows_(StripRows(width)) {
    if (PixelStripSharedAvailable(dpy)) {
      int rows = ReadSlotRows(width, height);
      int most = height - rows < rows ? height : 2 * rows;
      // The picture comes first: short of room for it beside the larger
      // slots, one slot of a put's size.
      const int small = PixelStripSlotRows(width, height);
      const uint64_t line = static_cast<uint64_t>(width) * 4;
      if (rows > small && MemoryAvailableNow() < static_cast<uint64_t>(height) * width * 3 +
                                                     static_cast<uint64_t>(most) * line)
        rows = most = small;
      shared_ = std::make_unique<PixelStrip>(dpy, nullptr, depth, width, most, rows, rows);
      if (shared_->ok() && shared_->shared())
        rows_ = rows;
      else
        shared_.reset();
    }
    fetch(0);
  }
  ~StripReader() {
    if (xi_) XDestroyImage(xi_);
  }
  StripReader(const StripReader&) = delete;
  StripReader& operator=(const StripReader&) = delete;

  const XImage* image() const { return shared_ ? (got_ ? shared_->image() : nullptr) : xi_; }
  // Row y of the pixmap (rows are asked for in order), or nullptr when the
  // server gave nothing.
  const unsigned char* line(int y) {
    if (image() && y - y0_ >= stripHeight_) fetch(y);
    const XImage* im = image();
    if (!im) return nullptr;
    return reinterpret_cast<const unsigned char*>(im->data) +
           static_cast<size_t>(y - y0_) * static_cast<size_t>(im->bytes_per_line);
  }
  // XGetPixel's coordinates for x of row y.
  int stripY(int y) const { return y - y0_; }
  // Rows from y on that the strip line(y) fetched holds.
  int rowsFrom(int y) const { return y0_ + stripHeight_ - y; }
  // Whether the strip from y on may be fetched while the current one's rows
  // are still being read: the segment then holds both.
  bool canFetchAhead() const { return shared_ && shared_->slots() > 1; }
  // Fetches the strip from y on into the other slot; line(y) then finds it.
  // Only on the display's thread.
  void fetchAhead(int y) {
    shared_->advance(1, true);
    fetch(y);
  }

 private:
  void fetch(int y) {
    y0_ = y;
    stripHeight_ = height_ - y < rows_ ? height_ - y : rows_;
    if (shared_) {
      got_ = shared_->get(pixmap_, 0, y, stripHeight_);
      return;
    }
    if (xi_) XDestroyImage(xi_);
    xi_ = XGetImage(dpy_, pixmap_, 0, y, static_cast<unsigned>(width_),
                    static_cast<unsigned>(stripHeight_), AllPlanes, ZPixmap);
  }
  Display* dpy_;
  Pixmap pixmap_;
  int width_, height_, rows_;
  int y0_ = 0, stripHeight_ = 0;
  XImage* xi_ = nullptr;
  std::unique_ptr<PixelStrip> shared_;
  bool got_ = false;
};

// What the picture turns out to hold: black and white only, greys, or colour.
enum class Kind { Bilevel, Grey, Colour };

// The kind only moves upwards. One (128, 128, 128) turns Bilevel into Grey, and later black or
// white pixels do not turn it back.
void Note(Kind* kind, const unsigned char* c) {
  if (c[0] != c[1] || c[1] != c[2])
    *kind = Kind::Colour;
  else if (c[0] != 0 && c[0] != 255 && *kind == Kind::Bilevel)
    *kind = Kind::Grey;
}

// Colour is the highest kind, so the rest of the row cannot change the result.
void NoteRow(Kind* kind, const unsigned char* rgb, int width) {
  for (int x = 0; x < width && *kind != Kind::Colour; x++)
    Note(kind, rgb + 3 * static_cast<size_t>(x));
}

// The colours behind every pixel of an indexed palette.
void FillMapOfPalette(Display* dpy, ColorPalette* pal, unsigned char* map) {
  if (pal->fixedCells && pal->display) {
    // A read-only map knows only the pixels it handed out; the server
    // knows every entry.
    for (int b = 0; b < pal->cellCount; b += 256) {
      XColor q[256];
      // Asks in batches that fit the array: 600 cells go as 256, 256 and 88.
      int n = pal->cellCount - b < 256 ? pal->cellCount - b : 256;
      for (int i = 0; i < n; i++) q[i].pixel = static_cast<unsigned long>(b + i);
      XQueryColors(dpy, pal->colormap, q, n);
      for (int i = 0; i < n; i++) {
        unsigned char* m = map + static_cast<size_t>(b + i) * 3;
        m[0] = static_cast<unsigned char>(q[i].red >> 8);
        m[1] = static_cast<unsigned char>(q[i].green >> 8);
        m[2] = static_cast<unsigned char>(q[i].blue >> 8);
      }
    }
    return;
  }
  for (int i = 0; i < pal->cellCount; i++) {
    XColor* c = PaletteColorOf(pal, static_cast<Pixel>(i));
    unsigned char* m = map + static_cast<size_t>(i) * 3;
    if (c) {
      m[0] = static_cast<unsigned char>(c->red >> 8);
      m[1] = static_cast<unsigned char>(c->green >> 8);
      m[2] = static_cast<unsigned char>(c->blue >> 8);
    } else {
      // A cell for which the palette gives no colour becomes white.
      m[0] = m[1] = m[2] = 255;
    }
  }
}

// How a fetched row's pixel values are read: straight from memory where
// the layout allows (any thread), else through XGetPixel (one thread).
struct PixelLayout {
  bool eightBit, direct16, direct32;
  unsigned long depthMask;
  explicit PixelLayout(const XImage* xi)
      : eightBit(xi->bits_per_pixel == 8),
        direct16(Direct16(xi)),
        direct32(Direct32(xi)),
        depthMask(pixelMaskTable[xi->depth > 32 ? 32 : xi->depth]) {}
  bool direct() const { return eightBit || direct16 || direct32; }
  // Pixel x of row `row` of the strip image xi, whose bytes start at line.
  unsigned long at(const XImage* xi, const unsigned char* line, int x, int row) const {
    if (eightBit) return line[x] & depthMask;
    if (direct16) return reinterpret_cast<const uint16_t*>(line)[x] & depthMask;
    if (direct32) return reinterpret_cast<const uint32_t*>(line)[x];
    return XGetPixel(const_cast<XImage*>(xi), x, row);
  }
};

// Indexed visuals: pixels are map entries.
RasterImage* ReadIndexed(Display* dpy, StripReader& strip, ColorPalette* pal, int width, int height,
                         Kind* kind) {
  RasterImage* im = ImageCreateMapped(width, height, pal->cellCount);
  if (!im) return nullptr;
  FillMapOfPalette(dpy, pal, im->mapColors);
  const PixelLayout layout(strip.image());
  const unsigned long cells = static_cast<unsigned long>(pal->cellCount);
  std::vector<unsigned char> used(cells, 0);
  for (int y = 0; y < height; y++) {
    const unsigned char* line = strip.line(y);
    if (!line) {
      ImageRelease(im);
      return nullptr;
    }
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; x++) {
      unsigned long v = layout.at(strip.image(), line, x, strip.stripY(y));
      // Nothing downstream may read past the map.
      if (v >= cells) v = 0;
      ImageSetIndexAt(im, row + static_cast<size_t>(x), static_cast<unsigned>(v));
      used[v] = 1;
    }
    if (y % 64 == 0) ParallelBusyTick();
  }
  for (unsigned long i = 0; i < cells && *kind != Kind::Colour; i++)
    if (used[i]) Note(kind, im->mapColors + i * 3);
  return im;
}

int FillThreadLimit();

// One RGB picture from the pixmap's strips, each strip's rows turned into
// colours on up to `threads` threads by row(line, r, out): the fetched row
// at line, row r of the strip image, into the picture's row at out. What
// the picture holds is the most any piece found.
// With ahead, row reads nothing of the strip but its line (no XGetPixel),
// and the next strip comes into the other slot while the threads read this
// one.
template <typename Row>
RasterImage* ReadRgbStrips(StripReader& strip, int width, int height, int threads, bool ahead,
                           Kind* kind, const Row& row) {
  RasterImage* im = ImageCreateRgb(width, height);
  if (!im) return nullptr;
  std::atomic<int> seen{static_cast<int>(*kind)};
  const int grain = width < 65536 ? 65536 / width : 1;
  const size_t outRow = static_cast<size_t>(width) * 3;
  const std::thread::id caller = std::this_thread::get_id();
  for (int y = 0; y < height;) {
    const unsigned char* first = strip.line(y);
    if (!first) {
      ImageRelease(im);
      return nullptr;
    }
    const int n = strip.rowsFrom(y), row0 = strip.stripY(y);
    const size_t stride = static_cast<size_t>(strip.image()->bytes_per_line);
    unsigned char* out = im->pixels + static_cast<size_t>(y) * outRow;
    auto convert = [&](int a, int b) {
      Kind k = static_cast<Kind>(seen.load(std::memory_order_relaxed));
      for (int r = a; r < b; r++) {
        unsigned char* o = out + static_cast<size_t>(r) * outRow;
        row(first + static_cast<size_t>(r) * stride, row0 + r, o);
        if (k != Kind::Colour) NoteRow(&k, o, width);
      }
      int had = seen.load(std::memory_order_relaxed);
      while (had < static_cast<int>(k) && !seen.compare_exchange_weak(had, static_cast<int>(k))) {
      }
    };
    if (ahead && threads > 1 && y + n < height && strip.canFetchAhead()) {
      // The caller asks for the next strip first, then takes pieces too;
      // it may come more than once, and asks once.
      const int pieces = (n + grain - 1) / grain;
      std::atomic<int> next{0};
      bool asked = false;
      ParallelPieces(threads, 1, threads, [&](int, int) {
        if (std::this_thread::get_id() == caller && !asked) {
          asked = true;
          strip.fetchAhead(y + n);
        }
        for (int i = next.fetch_add(1); i < pieces; i = next.fetch_add(1))
          convert(i * grain, (i + 1) * grain < n ? (i + 1) * grain : n);
      });
    } else {
      ParallelPieces(n, grain, threads, convert);
    }
    y += n;
    ParallelBusyTick();
  }
  *kind = static_cast<Kind>(seen.load());
  return im;
}

// Colour bytes of a row of 8-8-8 pixels.
void ColoursOfRgb888Row(const uint32_t* in, int width, unsigned char* o) {
  int x = 0;
#if defined(DORV_SHUFFLE_ROWS)
  if (CanShuffle()) x = UnshuffleRgb888Row(in, width, o);
#endif
  for (; x < width; x++) {
    uint32_t v = in[x];
    o[3 * x] = static_cast<unsigned char>(v >> 16);
    o[3 * x + 1] = static_cast<unsigned char>(v >> 8);
    o[3 * x + 2] = static_cast<unsigned char>(v);
  }
}

// Threads for converting a whole picture of these pixel rows: each
// strip's share of them pays.
int ReadThreads(size_t bytesPerLine, int height) {
  return ParallelThreadsFor(bytesPerLine * static_cast<size_t>(height), FillThreadLimit());
}

// The common 8-8-8 TrueColor layout: bytes straight out of the pixel value.
RasterImage* ReadRgb888(StripReader& strip, int width, int height, Kind* kind) {
  return ReadRgbStrips(strip, width, height, ReadThreads(static_cast<size_t>(width) * 4, height),
                       true, kind, [width](const unsigned char* line, int, unsigned char* o) {
                         ColoursOfRgb888Row(reinterpret_cast<const uint32_t*>(line), width, o);
                       });
}

// Any other TrueColor or DirectColor layout, through one table per channel.
RasterImage* ReadTrueColor(StripReader& strip, ColorPalette* pal, int width, int height,
                           Kind* kind) {
  const std::vector<unsigned char> rT = ChannelBytes(pal->redRange),
                                   gT = ChannelBytes(pal->greenRange),
                                   bT = ChannelBytes(pal->blueRange);
  const unsigned long rM = static_cast<unsigned long>(pal->redRange - 1),
                      gM = static_cast<unsigned long>(pal->greenRange - 1),
                      bM = static_cast<unsigned long>(pal->blueRange - 1);
  const int rS = pal->redShift, gS = pal->greenShift, bS = pal->blueShift;
  auto colour = [&](unsigned long v, unsigned char* o) {
    o[0] = rT[(v >> rS) & rM];
    o[1] = gT[(v >> gS) & gM];
    o[2] = bT[(v >> bS) & bM];
  };
  const XImage* xi = strip.image();
  const PixelLayout layout(xi);
  const int threads =
      layout.direct() ? ReadThreads(static_cast<size_t>(xi->bytes_per_line), height) : 1;
  if (layout.direct16) {
    // Every 16-bit value's colour, looked up once.
    std::vector<unsigned char> all(size_t{3} << 16);
    for (unsigned long v = 0; v < 65536; v++) colour(v & layout.depthMask, &all[3 * v]);
    return ReadRgbStrips(strip, width, height, threads, true, kind,
                         [&](const unsigned char* line, int, unsigned char* o) {
                           const uint16_t* in = reinterpret_cast<const uint16_t*>(line);
                           for (int x = 0; x < width; x++)
                             memcpy(o + 3 * x, &all[3 * static_cast<size_t>(in[x])], 3);
                         });
  }
  // XGetPixel reads the strip's current slot: no fetching ahead for it.
  return ReadRgbStrips(strip, width, height, threads, layout.direct(), kind,
                       [&](const unsigned char* line, int r, unsigned char* o) {
                         for (int x = 0; x < width; x++)
                           colour(layout.at(xi, line, x, r), o + 3 * x);
                       });
}

// Black-and-white and grey pictures keep one byte a pixel over the
// program's own bilevel or grey map.
void NarrowToKind(RasterImage* im, Kind kind) {
  // Coloured pictures keep their form. For the others this runs after all rows are read, since a
  // single pixel near the end can still change the kind.
  if (kind == Kind::Colour) return;
  const int n = kind == Kind::Bilevel ? 2 : 256;
  unsigned char* map = reinterpret_cast<unsigned char*>(XtCalloc(static_cast<Cardinal>(n), 3));
  if (kind == Kind::Bilevel)
    memset(map + 3, 255, 3);
  else
    for (int i = 0; i < 256; i++) memset(map + i * 3, i, 3);
  const size_t total = static_cast<size_t>(im->width) * static_cast<size_t>(im->height);
  unsigned char* px = im->pixels;
  // Works in place: the source of pixel i lies at byte i, 2i or 3i, so a write never reaches a
  // pixel that is still to be read. The old map and mapSize must stay until the loop ends, because
  // ImageIndexAt and the colour look-up use them.
  for (size_t i = 0; i < total; i++) {
    unsigned char r;
    if (im->mapSize == 0)
      r = px[i * 3];
    else
      r = im->mapColors[static_cast<size_t>(ImageIndexAt(im, i)) * 3];
    // The three channels are equal here, so red alone is enough. In a bilevel picture it is 0 or
    // 255, which gives index 0 or 1; in a grey one the level is itself the index.
    px[i] = kind == Kind::Bilevel ? (r == 255 ? 1 : 0) : r;
  }
  // An RGB picture has no map, and XtFree accepts NULL.
  XtFree(reinterpret_cast<char*>(im->mapColors));
  im->mapSize = n;
  im->mapColors = map;
  im->bytesPerPixel = 1;
  if (kind == Kind::Bilevel)
    im->bilevelMap = 1;
  else
    im->greyMap = 1;
}

}  // namespace

RasterImage* ImageFromPixmap(Widget w, Pixmap pixmap, Colormap colormap) {
  Display* dpy = XtDisplay(w);
  ColorPalette* pal = PaletteOfWidget(w, colormap);
  if (!pal) pal = PaletteDefaultMap(w);
  int width = 0, height = 0, depth = 0;
  DrawableGeometry(dpy, pixmap, &width, &height, &depth);
  if (!ImageSizeValid(width, height)) {
    fprintf(stderr, "Picture size %d x %d is outside 1..%d\n", width, height, IMAGE_MAX_SIDE);
    return nullptr;
  }
  Kind kind = Kind::Bilevel;
  RasterImage* im = nullptr;
  // Every exit of the read paths passes here: the trap closes once.
  XErrorTrapBegin(dpy);
  {
    StripReader strip(dpy, pixmap, width, height, depth);
    if (!strip.image())
      im = nullptr;
    else if (pal->indexedPixels)
      im = ReadIndexed(dpy, strip, pal, width, height, &kind);
    else if (Rgb888(pal) && Direct32(strip.image()))
      im = ReadRgb888(strip, width, height, &kind);
    else
      im = ReadTrueColor(strip, pal, width, height, &kind);
  }
  if (XErrorTrapEnd(dpy) != 0 && im) {
    ImageRelease(im);
    im = nullptr;
  }
  if (!im) return nullptr;
  NarrowToKind(im, kind);
  im->fromColormap = colormap;
  im->fromPixmap = pixmap;
  return im;
}

void ImageMaskFromBitmap(Widget w, RasterImage* image, Pixmap bitmap) {
  Display* dpy = XtDisplay(w);
  image->fromMaskPixmap = bitmap;
  int bw = 0, bh = 0;
  DrawableGeometry(dpy, bitmap, &bw, &bh, nullptr);
  // A bitmap with unusable sides or a failed transfer gives no image; the loop below then makes
  // the whole mask opaque.
  XImage* xi = ImageSizeValid(bw, bh) ? GetImageChecked(dpy, bitmap, bw, bh) : nullptr;
  unsigned char* mask = ImageAllocMask(image);
  if (!mask) {
    if (xi) XDestroyImage(xi);
    return;
  }
  for (int y = 0; y < image->height; y++) {
    unsigned char* row = mask + static_cast<size_t>(y) * static_cast<size_t>(image->width);
    // Pixels beyond the bitmap count as opaque: a 10-pixel-wide bitmap on a 16-pixel-wide picture
    // leaves columns 10 to 15 at 1.
    for (int x = 0; x < image->width; x++)
      row[x] =
          (xi && x < bw && y < bh) ? static_cast<unsigned char>(XGetPixel(xi, x, y) ? 1 : 0) : 1;
  }
  if (xi) XDestroyImage(xi);
}

RasterImage* ImageReduceToPalette(RasterImage* image, ColorPalette* palette) {
  // Only grey visuals use the even ramp below; other palettes get a reduction to at most their
  // number of cells requested from ImageReduceColors.
  if (!palette->greyVisual) return ImageReduceColors(image, palette->cellCount, 0);
  // At most 256 levels keep the index in one byte, and at least 2 keep n - 1 from being a zero
  // divisor.
  int n = palette->cellCount > 256 ? 256 : palette->cellCount;
  if (n < 2) n = 2;
  RasterImage* out = ImageCreateMapped(image->width, image->height, n);
  if (!out) return nullptr;
  // Spreads the levels evenly from black to white: n = 4 gives 0, 85, 170 and 255.
  for (int j = 0; j < n; j++) memset(out->mapColors + j * 3, j * 255 / (n - 1), 3);
  const size_t total = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  for (size_t i = 0; i < total; i++) {
    const unsigned char* c =
        image->mapSize == 0 ? image->pixels + i * 3
                            : image->mapColors + static_cast<size_t>(ImageIndexAt(image, i)) * 3;
    // The weights add up to 32, so the shift by 5 brings white back to exactly 255.
    unsigned grey = (11u * c[0] + 16u * c[1] + 5u * c[2]) >> 5;
    // Cuts the 256 greys into n equal bands: with n = 4, grey 128 gives index 2 and grey 255 gives
    // 3, so the index stays below n.
    out->pixels[i] = static_cast<unsigned char>(grey * static_cast<unsigned>(n) / 256);
  }
  // The mask moves to the new picture. Clearing the old pointer keeps ImageRelease from freeing
  // it.
  out->mask = image->mask;
  image->mask = nullptr;
  ImageRelease(image);
  return out;
}

namespace {

// Pixel of every map entry.
std::vector<Pixel> MapPixels(const RasterImage* image, ColorPalette* palette) {
  const int n = image->mapSize;
  std::vector<Pixel> pixels(static_cast<size_t>(n));
  std::vector<XColor> colors(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    // X colours have 16 bits a channel, so the map byte goes into the high half: 255 becomes
    // 65280.
    colors[i].red = static_cast<unsigned short>(image->mapColors[i * 3] << 8);
    colors[i].green = static_cast<unsigned short>(image->mapColors[i * 3 + 1] << 8);
    colors[i].blue = static_cast<unsigned short>(image->mapColors[i * 3 + 2] << 8);
    colors[i].flags = DoRed | DoGreen | DoBlue;
  }
  // The whole map is handed over in one call, and pixels[i] then belongs to map entry i.
  PaletteAllocPixels(palette, colors.data(), n, pixels.data());
  return pixels;
}

// Computed pixels: one table per channel gives the same values as
// PalettePixelOf on byte x 256.
struct ChannelPixels {
  unsigned long r[256], g[256], b[256];
  // The entries are already shifted into place, so a pixel is just the OR of one entry from each
  // table.
  explicit ChannelPixels(const ColorPalette* p) {
    for (unsigned long v = 0; v < 256; v++) {
      r[v] = PaletteChannelValue(v * 256UL, p->redRange) << p->redShift;
      g[v] = PaletteChannelValue(v * 256UL, p->greenRange) << p->greenShift;
      b[v] = PaletteChannelValue(v * 256UL, p->blueRange) << p->blueShift;
    }
  }
};

void RenderMappedRow(const RasterImage* image, const std::vector<Pixel>& pixels, XImage* out,
                     unsigned char* line, int y, int ly) {
  const int width = image->width;
  const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
  if (out->bits_per_pixel == 8) {
    for (int x = 0; x < width; x++)
      line[x] =
          static_cast<unsigned char>(pixels[ImageIndexAt(image, row + static_cast<size_t>(x))]);
  } else if (Direct32(out)) {
    uint32_t* o = reinterpret_cast<uint32_t*>(line);
    for (int x = 0; x < width; x++)
      o[x] = static_cast<uint32_t>(pixels[ImageIndexAt(image, row + static_cast<size_t>(x))]);
  } else if (Direct16(out)) {
    uint16_t* o = reinterpret_cast<uint16_t*>(line);
    for (int x = 0; x < width; x++)
      o[x] = static_cast<uint16_t>(pixels[ImageIndexAt(image, row + static_cast<size_t>(x))]);
  } else {
    for (int x = 0; x < width; x++)
      XPutPixel(out, x, ly, pixels[ImageIndexAt(image, row + static_cast<size_t>(x))]);
    if (y % 256 == 0) ParallelBusyTick();
  }
}

inline uint32_t Rgb888Pixel(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

#if defined(__SSE2__)
// The same from one load of four bytes: the fourth must be readable.
inline uint32_t Rgb888PixelWide(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return HostIsLsbFirst() ? __builtin_bswap32(v) >> 8 : v >> 8;
}
#endif

// Strips of a picture larger than this go out of the cache before the
// server reads them: their stores bypass it (see StreamRgb888Row).
constexpr size_t STREAM_BYTES = size_t{8} << 20;

#if defined(DORV_SHUFFLE_ROWS)
// Four 8-8-8 pixels from one shuffle of sixteen bytes: half the time of
// building them one by one, so that a core or two keep ahead of the
// server. Streaming stores as in StreamRgb888Row.
template <bool Stream>
__attribute__((target("ssse3"))) void ShuffleRgb888Row(const unsigned char* p, int width,
                                                       uint32_t* o) {
  int x = 0;
  if (Stream)
    for (; x < width && (reinterpret_cast<uintptr_t>(o + x) & 15) != 0; x++, p += 3)
      _mm_stream_si32(reinterpret_cast<int*>(o + x), static_cast<int>(Rgb888Pixel(p)));
  const __m128i order = HostIsLsbFirst()
                            ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                            : _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
  // The sixteen bytes read reach into the sixth pixel: it must be in the row.
  for (; x + 6 <= width; x += 4, p += 12) {
    const __m128i four =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), order);
    if (Stream)
      _mm_stream_si128(reinterpret_cast<__m128i*>(o + x), four);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), four);
  }
  for (; x < width; x++, p += 3) o[x] = Rgb888Pixel(p);
}

#endif

// 8-8-8 pixels of a row with streaming stores: the strip's old lines are
// not read into the cache only to be overwritten, and the server reads
// the new ones from memory as it would anyway. Other targets store plainly;
// the bytes are the same. StreamFence before the put.
void StreamRgb888Row(const unsigned char* p, int width, uint32_t* o) {
#if defined(DORV_SHUFFLE_ROWS)
  if (CanShuffle()) return ShuffleRgb888Row<true>(p, width, o);
#endif
  int x = 0;
#if defined(__SSE2__)
  for (; x < width && (reinterpret_cast<uintptr_t>(o + x) & 15) != 0; x++, p += 3)
    _mm_stream_si32(reinterpret_cast<int*>(o + x), static_cast<int>(Rgb888Pixel(p)));
  // A fifth pixel after the four keeps the wide loads inside the row.
  for (; x + 5 <= width; x += 4, p += 12)
    _mm_stream_si128(reinterpret_cast<__m128i*>(o + x),
                     _mm_set_epi32(static_cast<int>(Rgb888PixelWide(p + 9)),
                                   static_cast<int>(Rgb888PixelWide(p + 6)),
                                   static_cast<int>(Rgb888PixelWide(p + 3)),
                                   static_cast<int>(Rgb888PixelWide(p))));
#endif
  for (; x < width; x++, p += 3) o[x] = Rgb888Pixel(p);
}

// The same with plain stores, for strips that stay in the cache.
void Rgb888Row(const unsigned char* p, int width, uint32_t* o) {
#if defined(DORV_SHUFFLE_ROWS)
  if (CanShuffle()) return ShuffleRgb888Row<false>(p, width, o);
#endif
  for (int x = 0; x < width; x++, p += 3) o[x] = Rgb888Pixel(p);
}

// 16-bit pixels whose channels are the top bits of the bytes, shifted
// into place: what the tables give when every range is a power of two.
struct PackedChannels {
  bool ok = false;
  int drop[3] = {}, shift[3] = {};
  explicit PackedChannels(const ColorPalette* p) {
    const int range[3] = {p->redRange, p->greenRange, p->blueRange};
    const int at[3] = {p->redShift, p->greenShift, p->blueShift};
    for (int c = 0; c < 3; c++) {
      int bits = 0;
      while (bits < 8 && (1 << bits) < range[c]) bits++;
      if ((1 << bits) != range[c] || at[c] < 0 || at[c] + bits > 16) return;
      drop[c] = 8 - bits;
      shift[c] = at[c];
    }
    ok = true;
  }
};

#if defined(DORV_SHUFFLE_ROWS)
// Eight pixels at a time: each channel's bytes shuffled into 16-bit lanes
// from two overlapping loads, then cut and shifted as the tables would.
template <bool Stream>
__attribute__((target("ssse3"))) void ShufflePacked16Row(const unsigned char* p, int width,
                                                         const PackedChannels& k, uint16_t* o) {
  auto pixel = [&k](const unsigned char* c) {
    return static_cast<uint16_t>(c[0] >> k.drop[0] << k.shift[0] | c[1] >> k.drop[1] << k.shift[1] |
                                 c[2] >> k.drop[2] << k.shift[2]);
  };
  int x = 0;
  if (Stream)
    for (; x < width && (reinterpret_cast<uintptr_t>(o + x) & 15) != 0; x++, p += 3)
      o[x] = pixel(p);
  // Byte 3i + c of the eight pixels: from the first load up to byte 15,
  // from the second (eight bytes on) after it.
  __m128i fromLow[3], fromHigh[3], drop[3], shift[3];
  for (int c = 0; c < 3; c++) {
    alignas(16) signed char lo[16], hi[16];
    for (int i = 0; i < 8; i++) {
      const int b = 3 * i + c;
      lo[2 * i] = static_cast<signed char>(b <= 15 ? b : -1);
      hi[2 * i] = static_cast<signed char>(b > 15 ? b - 8 : -1);
      lo[2 * i + 1] = hi[2 * i + 1] = -1;
    }
    fromLow[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(lo));
    fromHigh[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(hi));
    drop[c] = _mm_cvtsi32_si128(k.drop[c]);
    shift[c] = _mm_cvtsi32_si128(k.shift[c]);
  }
  for (; x + 8 <= width; x += 8, p += 24) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    __m128i v = _mm_setzero_si128();
    for (int c = 0; c < 3; c++) {
      const __m128i ch =
          _mm_or_si128(_mm_shuffle_epi8(a, fromLow[c]), _mm_shuffle_epi8(b, fromHigh[c]));
      v = _mm_or_si128(v, _mm_sll_epi16(_mm_srl_epi16(ch, drop[c]), shift[c]));
    }
    if (Stream)
      _mm_stream_si128(reinterpret_cast<__m128i*>(o + x), v);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), v);
  }
  for (; x < width; x++, p += 3) o[x] = pixel(p);
}
#endif

// The row by shuffles where the processor and the layout allow: false,
// and nothing written, where they do not.
bool Packed16Shuffled(const unsigned char* p, int width, const PackedChannels& k, bool stream,
                      uint16_t* o) {
#if defined(DORV_SHUFFLE_ROWS)
  if (!k.ok || !CanShuffle()) return false;
  if (stream)
    ShufflePacked16Row<true>(p, width, k, o);
  else
    ShufflePacked16Row<false>(p, width, k, o);
  return true;
#else
  (void)p, (void)width, (void)k, (void)stream, (void)o;
  return false;
#endif
}

// The same for 16-bit pixels, eight to a streaming store.
void Stream16Row(const unsigned char* p, int width, const ChannelPixels& t, const PackedChannels& k,
                 uint16_t* o) {
  if (Packed16Shuffled(p, width, k, true, o)) return;
  auto pixel = [&t](const unsigned char* c) {
    return static_cast<uint16_t>(t.r[c[0]] | t.g[c[1]] | t.b[c[2]]);
  };
  int x = 0;
#if defined(__SSE2__)
  for (; x < width && (reinterpret_cast<uintptr_t>(o + x) & 15) != 0; x++, p += 3) o[x] = pixel(p);
  for (; x + 8 <= width; x += 8, p += 24) {
    uint16_t v[8];
    for (int i = 0; i < 8; i++) v[i] = pixel(p + 3 * i);
    __m128i q;
    memcpy(&q, v, sizeof q);
    _mm_stream_si128(reinterpret_cast<__m128i*>(o + x), q);
  }
#endif
  for (; x < width; x++, p += 3) o[x] = pixel(p);
}

// The same with plain stores.
void Row16(const unsigned char* p, int width, const ChannelPixels& t, const PackedChannels& k,
           uint16_t* o) {
  if (Packed16Shuffled(p, width, k, false, o)) return;
  for (int x = 0; x < width; x++, p += 3)
    o[x] = static_cast<uint16_t>(t.r[p[0]] | t.g[p[1]] | t.b[p[2]]);
}

void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

void RenderComputedRow(const unsigned char* p, int width, const ChannelPixels& t,
                       const PackedChannels& k, bool rgb888, bool stream, XImage* out,
                       unsigned char* line, int ly) {
  if (Direct32(out) && rgb888 && stream) {
    StreamRgb888Row(p, width, reinterpret_cast<uint32_t*>(line));
  } else if (Direct32(out) && rgb888) {
    Rgb888Row(p, width, reinterpret_cast<uint32_t*>(line));
  } else if (Direct32(out)) {
    uint32_t* o = reinterpret_cast<uint32_t*>(line);
    for (int x = 0; x < width; x++, p += 3)
      o[x] = static_cast<uint32_t>(t.r[p[0]] | t.g[p[1]] | t.b[p[2]]);
  } else if (Direct16(out) && stream) {
    Stream16Row(p, width, t, k, reinterpret_cast<uint16_t*>(line));
  } else if (Direct16(out)) {
    Row16(p, width, t, k, reinterpret_cast<uint16_t*>(line));
  } else if (out->bits_per_pixel == 8) {
    for (int x = 0; x < width; x++, p += 3)
      line[x] = static_cast<unsigned char>(t.r[p[0]] | t.g[p[1]] | t.b[p[2]]);
  } else {
    for (int x = 0; x < width; x++, p += 3)
      XPutPixel(out, x, ly, t.r[p[0]] | t.g[p[1]] | t.b[p[2]]);
  }
}

// Asks the palette about each pixel separately. These look-ups must stay on one thread, so this
// row is used only where byThreads is false.
void RenderLookedUpRow(const unsigned char* p, int width, ColorPalette* palette, XImage* out,
                       unsigned char* line, int ly) {
  const bool eightBit = out->bits_per_pixel == 8;
  for (int x = 0; x < width; x++, p += 3) {
    XColor c;
    c.red = static_cast<unsigned short>(p[0] << 8);
    c.green = static_cast<unsigned short>(p[1] << 8);
    c.blue = static_cast<unsigned short>(p[2] << 8);
    c.flags = DoRed | DoGreen | DoBlue;
    Pixel px = PalettePixelOf(palette, &c);
    if (eightBit)
      line[x] = static_cast<unsigned char>(px);
    else
      XPutPixel(out, x, ly, px);
  }
}

}  // namespace

namespace {

// What every row of one conversion needs.
struct RenderJob {
  const RasterImage* image;
  ColorPalette* palette;
  XImage* out;
  std::vector<Pixel> pixels;
  const ChannelPixels tables;
  const PackedChannels packed;
  const bool rgb888;
  // Streaming stores, fenced by the fill before each put.
  const bool stream;
  RenderJob(const RasterImage* im, ColorPalette* p, XImage* o, bool streamed)
      : image(im), palette(p), out(o), tables(p), packed(p), rgb888(Rgb888(p)), stream(streamed) {
    if (im->mapSize > 0) pixels = MapPixels(im, p);
  }
  // Picture row y into strip row ly at line.
  void Row(int y, unsigned char* line, int ly) const {
    if (image->mapSize > 0) {
      RenderMappedRow(image, pixels, out, line, y, ly);
      return;
    }
    const unsigned char* p = image->pixels + static_cast<size_t>(y) *
                                                 static_cast<size_t>(image->width) * 3;
    if (!palette->indexedPixels)
      RenderComputedRow(p, image->width, tables, packed, rgb888, stream, out, line, ly);
    else
      RenderLookedUpRow(p, image->width, palette, out, line, ly);
  }
};

// XPutPixel and the palette's look-ups stay on this thread, strip by strip.
void RenderOneThread(const RenderJob& job, PixelStrip& strip, Drawable target, GC gc) {
  const int width = job.image->width, height = job.image->height, rows = strip.rows();
  int step = width > 0 ? 16384 / width : 1;
  if (step < 1) step = 1;
  for (int y0 = 0; y0 < height; y0 += rows) {
    const int n = height - y0 < rows ? height - y0 : rows;
    XImage* out = strip.image();
    for (int ly = 0; ly < n; ly++) {
      const int y = y0 + ly;
      job.Row(y, reinterpret_cast<unsigned char*>(out->data) +
                     static_cast<size_t>(ly) * static_cast<size_t>(out->bytes_per_line),
              ly);
      if (job.image->mapSize == 0 && y % step == 0) ParallelBusyTick();
    }
    if (job.stream) StreamFence();
    strip.put(target, gc, 0, y0, width, n, y0 + n >= height);
  }
}

// The server copies every strip while the threads fill the next: half the
// cores fill, and the caller only sends, or a busy server waits for a core.
int FillThreadLimit() {
  const unsigned hw = std::thread::hardware_concurrency();
  return hw > 2 ? static_cast<int>(hw / 2) : 1;
}

// On all threads, each strip sent while the next ones are filled.
void RenderThreaded(const RenderJob& job, PixelStrip& strip, Drawable target, GC gc) {
  const int width = job.image->width, height = job.image->height, rows = strip.rows();
  const size_t bpl = static_cast<size_t>(job.out->bytes_per_line);
  // Bands of about 64 kilopixels: enough work to pay for handing one out.
  const int band = width > 0 && width < 65536 ? 65536 / width : 1;
  const int inFlight = height < rows * strip.ahead() ? height : rows * strip.ahead();
  // Threads follow the pixels, whatever their size in the strip.
  const size_t pixelBytes = static_cast<size_t>(width) * 4;
  PixelStripFill(
      strip, target, gc, 0, 0, width, height, band,
      ParallelThreadsFor(pixelBytes * static_cast<size_t>(inFlight), FillThreadLimit()),
      [&](char* line, int y, int n) {
        for (int i = 0; i < n; i++)
          job.Row(y + i, reinterpret_cast<unsigned char*>(line) + static_cast<size_t>(i) * bpl,
                  y % rows + i);
        // The caller puts the strip once every band is in.
        if (job.stream) StreamFence();
      },
      true);
}

}  // namespace

void ImageRenderPixels(RasterImage* image, ColorPalette* palette, PixelStrip& strip,
                       Drawable target) {
  Display* display = strip.display();
  XImage* out = strip.image();
  GC gc = XCreateGC(display, target, 0, nullptr);
  {
    // A shared strip is read once by the server; a client strip is
    // reused, and stays in the cache.
    const bool stream = strip.shared() && static_cast<size_t>(out->bytes_per_line) *
                                                  static_cast<size_t>(image->height) >
                                              STREAM_BYTES;
    const RenderJob job(image, palette, out, stream);
    if ((out->bits_per_pixel == 8 || Direct16(out) || Direct32(out)) &&
        (image->mapSize > 0 || !palette->indexedPixels))
      RenderThreaded(job, strip, target, gc);
    else
      RenderOneThread(job, strip, target, gc);
  }
  XFreeGC(display, gc);
  ImageRelease(image);
}

namespace {

// A picture goes out through a small ring: the server reads each slot soon
// after it is filled, and the fill keeps to the server's pace. With a slot
// for every strip of the picture the threads ran ahead, and the server's
// copy behind them took longer than the whole of this (4000 x 3000: 1.7x
// of a bare put at 16 bits and 1.35x at 24, against 1.45x and 1.2x).
constexpr size_t PUT_SLOT_BYTES = size_t{3} << 20;
constexpr int PUT_RING_SLOTS = 3;

// The strip's rows and the rows its ring holds; a short picture, or one
// without the segment, has a slot for every strip as before.
struct PutRing {
  int maxRows, stripRows;
};

PutRing PutRingFor(Display* dpy, int depth, int width, int height) {
  if (!ImageSizeValid(width, height) || !PixelStripSharedAvailable(dpy)) return {height, 0};
  const int rows = PixelStripRowsFor(dpy, nullptr, depth, width, PUT_SLOT_BYTES);
  if (rows < 1 || height <= rows * PUT_RING_SLOTS) return {height, 0};
  return {rows * PUT_RING_SLOTS, rows};
}

// The picture must fit what the palette can show before it is drawn.
RasterImage* FitToPalette(RasterImage* image, ColorPalette* palette) {
  // Computed pixels show every colour of any map exactly.
  if ((palette->indexedPixels && palette->cellCount < image->mapSize) ||
      (image->mapSize == 0 && palette->indexedPixels))
    image = ImageReduceToPalette(image, palette);
  if (!image) return nullptr;
  // Dropping unused entries first means that MapPixels asks the palette only for colours that
  // appear in the picture.
  if (image->mapSize > 0) ImageCompactMap(image);
  return image;
}

}  // namespace

Boolean ImageToPrivatePixmap(RasterImage* image, Widget w, Pixmap* pixmap, Colormap* colormap) {
  Display* dpy = XtDisplay(w);
  ColorPalette* palette = PaletteNewPrivate(w);
  *colormap = palette->colormap;
  Pixmap pm =
      CreatePixmapChecked(dpy, DefaultRootWindow(dpy), image->width, image->height, palette->depth);
  if (!pm) return False;
  const PutRing ring = PutRingFor(dpy, palette->depth, image->width, image->height);
  PixelStrip strip(dpy, nullptr, palette->depth, image->width, ring.maxRows, 1, ring.stripRows);
  if (!strip.ok()) {
    XFreePixmap(dpy, pm);
    return False;
  }
  RasterImage* fitted = FitToPalette(image, palette);
  if (!fitted) {
    XFreePixmap(dpy, pm);
    return False;
  }
  *pixmap = pm;
  ImageRenderPixels(fitted, palette, strip, pm);
  return True;
}

Boolean ImageToColormapPixmap(RasterImage* image, Widget w, Pixmap* pixmap, Colormap colormap) {
  Display* dpy = XtDisplay(w);
  ColorPalette* palette = PaletteOfWidget(w, colormap);
  if (!palette) palette = PaletteDefaultMap(w);
  Pixmap pm = *pixmap;
  bool made = false;
  if (pm == 0) {
    pm = CreatePixmapChecked(dpy, RootWindowOfScreen(XtScreen(w)), image->width, image->height,
                             palette->depth);
    if (!pm) return False;
    made = true;
  }
  const PutRing ring = PutRingFor(dpy, palette->depth, image->width, image->height);
  PixelStrip strip(dpy, nullptr, palette->depth,
                   ImageSizeValid(image->width, image->height) ? image->width : 0, ring.maxRows, 1,
                   ring.stripRows);
  if (!strip.ok()) {
    if (made) XFreePixmap(dpy, pm);
    return False;
  }
  RasterImage* fitted = FitToPalette(image, palette);
  if (!fitted) {
    if (made) XFreePixmap(dpy, pm);
    return False;
  }
  *pixmap = pm;
  ImageRenderPixels(fitted, palette, strip, pm);
  return True;
}

// The plane has one byte a pixel, and any value but 0 sets the bit. A rectangle picks out a part
// and must lie inside the plane, as only its size is tested; without one the whole plane is used.
// The caller frees the pixmap.
Pixmap ImagePlaneToBitmap(Widget w, int stride, int height, const unsigned char* plane,
                          const XRectangle* rect) {
  if (!plane) return 0;
  Display* dpy = XtDisplay(w);
  int x0 = 0, y0 = 0, aw = stride, ah = height;
  if (rect) {
    x0 = rect->x;
    y0 = rect->y;
    aw = rect->width;
    ah = rect->height;
  }
  Pixmap pm = CreatePixmapChecked(dpy, DefaultRootWindow(dpy), aw, ah, 1);
  if (!pm) return 0;
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  XImage* xi = ClientImageCreate(dpy, nullptr, 1, aw, ah);
  if (!xi) {
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pm);
    return 0;
  }
  // When bit and byte order agree, pixel x sits in byte x / 8 whatever the image's unit size.
  // Otherwise the bytes within a unit are swapped, and XPutPixel has to find the place.
  const bool direct = xi->bitmap_bit_order == xi->byte_order;
  const bool msb = xi->bitmap_bit_order == MSBFirst;
  for (int y = 0; y < ah; y++) {
    const unsigned char* src =
        plane + static_cast<size_t>(y0 + y) * static_cast<size_t>(stride) + static_cast<size_t>(x0);
    unsigned char* line = reinterpret_cast<unsigned char*>(xi->data) +
                          static_cast<size_t>(y) * static_cast<size_t>(xi->bytes_per_line);
    for (int x = 0; x < aw; x++) {
      if (direct) {
        // For x = 10 this is byte 1 and bit 2 from the leading end: 0x20 with the high bit first,
        // 0x04 with the low bit first.
        unsigned char bit = static_cast<unsigned char>(msb ? 0x80 >> (x & 7) : 1 << (x & 7));
        // Bits are cleared as well as set, so the result does not depend on what the image buffer
        // held before.
        if (src[x])
          line[x / 8] |= bit;
        else
          line[x / 8] &= static_cast<unsigned char>(~bit);
      } else {
        XPutPixel(xi, x, y, src[x] ? 1 : 0);
      }
    }
  }
  // Xlib has taken the data when this returns, so the image can be destroyed right after it.
  XPutImage(dpy, pm, gc, xi, 0, 0, 0, 0, static_cast<unsigned>(aw), static_cast<unsigned>(ah));
  XFreeGC(dpy, gc);
  XDestroyImage(xi);
  return pm;
}

// A picture without a mask gives 0, because a NULL plane is refused before anything is created.
Pixmap ImageMaskToBitmap(Widget w, RasterImage* image) {
  return ImagePlaneToBitmap(w, image->width, image->height, image->mask, nullptr);
}
