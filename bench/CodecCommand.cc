// dorv_codec IN [OUT]: reads IN with the program's reader for its
// extension and, given OUT, writes it with the writer for OUT's extension,
// as a save does. The codec benchmark runs it as a whole process beside
// the peers' commands for the same files.
#include <cstdio>
#include <cstring>

#include "formats/GifRead.h"
#include "formats/GifWrite.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Ppm.h"
#include "formats/Tiff.h"

namespace {

struct Codec {
  const char* extension;
  RasterImage* (*read)(const char*);
  int (*write)(const char*, RasterImage*);
};

const Codec codecs[] = {
    {".jpg", JpegFileRead, JpegFileWrite}, {".png", ReadPNG, PngFileWrite},
    {".tif", TiffFileRead, TiffFileWrite}, {".gif", GifFileRead, GifFileWrite},
    {".ppm", PnmFileRead, PnmFileWrite},
};

const Codec* CodecOf(const char* path) {
  const char* dot = strrchr(path, '.');
  for (const Codec& c : codecs)
    if (dot && strcmp(dot, c.extension) == 0) return &c;
  fprintf(stderr, "%s: no codec for this extension\n", path);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s IN [OUT]\n", argv[0]);
    return 2;
  }
  const Codec* in = CodecOf(argv[1]);
  const Codec* out = argc == 3 ? CodecOf(argv[2]) : nullptr;
  if (!in || (argc == 3 && !out)) return 2;
  RasterImage* image = in->read(argv[1]);
  if (!image) {
    fprintf(stderr, "%s: unreadable\n", argv[1]);
    return 1;
  }
  int status = out ? out->write(argv[2], image) : 0;
  return status == 0 ? 0 : 1;
}
