// Temporary stand-ins for the plain portable-anymap reader and writer until
// the format table lands; the real (strong) definitions replace them.
#include <cctype>
#include <cstdio>

#include "formats/Format.h"

// A weak definition gives way at link time to an ordinary one of the same name.
#define WEAK __attribute__((weak))

// Skips to the next digit, passing over # comments, and returns -1 at the end of the file. With
// digit set it takes one digit only, as plain bitmaps may run theirs together.
static int NextNumber(FILE* f, bool digit) {
  int c;
  for (;;) {
    c = getc(f);
    if (c == '#')
      while (c != '\n' && c != EOF) c = getc(f);
    if (c == EOF) return -1;
    if (isdigit(c)) break;
  }
  if (digit) return c - '0';
  // Growth stops at 100000, so n is at most 999999 and v * 255 in the caller still fits an int.
  int n = c - '0';
  while ((c = getc(f)) != EOF && isdigit(c) && n < 100000) n = n * 10 + (c - '0');
  return n;
}

WEAK RasterImage* FileReadBestGuess(const char* fileName) {
  FILE* f = fopen(fileName, "r");
  if (!f) return nullptr;
  RasterImage* im = nullptr;
  int kind = (getc(f) == 'P') ? getc(f) - '0' : 0;
  int w = NextNumber(f, false), h = NextNumber(f, false);
  int maxval = kind == 1 ? 1 : NextNumber(f, false);
  if (kind >= 1 && kind <= 3 && ImageSizeValid(w, h) && maxval > 0) {
    im = kind == 1 ? ImageCreateBilevel(w, h) : kind == 2 ? ImageCreateGrey(w, h) : ImageCreateRgb(w, h);
    size_t n = (size_t)w * (size_t)h * (kind == 3 ? 3 : 1);
    for (size_t i = 0; im && i < n; i++) {
      int v = NextNumber(f, kind == 1);
      // A file that ends early gives no image rather than a partly filled one.
      if (v < 0) {
        ImageRelease(im);
        im = nullptr;
        break;
      }
      // A 1 in a plain bitmap is black and is stored as 0. Other samples are scaled to 255: 7 of
      // 15 gives 119.
      im->pixels[i] = (unsigned char)(kind == 1 ? !v : v * 255 / maxval);
    }
  }
  fclose(f);
  return im;
}

// Returns 1 on failure, not an errno value, so callers should only compare it with 0.
WEAK int PnmStreamWritePlain(FILE* file, RasterImage* image) {
  int kind = image->bilevelMap ? 1 : image->greyMap ? 2 : 3;
  fprintf(file, "P%d\n%d %d\n", kind, image->width, image->height);
  if (kind != 1) fprintf(file, "255\n");
  for (int y = 0; y < image->height; y++) {
    for (int x = 0; x < image->width; x++) {
      const unsigned char* c = ImagePixelColor(image, x, y);
      if (kind == 1)
        fprintf(file, "%d ", c[2] == 0);
      else if (kind == 2)
        fprintf(file, "%d ", c[2]);
      else
        fprintf(file, "%d %d %d ", c[0], c[1], c[2]);
    }
    fprintf(file, "\n");
  }
  return ferror(file) ? 1 : 0;
}
