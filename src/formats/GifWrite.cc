// GIF writer: GIF87a with a global colour table and one image, after the
// picture has been reduced to at most 256 colours.
#include <cerrno>
#include <cstring>

#include "app/SafeFile.h"
#include "formats/FormatSupport.h"
#include "formats/GifWrite.h"
#include "image/Reduce.h"

namespace {

// Writes a picture as a GIF87a stream. GifFileWrite reduces the colours and sets reducedImage and
// colorLimit, then GifStreamWrite puts out the headers and starts GifLzwCompress. That pulls
// pixels through GifPixelFetch and sends codes to GifLzwEmit, which packs them into
// length-prefixed packets. All encoder state is file-scope, so one picture is written at a time.
constexpr int GIF_HASH_SIZE = 5003;
constexpr int GIF_MAX_BITS = 12;
constexpr int GIF_MAX_ENTRIES = 1 << GIF_MAX_BITS;

const unsigned long gifMasks[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                                    0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                                    0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

typedef int (*GifPixelSource)(int x, int y);

FILE* outFile;
const RasterImage* reducedImage;
int walkX, walkY, walkWidth;
size_t pixelsLeft;

int resetWidth, codeWidth, maxCodeValue, nextEntry, clearCode, endCode, clearPending;
// A key is (pixel << 12) + prefix code, never negative, so -1 can mark a free slot. hashCodes
// holds the string's code at the same index.
int32_t hashKeys[GIF_HASH_SIZE];
uint16_t hashCodes[GIF_HASH_SIZE];
unsigned long accumulator;
int accumulatorBits;
unsigned char packet[256];
int packetCount;

int GifBitsForColors(int count) {
  int bits = 1;
  while (bits < 8 && (1 << bits) < count) bits++;
  return bits;
}

void GifWordWrite(int value, FILE* file) {
  putc(value & 0xFF, file);
  putc((value >> 8) & 0xFF, file);
}

void GifPacketInit() { packetCount = 0; }

// An empty packet writes nothing, since a zero length byte would end the image data.
void GifPacketFlush() {
  if (packetCount > 0) {
    putc(packetCount, outFile);
    fwrite(packet, 1, static_cast<size_t>(packetCount), outFile);
    packetCount = 0;
  }
}

void GifPacketAdd(int byte) {
  packet[packetCount++] = static_cast<unsigned char>(byte);
  if (packetCount >= 254) GifPacketFlush();
}

void GifHashClear(int size) {
  for (int i = 0; i < size; i++) hashKeys[i] = -1;
}

// Packs the code above the bits still waiting, fewer than 8 between calls, and passes on full
// bytes. A change of width takes effect from the following code.
void GifLzwEmit(int code) {
  accumulator &= gifMasks[accumulatorBits];
  if (accumulatorBits > 0)
    accumulator |= static_cast<unsigned long>(code) << accumulatorBits;
  else
    accumulator = static_cast<unsigned long>(code);
  accumulatorBits += codeWidth;
  while (accumulatorBits >= 8) {
    GifPacketAdd(static_cast<int>(accumulator & 0xFF));
    accumulator >>= 8;
    accumulatorBits -= 8;
  }
  // A decoder makes each entry one code later than this encoder, so the width grows only after a
  // code is sent with nextEntry past the limit. Starting at 3 bits without matches, nextEntry is 8
  // at the third code after the clear, and the fourth takes 4 bits.
  if (nextEntry > maxCodeValue || clearPending) {
    if (clearPending) {
      codeWidth = resetWidth;
      maxCodeValue = (1 << codeWidth) - 1;
      clearPending = 0;
    } else {
      codeWidth++;
      // At 12 bits the limit is 4096, which nextEntry never exceeds, so no code gets 13 bits.
      maxCodeValue = codeWidth == GIF_MAX_BITS ? GIF_MAX_ENTRIES : (1 << codeWidth) - 1;
    }
  }
  if (code == endCode) {
    while (accumulatorBits > 0) {
      GifPacketAdd(static_cast<int>(accumulator & 0xFF));
      accumulator >>= 8;
      accumulatorBits -= 8;
    }
    accumulatorBits = 0;
    GifPacketFlush();
    fflush(outFile);
  }
}

// The clear code itself still goes out at the old width; clearPending makes the next one start at
// resetWidth.
void GifLzwReset() {
  GifHashClear(GIF_HASH_SIZE);
  nextEntry = clearCode + 2;
  clearPending = 1;
  GifLzwEmit(clearCode);
}

// Rows run straight from top to bottom, matching the zero flags byte in the image descriptor.
void GifInterlaceAdvance() {
  if (++walkX == walkWidth) {
    walkX = 0;
    walkY++;
  }
}

int GifPixelFetch(GifPixelSource source) {
  if (pixelsLeft == 0) return -1;
  pixelsLeft--;
  int p = source(walkX, walkY);
  GifInterlaceAdvance();
  return p;
}

int colorLimit;

// An index beyond the table would break the code stream; it becomes 0.
int GifImagePixel(int x, int y) {
  int v = reducedImage->pixels[static_cast<size_t>(y) * static_cast<size_t>(reducedImage->width) +
                               static_cast<size_t>(x)];
  return v < colorLimit ? v : 0;
}

// prefixCode stands for the longest known string so far. When adding a pixel makes an unknown
// string, the prefix is sent, the longer string gets the next code and the pixel starts afresh.
// Needs at least one pixel. Pixels 1 1 1 with initWidth 3 send 4 (clear), 1, 6, 5 (end).
void GifLzwCompress(int initWidth, FILE* file, GifPixelSource source) {
  outFile = file;
  resetWidth = initWidth;
  codeWidth = resetWidth;
  maxCodeValue = (1 << codeWidth) - 1;
  clearCode = 1 << (resetWidth - 1);
  endCode = clearCode + 1;
  nextEntry = clearCode + 2;
  clearPending = 0;
  accumulator = 0;
  accumulatorBits = 0;
  GifPacketInit();

  int prefixCode = GifPixelFetch(source);
  GifHashClear(GIF_HASH_SIZE);
  GifLzwEmit(clearCode);
  int p;
  while ((p = GifPixelFetch(source)) >= 0) {
    int32_t key = (static_cast<int32_t>(p) << GIF_MAX_BITS) + prefixCode;
    int slot = (p << 4) ^ prefixCode;
    if (hashKeys[slot] == key) {
      prefixCode = hashCodes[slot];
      continue;
    }
    if (hashKeys[slot] >= 0) {
      // 5003 is prime, so this step can reach every slot. From slot 100 the step is 4903, and the
      // probe wraps to 200, then 300.
      int step = slot == 0 ? 1 : GIF_HASH_SIZE - slot;
      bool found = false;
      do {
        slot -= step;
        if (slot < 0) slot += GIF_HASH_SIZE;
        if (hashKeys[slot] == key) {
          found = true;
          break;
        }
      } while (hashKeys[slot] > 0);
      if (found) {
        prefixCode = hashCodes[slot];
        continue;
      }
    }
    GifLzwEmit(prefixCode);
    prefixCode = p;
    if (nextEntry < GIF_MAX_ENTRIES) {
      hashCodes[slot] = static_cast<uint16_t>(nextEntry++);
      hashKeys[slot] = key;
    } else {
      // The codes are used up. prefixCode already holds the new pixel and becomes the first code
      // after the clear.
      GifLzwReset();
    }
  }
  GifLzwEmit(prefixCode);
  GifLzwEmit(endCode);
}

// False when the signature could not be written.
bool GifStreamWrite(FILE* file, int width, int height, int bitsPerPixel, const unsigned char* red,
                    const unsigned char* green, const unsigned char* blue, GifPixelSource source) {
  if (fwrite("GIF87a", 1, 6, file) != 6) {
    FormatSetError("Error writing GIF header");
    return false;
  }
  GifWordWrite(width, file);
  GifWordWrite(height, file);
  // Both size fields hold bitsPerPixel - 1: 8 colours give 0xA2, from which the reader gets 2 << 2
  // = 8 entries.
  putc(0x80 | ((bitsPerPixel - 1) << 4) | (bitsPerPixel - 1), file);
  putc(0, file);
  putc(0, file);
  for (int i = 0; i < (1 << bitsPerPixel); i++) {
    putc(red[i], file);
    putc(green[i], file);
    putc(blue[i], file);
  }
  putc(',', file);
  GifWordWrite(0, file);
  GifWordWrite(0, file);
  GifWordWrite(width, file);
  GifWordWrite(height, file);
  putc(0, file);
  // GIF wants at least 2 here, even for two colours. Codes start one bit wider to make room for
  // clear and end.
  int initCodeSize = bitsPerPixel < 2 ? 2 : bitsPerPixel;
  putc(initCodeSize, file);
  walkX = walkY = 0;
  walkWidth = width;
  pixelsLeft = static_cast<size_t>(width) * static_cast<size_t>(height);
  GifLzwCompress(initCodeSize + 1, file, source);
  putc(0, file);
  putc(';', file);
  return true;
}

// A full disk keeps its own word; every other failure names its step.
void GifSetWriteError(const SafeFile& out) {
  if (out.error() == ENOSPC)
    FormatSetError("Out of space");
  else
    FormatSetError("%s", out.message());
}

}  // namespace

// Gives 0 when written, else 1, and uses up one reference to image on every path.
int GifFileWrite(const char* fileName, RasterImage* image) {
  errno = 0;
  // GIF stores 16-bit sides; the encoder needs a pixel to start from.
  if (image->width < 1 || image->height < 1 || image->width > 65535 || image->height > 65535) {
    FormatSetError("bad image size %dx%d", image->width, image->height);
    ImageRelease(image);
    return 1;
  }
  SafeFile out(fileName);
  if (!out.ok()) {
    FormatSetError("%s", out.message());
    ImageRelease(image);
    return 1;
  }
  RasterImage* reduced = ImageReduceColors(image, 256, 0);
  if (!reduced || reduced->mapSize < 1 || reduced->mapSize > 256) {
    FormatSetError("cannot reduce the picture to 256 colours");
    // With no result, image still holds the reference to give back; otherwise reduced carries it.
    ImageRelease(reduced ? reduced : image);
    return 1;
  }
  int bitsPerPixel = GifBitsForColors(reduced->mapSize);
  unsigned char red[256] = {0}, green[256] = {0}, blue[256] = {0};
  for (int i = 0; i < reduced->mapSize && i < 256; i++) {
    red[i] = reduced->mapColors[3 * i];
    green[i] = reduced->mapColors[3 * i + 1];
    blue[i] = reduced->mapColors[3 * i + 2];
  }
  reducedImage = reduced;
  colorLimit = reduced->mapSize;
  // The reduction's own calls say nothing about the stream.
  errno = 0;
  bool headerOk = GifStreamWrite(out.file(), reduced->width, reduced->height, bitsPerPixel, red,
                                 green, blue, GifImagePixel);
  reducedImage = nullptr;
  // Success follows from the stream's error flag and the close, not errno.
  if (ferror(out.file())) out.fail(errno);
  ImageRelease(reduced);
  // commit runs only when stream and header are good. A failed header keeps its own text unless
  // out reports an error too.
  if (!out.ok() || !headerOk || !out.commit()) {
    if (!out.ok()) GifSetWriteError(out);
    errno = out.error();
    return 1;
  }
  return 0;
}
