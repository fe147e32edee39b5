// TIFF through libtiff: grey, palette and RGB strips, and a transparency
// mask in a second directory.
#include "formats/Tiff.h"

#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/Memory.h"
#include "app/SafeFile.h"
#include "app/Util.h"
#include "formats/FormatSupport.h"
#include "image/Reduce.h"

namespace {

// Damaged files show only the program's own texts.
extern "C" void tiffSilentHandler(const char*, const char*, va_list) {}

// The handler is one setting for the whole process, so the silence outlasts the call. Warnings
// have a handler of their own, which stays as it was. Reading and testing call this before they
// open anything.
void TiffSilence() { TIFFSetErrorHandler(tiffSilentHandler); }

// Reader state of one read.
uint16_t planarConfig;
// The three map pointers refer to memory that libtiff owns. They are good until the directory
// changes or the file is closed, and must not be freed here.
uint16_t* redMap;
uint16_t* greenMap;
uint16_t* blueMap;
int expandPalette;

// Opens a regular file only: a FIFO or device must not hang the open.
TIFF* TiffOpenRead(const char* fileName, uint64_t* length) {
  FILE* probe = FormatOpenRegular(fileName);
  if (!probe) return nullptr;
  *length = FormatBytesLeft(probe);
  fclose(probe);
  // "m": no mapping. A mapped file's pages count against the process
  // beside the picture made from them.
  return TIFFOpen(fileName, "rm");
}

// Fewest bits of a one-dimensional fax row of the width.
uint64_t FaxRowBits(uint64_t width) { return (width * 12 + 2559) / 2560; }

// The fewest bytes in which the compression can store `unpacked` bytes of
// strips, or 0 where it gives no floor. Strips are taken to hold bytes of
// their own, as writers lay them out.

uint64_t TiffLeastBytes(int compression, uint32_t group3Options, uint64_t unpacked, int width,
                        int height) {
  uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  switch (compression) {
    case COMPRESSION_NONE:
      return unpacked;
    // A two-byte run packet repeats its byte 128 times at the most.
    case COMPRESSION_PACKBITS:
      return (unpacked + 63) / 64;
    case COMPRESSION_LZW:
      return FormatLzwLeast(unpacked, 258);
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return FormatDeflateLeast(unpacked);
    // Huffman-coded blocks, a bit at least for each 8 x 8 block of a plane.
    case COMPRESSION_JPEG:
      return ((w + 7) / 8 * ((h + 7) / 8) + 7) / 8;
    // One-dimensional fax rows code every run: no code covers more than
    // 2560 pixels and none is shorter than 12 bits for that many. Modified
    // Huffman rows also start on a byte.
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
      return h * std::max<uint64_t>(1, (FaxRowBits(w) + 7) / 8);
    case COMPRESSION_CCITTFAX3:
      if (!(group3Options & GROUP3OPT_2DENCODING)) return (h * FaxRowBits(w) + 7) / 8;
      [[fallthrough]];
    // Two-dimensional rows may take a single bit.
    case COMPRESSION_CCITTFAX4:
      return (h + 7) / 8;
    default:
      return 0;
  }
}

// Rows of a bottom-up file go to the destination from its last row.
bool TiffBottomUp(TIFF* tif) {
  // TIFFGetField leaves the variable alone when the tag is absent, so the preset value makes such
  // a file top-down.
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
  return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
         orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
}

// Separate planes of 8-bit RGB: each plane's rows, in file order, straight
// into their place in the picture. One row is buffered, never a strip or
// a plane.
int TiffReadPlanes(TIFF* tif, RasterImage* image) {
  int width = image->width, height = image->height;
  tmsize_t lineSize = TIFFScanlineSize(tif);
  if (lineSize <= 0) {
    FormatSetError("Unable to allocate memory for scanline");
    return 1;
  }
  // With separate planes a scanline holds one sample for each pixel, so width bytes are what the
  // copy loop below reads.
  if (static_cast<size_t>(lineSize) < static_cast<size_t>(width)) {
    FormatSetError("TIFF rows are shorter than the image");
    return 1;
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(lineSize));
  bool bottomUp = TiffBottomUp(tif);
  unsigned char* destination = image->pixels;
  // s is both the plane number in the file and the byte offset within each RGB triple. In a
  // picture 10 wide, green (s = 1) of row 2, column 3 lands at 2 * 10 * 3 + 1 + 3 * 3 = 70.
  for (int s = 0; s < 3; s++) {
    int fileRow = 0;
    // fileRow outlives this loop so that the next one can go on from the row that failed. If row 5
    // of 8 fails, rows 5 to 7 are cleared, or rows 2 to 0 of the picture when bottom-up; the next
    // plane is still tried.
    for (; fileRow < height; fileRow++) {
      if (TIFFReadScanline(tif, buffer.data(), static_cast<uint32_t>(fileRow),
                           static_cast<uint16_t>(s)) < 0)
        break;
      int row = bottomUp ? height - 1 - fileRow : fileRow;
      unsigned char* out = destination + static_cast<size_t>(row) * static_cast<size_t>(width) * 3 +
                           static_cast<size_t>(s);
      for (int x = 0; x < width; x++)
        out[static_cast<size_t>(x) * 3] = buffer[static_cast<size_t>(x)];
    }
    // What the file fails to deliver of this plane shows as 0.
    for (; fileRow < height; fileRow++) {
      int row = bottomUp ? height - 1 - fileRow : fileRow;
      unsigned char* out = destination + static_cast<size_t>(row) * static_cast<size_t>(width) * 3 +
                           static_cast<size_t>(s);
      for (int x = 0; x < width; x++) out[static_cast<size_t>(x) * 3] = 0;
    }
  }
  return 0;
}

// One file row's samples into the destination row that starts at pixel
// `base`: samples are unpacked from the most significant bits of each byte.
struct TiffRowLayout {
  int width;
  int bitsPerSample;
  int samplesPerPixel;
  int photometric;
  bool twoBytes;  // indexes of a map above 256 entries
};

void TiffUnpackRow(const TiffRowLayout& layout, const unsigned char* in, unsigned char* destination,
                   size_t base) {
  const unsigned maxval = (1u << layout.bitsPerSample) - 1;
  int bits = 8;
  auto next = [&]() -> unsigned {
    if (bits == 0) {
      in++;
      bits = 8;
    }
    bits -= layout.bitsPerSample;
    return (static_cast<unsigned>(*in) >> bits) & maxval;
  };
  for (int x = 0; x < layout.width; x++) {
    size_t at = base + static_cast<size_t>(x);
    switch (layout.photometric) {
      case PHOTOMETRIC_MINISWHITE:
      case PHOTOMETRIC_MINISBLACK:
      case PHOTOMETRIC_PALETTE: {
        unsigned v = next();
        if (layout.twoBytes)
          (reinterpret_cast<uint16_t*>(destination))[at] = static_cast<uint16_t>(v);
        else
          destination[at] = static_cast<unsigned char>(v);
        break;
      }
      case PHOTOMETRIC_RGB: {
        unsigned char* out = destination + at * 3;
        out[0] = static_cast<unsigned char>(next());
        out[1] = static_cast<unsigned char>(next());
        out[2] = static_cast<unsigned char>(next());
        if (layout.samplesPerPixel == 4) next();
        break;
      }
      case PHOTOMETRIC_MASK:
        destination[at] = next() != 0 ? 1 : 0;
        break;
    }
  }
}

// The library's row buffer, which must hold what the header promises:
// the unpacking reads that much. Null after setting the text.
unsigned char* TiffRowBuffer(TIFF* tif, const TiffRowLayout& layout) {
  tmsize_t lineSize = TIFFScanlineSize(tif);
  if (lineSize <= 0) {
    FormatSetError("Unable to allocate memory for scanline");
    return nullptr;
  }
  size_t samplesPerRow =
      static_cast<size_t>(layout.width) * static_cast<size_t>(layout.samplesPerPixel);
  size_t need = (samplesPerRow * static_cast<size_t>(layout.bitsPerSample) + 7) / 8;
  if (static_cast<size_t>(lineSize) < need) {
    FormatSetError("TIFF rows are shorter than the image");
    return nullptr;
  }
  unsigned char* buffer = static_cast<unsigned char*>(calloc(1, static_cast<size_t>(lineSize)));
  if (!buffer) FormatSetError("Unable to allocate memory for scanline");
  return buffer;
}

int TiffReadPixels(TIFF* tif, RasterImage* image, unsigned char* destination, int bitsPerSample,
                   int samplesPerPixel, int photometric) {
  const int width = image->width, height = image->height;
  const TiffRowLayout layout = {width, bitsPerSample, samplesPerPixel, photometric,
                                image->mapSize > 256};
  unsigned char* buffer = TiffRowBuffer(tif, layout);
  if (!buffer) return 1;
  bool bottomUp = TiffBottomUp(tif);
  size_t pixelBytes = photometric == PHOTOMETRIC_RGB    ? 3
                      : photometric == PHOTOMETRIC_MASK ? 1
                      : layout.twoBytes                 ? 2
                                                        : 1;
  // File rows are read in their own order, which compressed strips need;
  // a bottom-up file fills the destination from its last row.
  int fileRow = 0;
  for (; fileRow < height; fileRow++) {
    int row = bottomUp ? height - 1 - fileRow : fileRow;
    if (TIFFReadScanline(tif, buffer, static_cast<uint32_t>(fileRow), 0) < 0) break;
    TiffUnpackRow(layout, buffer, destination,
                  static_cast<size_t>(row) * static_cast<size_t>(width));
  }
  // Rows the file fails to deliver show black, not old memory.
  if (fileRow < height) {
    int first = bottomUp ? 0 : fileRow;
    memset(destination + static_cast<size_t>(first) * static_cast<size_t>(width) * pixelBytes, 0,
           static_cast<size_t>(height - fileRow) * static_cast<size_t>(width) * pixelBytes);
  }
  free(buffer);
  return 0;
}

// The first directory's tags, as far as the reader takes them.
struct TiffHeader {
  uint16_t bitsPerSample = 1;
  uint16_t samplesPerPixel = 1;
  uint16_t photometric = 0;
  uint16_t compression = COMPRESSION_NONE;
  uint32_t width = 0;
  uint32_t height = 0;
  bool oneBit = false;
};

// The layouts the reader takes, in the order of their messages; null when
// the file has one of them, else the message.
const char* TiffLayoutRefusal(TIFF* tif, TiffHeader* h) {
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &h->bitsPerSample);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &h->samplesPerPixel);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &h->photometric)) return "error getting photometric";
  if (TIFFIsTiled(tif)) return "Unable to handle TIFF tiled images";
  const unsigned samples = h->samplesPerPixel, photometric = h->photometric;
  if (samples != 1 && samples != 3 && samples != 4)
    return "Can only handle 1-channel gray scale or 1- or 3-channel color";
  h->oneBit = h->bitsPerSample == 1 && samples == 1;
  if (photometric == 4 || photometric == 5 || photometric == 6 || photometric == 8 ||
      (!h->oneBit && photometric > 3))
    return "Can only handle RGB, grey, or colormaped images";
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &h->width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h->height);
  planarConfig = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planarConfig);
  if (planarConfig == PLANARCONFIG_SEPARATE && photometric != PHOTOMETRIC_RGB)
    return "Can only handle planarconfig=SEPARATE on photometric=RGB images";
  return nullptr;
}

