// The "PPM Format" row over the portable-anymap routines of Pnm.cc.
#include "formats/Ppm.h"

#include <cerrno>
#include <cstring>

#include "app/SafeFile.h"
#include "formats/FormatSupport.h"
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
  if (PnmReadImageHeader(file, &cols, &rows, &maxval, &format) < 0) {
    fclose(file);
    // The line went to stderr; the alert gets the same words.
    FormatSetError("%s", PnmLastMessage());
    return nullptr;
  }
  int family = PnmFamily(format);
  RasterImage* image = family == PBM_FORMAT   ? ImageCreateBilevel(cols, rows)
                       : family == PGM_FORMAT ? ImageCreateGrey(cols, rows)
                                              : ImageCreateRgb(cols, rows);
  if (!image) {
    fclose(file);
    return nullptr;  // the reason is MemoryFailureText()
  }
  // Rows are read straight into the record and scaled where they lie: the
  // picture is held once, not once more as an array of rows.
  unsigned char scale[256];
  for (int v = 0; v < 256; v++)
    scale[v] = static_cast<unsigned char>(v <= maxval ? v * 255 / maxval : 255);
  const size_t stride = static_cast<size_t>(cols) * static_cast<size_t>(image->bytesPerPixel);
  for (int y = 0; y < rows; y++) {
    unsigned char* out = image->pixels + static_cast<size_t>(y) * stride;
    int result = family == PPM_FORMAT   ? PpmReadRow(file, out, cols, maxval, format)
                 : family == PGM_FORMAT ? PgmReadRow(file, out, cols, maxval, format)
                                        : PbmReadRow(file, out, cols, format);
    if (result < 0) {
      fclose(file);
      ImageRelease(image);
      FormatSetError("%s", PnmLastMessage());
      return nullptr;
    }
    if (family == PBM_FORMAT) {
      // A set bit is black, entry 0 of the bilevel map.
      for (int x = 0; x < cols; x++) out[x] = out[x] != 0 ? 0 : 1;
    } else if (maxval != 255) {
      for (size_t i = 0; i < stride; i++) out[i] = scale[out[i]];
    }
  }
  fclose(file);
  return image;
}

int PnmStreamWrite(const char* name, FILE* file, RasterImage* image, int plain) {
  int family = image->bilevelMap ? PBM_FORMAT : image->greyMap ? PGM_FORMAT : PPM_FORMAT;
  int format = plain ? family : family + 3;
  PnmSetProgramName(name);
  int cols = image->width, rows = image->height;
  // One row at a time: saving holds no second copy of the picture.
  unsigned char* row = PnmRowAlloc(cols, 3);
  if (!row || PnmWriteHeader(file, cols, rows, PNM_MAXVAL, format, plain) < 0) {
    PnmRowFree(row);
    FormatSetError("%s", PnmLastMessage());
    return 1;
  }
  for (int y = 0; y < rows; y++) {
    const size_t base = static_cast<size_t>(y) * static_cast<size_t>(cols);
    if (image->mapSize == 0) {
      memcpy(row, image->pixels + base * 3, static_cast<size_t>(cols) * 3);
    } else {
      for (int x = 0; x < cols; x++) {
        unsigned index = ImageIndexAt(image, base + static_cast<size_t>(x));
        if (index >= static_cast<unsigned>(image->mapSize)) index = 0;
        memcpy(row + 3 * static_cast<size_t>(x), image->mapColors + static_cast<size_t>(index) * 3,
               3);
      }
    }
    if (PnmWriteRow(file, row, cols, PNM_MAXVAL, format, plain) < 0) {
      PnmRowFree(row);
      FormatSetError("%s", PnmLastMessage());
      return 1;
    }
  }
  PnmRowFree(row);
  return 0;
}

int PnmStreamWritePlain(FILE* file, RasterImage* image) {
  return PnmStreamWrite("filename", file, image, 1);
}

int PnmFileWrite(const char* fileName, RasterImage* image) {
  SafeFile out(fileName);
  if (!out.ok()) {
    return FormatWriteFailed(out);
  }
  errno = 0;
  if (PnmStreamWrite(fileName, out.file(), image, 0) != 0) {
    // "write error" alone does not say why: the stream knows.
    int e = errno ? errno : ferror(out.file()) ? EIO : 0;
    if (e) {
      out.fail(e);
      FormatSetError("%s", out.message());
    }
    return 1;
  }
  if (!out.commit()) {
    return FormatWriteFailed(out);
  }
  return 0;
}
