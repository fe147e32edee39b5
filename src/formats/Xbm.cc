// X bitmaps: "#define" lines for the sides and an array of bit values,
// bit 0 first, a set bit black.
#include "formats/Xbm.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "app/SafeFile.h"
#include "formats/FormatSupport.h"

namespace {

// Reads C-source bitmaps into two-colour pictures and writes pictures back as such source. The
// reader goes line by line: "#define" lines set the sides, and a bits declaration hands the open
// file to XbmNextHexValue, which pulls array values from where the line scan stopped. That
// function looks characters up in a table shared by the whole process, so XbmHexTableInit must
// have run first; XbmFileRead sees to it. The writer packs its bytes without the table.
int16_t hexTable[256];
bool hexTableFilled = false;

// The part after the last underscore, or the whole name.
const char* XbmNameTail(const char* name) {
  const char* u = strrchr(name, '_');
  return u ? u + 1 : name;
}

}  // namespace

// Hex digits map to 0..15 and delimiters to -1. The rest stay 0, which the scanner skips, among
// them the 'x' of "0x".
void XbmHexTableInit() {
  for (int i = 0; i < 256; i++) hexTable[i] = 0;
  for (int i = 0; i < 10; i++) hexTable['0' + i] = static_cast<int16_t>(i);
  for (int i = 0; i < 6; i++) {
    hexTable['A' + i] = static_cast<int16_t>(10 + i);
    hexTable['a' + i] = static_cast<int16_t>(10 + i);
  }
  for (int c : {' ', ',', '}', '\n', '\t'}) hexTable[c] = -1;
  hexTableFilled = true;
}

// Adds up hex digits until a delimiter follows them: "0x1f," goes 0, 1, 31 and returns 31 at the
// comma. Delimiters before the first digit are passed over. The mask keeps results in 0..65535,
// which leaves -1 free to mean that the file ended first.
int XbmNextHexValue(FILE* file) {
  // Unsigned so that a long run of digits wraps instead of overflowing.
  unsigned value = 0;
  bool digits = false;
  int c;
  while ((c = getc(file)) != EOF) {
    if (isxdigit(c)) {
      value = value * 16 + static_cast<unsigned>(hexTable[c]);
      digits = true;
    } else if (hexTable[c] < 0 && digits) {
      return static_cast<int>(value & 0xFFFF);
    }
  }
  return -1;
}

int XbmFileTest(const char* fileName) {
  unsigned char head[20];
  int n = FormatReadHead(fileName, head, 20);
  return n >= 7 && memcmp(head, "#define", 7) == 0;
}

namespace {

// A "#define NAME_width" or "_height" line sets that side; true for any
// "#define" line with a number.
bool XbmDefineLine(const char* line, int* width, int* height) {
  char name[256];
  int value;
  if (sscanf(line, "#define %255s %d", name, &value) != 2) return false;
  const char* tail = XbmNameTail(name);
  if (strcasecmp(tail, "width") == 0)
    *width = value;
  else if (strcasecmp(tail, "height") == 0)
    *height = value;
  return true;
}

// The start of the "bits" array: true with x10 set for X10's 16-bit
// values, else 8-bit ones.
bool XbmBitsLine(const char* line, bool* x10) {
  char name[256];
  if (sscanf(line, "static short %255s = {", name) == 1) {
    *x10 = true;
  } else if (sscanf(line, "static unsigned char %255s = {", name) == 1 ||
             sscanf(line, "static char %255s = {", name) == 1) {
    *x10 = false;
  } else {
    return false;
  }
  return strcasecmp(XbmNameTail(name), "bits[]") == 0;
}

// The array's values into the picture's rows, bit 0 leftmost.
bool XbmReadBits(FILE* file, RasterImage* image, int valuesPerLine, int bitsPerValue) {
  const int width = image->width;
  for (int y = 0; y < image->height; y++) {
    unsigned char* row = image->pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    int x = 0;
    for (int v = 0; v < valuesPerLine; v++) {
      int bits = XbmNextHexValue(file);
      if (bits < 0) return false;
      for (int b = 0; b < bitsPerValue && x < width; b++, x++) row[x] = (bits >> b) & 1 ? 0 : 1;
    }
  }
  return true;
}

}  // namespace

RasterImage* XbmFileRead(const char* fileName) {
  if (!hexTableFilled) XbmHexTableInit();
  FILE* file = FormatOpenRegular(fileName);
  if (!file) return nullptr;
  RasterImage* image = nullptr;
  int width = 0, height = 0;
  char line[256];
  auto fail = [&](const char* text) -> RasterImage* {
    FormatSetError("%s", text);
    ImageRelease(image);
    fclose(file);
    return nullptr;
  };
  while (fgets(line, 255, file)) {
    bool x10 = false;
    if (XbmDefineLine(line, &width, &height) || !XbmBitsLine(line, &x10)) continue;
    if (width == 0 || height == 0) return fail("XBM file gives no width or height");
    if (!ImageSizeValid(width, height)) return fail("XBM image size is outside 1..32767");
    int bytesPerLine = (width + 7) / 8;
    if (x10 && width % 16 >= 1 && width % 16 <= 8) bytesPerLine++;
    int valuesPerLine = x10 ? bytesPerLine / 2 : bytesPerLine;
    // Each value takes a digit and a delimiter at least: a file too short
    // for its sides fails before the picture is made.
    uint64_t least = 2 * static_cast<uint64_t>(valuesPerLine) * static_cast<uint64_t>(height);
    if (!FormatFileHolds(FormatBytesLeft(file), least, width, height)) {
      ImageRelease(image);
      fclose(file);
      return nullptr;
    }
    ImageRelease(image);
    image = ImageCreateBilevel(width, height);
    if (!image) return fail("Not enough memory");
    if (!XbmReadBits(file, image, valuesPerLine, x10 ? 16 : 8)) return fail("XBM data ends early");
  }
  fclose(file);
  if (!image) FormatSetError("XBM file has no bits array");
  return image;
}

int XbmFileWrite(const char* fileName, RasterImage* image) {
  SafeFile out(fileName);
  if (!out.ok()) return FormatWriteFailed(out);
  FILE* f = out.file();
  char base[256];
  FormatBaseName(fileName, base, sizeof base);
  const std::string name = FormatIdentifier(base);
  fprintf(f, "#define %s_width %d\n", name.c_str(), image->width);
  fprintf(f, "#define %s_height %d\n", name.c_str(), image->height);
  fprintf(f, "static unsigned char %s_bits[] = {\n  ", name.c_str());
  long count = 0;
  auto put = [&](unsigned byte) {
    fprintf(f, "0x%02x", byte & 0xFF);
    fputs(++count % 12 == 0 ? ",\n  " : ", ", f);
  };
  for (int y = 0; y < image->height; y++) {
    unsigned byte = 0;
    int filled = 0;
    for (int x = 0; x < image->width; x++) {
      size_t off =
          static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x);
      bool black;
      if (image->bilevelMap) {
        black = image->pixels[off] == 0;
      } else if (image->greyMap) {
        black = image->pixels[off] <= 128;
      } else {
        const unsigned char* c = ImagePixelColor(image, x, y);
        black = 0.4 * c[0] + 0.4 * c[1] + 0.2 * c[2] < 128;
      }
      byte = (byte >> 1) | (black ? 0x80 : 0);
      if (++filled == 8) {
        put(byte);
        byte = 0;
        filled = 0;
      }
    }
    if (filled) put(byte >> (8 - filled));
  }
  fputs("};\n", f);
  if (!out.commit()) return FormatWriteFailed(out);
  return 0;
}