// What the unpacking and the picture record can hold.
const char* TiffDepthRefusal(const TiffHeader& h) {
  if (h.width < 1 || h.height < 1 || h.width > IMAGE_MAX_SIDE || h.height > IMAGE_MAX_SIDE)
    return "TIFF image size is outside 1..32767";
  // The unpacking takes whole samples within a byte; separate planes and
  // colour samples are bytes.
  const unsigned bits = h.bitsPerSample;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
    return "Can only handle 1, 2, 4 or 8 bits per sample";
  if ((h.photometric == PHOTOMETRIC_RGB || planarConfig == PLANARCONFIG_SEPARATE) &&
      (bits != 8 || h.samplesPerPixel < 3))
    return "Can only handle 8-bit samples in RGB images";
  if (h.photometric != PHOTOMETRIC_RGB && h.samplesPerPixel != 1)
    return "Can only handle 1-channel gray scale or 1- or 3-channel color";
  return nullptr;
}

// Whether the current directory is a transparency mask that covers the
// picture one bit a pixel.
bool TiffMaskFits(TIFF* tif, int width, int height) {
  uint16_t maskBits = 1, maskSamples = 1, maskPhotometric = 0;
  uint32_t maskWidth = 0, maskHeight = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &maskBits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &maskSamples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &maskPhotometric);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &maskWidth);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &maskHeight);
  uint16_t maskPlanar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &maskPlanar);
  return maskPhotometric == PHOTOMETRIC_MASK && maskWidth == static_cast<uint32_t>(width) &&
         maskHeight == static_cast<uint32_t>(height) && maskBits == 1 && maskSamples == 1 &&
         maskPlanar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tif);
}

