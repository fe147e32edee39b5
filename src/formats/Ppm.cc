// The "PPM Format" row over the portable-anymap routines of Pnm.cc.
#include "formats/Ppm.h"

#include <cerrno>
#include <cstring>

#include "app/SafeFile.h"
#include "formats/Format.h"
#include "formats/Pnm.h"

int PnmFileTest(const char* fileName) {
  unsigned char head[3];
  if (FormatReadHead(fileName, head, 3) != 3) return 0;
  return head[0] == 'P' && head[1] >= '1' && head[1] <= '6';
}

RasterImage* PnmFileRead(const char* fileName) {
  PnmSetProgramName(fileName);
  FILE* file = FormatOpenRegular(fileName);
  if (!file) {
    FormatSetError("%s", errno == EINVAL ? "not a regular file" : strerror(errno));
    return nullptr;
  }
  int cols, rows, maxval, format;
  PnmRow* array = PnmReadImage(file, &cols, &rows, &maxval, &format);
  fclose(file);
  if (!array) {
    // The line went to stderr; the alert gets the same words.
    FormatSetError("%s", PnmLastMessage());
    return nullptr;
  }
  int family = PnmFamily(format);
  RasterImage* image = family == PBM_FORMAT   ? ImageCreateBilevel(cols, rows)
                       : family == PGM_FORMAT ? ImageCreateGrey(cols, rows)
                                              : ImageCreateRgb(cols, rows);
  if (!image) {
    PnmArrayFree(array, rows);
    return nullptr;  // the reason is MemoryFailureText()
  }
  // Scaling through a table keeps the division out of the pixel loop.
  unsigned char scale[256];
  for (int v = 0; v < 256; v++) scale[v] = (unsigned char)(v <= maxval ? v * 255 / maxval : 255);
  unsigned char* out = image->pixels;
  for (int y = 0; y < rows; y++) {
    const unsigned char* in = array[y];
    if (family == PPM_FORMAT) {
      if (maxval == 255) {
        memcpy(out, in, (size_t)cols * 3);
        out += (size_t)cols * 3;
      } else {
        for (int i = 0; i < cols * 3; i++) *out++ = scale[in[i]];
      }
    } else if (family == PGM_FORMAT) {
      for (int x = 0; x < cols; x++) *out++ = scale[in[3 * x + 2]];
    } else {
      for (int x = 0; x < cols; x++) *out++ = in[3 * x + 2] != 0 ? 1 : 0;
    }
  }
  PnmArrayFree(array, rows);
  return image;
}

int PnmStreamWrite(const char* name, FILE* file, RasterImage* image, int plain) {
  int family = image->bilevelMap ? PBM_FORMAT : image->greyMap ? PGM_FORMAT : PPM_FORMAT;
  int format = plain ? family : family + 3;
  PnmSetProgramName(name);
  int cols = image->width, rows = image->height;
  PnmRow* array = PnmArrayAlloc(cols, rows, 3);
  if (!array) {
    FormatSetError("%s", PnmLastMessage());
    return 1;
  }
  for (int y = 0; y < rows; y++) {
    unsigned char* row = array[y];
    if (image->mapSize == 0) {
      memcpy(row, image->pixels + (size_t)y * (size_t)cols * 3, (size_t)cols * 3);
      continue;
    }
    size_t base = (size_t)y * (size_t)cols;
    for (int x = 0; x < cols; x++) {
      unsigned index = ImageIndexAt(image, base + (size_t)x);
      if (index >= (unsigned)image->mapSize) index = 0;
      memcpy(row + 3 * x, image->mapColors + (size_t)index * 3, 3);
    }
  }
  int result = PnmWriteImage(file, array, cols, rows, PNM_MAXVAL, format, plain);
  PnmArrayFree(array, rows);
  if (result < 0) {
    FormatSetError("%s", PnmLastMessage());
    return 1;
  }
  return 0;
}

int PnmStreamWritePlain(FILE* file, RasterImage* image) {
  return PnmStreamWrite("filename", file, image, 1);
}

int PnmFileWrite(const char* fileName, RasterImage* image) {
  SafeFile out(fileName);
  if (!out.ok()) {
    FormatSetError("%s", strerror(out.error()));
    return 1;
  }
  errno = 0;
  if (PnmStreamWrite(fileName, out.file(), image, 0) != 0) {
    // "write error" alone does not say why: the stream knows.
    int e = errno ? errno : ferror(out.file()) ? EIO : 0;
    if (e) FormatSetError("%s: %s", PnmLastMessage(), strerror(e));
    return 1;
  }
  if (!out.commit()) {
    FormatSetError("%s", strerror(out.error()));
    return 1;
  }
  return 0;
}
