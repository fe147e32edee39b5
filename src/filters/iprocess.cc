// Shared machinery of the filters: size checks, the busy hook, the worker
// pool, mapped-to-RGB expansion and the inline random generator.
#include "filters/iprocess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdlib.h>
#include <thread>
#include <vector>

#include "app/Parallel.h"
#include "app/Util.h"
#include "filters/FilterSupport.h"

int filterThreadLimit = 16;

size_t FilterBytes(size_t count, size_t size) {
  size_t n;
  if (__builtin_mul_overflow(count, size, &n)) {
    fputs("Out of memory\n", stderr);
    exit(1);
  }
  return n;
}

FilterDivider FilterDividerFor(uint32_t d, uint32_t most) {
  // With mul = ceil(2^k / d) and e = mul * d - 2^k the quotient is exact
  // while most * e < 2^k; the smallest such k keeps the product small.
  for (int k = 0; k < 48; k++) {
    uint64_t p = 1ULL << k;
    uint64_t mul = (p + d - 1) / d;
    uint64_t e = mul * d - p;
    if (static_cast<uint64_t>(most) * e < p) return FilterDivider{static_cast<uint32_t>(mul), k};
  }
  return FilterDivider{};
}

RasterImage* FilterCreateRgb(int width, int height) {
  // The record's own buffer already asks for huge pages, and a picture of
  // the same size released before lends its memory, already faulted in.
  return ImageCreateRgb(width, height);
}

void FilterBusy() { ParallelBusyTick(); }

size_t FilterWork(size_t pixels, size_t perPixel) {
  size_t n;
  return __builtin_mul_overflow(pixels, perPixel, &n) ? SIZE_MAX : n;
}

int FilterThreadCount(size_t work) {
  // Waking a thread costs the caller some microseconds and the thread
  // tens more before it starts: below this much work a thread costs more
  // than it saves.
  constexpr size_t PER_THREAD = 1 << 16;
  unsigned hw = std::thread::hardware_concurrency();
  size_t n = hw ? hw : 1;
  if (n > static_cast<size_t>(filterThreadLimit))
    n = filterThreadLimit < 1 ? 1 : static_cast<size_t>(filterThreadLimit);
  size_t byWork = work / PER_THREAD;
  if (byWork < n) n = byWork ? byWork : 1;
  return static_cast<int>(n);
}

void FilterParallel(int count, int grain, size_t work, const std::function<void(int, int)>& body,
                    int maxThreads) {
  int threads = FilterThreadCount(work);
  if (maxThreads > 0 && threads > maxThreads) threads = maxThreads;
  ParallelPieces(count, grain, threads, body, FilterBusy);
}

FilterSpans::FilterSpans(size_t n, bool streaming, size_t work) : count(n) {
  const int most = FilterThreadCount(work);
  threads = streaming && most > 1 ? (most + 1) / 2 : most;
  spans = streaming && most > 1 ? 8 * threads : most;
  chunk = n ? (n + static_cast<size_t>(spans) - 1) / static_cast<size_t>(spans) : 0;
}

FilterRgbSource::FilterRgbSource(const RasterImage* in) : rgb_(nullptr), owned_(nullptr) {
  stride_ = FilterBytes(static_cast<size_t>(in->width), 3);
  if (in->mapSize == 0) {
    rgb_ = in->pixels;
    return;
  }
  size_t bytes = FilterBytes(stride_, static_cast<size_t>(in->height));
  owned_ = static_cast<unsigned char*>(MallocChecked(bytes));
  MemoryPreferHugePages(owned_, bytes);
  unsigned char* out = owned_;
  size_t w = static_cast<size_t>(in->width);
  FilterParallel(
      in->height, 16, FilterWork(w * static_cast<size_t>(in->height), 1), [&](int y0, int y1) {
        for (int y = y0; y < y1; y++) {
          unsigned char* o = out + static_cast<size_t>(y) * stride_;
          size_t base = static_cast<size_t>(y) * w;
          for (size_t x = 0; x < w; x++)
            memcpy(o + 3 * x, in->mapColors + 3 * static_cast<size_t>(ImageIndexAt(in, base + x)),
                   3);
        }
      });
  rgb_ = owned_;
}

FilterRgbSource::~FilterRgbSource() { free(owned_); }

void FilterRand48::Load() {
  unsigned short probe[3] = {0, 0, 0};
  unsigned short* old = seed48(probe);
  x = static_cast<uint64_t>(old[0]) | static_cast<uint64_t>(old[1]) << 16 |
      static_cast<uint64_t>(old[2]) << 32;
  Store();
}

void FilterRand48::Store() const {
  unsigned short s[3] = {static_cast<unsigned short>(x & 0xffff),
                         static_cast<unsigned short>(x >> 16 & 0xffff),
                         static_cast<unsigned short>(x >> 32 & 0xffff)};
  seed48(s);
}

void FilterRand48::Skip(uint64_t k) {
  // Compose the affine step with itself by squaring.
  uint64_t a = A, c = C, accA = 1, accC = 0;
  while (k) {
    if (k & 1) {
      accA = (accA * a) & MASK;
      accC = (accC * a + c) & MASK;
    }
    c = ((a + 1) * c) & MASK;
    a = (a * a) & MASK;
    k >>= 1;
  }
  x = (accA * x + accC) & MASK;
}