// Whether the file has a mask for a width x height picture, looked up
// before anything is decoded; the first directory is current again after.
// False with the text set when the first directory cannot be had back.
bool TiffMaskAhead(TIFF* tif, int width, int height, bool* mask) {
  *mask = TIFFSetDirectory(tif, 1) && TiffMaskFits(tif, width, height);
  if (TIFFSetDirectory(tif, 0)) return true;
  FormatSetError("Error reading the first TIFF directory");
  return false;
}

// The claim check: the file can hold the strips, and memory the picture.
bool TiffClaimHolds(TIFF* tif, TiffHeader* h, uint64_t fileLength) {
  int w = static_cast<int>(h->width), height = static_cast<int>(h->height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &h->compression);
  bool separate = planarConfig == PLANARCONFIG_SEPARATE;
  uint64_t rowBits =
      static_cast<uint64_t>(w) * (separate ? 1 : h->samplesPerPixel) * h->bitsPerSample;
  // Separate planes: the three colour planes are read, any fourth is not.
  uint64_t unpacked = (rowBits + 7) / 8 * static_cast<uint64_t>(height) * (separate ? 3 : 1);
  int bytesPerPixel = h->photometric == PHOTOMETRIC_RGB ? 3 : 1;
  bool mask = false;
  if (!TiffMaskAhead(tif, w, height, &mask)) return false;
  if (mask) bytesPerPixel++;
  uint32_t group3Options = 0;
  if (h->compression == COMPRESSION_CCITTFAX3)
    TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP3OPTIONS, &group3Options);
  return FormatFileHolds(fileLength,
                         TiffLeastBytes(h->compression, group3Options, unpacked, w, height), w,
                         height, bytesPerPixel);
}

