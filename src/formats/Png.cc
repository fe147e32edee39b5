// PNG through libpng. Library errors jump back to the recovery point set in
// each operation, so everything the jump must undo lives in a record that
// the operation keeps, and the steps below it hold no objects with
// destructors.
#include "formats/Png.h"

#include <png.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/SafeFile.h"
#include "formats/FormatSupport.h"
#include "image/Reduce.h"
#include "image/ImageCompact.h"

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

namespace {

// What ReadPNG holds, released by PngReadClose on every way out. The
// members that change after setjmp are volatile, so the jump finds their
// last values.
struct PngReadState {
  FILE* file;
  png_structp png;
  png_infop info;
  RasterImage* volatile image;
  png_bytep* volatile rows;
  png_bytep volatile alphaData;
  // Our own failures jump back too, with their text.
  const char* volatile failText;
};

RasterImage* PngReadClose(PngReadState* s) {
  if (s->failText) FormatSetError("%s", s->failText);
  free(s->rows);
  free(s->alphaData);
  ImageRelease(s->image);
  png_destroy_read_struct(&s->png, &s->info, nullptr);
  fclose(s->file);
  return nullptr;
}

[[noreturn]] void PngReadFail(PngReadState* s, const char* text) {
  s->failText = text;
  longjmp(png_jmpbuf(s->png), 1);
}

// The sides, checked, and whether the rest of the file can hold their rows.
bool PngReadSides(PngReadState* s, int* w, int* h) {
  png_uint_32 width = png_get_image_width(s->png, s->info);
  png_uint_32 height = png_get_image_height(s->png, s->info);
  int depth = png_get_bit_depth(s->png, s->info);
  if (width < 1 || height < 1 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) {
    FormatSetError("PNG image size %ux%u is outside 1..%d", static_cast<unsigned>(width),
                   static_cast<unsigned>(height), IMAGE_MAX_SIDE);
    return false;
  }
  *w = static_cast<int>(width), *h = static_cast<int>(height);
  // The rows unpacked, a filter byte each (interlaced passes have as many at
  // least), must come out of what is left of the file.
  uint64_t pixelBits = static_cast<uint64_t>(*w) * static_cast<uint64_t>(*h) *
                       static_cast<uint64_t>(depth) * png_get_channels(s->png, s->info);
  uint64_t unpacked = static_cast<uint64_t>(*h) + (pixelBits + 7) / 8;
  const int type = png_get_color_type(s->png, s->info);
  const bool rgb = (type & PNG_COLOR_MASK_COLOR) && !(type & PNG_COLOR_MASK_PALETTE);
  // Alpha goes to a mask of a byte a pixel beside the colour.
  const int alphaBytes = (type & PNG_COLOR_MASK_ALPHA) ? 1 : 0;
  return FormatFileHolds(FormatBytesLeft(s->file), FormatDeflateLeast(unpacked), *w, *h,
                         (rgb ? 3 : 1) + alphaBytes);
}

void PngStrip16(png_structp png, int depth, const char* reason, const char* note) {
  if (depth != 16) return;
  png_set_strip_16(png);
  FormatSetError("%s", reason);
  if (note) PngNote(note);
}

RasterImage* PngPaletteImage(PngReadState* s, int w, int h) {
  png_colorp palette = nullptr;
  int count = 0;
  if (!png_get_PLTE(s->png, s->info, &palette, &count) || count < 1) count = 0;
  // An index beyond a short palette still has a colour to show.
  int mapSize = count > 0 ? count : 1;
  RasterImage* image = ImageCreateMapped(w, h, mapSize);
  if (!image) return nullptr;
  memset(image->mapColors, 0, static_cast<size_t>(mapSize) * 3);
  for (int i = 0; i < count && i < mapSize; i++) {
    image->mapColors[3 * i] = palette[i].red;
    image->mapColors[3 * i + 1] = palette[i].green;
    image->mapColors[3 * i + 2] = palette[i].blue;
  }
  return image;
}

RasterImage* PngGreyImage(png_structp png, int depth, int w, int h) {
  PngStrip16(png, depth, "Stripping 16-bit grayscale image to 8 bits",
             "ReadPNG:  stripping 16-bit grayscale image to 8 bits\n");
  if (depth == 1) return ImageCreateBilevel(w, h);
  if (depth >= 8) return ImageCreateGrey(w, h);
  int levels = 1 << depth;
  RasterImage* image = ImageCreateMapped(w, h, levels);
  for (int i = 0; image && i < levels; i++)
    memset(image->mapColors + 3 * i, i * 255 / (levels - 1), 3);
  return image;
}

// The picture record for the file's colour type, with the library told how
// to deliver its samples; samples is the bytes per pixel it will deliver.
// False for a colour type the reader does not know.
bool PngCreatePicture(PngReadState* s, int w, int h, int* samples, bool* alpha) {
  int depth = png_get_bit_depth(s->png, s->info);
  int colorType = png_get_color_type(s->png, s->info);
  *alpha = false;
  *samples = 1;
  switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE:
      s->image = PngPaletteImage(s, w, h);
      return true;
    case PNG_COLOR_TYPE_GRAY:
      s->image = PngGreyImage(s->png, depth, w, h);
      return true;
    case PNG_COLOR_TYPE_RGB:
      PngStrip16(s->png, depth, "Stripping 48-bit RGB image to 24 bits",
                 "ReadPNG:  stripping 48-bit RGB image to 24 bits\n");
      s->image = ImageCreateRgb(w, h);
      *samples = 3;
      return true;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      PngStrip16(s->png, depth, "Stripping 64-bit RGBA image to 32 bits", nullptr);
      s->image = ImageCreateRgb(w, h);
      *alpha = true;
      *samples = 4;
      return true;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      PngStrip16(s->png, depth, "Stripping 32-bit gray+alpha image to 16 bits", nullptr);
      s->image = ImageCreateGrey(w, h);
      *alpha = true;
      *samples = 2;
      return true;
    default: {
      char line[64];
      snprintf(line, sizeof line, "ReadPNG:  unknown image type (%d)\n", colorType);
      PngNote(line);
      FormatSetError("Unknown PNG image type");
      return false;
    }
  }
}

