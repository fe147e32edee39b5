// X window dumps: a 100-byte header, the window name, colour entries and
// Z-format pixel rows. Written big-endian; read in either byte order.
#include "formats/Xwd.h"

#include <cerrno>
#include <cstring>

#include "app/SafeFile.h"
#include "formats/FormatSupport.h"

namespace {

// Converts between X window dumps and pictures in memory. The reader takes the header, settles its
// byte order, checks the sizes, loads the colour table and then unpacks rows through XwdNextPixel,
// or XwdNextPixel24 for three-byte pixels. Both rely on file-wide state that XwdFileRead sets just
// before its pixel loop, so two reads must not overlap. True-colour pixels go through XwdChannel;
// others are stored as indexes. The writer picks a layout by the picture's colour map, then emits
// header, name, table and rows. The enum's order is the order of the words on disk.
enum XwdWord {
  XWD_HEADER_SIZE,
  XWD_FILE_VERSION,
  XWD_PIXMAP_FORMAT,
  XWD_PIXMAP_DEPTH,
  XWD_PIXMAP_WIDTH,
  XWD_PIXMAP_HEIGHT,
  XWD_XOFFSET,
  XWD_BYTE_ORDER,
  XWD_BITMAP_UNIT,
  XWD_BITMAP_BIT_ORDER,
  XWD_BITMAP_PAD,
  XWD_BITS_PER_PIXEL,
  XWD_BYTES_PER_LINE,
  XWD_VISUAL_CLASS,
  XWD_RED_MASK,
  XWD_GREEN_MASK,
  XWD_BLUE_MASK,
  XWD_BITS_PER_RGB,
  XWD_COLORMAP_ENTRIES,
  XWD_NCOLORS,
  XWD_WINDOW_WIDTH,
  XWD_WINDOW_HEIGHT,
  XWD_WINDOW_X,
  XWD_WINDOW_Y,
  XWD_WINDOW_BORDER_WIDTH,
  XWD_HEADER_WORDS
};
static_assert(XWD_HEADER_WORDS == 25, "the header has 25 words");

const char XWD_WINDOW_NAME[] = "Zembra Image";

// The unpacker's state for one read.
int unitSize, unitBitsUsed, pixelShift, bitsPerPixel, byteOrder, bitOrder;
// A unit is the 8, 16 or 32 bits fetched at a time; unitValue holds the current one and pixelMask
// keeps the bits of one pixel. XwdFileRead sets unitBitsUsed equal to unitSize so that the first
// call fetches.
uint32_t unitValue, pixelMask;

}  // namespace

uint32_t XwdSwap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

uint16_t XwdSwap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

bool XwdReadBe32(FILE* file, uint32_t* value) {
  unsigned char b[4];
  if (fread(b, 1, 4, file) != 4) return false;
  *value = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
  return true;
}

bool XwdReadBe16(FILE* file, uint16_t* value) {
  unsigned char b[2];
  if (fread(b, 1, 2, file) != 2) return false;
  *value = static_cast<uint16_t>(b[0] << 8 | b[1]);
  return true;
}

void XwdWriteBe32(FILE* file, uint32_t v) {
  putc(static_cast<int>(v >> 24) & 0xFF, file);
  putc(static_cast<int>(v >> 16) & 0xFF, file);
  putc(static_cast<int>(v >> 8) & 0xFF, file);
  putc(static_cast<int>(v) & 0xFF, file);
}

void XwdWriteBe16(FILE* file, unsigned v) {
  putc(static_cast<int>(v >> 8) & 0xFF, file);
  putc(static_cast<int>(v) & 0xFF, file);
}

