// GIF reader: the first image of a GIF87a or GIF89a file, with its own LZW
// decoder. Extensions (transparency, delays, comments) are skipped.
#include <strings.h>

#include <cerrno>
#include <cstring>

#include "formats/FormatSupport.h"
#include "formats/GifRead.h"

namespace {

// Reads the first image of a GIF into a colour-mapped picture. ReadFile parses the header, colour
// table and blocks up to the first image descriptor, then GifRasterRead fills the pixels with
// indices from GifLzwDecode. The decoder takes codes from GifCodeRead, which refills its buffer
// from the file's sub-blocks. Bit reader and decoder share file-scope state, so one picture is
// decoded at a time, and GifLzwDecode must be called with init before the first pixel is asked
// for.
constexpr int GIF_TABLE_SIZE = 4096;
constexpr int GIF_STACK_SIZE = 8192;
constexpr int GIF_MAX_CODE_SIZE = 11;

unsigned char globalPlanes[3][256];

// Bit reader.
unsigned char subBlock[280];
int bitPosition, bitLimit, dataEnded, bufferFill, terminatorSeen;

// Decoder.
int minCodeSize, codeWidth, clearCode, endCode, nextEntry, growAt;
// lastValue is the first pixel of the latest string and previousCode is that string's code; the
// next table entry joins previousCode to the first pixel of the string that follows.
int lastValue, previousCode, starting;
int entryPrefix[GIF_TABLE_SIZE];
int entrySuffix[GIF_TABLE_SIZE];
int stack[GIF_STACK_SIZE];
int stackTop;

int Word(const unsigned char* p) { return p[0] | (p[1] << 8); }

bool ReadBytes(FILE* file, unsigned char* buffer, size_t n) {
  return fread(buffer, 1, n, file) == n;
}

int GifColorTableRead(FILE* file, int count, unsigned char planes[3][256]) {
  unsigned char rgb[3];
  for (int i = 0; i < count; i++) {
    if (!ReadBytes(file, rgb, 3)) {
      FormatSetError("bad colormap");
      return -1;
    }
    planes[0][i] = rgb[0];
    planes[1][i] = rgb[1];
    planes[2][i] = rgb[2];
  }
  return 0;
}

// Gives the block's length, 0 at the terminator, or -1 when the file ends first, even inside a
// block. The buffer needs room for 255 bytes.
int GifSubBlockRead(FILE* file, unsigned char* buffer) {
  int count = getc(file);
  if (count == EOF) return -1;
  terminatorSeen = count == 0;
  if (count > 0 && !ReadBytes(file, buffer, static_cast<size_t>(count))) return -1;
  return count;
}

void GifExtensionRead(FILE* file, int label) {
  (void)label;
  unsigned char discard[256];
  while (GifSubBlockRead(file, discard) > 0) {
  }
}

void BitReaderReset() {
  bitPosition = bitLimit = dataEnded = 0;
  // Two zero bytes of carry, so the first refill finds a defined buffer.
  subBlock[0] = subBlock[1] = 0;
  bufferFill = 2;
  bitPosition = bitLimit = 16;
}

// Gives the next code, low bits first, or -1 when the data runs out. With reset it only empties
// the buffer and reads nothing.
int GifCodeRead(FILE* file, int width, bool reset) {
  if (reset) {
    BitReaderReset();
    return 0;
  }
  while (bitPosition + width > bitLimit) {
    if (dataEnded) {
      if (bitPosition >= bitLimit) FormatSetError("ran off the end of my bits");
      return -1;
    }
    // Keep the bytes not yet used, then append the next sub-block.
    int used = bitPosition / 8;
    // Codes are at most 12 bits wide, so fewer than 12 bits are unread here: two kept bytes and a
    // full block of 255 fit in subBlock.
    int keep = bufferFill - used;
    memmove(subBlock, subBlock + used, static_cast<size_t>(keep));
    bitPosition -= used * 8;
    int count = GifSubBlockRead(file, subBlock + keep);
    if (count <= 0) {
      dataEnded = 1;
      count = 0;
    }
    bufferFill = keep + count;
    bitLimit = bufferFill * 8;
  }
  // A code spans at most three bytes; bytes past the fill are masked off.
  int at = bitPosition >> 3;
  unsigned bits = subBlock[at] | static_cast<unsigned>(subBlock[at + 1]) << 8 |
                  static_cast<unsigned>(subBlock[at + 2]) << 16;
  int code = static_cast<int>((bits >> (bitPosition & 7)) & ((1u << width) - 1));
  bitPosition += width;
  return code;
}

// Leaves only the plain pixel values in the table; new strings start after the clear and end
// codes. With minCodeSize 2 the codes start 3 bits wide, the first free entry is 6 and the width
// grows at 8.
void TableReset() {
  for (int i = 0; i < clearCode; i++) {
    entryPrefix[i] = 0;
    entrySuffix[i] = i;
  }
  for (int i = clearCode; i < GIF_TABLE_SIZE; i++) entryPrefix[i] = entrySuffix[i] = 0;
  codeWidth = minCodeSize + 1;
  growAt = 2 * clearCode;
  nextEntry = clearCode + 2;
  stackTop = 0;
}

// First code of a run (after initialising or a clear): a plain pixel value.
int FirstCode(FILE* file) {
  int code;
  do code = GifCodeRead(file, codeWidth, false);
  while (code == clearCode);
  if (code < 0) return code;
  if (code == endCode) return -2;
  if (code > clearCode) {
    FormatSetError("bad LZW code %d", code);
    return -1;
  }
  // No table entry is made here, because an entry needs a string before it.
  lastValue = previousCode = code;
  return code;
}

// Gives the next pixel index, -1 on bad or missing data, -2 at the end code. Strings unwind from
// their last pixel to their first, so they go through the stack, which later calls empty before
// reading another code. inputCodeSize counts only with init.
int GifLzwDecode(FILE* file, bool init, int inputCodeSize) {
  if (init) {
    minCodeSize = inputCodeSize;
    clearCode = 1 << minCodeSize;
    endCode = clearCode + 1;
    TableReset();
    GifCodeRead(file, 0, true);
    starting = 1;
    return 0;
  }
  if (starting) {
    starting = 0;
    return FirstCode(file);
  }
  if (stackTop > 0) return stack[--stackTop];
  for (;;) {
    int code = GifCodeRead(file, codeWidth, false);
    if (code < 0) return code;
    if (code == clearCode) {
      TableReset();
      return FirstCode(file);
    }
    if (code == endCode) {
      // The end code can come before the terminator; the remaining blocks are read so that the
      // file stands after the image data.
      if (!terminatorSeen) {
        unsigned char discard[256];
        while (GifSubBlockRead(file, discard) > 0) {
        }
      }
      return -2;
    }
    int currentCode = code;
    if (code > nextEntry || (code == nextEntry && nextEntry >= GIF_TABLE_SIZE)) {
      FormatSetError("bad LZW code %d", code);
      return -1;
    }
    // The code may name the entry it is about to create: the previous string plus that string's
    // own first pixel. With minCodeSize 2, codes 1, 6 give one pixel 1, then two more: 6 is still
    // free, so lastValue 1 is pushed and code 1 is expanded on top of it.
    if (code == nextEntry) {
      stack[stackTop++] = lastValue;
      code = previousCode;
    }
    while (code >= clearCode) {
      if (stackTop >= GIF_STACK_SIZE - 1 || entryPrefix[code] == code) {
        FormatSetError("circular table entry BIG ERROR");
        return -1;
      }
      stack[stackTop++] = entrySuffix[code];
      code = entryPrefix[code];
    }
    // The walk ends at the string's first pixel, which also completes the entry begun by the
    // previous code.
    lastValue = entrySuffix[code];
    stack[stackTop++] = lastValue;
    if (nextEntry < GIF_TABLE_SIZE) {
      entryPrefix[nextEntry] = previousCode;
      entrySuffix[nextEntry] = lastValue;
      nextEntry++;
      // growAt equals 2 to the power of codeWidth. At 4096 it stops doubling, which holds codes at
      // 12 bits.
      if (nextEntry >= growAt && growAt < GIF_TABLE_SIZE) {
        growAt *= 2;
        codeWidth++;
      }
    }
    previousCode = currentCode;
    return stack[--stackTop];
  }
}

// Gives NULL only when a check before decoding or the allocation fails. A stream that breaks off
// or holds a bad code still gives the picture decoded so far.
RasterImage* GifRasterRead(FILE* file, int width, int height, int colourCount,
                           unsigned char planes[3][256], bool interlaced) {
  int codeSize = getc(file);
  if (codeSize == EOF) {
    FormatSetError("EOF / read error on image data");
    return nullptr;
  }
  // The table holds 4096 entries: 12-bit codes at the most.
  if (codeSize < 1 || codeSize > GIF_MAX_CODE_SIZE) {
    FormatSetError("bad minimum code size %d", codeSize);
    return nullptr;
  }
  // Refused before the picture is made when the codes cannot fill it.
  uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // For 1000 x 1000 pixels at code size 8, strings reach 4097 - 258 = 3839 pixels, so a file with
  // fewer than 391 bytes left is refused.
  if (!FormatFileHolds(FormatBytesLeft(file), FormatLzwLeast(pixels, (1 << codeSize) + 2), width,
                       height))
    return nullptr;
  GifLzwDecode(file, true, codeSize);

  RasterImage* image = ImageCreateMapped(width, height, colourCount);
  if (!image) return nullptr;  // the reason is MemoryFailureText()
  for (int i = 0; i < colourCount; i++) {
    image->mapColors[3 * i] = planes[0][i];
    image->mapColors[3 * i + 1] = planes[1][i];
    image->mapColors[3 * i + 2] = planes[2][i];
  }
  // A stream that ends early leaves the rest index 0, not old memory.
  size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
  memset(image->pixels, 0, total);

  static const int passStart[4] = {0, 4, 2, 1};
  static const int passStep[4] = {8, 8, 4, 2};
  int pass = 0, x = 0, y = 0;
  int step = interlaced ? 8 : 1;
  unsigned char* row = image->pixels;
  for (;;) {
    int v = GifLzwDecode(file, false, 0);
    if (v < 0) break;
    // The rest of the decoded string is waiting on the stack: take it here
    // rather than one call per pixel.
    for (;;) {
      // Some writers leave an index past a short table; the rest of the
      // picture is still worth showing.
      row[x] = v < colourCount ? static_cast<unsigned char>(v) : 0;
      if (++x == width) {
        x = 0;
        y += step;
        if (interlaced) {
          // A low picture has passes without rows, hence the loop: at height 3, y goes from 8 to 4
          // to 2, the first that lies inside.
          while (y >= height && pass < 3) {
            pass++;
            y = passStart[pass];
            step = passStep[pass];
          }
        }
        if (y >= height) return image;
        row = image->pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
      }
      if (stackTop == 0) break;
      v = stack[--stackTop];
    }
  }
  return image;
}

// The caller closes the file. Screen size and image offset are read but not used; the picture
// takes the size in its image descriptor.
RasterImage* ReadFile(FILE* file) {
  unsigned char buf[16];
  if (!ReadBytes(file, buf, 6)) {
    FormatSetError("error reading magic number");
    return nullptr;
  }
  if (strncmp(reinterpret_cast<const char*>(buf), "GIF", 3) != 0) {
    FormatSetError("not a GIF file");
    return nullptr;
  }
  if (strncasecmp(reinterpret_cast<const char*>(buf) + 3, "87a", 3) != 0 &&
      strncasecmp(reinterpret_cast<const char*>(buf) + 3, "89a", 3) != 0) {
    FormatSetError("bad version number, not '87a' or '89a'");
    return nullptr;
  }
  if (!ReadBytes(file, buf, 7)) {
    FormatSetError("failed to read screen descriptor");
    return nullptr;
  }
  int flags = buf[4];
  // From 2 to 256 colours, so the grey ramp can divide by globalCount - 1. Four colours give 0,
  // 85, 170, 255.
  int globalCount = 2 << (flags & 7);
  if (flags & 0x80) {
    if (GifColorTableRead(file, globalCount, globalPlanes) < 0) {
      FormatSetError("error reading global colormap");
      return nullptr;
    }
  } else {
    // No table in the file: a grey ramp rather than what a previous read left.
    for (int i = 0; i < globalCount; i++)
      globalPlanes[0][i] = globalPlanes[1][i] = globalPlanes[2][i] =
          static_cast<unsigned char>(i * 255 / (globalCount - 1));
  }

  int imagesSeen = 0;
  for (;;) {
    int c = getc(file);
    if (c == EOF) {
      FormatSetError("EOF / read error on image data");
      return nullptr;
    }
    if (c == ';') {
      FormatSetError("only %d image%s found in file", imagesSeen, imagesSeen > 1 ? "s" : "");
      return nullptr;
    }
    if (c == '!') {
      int label = getc(file);
      if (label == EOF) {
        FormatSetError("EOF / read error on extention function code");
        return nullptr;
      }
      GifExtensionRead(file, label);
      continue;
    }
    if (c != ',') continue;
    imagesSeen++;
    if (!ReadBytes(file, buf, 9)) {
      FormatSetError("couldn't read left/top/width/height");
      return nullptr;
    }
    int width = Word(buf + 4), height = Word(buf + 6);
    int imageFlags = buf[8];
    unsigned char localPlanes[3][256];
    unsigned char(*planes)[256] = globalPlanes;
    int count = globalCount;
    if (imageFlags & 0x80) {
      count = 1 << ((imageFlags & 7) + 1);
      if (GifColorTableRead(file, count, localPlanes) < 0) {
        FormatSetError("error reading local colormap");
        return nullptr;
      }
      planes = localPlanes;
    }
    // GifRasterRead changes rows when x reaches width, so a zero width must not get that far.
    if (!ImageSizeValid(width, height)) {
      FormatSetError("bad image size %dx%d", width, height);
      return nullptr;
    }
    return GifRasterRead(file, width, height, count, planes, (imageFlags & 0x40) != 0);
  }
}

}  // namespace

// Accepts the same signatures as ReadFile: "GIF" in capitals, the version's letter in either case.
// A file that is too short or cannot be opened gives 0.
int GifFileTest(const char* fileName) {
  unsigned char head[6];
  if (FormatReadHead(fileName, head, 6) != 6) return 0;
  if (memcmp(head, "GIF", 3) != 0) return 0;
  return strncasecmp(reinterpret_cast<const char*>(head) + 3, "87a", 3) == 0 ||
         strncasecmp(reinterpret_cast<const char*>(head) + 3, "89a", 3) == 0;
}

RasterImage* GifFileRead(const char* fileName) {
  FILE* file = FormatOpenRegular(fileName);
  if (!file) {
    FormatSetError("%s", errno == EINVAL ? "not a regular file" : strerror(errno));
    return nullptr;
  }
  RasterImage* image = ReadFile(file);
  fclose(file);
  return image;
}