// The picture with its map, by photometric, in *out; else the message.
const char* TiffImageCreate(TIFF* tif, const TiffHeader& h, RasterImage** out) {
  const int w = static_cast<int>(h.width), height = static_cast<int>(h.height);
  const int levels = 1 << h.bitsPerSample, maxval = levels - 1;
  expandPalette = 0;
  static const char noMemory[] = "Not enough memory";
  RasterImage*& image = *out;
  if (h.oneBit) {
    image = ImageCreateMapped(w, height, 2);
    if (!image) return noMemory;
    unsigned char first = h.photometric == PHOTOMETRIC_MINISBLACK ? 0 : 255;
    memset(image->mapColors, first, 3);
    memset(image->mapColors + 3, 255 - first, 3);
  } else if (h.photometric == PHOTOMETRIC_MINISBLACK || h.photometric == PHOTOMETRIC_MINISWHITE) {
    image = ImageCreateMapped(w, height, levels);
    if (!image) return noMemory;
    for (int i = 0; i < levels; i++) {
      int v = h.photometric == PHOTOMETRIC_MINISBLACK ? i : maxval - i;
      memset(image->mapColors + 3 * i, v * 255 / maxval, 3);
    }
  } else if (h.photometric == PHOTOMETRIC_PALETTE) {
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &redMap, &greenMap, &blueMap))
      return "error getting colormaps";
    image = ImageCreateMapped(w, height, levels);
    if (!image) return noMemory;
    for (int i = 0; i < levels; i++) {
      image->mapColors[3 * i] = static_cast<unsigned char>(redMap[i] >> 8);
      image->mapColors[3 * i + 1] = static_cast<unsigned char>(greenMap[i] >> 8);
      image->mapColors[3 * i + 2] = static_cast<unsigned char>(blueMap[i] >> 8);
    }
  } else {
    image = ImageCreateRgb(w, height);
    if (!image) return noMemory;
  }
  return nullptr;
}

// A transparency mask in the second directory, when it covers the picture
// one bit a pixel. False when its plane does not fit in memory or cannot be
// allocated.
bool TiffMaskRead(TIFF* tif, RasterImage* image) {
  if (!TIFFSetDirectory(tif, 1) || !TiffMaskFits(tif, image->width, image->height)) return true;
  // The mask is a byte a pixel beside the picture decoded already.
  if (!MemoryPictureFits(image->width, image->height, 1)) {
    MemoryFailureNote(image->width, image->height);
    return false;
  }
  if (!ImageAllocMask(image)) return false;
  memset(image->mask, 1, static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
  if (TiffReadPixels(tif, image, image->mask, 1, 1, PHOTOMETRIC_MASK) != 0) {
    XtFree(reinterpret_cast<char*>(image->mask));
    image->mask = nullptr;
  }
  return true;
}

}  // namespace