// Hands out pixels from the current unit and fetches a new one when it is used up. A pixel never
// straddles two units, because XwdFileRead lets through here only pixel sizes that divide the unit
// evenly.
bool XwdNextPixel(FILE* file, uint32_t* pixel) {
  if (unitBitsUsed >= unitSize) {
    if (unitSize == 8) {
      int c = getc(file);
      if (c == EOF) return false;
      unitValue = static_cast<uint32_t>(c);
    } else if (unitSize == 16) {
      uint16_t v;
      if (!XwdReadBe16(file, &v)) return false;
      // The word was put together high byte first, so a dump with byte order 0 needs it swapped.
      unitValue = byteOrder == 0 ? XwdSwap16(v) : v;
    } else {
      uint32_t v;
      if (!XwdReadBe32(file, &v)) return false;
      unitValue = byteOrder == 0 ? XwdSwap32(v) : v;
    }
    unitBitsUsed = 0;
    // Bit order 1 puts the leftmost pixel in the highest bits: with 4-bit pixels in an 8-bit unit
    // the shifts are 4, then 0.
    pixelShift = bitOrder == 1 ? unitSize - bitsPerPixel : 0;
  }
  *pixel = (unitValue >> pixelShift) & pixelMask;
  // After the last pixel of a unit the shift may be out of range, -4 in the 4-bit case; the next
  // call sets it anew before using it.
  pixelShift += bitOrder == 1 ? -bitsPerPixel : bitsPerPixel;
  unitBitsUsed += bitsPerPixel;
  return true;
}

bool XwdNextPixel24(FILE* file, uint32_t* pixel) {
  unsigned char b[3];
  if (fread(b, 1, 3, file) != 3) return false;
  *pixel = byteOrder == 0
               ? static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[1]) << 8 | b[0]
               : static_cast<uint32_t>(b[0]) << 16 | static_cast<uint32_t>(b[1]) << 8 | b[2];
  return true;
}

// Turns a mask into a shift and a bit count: 0x07E0 gives shift 5 and width 6. One zero mask among
// set ones leaves width 0, and take then returns 0 for that channel.
void XwdChannelsFromMasks(uint32_t red, uint32_t green, uint32_t blue, uint32_t bpp,
                          XwdChannel out[3]) {
  // Dumps that leave the masks out mean the usual layout of their size.
  if (red == 0 && green == 0 && blue == 0) {
    if (bpp == 16)
      red = 0xF800, green = 0x07E0, blue = 0x001F;
    else
      red = 0xFF0000, green = 0xFF00, blue = 0xFF;
  }
  uint32_t masks[3] = {red, green, blue};
  for (int c = 0; c < 3; c++) {
    XwdChannel& ch = out[c];
    ch.shift = ch.width = 0;
    uint32_t m = masks[c];
    if (m == 0) continue;
    while (!(m & 1)) m >>= 1, ch.shift++;
    // The channel's bits run up to its highest one; holes count as bits.
    while (m) m >>= 1, ch.width++;
  }
}

// Wide channels keep their top 8 bits. Narrow ones are repeated until at least 8 bits are there:
// the 5-bit value 16 becomes 16 * 32 + 16 = 528 in 10 bits, and 528 >> 2 gives 132.
unsigned char XwdChannel::take(uint32_t pixel) const {
  if (width == 0) return 0;
  uint32_t v = (pixel >> shift) & (width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1);
  if (width >= 8) return static_cast<unsigned char>(v >> (width - 8));
  // Repeat the bits downwards, so full scale is 255 and 0 stays 0.
  uint32_t out = 0;
  int have = 0;
  while (have < 8) {
    out = (out << width) | v;
    have += width;
  }
  return static_cast<unsigned char>(out >> (have - 8));
}

int XwdFileTest(const char* fileName) {
  FILE* f = FormatOpenRegular(fileName);
  if (!f) return 0;
  uint32_t size, version;
  bool ok = XwdReadBe32(f, &size) && XwdReadBe32(f, &version);
  fclose(f);
  return ok && version == 7;
}