// The rows are read straight into the picture.
void PngReadPlainRows(PngReadState* s, int h, size_t rowBytes) {
  s->rows = static_cast<png_bytep*>(malloc(static_cast<size_t>(h) * sizeof(png_bytep)));
  if (!s->rows) PngReadFail(s, "Out of memory in ReadPNG()");
  for (int y = 0; y < h; y++) s->rows[y] = s->image->pixels + static_cast<size_t>(y) * rowBytes;
  png_read_image(s->png, s->rows);
}

// Puts a row of colour and alpha together again from the picture and its
// mask, for a later pass of an interlaced file to add to.
void PngAlphaRowJoin(unsigned char* row, const unsigned char* pix, const unsigned char* m,
                     int w, size_t colour) {
  for (int x = 0; x < w; x++, row += colour + 1) {
    memcpy(row, pix + static_cast<size_t>(x) * colour, colour);
    row[colour] = m[x];
  }
}

void PngAlphaRowSplit(const unsigned char* row, unsigned char* pix, unsigned char* m, int w,
                      size_t colour) {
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

// One row of colour and alpha at a time, split into the picture and its
// mask.
void PngReadAlphaRows(PngReadState* s, int w, int h, int samples, int passes, size_t rowBytes) {
  s->alphaData = static_cast<png_bytep>(calloc(1, rowBytes));
  unsigned char* mask = s->alphaData ? ImageAllocMask(s->image) : nullptr;
  if (!s->alphaData || !mask) PngReadFail(s, "Not enough memory");
  const size_t colour = static_cast<size_t>(samples) - 1;
  for (int pass = 0; pass < passes; pass++) {
    for (int y = 0; y < h; y++) {
      unsigned char* pix =
          s->image->pixels + static_cast<size_t>(y) * static_cast<size_t>(w) * colour;
      unsigned char* m = mask + static_cast<size_t>(y) * static_cast<size_t>(w);
      if (pass > 0) PngAlphaRowJoin(s->alphaData, pix, m, w, colour);
      png_read_row(s->png, s->alphaData, nullptr);
      PngAlphaRowSplit(s->alphaData, pix, m, w, colour);
    }
  }
  free(s->alphaData);
  s->alphaData = nullptr;
}

}  // namespace

RasterImage* ReadPNG(const char* fileName) {
  PngReadState s{};
  s.file = FormatOpenRegular(fileName);
  if (!s.file) {
    FormatSetError("Error opening input file");
    return nullptr;
  }
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngReadError, nullptr);
  if (!s.png) {
    fclose(s.file);
    FormatSetError("Error allocating PNG png_ptr memory");
    return nullptr;
  }
  s.info = png_create_info_struct(s.png);
  if (!s.info) {
    png_destroy_read_struct(&s.png, nullptr, nullptr);
    fclose(s.file);
    FormatSetError("Error allocating PNG info_ptr memory");
    return nullptr;
  }
  if (setjmp(png_jmpbuf(s.png))) return PngReadClose(&s);
  // No chunk of text, profile or suggested palette is used: skipped unread,
  // a claimed length takes no buffer and compressed text is not unpacked.
  static const png_byte skipped[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf";
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, skipped, 6);
  png_init_io(s.png, s.file);
  png_read_info(s.png, s.info);
  int w = 0, h = 0, samples = 1;
  bool alpha = false;
  if (!PngReadSides(&s, &w, &h) || !PngCreatePicture(&s, w, h, &samples, &alpha))
    return PngReadClose(&s);
  if (!s.image) PngReadFail(&s, "Not enough memory");  // MemoryFailureText() has the size
  if (png_get_bit_depth(s.png, s.info) < 8) png_set_packing(s.png);
  int passes = 1;
  if (png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE)
    passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  size_t rowBytes = png_get_rowbytes(s.png, s.info);
  // The library's layout must be the one the record has.
  if (rowBytes != static_cast<size_t>(w) * static_cast<size_t>(samples))
    PngReadFail(&s, "Unknown PNG image type");
  if (!alpha)
    PngReadPlainRows(&s, h, rowBytes);
  else
    PngReadAlphaRows(&s, w, h, samples, passes, rowBytes);
  png_read_end(s.png, nullptr);
  RasterImage* result = s.image;
  s.image = nullptr;  // the caller's now
  PngReadClose(&s);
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
  if (!out.ok()) return FormatWriteFailed(out);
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
  if (!out.ok() || !out.commit()) return FormatWriteFailed(out);
  return 0;
}

int PngFileWrite(const char* fileName, RasterImage* image) { return WritePNG(fileName, image, 0); }

int PngFileWriteInterlaced(const char* fileName, RasterImage* image) {
  return WritePNG(fileName, image, 1);
}
