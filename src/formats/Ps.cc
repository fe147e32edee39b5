// Encapsulated PostScript: the picture as a 24-bit colour image, one pixel
// a point, top row at the top of the bounding box.
#include "formats/Ps.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "app/SafeFile.h"
#include "formats/FormatSupport.h"

// Adds nothing to the prolog; PsFileWrite calls it between the header comments and the %%EndProlog
// line.
void PsWriteProlog(FILE*, RasterImage*) {}

void PsWriteImageData(FILE* file, RasterImage* image) {
  int w = image->width, h = image->height;
  // The string holds one row, 3 bytes a pixel. readhexstring skips the line ends in the data, so
  // text lines need not match rows.
  fprintf(file, "/line %d string def\n", 3 * w);
  fprintf(file, "%d %d 8\n", w, h);
  // Maps the unit square to the samples with y reversed: y = 1 gives -h + h = 0, the first row.
  fprintf(file, "[ %d 0 0 -%d 0 %d ]\n", w, h, h);
  fputs("{currentfile line readhexstring pop}\n", file);
  fputs("false 3 colorimage\n", file);
  long count = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const unsigned char* c = ImagePixelColor(image, x, y);
      fprintf(file, "%02x%02x%02x", c[0], c[1], c[2]);
      // Twelve pixels make a line of 72 digits, counted across rows: 30 pixels give lines of 12,
      // 12 and 6.
      if (++count % 12 == 0) putc('\n', file);
    }
  if (count % 12 != 0) putc('\n', file);
}

int PsFileWrite(const char* fileName, RasterImage* image) {
  SafeFile out(fileName);
  if (!out.ok()) return FormatWriteFailed(out);
  FILE* f = out.file();
  char title[256];
  FormatBaseName(fileName, title, sizeof title);
  time_t now = time(nullptr);
  char date[64];
  // ctime's text, line end included, without its static buffer.
  if (!ctime_r(&now, date)) snprintf(date, sizeof date, "\n");
  fputs("%!PS-Adobe-2.0 EPSF-2.0\n", f);
  fprintf(f, "%%%%Creator: Zembra\n%%%%Title: %s\n%%%%Pages: 1\n", title);
  fprintf(f, "%%%%BoundingBox: %d %d %d %d\n", 0, 0, image->width, image->height);
  fprintf(f, "%%%%CreationDate: %s", date);
  fputs("%%EndComments\n", f);
  PsWriteProlog(f, image);
  fputs("%%EndProlog\n%%Page: 1 1\n", f);
  fputs("\n\ngsave\n\n", f);
  fputs("/inch {72 mul} def\n", f);
  // Stretches the unit square that the image fills to the size given in the bounding box.
  fprintf(f, "%d %d scale\n", image->width, image->height);
  PsWriteImageData(f, image);
  fputs("%\n\ngrestore\nshowpage\n%%Trailer\n%%EOF\n", f);
  if (!out.commit()) return FormatWriteFailed(out);
  return 0;
}