namespace {

// Reads the header words in the file's byte order and skips the window
// name. Returns the reason when the file is not a dump of version 7.
const char* XwdReadHeader(FILE* file, uint32_t h[XWD_HEADER_WORDS], bool* bigEndian) {
  for (int i = 0; i < XWD_HEADER_WORDS; i++)
    if (!XwdReadBe32(file, &h[i])) return "XWD header is too short";
  *bigEndian = h[XWD_FILE_VERSION] == 7;
  if (!*bigEndian) {
    for (int i = 0; i < XWD_HEADER_WORDS; i++) h[i] = XwdSwap32(h[i]);
    if (h[XWD_FILE_VERSION] != 7) return "Not an XWD file of version 7";
  }
  if (h[XWD_HEADER_SIZE] < 100) return "XWD header is too short";
  for (uint32_t skip = h[XWD_HEADER_SIZE] - 100; skip > 0; skip--)
    if (getc(file) == EOF) return "XWD file ends in the window name";
  return nullptr;
}

// The layout of the pixel rows, checked: the unit the unpacker takes and
// whether the pixels are 24-bit ones read three bytes each.
const char* XwdCheckLayout(const uint32_t h[XWD_HEADER_WORDS], uint32_t* unit, bool* packed24) {
  uint32_t depth = h[XWD_PIXMAP_DEPTH], bpp = h[XWD_BITS_PER_PIXEL];
  *unit = h[XWD_BITMAP_UNIT];
  if (depth > 24 || h[XWD_BITS_PER_RGB] > 24) return "Can only handle XWD dumps up to depth 24";
  if (h[XWD_PIXMAP_FORMAT] != 2 && depth != 1) return "Can only handle Z-format XWD dumps";
  if (*unit != 8 && *unit != 16 && *unit != 32) return "Bad bitmap unit in XWD dump";
  // Pixels wider than the unit (16-bit indexes in byte units, as the
  // writer makes them) are read as one word in the dump's byte order.
  if ((bpp == 16 || bpp == 32) && bpp > *unit) *unit = bpp;
  // The unpacker takes whole pixels out of whole units; 24-bit pixels in
  // 32-bit units are three bytes each, read on their own.
  *packed24 = bpp == 24 && *unit == 32;
  if (!*packed24 && (bpp < 1 || bpp > *unit || *unit % bpp != 0))
    return "Bad bits per pixel in XWD dump";
  if (h[XWD_PIXMAP_WIDTH] < 1 || h[XWD_PIXMAP_HEIGHT] < 1 || h[XWD_PIXMAP_WIDTH] > IMAGE_MAX_SIDE ||
      h[XWD_PIXMAP_HEIGHT] > IMAGE_MAX_SIDE)
    return "XWD image size is outside 1..32767";
  if (h[XWD_NCOLORS] > IMAGE_MAX_MAP) return "Too many colours in XWD dump";
  return nullptr;
}

// The colour table into the map of a new picture.
const char* XwdReadColours(FILE* file, int width, int height, int ncolors, bool bigEndian,
                           RasterImage** image) {
  *image = ImageCreateMapped(width, height, ncolors);
  if (!*image) return "Not enough memory";
  for (int i = 0; i < ncolors; i++) {
    unsigned char e[12];
    if (fread(e, 1, 12, file) != 12) return "XWD colour table is truncated";
    // Components follow the header's byte order; the map keeps high bytes.
    int high = bigEndian ? 0 : 1;
    (*image)->mapColors[3 * i] = e[4 + high];
    (*image)->mapColors[3 * i + 1] = e[6 + high];
    (*image)->mapColors[3 * i + 2] = e[8 + high];
  }
  return nullptr;
}

// The picture the pixels go into, emptied: the colour table's, a grey or
// bi-level one for a grey dump without a table, an RGB one for TrueColor
// and DirectColor.
const char* XwdPictureFor(uint32_t visual, int ncolors, uint32_t bpp, int width, int height,
                          RasterImage** image) {
  if (visual == 0 && ncolors == 0) {
    *image = bpp == 1 ? ImageCreateBilevel(width, height) : ImageCreateGrey(width, height);
  } else if (visual == 4 || visual == 5) {
    ImageRelease(*image);
    *image = ImageCreateRgb(width, height);
  } else if (ncolors == 0) {
    return "Colour-mapped XWD dump without colours";
  }
  if (!*image) return "Not enough memory";
  size_t bytes = 0;
  ImageBufferSize(width, height, (*image)->bytesPerPixel, &bytes);
  memset((*image)->pixels, 0, bytes);
  return nullptr;
}

void XwdUnpackerStart(const uint32_t h[XWD_HEADER_WORDS], uint32_t unit) {
  uint32_t bpp = h[XWD_BITS_PER_PIXEL];
  unitSize = static_cast<int>(unit);
  unitBitsUsed = unitSize;
  bitsPerPixel = static_cast<int>(bpp);
  pixelMask = bpp == 32 ? 0xFFFFFFFFu : static_cast<uint32_t>((1ul << bpp) - 1);
  byteOrder = static_cast<int>(h[XWD_BYTE_ORDER]);
  bitOrder = static_cast<int>(h[XWD_BITMAP_BIT_ORDER]);
  pixelShift = 0;
}

const char* const XWD_SHORT_PIXELS = "XWD pixel data ends early";

// One row of pixels into row y of the picture.
const char* XwdReadRow(FILE* file, RasterImage* image, int y, bool packed24, bool rgb,
                       const XwdChannel channels[3]) {
  const int width = image->width;
  for (int x = 0; x < width; x++) {
    uint32_t p;
    if (packed24 ? !XwdNextPixel24(file, &p) : !XwdNextPixel(file, &p)) return XWD_SHORT_PIXELS;
    size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    if (!rgb) {
      // Values beyond the colour table would index past it.
      unsigned limit = static_cast<unsigned>(image->mapSize);
      ImageSetIndexAt(image, at, p < limit ? p : 0);
    } else {
      unsigned char* out = image->pixels + at * 3;
      for (int c = 0; c < 3; c++) out[c] = channels[c].take(p);
    }
  }
  return nullptr;
}

// Skips what the row has beyond its last pixel.
const char* XwdSkipPadding(FILE* file, const uint32_t h[XWD_HEADER_WORDS], int width,
                           bool packed24) {
  if (packed24) {
    // Rows are padded in bytes, not in pixels.
    uint32_t used = 3u * static_cast<uint32_t>(width);
    for (uint32_t i = used; i < h[XWD_BYTES_PER_LINE]; i++)
      if (getc(file) == EOF) return XWD_SHORT_PIXELS;
    return nullptr;
  }
  long long rowPixels = static_cast<long long>(h[XWD_BYTES_PER_LINE]) * 8 / h[XWD_BITS_PER_PIXEL];
  for (long long i = width; i < rowPixels; i++) {
    uint32_t p;
    if (!XwdNextPixel(file, &p)) return XWD_SHORT_PIXELS;
  }
  return nullptr;
}

const char* XwdReadPixels(FILE* file, const uint32_t h[XWD_HEADER_WORDS], uint32_t unit,
                          bool packed24, RasterImage* image) {
  XwdUnpackerStart(h, unit);
  XwdChannel channels[3];
  XwdChannelsFromMasks(h[XWD_RED_MASK], h[XWD_GREEN_MASK], h[XWD_BLUE_MASK],
                       h[XWD_BITS_PER_PIXEL], channels);
  bool rgb = h[XWD_VISUAL_CLASS] == 4 || h[XWD_VISUAL_CLASS] == 5;
  for (int y = 0; y < image->height; y++) {
    const char* why = XwdReadRow(file, image, y, packed24, rgb, channels);
    if (!why) why = XwdSkipPadding(file, h, image->width, packed24);
    if (why) return why;
  }
  return nullptr;
}

}  // namespace

