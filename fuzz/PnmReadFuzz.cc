// PBM/PGM/PPM reader: any bytes give a valid image or NULL with a message.
#include "FuzzInput.h"
#include "formats/Format.h"
#include "formats/Ppm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzReader(data, size, PnmFileTest, PnmFileRead);
}
