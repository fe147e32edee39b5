// PNG through libpng. Library errors jump back to the recovery point set in
// each operation, so those functions keep their state in plain variables
// declared before setjmp and hold no objects with destructors.
#include "formats/Png.h"

#include <png.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/SafeFile.h"
#include "formats/Format.h"
#include "image/Reduce.h"

namespace {

const char* const PNG_VERSION_TEXT = "Dorv/2 980606";

// 8 above 16 entries, 4 above 4, 2 above 2, else 1.
int PngDepthForMap(int mapSize) { return mapSize > 16 ? 8 : mapSize > 4 ? 4 : mapSize > 2 ? 2 : 1; }

void PngNote(const char* line) {
  fputs(line, stderr);
  fflush(stderr);
}

// The library's own words become the reason shown for a failed read.
extern "C" void PngReadError(png_structp png, png_const_charp message) {
  FormatSetError("%s", message ? message : "");
  png_longjmp(png, 1);
}

}  // namespace

int PngFileTest(const char* fileName) {
  unsigned char sig[8];
  if (FormatReadHead(fileName, sig, 8) != 8) return 0;
  return png_sig_cmp(sig, 0, 8) == 0;
}

RasterImage* ReadPNG(const char* fileName) {
  FILE* file = FormatOpenRegular(fileName);
  if (!file) {
    FormatSetError("Error opening input file");
    return nullptr;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngReadError, nullptr);
  if (!png) {
    fclose(file);
    FormatSetError("Error allocating PNG png_ptr memory");
    return nullptr;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    fclose(file);
    FormatSetError("Error allocating PNG info_ptr memory");
    return nullptr;
  }
  // Everything the recovery point must undo lives in volatile pointers.
  RasterImage* volatile image = nullptr;
  png_bytep* volatile rows = nullptr;
  png_bytep volatile alphaData = nullptr;
  // Our own failures jump back too, with their text.
  const char* volatile failText = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    if (failText) FormatSetError("%s", failText);
    free(rows);
    free(alphaData);
    ImageRelease(image);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return nullptr;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int depth = png_get_bit_depth(png, info);
  int colorType = png_get_color_type(png, info);
  if (width < 1 || height < 1 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) {
    FormatSetError("PNG image size %ux%u is outside 1..%d", static_cast<unsigned>(width),
                   static_cast<unsigned>(height), IMAGE_MAX_SIDE);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return nullptr;
  }
  int w = static_cast<int>(width), h = static_cast<int>(height);
  // The rows unpacked, a filter byte each (interlaced passes have as many at
  // least), must come out of what is left of the file.
  uint64_t pixelBits = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) *
                       static_cast<uint64_t>(depth) * png_get_channels(png, info);
  uint64_t unpacked = static_cast<uint64_t>(h) + (pixelBits + 7) / 8;
  if (!FormatFileHolds(FormatBytesLeft(file), FormatDeflateLeast(unpacked), w, h)) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return nullptr;
  }
  bool alpha = false;
  int samples = 1;  // bytes per pixel after the transformations
  switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE: {
      png_colorp palette = nullptr;
      int count = 0;
      if (!png_get_PLTE(png, info, &palette, &count) || count < 1) count = 0;
      // An index beyond a short palette still has a colour to show.
      int mapSize = count > 0 ? count : 1;
      image = ImageCreateMapped(w, h, mapSize);
      if (!image) break;
      memset(image->mapColors, 0, static_cast<size_t>(mapSize) * 3);
      for (int i = 0; i < count && i < mapSize; i++) {
        image->mapColors[3 * i] = palette[i].red;
        image->mapColors[3 * i + 1] = palette[i].green;
        image->mapColors[3 * i + 2] = palette[i].blue;
      }
      break;
    }
    case PNG_COLOR_TYPE_GRAY:
      if (depth == 16) {
        png_set_strip_16(png);
        FormatSetError("Stripping 16-bit grayscale image to 8 bits");
        PngNote("ReadPNG:  stripping 16-bit grayscale image to 8 bits\n");
      }
      if (depth == 1) {
        image = ImageCreateBilevel(w, h);
      } else if (depth >= 8) {
        image = ImageCreateGrey(w, h);
      } else {
        int levels = 1 << depth;
        image = ImageCreateMapped(w, h, levels);
        for (int i = 0; image && i < levels; i++)
          memset(image->mapColors + 3 * i, i * 255 / (levels - 1), 3);
      }
      break;
    case PNG_COLOR_TYPE_RGB:
      if (depth == 16) {
        png_set_strip_16(png);
        FormatSetError("Stripping 48-bit RGB image to 24 bits");
        PngNote("ReadPNG:  stripping 48-bit RGB image to 24 bits\n");
      }
      image = ImageCreateRgb(w, h);
      samples = 3;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      if (depth == 16) {
        png_set_strip_16(png);
        FormatSetError("Stripping 64-bit RGBA image to 32 bits");
      }
      image = ImageCreateRgb(w, h);
      alpha = true;
      samples = 4;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      if (depth == 16) {
        png_set_strip_16(png);
        FormatSetError("Stripping 32-bit gray+alpha image to 16 bits");
      }
      image = ImageCreateGrey(w, h);
      alpha = true;
      samples = 2;
      break;
    default: {
      char line[64];
      snprintf(line, sizeof line, "ReadPNG:  unknown image type (%d)\n", colorType);
      PngNote(line);
      FormatSetError("Unknown PNG image type");
      png_destroy_read_struct(&png, &info, nullptr);
      fclose(file);
      return nullptr;
    }
  }
  if (!image) {
    failText = "Not enough memory";  // MemoryFailureText() has the size
    longjmp(png_jmpbuf(png), 1);
  }
  if (depth < 8) png_set_packing(png);
  int passes = 1;
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
    passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t rowBytes = png_get_rowbytes(png, info);
  // The rows are read straight into the picture: the library's layout must
  // be the one the record has.
  if (rowBytes != static_cast<size_t>(w) * static_cast<size_t>(samples)) {
    failText = "Unknown PNG image type";
    longjmp(png_jmpbuf(png), 1);
  }
  if (!alpha) {
    rows = static_cast<png_bytep*>(malloc(static_cast<size_t>(h) * sizeof(png_bytep)));
    if (!rows) {
      failText = "Out of memory in ReadPNG()";
      longjmp(png_jmpbuf(png), 1);
    }
    for (int y = 0; y < h; y++) rows[y] = image->pixels + static_cast<size_t>(y) * rowBytes;
    png_read_image(png, rows);
  } else {
    // One row of colour and alpha at a time, split into the picture and its
    // mask. Later passes of an interlaced file add to the row, so it is put
    // together again from both first.
    alphaData = static_cast<png_bytep>(calloc(1, rowBytes));
    unsigned char* mask = alphaData ? ImageAllocMask(image) : nullptr;
    if (!alphaData || !mask) {
      failText = "Not enough memory";
      longjmp(png_jmpbuf(png), 1);
    }
    const size_t colour = static_cast<size_t>(samples) - 1;
    for (int pass = 0; pass < passes; pass++) {
      for (int y = 0; y < h; y++) {
        unsigned char* pix =
            image->pixels + static_cast<size_t>(y) * static_cast<size_t>(w) * colour;
        unsigned char* m = mask + static_cast<size_t>(y) * static_cast<size_t>(w);
        unsigned char* row = alphaData;
        if (pass > 0)
          for (int x = 0; x < w; x++, row += samples) {
            memcpy(row, pix + static_cast<size_t>(x) * colour, colour);
            row[colour] = m[x];
          }
        png_read_row(png, alphaData, nullptr);
        row = alphaData;
        if (colour == 3) {
          for (int x = 0; x < w; x++, row += 4, pix += 3) {
            memcpy(pix, row, 3);
            m[x] = row[3];
          }
        } else {
          for (int x = 0; x < w; x++, row += 2) {
            pix[x] = row[0];
            m[x] = row[1];
          }
        }
      }
    }
    free(alphaData);
    alphaData = nullptr;
  }
  png_read_end(png, nullptr);
  RasterImage* result = image;
  free(rows);
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(file);
  // A palette shorter than the indexes that use it.
  if (!ImageIndexesValid(result)) {
    ImageRelease(result);
    FormatSetError("PNG palette index out of range");
    return nullptr;
  }
  return result;
}