RasterImage* XwdFileRead(const char* fileName) {
  FILE* file = FormatOpenRegular(fileName);
  if (!file) return nullptr;
  RasterImage* image = nullptr;
  auto fail = [&](const char* text) -> RasterImage* {
    FormatSetError("%s", text);
    ImageRelease(image);
    fclose(file);
    return nullptr;
  };
  uint32_t h[XWD_HEADER_WORDS];
  bool bigEndian = false, packed24 = false;
  uint32_t unit = 0;
  const char* why = XwdReadHeader(file, h, &bigEndian);
  if (!why) why = XwdCheckLayout(h, &unit, &packed24);
  if (why) return fail(why);
  int width = static_cast<int>(h[XWD_PIXMAP_WIDTH]),
      height = static_cast<int>(h[XWD_PIXMAP_HEIGHT]);
  int ncolors = static_cast<int>(h[XWD_NCOLORS]);
  // The rows must be there before a picture of their size is made.
  uint64_t rowBytes = (static_cast<uint64_t>(width) * h[XWD_BITS_PER_PIXEL] + 7) / 8;
  uint64_t least = 12 * static_cast<uint64_t>(ncolors) + rowBytes * static_cast<uint64_t>(height);
  // TrueColor and DirectColor dumps become RGB pictures; a table of more
  // than 256 colours takes two-byte indexes.
  const int bytesPerPixel = h[XWD_VISUAL_CLASS] >= TrueColor ? 3 : ncolors > 256 ? 2 : 1;
  if (!FormatFileHolds(FormatBytesLeft(file), least, width, height, bytesPerPixel)) {
    fclose(file);
    return nullptr;
  }
  if (ncolors != 0) why = XwdReadColours(file, width, height, ncolors, bigEndian, &image);
  if (!why)
    why = XwdPictureFor(h[XWD_VISUAL_CLASS], ncolors, h[XWD_BITS_PER_PIXEL], width, height, &image);
  if (!why) why = XwdReadPixels(file, h, unit, packed24, image);
  if (why) return fail(why);
  fclose(file);
  return image;
}