int TiffFileTest(const char* fileName) {
  TiffSilence();
  FILE* probe = FormatOpenRegular(fileName);
  if (!probe) return 0;
  fclose(probe);
  // A file that opens but is no TIFF is not a system error: the library's
  // own failure must not leave its errno for "Best Guess" to report.
  int savedErrno = errno;
  TIFF* tif = TIFFOpen(fileName, "rm");
  errno = savedErrno;
  if (!tif) return 0;
  TIFFClose(tif);
  return 1;
}

RasterImage* TiffFileRead(const char* fileName) {
  TiffSilence();
  uint64_t fileLength = UINT64_MAX;
  TIFF* tif = TiffOpenRead(fileName, &fileLength);
  if (!tif) {
    FormatSetError("Error opening input file");
    return nullptr;
  }
  RasterImage* image = nullptr;
  auto fail = [&](const char* text) -> RasterImage* {
    if (text) FormatSetError("%s", text);
    ImageRelease(image);
    TIFFClose(tif);
    return nullptr;
  };
  TiffHeader header;
  if (const char* refusal = TiffLayoutRefusal(tif, &header)) return fail(refusal);
  if (const char* refusal = TiffDepthRefusal(header)) return fail(refusal);
  if (!TiffClaimHolds(tif, &header, fileLength)) return fail(nullptr);
  if (const char* refusal = TiffImageCreate(tif, header, &image)) return fail(refusal);
  int pixelsFailed = planarConfig == PLANARCONFIG_SEPARATE
                         ? TiffReadPlanes(tif, image)
                         : TiffReadPixels(tif, image, image->pixels, header.bitsPerSample,
                                          header.samplesPerPixel, header.photometric);
  if (pixelsFailed != 0) return fail(nullptr);  // the text is set already
  if (!TiffMaskRead(tif, image)) return fail("Not enough memory");
  TIFFClose(tif);
  // Indexes beyond a short colour map cannot happen with whole maps, but a
  // file that lies about its depth is outside data.
  if (!ImageIndexesValid(image)) {
    ImageRelease(image);
    FormatSetError("TIFF index out of range");
    return nullptr;
  }
  FormatClearError();
  return image;
}

namespace {

// The image the writer stores and how: a copy when the exact reduction
// made one, which the writer then releases.
struct TiffLayout {
  RasterImage* work;
  int photometric, samples;
};

TiffLayout TiffWriteLayout(RasterImage* image) {
  if (image->greyMap) return {image, PHOTOMETRIC_MINISBLACK, 1};
  RasterImage* work = image;
  if (!image->mask) {
    RasterImage* reduced = ImageReduceColors(image, 256, 1);
    if (reduced) work = reduced;
  }
  if (work->mapSize == 0 || work->mapSize > 256) return {work, PHOTOMETRIC_RGB, 3};
  return {work, PHOTOMETRIC_PALETTE, 1};
}

// The tags of one directory, in the order the file has always had them.
void TiffWriteTags(TIFF* tif, const RasterImage* work, int samples, int bits, int photometric,
                   int compression, const char* software) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(work->width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(work->height));
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  TIFFSetField(tif, TIFFTAG_SOFTWARE, software);
}

void TiffWriteColorMap(TIFF* tif, const RasterImage* work) {
  std::vector<uint16_t> maps(3 * 256, 0);
  for (int i = 0; i < work->mapSize; i++)
    for (int c = 0; c < 3; c++)
      maps[static_cast<size_t>(c) * 256 + static_cast<size_t>(i)] =
          static_cast<uint16_t>(work->mapColors[3 * i + c] * 257);
  TIFFSetField(tif, TIFFTAG_COLORMAP, maps.data(), maps.data() + 256, maps.data() + 512);
}

