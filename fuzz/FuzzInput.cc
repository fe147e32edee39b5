/*
 * Runs a file-based image reader on fuzz input by way of a temporary file, named once per process
 * and rewritten for each input. FuzzReader probes and reads that file, and aborts on a bad result
 * so that the fuzzer records a crash.
 */
#include "FuzzInput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

const char* FuzzInputFile(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    const char* dir = getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/dorvfuzzXXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) abort();
    close(fd);
    path = tmpl;
    // Removes the file at normal exit; abort skips this.
    atexit([] { unlink(path.c_str()); });
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  // An empty input leaves an empty file.
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return path.c_str();
}

int FuzzReader(const uint8_t* data, size_t size, ImageTestProc test, ImageReadProc read) {
  const char* path = FuzzInputFile(data, size);
  FormatReader(nullptr);  // a lookup empties the error text
  test(path);
  RasterImage* image = read(path);
  if (image) {
    if (!ImageSizeValid(image->width, image->height)) abort();
    // The index scan of a huge picture would only slow the search down.
    if (static_cast<size_t>(image->width) * static_cast<size_t>(image->height) <= (1u << 22) &&
        !ImageIndexesValid(image))
      abort();
    ImageRelease(image);
  } else if (!*FormatGetError()) {
    abort();
  }
  return 0;
}