namespace {

// The part of WritePNG that the library may leave by a jump. Everything
// it allocates is reachable from the caller's variables.
struct PngWriteState {
  png_structp png;
  png_infop info;
  png_textp text;
  png_bytep* rows;
};

// errno when the library gave up: the reason of a failed write.
int pngWriteErrno;

// The library's own words for why it gave up, not whatever errno holds.
extern "C" void pngWriteError(png_structp png, png_const_charp message) {
  pngWriteErrno = errno;
  FormatSetError("%s", message && *message ? message : "libpng write error");
  png_longjmp(png, 1);
}

int PngWriteStream(PngWriteState* st, FILE* file, RasterImage* image, int interlaced) {
  if (setjmp(png_jmpbuf(st->png))) return 1;
  png_structp png = st->png;
  png_infop info = st->info;
  png_init_io(png, file);

  int colorType, depth;
  bool hasMask = image->mask != nullptr;
  if (image->bilevelMap) {
    colorType = hasMask ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
    depth = hasMask ? 8 : 1;
  } else if (image->greyMap) {
    colorType = hasMask ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
    if (!image->mapCompact) ImageCompactMap(image);
    depth = PngDepthForMap(image->mapSize);
  } else if (image->bytesPerPixel == 3) {
    colorType = hasMask ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    depth = 8;
  } else {
    colorType = -1;
    depth = 8;
  }
  // Every one-byte image goes out as a palette: after compaction a grey
  // image's indexes are no longer grey levels.
  if (image->bytesPerPixel == 1) {
    if (hasMask) PngNote("WritePNG:  can't use alpha mask with colormapped image\n");
    if (!image->mapCompact) ImageCompactMap(image);
    depth = PngDepthForMap(image->mapSize);
    colorType = PNG_COLOR_TYPE_PALETTE;
    png_color palette[256];
    for (int i = 0; i < image->mapSize && i < 256; i++) {
      palette[i].red = image->mapColors[3 * i];
      palette[i].green = image->mapColors[3 * i + 1];
      palette[i].blue = image->mapColors[3 * i + 2];
    }
    png_set_PLTE(png, info, palette, image->mapSize);
  }
  // Two-byte indexes have no PNG layout: the library refuses the header.
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width),
               static_cast<png_uint_32>(image->height), depth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_gAMA(png, info, 0.45);
  st->text = static_cast<png_textp>(calloc(1, sizeof(png_text)));
  static char key[] = "Software";
  static char software[64];
  if (st->text) {
    snprintf(software, sizeof software, "Zembra %s", PNG_VERSION_TEXT);
    st->text->compression = PNG_TEXT_COMPRESSION_NONE;
    st->text->key = key;
    st->text->text = software;
    png_set_text(png, info, st->text, 1);
  }
  png_time modTime;
  png_convert_from_time_t(&modTime, time(nullptr));
  png_set_tIME(png, info, &modTime);
  png_write_info(png, info);
  png_set_packing(png);
  if (hasMask) {
    PngNote("WritePNG:  sorry, can't write alpha images yet\n");
    FormatSetError("sorry, can't write alpha images yet");
    return 1;
  }
  st->rows =
      static_cast<png_bytep*>(malloc(static_cast<size_t>(image->height) * sizeof(png_bytep)));
  if (!st->rows) {
    FormatSetError("Out of memory in WritePNG()");
    return 1;
  }
  size_t stride = static_cast<size_t>(image->width) * static_cast<size_t>(image->bytesPerPixel);
  for (int y = 0; y < image->height; y++)
    st->rows[y] = image->pixels + static_cast<size_t>(y) * stride;
  png_write_image(png, st->rows);
  png_write_end(png, nullptr);
  return 0;
}

}  // namespace