namespace {

// The header of a dump of the picture: bi-level, 8-bit or 16-bit indexes,
// or 24-bit TrueColor pixels in 32-bit units.
void XwdHeaderFor(const RasterImage* image, uint32_t h[XWD_HEADER_WORDS]) {
  int w = image->width;
  uint32_t depth, unit = 8, bpp, bpl, visual, rmask = 0, gmask = 0, bmask = 0, entries, colors;
  if (image->bilevelMap) {
    depth = 1, bpp = 1, bpl = static_cast<uint32_t>(w + 7) / 8, visual = 0;
  } else if (image->mapSize >= 1 && image->mapSize <= 256) {
    // Grey ramps too: ImageMagick takes grey visuals at one bit only, and
    // the table says grey all the same.
    depth = 8, bpp = 8, bpl = static_cast<uint32_t>(w), visual = 3;
  } else if (image->mapSize > 256) {
    depth = 16, bpp = 16, bpl = 2 * static_cast<uint32_t>(w), visual = 3;
  } else {
    // TrueColor: DirectColor pixels index a colour table, and without
    // entries other programs show a DirectColor dump black.
    depth = 24, unit = 32, bpp = 32, bpl = 4 * static_cast<uint32_t>(w), visual = 4;
    rmask = 0xFF0000, gmask = 0xFF00, bmask = 0xFF;
  }
  if (image->mapSize > 0)
    entries = colors = static_cast<uint32_t>(image->mapSize);
  else
    entries = 256, colors = 0;
  for (int i = 0; i < XWD_HEADER_WORDS; i++) h[i] = 0;
  h[XWD_HEADER_SIZE] = 100 + sizeof XWD_WINDOW_NAME;
  h[XWD_FILE_VERSION] = 7;
  h[XWD_PIXMAP_FORMAT] = 2;
  h[XWD_PIXMAP_DEPTH] = depth;
  h[XWD_PIXMAP_WIDTH] = h[XWD_WINDOW_WIDTH] = static_cast<uint32_t>(w);
  h[XWD_PIXMAP_HEIGHT] = h[XWD_WINDOW_HEIGHT] = static_cast<uint32_t>(image->height);
  h[XWD_BYTE_ORDER] = 1;
  h[XWD_BITMAP_UNIT] = h[XWD_BITMAP_PAD] = unit;
  h[XWD_BITMAP_BIT_ORDER] = 1;
  h[XWD_BITS_PER_PIXEL] = bpp;
  h[XWD_BYTES_PER_LINE] = bpl;
  h[XWD_VISUAL_CLASS] = visual;
  h[XWD_RED_MASK] = rmask, h[XWD_GREEN_MASK] = gmask, h[XWD_BLUE_MASK] = bmask;
  // Bits per RGB counts one channel's bits; 24 makes TrueColor readers
  // refuse the dump.
  h[XWD_BITS_PER_RGB] = image->mapSize == 0 ? 8 : depth;
  h[XWD_COLORMAP_ENTRIES] = entries;
  h[XWD_NCOLORS] = colors;
}

void XwdWriteColours(FILE* f, const RasterImage* image) {
  for (int i = 0; i < image->mapSize; i++) {
    unsigned r, g, b;
    // Components times 257, so 255 is full scale in every reader.
    if (image->bilevelMap) {
      // netpbm reads one-bit dumps as a set bit black whatever the table
      // says: entry 0 is white here, entry 1 black, and the bits follow.
      r = g = b = i == 0 ? 0xFFFFu : 0u;
    } else if (image->greyMap) {
      r = g = b = static_cast<unsigned>(i) * 257;
    } else {
      r = image->mapColors[3 * i] * 257u;
      g = image->mapColors[3 * i + 1] * 257u;
      b = image->mapColors[3 * i + 2] * 257u;
    }
    XwdWriteBe32(f, static_cast<uint32_t>(i));
    XwdWriteBe16(f, r);
    XwdWriteBe16(f, g);
    XwdWriteBe16(f, b);
    putc(7, f);
    putc(0, f);
  }
}

void XwdWriteBilevelRow(FILE* f, const unsigned char* row, int w) {
  unsigned byte = 0;
  int n = 0;
  for (int x = 0; x < w; x++) {
    byte = (byte << 1) | (row[x] == 0 ? 1 : 0);
    if (++n == 8) {
      putc(static_cast<int>(byte), f);
      byte = 0;
      n = 0;
    }
  }
  if (n) putc(static_cast<int>(byte << (8 - n)) & 0xFF, f);
}

void XwdWriteRows(FILE* f, const RasterImage* image) {
  int w = image->width;
  for (int y = 0; y < image->height; y++) {
    size_t base = static_cast<size_t>(y) * static_cast<size_t>(w);
    if (image->mapSize == 0) {
      for (int x = 0; x < w; x++) {
        const unsigned char* p = image->pixels + (base + static_cast<size_t>(x)) * 3;
        putc(0, f);
        putc(p[0], f);
        putc(p[1], f);
        putc(p[2], f);
      }
    } else if (image->bilevelMap) {
      XwdWriteBilevelRow(f, image->pixels + base, w);
    } else if (image->mapSize > 256) {
      for (int x = 0; x < w; x++)
        XwdWriteBe16(f, ImageIndexAt(image, base + static_cast<size_t>(x)));
    } else {
      fwrite(image->pixels + base, 1, static_cast<size_t>(w), f);
    }
  }
}

}  // namespace

int XwdFileWrite(const char* fileName, RasterImage* image) {
  SafeFile out(fileName);
  if (!out.ok()) return FormatWriteFailed(out);
  FILE* f = out.file();
  uint32_t h[XWD_HEADER_WORDS];
  XwdHeaderFor(image, h);
  for (uint32_t v : h) XwdWriteBe32(f, v);
  fwrite(XWD_WINDOW_NAME, 1, sizeof XWD_WINDOW_NAME, f);
  XwdWriteColours(f, image);
  XwdWriteRows(f, image);
  if (!out.commit()) return FormatWriteFailed(out);
  return 0;
}
