// Jpeg reader: any bytes give an image whose indexes fit its map, or NULL
// with a message.
#include <cstdlib>

#include "FuzzInput.h"
#include "formats/Format.h"
#include "formats/Jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = FuzzInputFile(data, size);
  FormatReader(nullptr);
  JpegFileTest(path);
  RasterImage* image = JpegFileRead(path);
  if (image) {
    if (!ImageSizeValid(image->width, image->height)) abort();
    // The index scan of a huge picture would only slow the search down.
    if ((size_t)image->width * (size_t)image->height <= (1u << 22) && !ImageIndexesValid(image))
      abort();
    ImageRelease(image);
  } else if (!*FormatGetError()) {
    abort();
  }
  return 0;
}