int WritePNG(const char* fileName, RasterImage* image, int interlaced) {
  SafeFile out(fileName);
  if (!out.ok()) {
    errno = out.error();
    FormatSetError("%s", out.message());
    return 1;
  }
  PngWriteState st = {nullptr, nullptr, nullptr, nullptr};
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngWriteError, nullptr);
  st.info = st.png ? png_create_info_struct(st.png) : nullptr;
  if (!st.info) {
    if (st.png) png_destroy_write_struct(&st.png, nullptr);
    FormatSetError("Out of memory in WritePNG()");
    return 1;
  }
  RasterImage* work = image;
  if (!image->bilevelMap && !image->greyMap && image->bytesPerPixel == 3 && !image->mask) {
    RasterImage* reduced = ImageReduceColors(image, 256, 1);
    if (reduced) work = reduced;
  }
  errno = pngWriteErrno = 0;
  int result = PngWriteStream(&st, out.file(), work, interlaced);
  png_destroy_write_struct(&st.png, &st.info);
  free(st.text);
  free(st.rows);
  if (work != image) ImageRelease(work);
  // The library says only "Write Error"; the stream knows why.
  if (result != 0 && ferror(out.file())) out.fail(pngWriteErrno);
  if (result != 0 && out.ok()) return 1;
  if (!out.ok() || !out.commit()) {
    errno = out.error();
    FormatSetError("%s", out.message());
    return 1;
  }
  return 0;
}

int PngFileWrite(const char* fileName, RasterImage* image) { return WritePNG(fileName, image, 0); }

int PngFileWriteInterlaced(const char* fileName, RasterImage* image) {
  return WritePNG(fileName, image, 1);
}