// Two-byte indexes have no TIFF layout here: their rows go out as RGB.
bool TiffWriteRows(TIFF* tif, const RasterImage* work) {
  bool ok = true;
  const int width = work->width;
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3 + 4);
  size_t stride = static_cast<size_t>(width) * static_cast<size_t>(work->bytesPerPixel);
  for (int y = 0; y < work->height && ok; y++) {
    unsigned char* data = work->pixels + static_cast<size_t>(y) * stride;
    if (work->mapSize > 256) {
      size_t base = static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int x = 0; x < width; x++) {
        unsigned index = ImageIndexAt(work, base + static_cast<size_t>(x));
        if (index >= static_cast<unsigned>(work->mapSize)) index = 0;
        memcpy(&row[3 * static_cast<size_t>(x)], work->mapColors + 3 * static_cast<size_t>(index),
               3);
      }
      data = row.data();
    }
    if (TIFFWriteScanline(tif, data, static_cast<uint32_t>(y), 0) < 0) ok = false;
  }
  return ok;
}

// The mask as a second directory: one bit a pixel, the first pixel in the
// most significant bit.
bool TiffWriteMask(TIFF* tif, const RasterImage* work) {
  bool ok = TIFFWriteDirectory(tif) != 0;
  TIFFSetDirectory(tif, 1);
  TiffWriteTags(tif, work, 1, 1, PHOTOMETRIC_MASK, COMPRESSION_PACKBITS, "Zembra");
  const int width = work->width;
  std::vector<unsigned char> bits(static_cast<size_t>(width) / 8 + 4);
  for (int y = 0; y < work->height && ok; y++) {
    std::fill(bits.begin(), bits.end(), 0);
    const unsigned char* m = work->mask + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; x++)
      if (m[x]) bits[static_cast<size_t>(x) / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    if (TIFFWriteScanline(tif, bits.data(), static_cast<uint32_t>(y), 0) < 0) ok = false;
  }
  return ok;
}

// The library's first complaint during a write, and errno at that moment:
// a failed write of the file shows the system's reason.
bool tiffWriteFailed;
int tiffWriteErrno;
char tiffWriteMessage[256];

extern "C" void tiffWriteHandler(const char*, const char* format, va_list ap) {
  if (tiffWriteFailed) return;
  tiffWriteFailed = true;
  tiffWriteErrno = errno;
  vsnprintf(tiffWriteMessage, sizeof tiffWriteMessage, format, ap);
}

// Writes the whole file into the temporary file; false with the reason in
// `out` (a system error) or the error text (the library's own).
bool TiffWriteFile(SafeFile* out, const TiffLayout& layout) {
  tiffWriteFailed = false;
  tiffWriteErrno = 0;
  tiffWriteMessage[0] = '\0';
  TIFFErrorHandler previous = TIFFSetErrorHandler(tiffWriteHandler);
  errno = 0;
  int fd = out->descriptor();
  TIFF* tif = fd >= 0 ? TIFFFdOpen(fd, out->tempPath(), "w") : nullptr;
  if (!tif && fd >= 0) close(fd);
  bool ok = tif != nullptr;
  if (tif) {
    TiffWriteTags(tif, layout.work, layout.samples, 8, layout.photometric, COMPRESSION_LZW,
                  "Zembra 2.1");
    if (layout.photometric == PHOTOMETRIC_PALETTE) TiffWriteColorMap(tif, layout.work);
    ok = TiffWriteRows(tif, layout.work);
    if (ok && layout.work->mask) ok = TiffWriteMask(tif, layout.work);
    // TIFFClose says nothing about the final write: flush first and check.
    if (ok && TIFFFlush(tif) != 1) ok = false;
    TIFFClose(tif);
  }
  TIFFSetErrorHandler(previous);
  if (ok) return true;
  int e = tiffWriteFailed ? tiffWriteErrno : errno;
  if (e)
    out->fail(e);
  else if (tiffWriteMessage[0])
    FormatSetError("Error writing TIFF file: %s", tiffWriteMessage);
  else
    FormatSetError("Error writing TIFF file");
  return false;
}

}  // namespace

int TiffFileWrite(const char* fileName, RasterImage* image) {
  TiffLayout layout = TiffWriteLayout(image);
  auto done = [&](int result) {
    if (layout.work != image) ImageRelease(layout.work);
    return result;
  };
  SafeFile out(fileName);
  if (!out.ok() || !out.releaseFile()) return done(FormatWriteFailed(out));
  bool written = TiffWriteFile(&out, layout);
  if (!out.ok() || (written && !out.commit())) return done(FormatWriteFailed(out));
  return done(written ? 0 : 1);
}
