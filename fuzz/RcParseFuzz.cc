// rc file reader: any bytes give a configuration, and every temporary file
// of its inline images is gone afterwards.
#include <cstdlib>

#include "FuzzInput.h"
#include "image/Image.h"
#include "rc/Rc.h"
#include "rc/TempFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = FuzzInputFile(data, size);
  RcContents* rc = RcLoadFile(path);
  if (!rc) abort();
  for (int i = 0; i < rc->patternCount; i++)
    if (!rc->patternImages[i] ||
        !ImageSizeValid(rc->patternImages[i]->width, rc->patternImages[i]->height))
      abort();
  RcDispose(rc);
  if (TempFileDepth() != 0) abort();
  return 0;
}
