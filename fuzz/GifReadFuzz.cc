// GIF reader: any bytes give an image whose indexes fit its map, or NULL
// with a message.
#include "FuzzInput.h"
#include "formats/Format.h"
#include "formats/GifRead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzReader(data, size, GifFileTest, GifFileRead);
}
