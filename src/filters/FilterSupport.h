// Support code shared by the filter groups; not for callers outside filters/.
#pragma once

#include "image/Image.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Buffers come from MallocChecked (app/Util.h).
// floor(a / d) as (a * mul) >> shift for every a from 0 to the bound it
// was made for: no divide in loops over samples.
struct FilterDivider {
  uint32_t mul = 1;
  int shift = 0;
  uint32_t Divide(uint32_t a) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(a) * mul) >> shift);
  }
};
// The smallest shift that works, so mul stays small (d >= 1).
FilterDivider FilterDividerFor(uint32_t d, uint32_t most);

// Size of count elements of size bytes; ends the program on overflow.
size_t FilterBytes(size_t count, size_t size);

// Turns the busy cursor; does nothing on a worker thread, so long loops
// may call it from any piece.
void FilterBusy();

// A new image of that size whose large pixel buffer asks the system for
// huge pages before anything touches it: a fresh buffer of a big picture
// otherwise costs more in page faults than most filters cost in work.
RasterImage* FilterCreateRgb(int width, int height);

// Upper bound on worker threads; 1 runs everything on the caller.
extern int filterThreadLimit;

// What a pass costs, in units of about a nanosecond of one thread: the
// threads a pass gets follow it, so that each one's share outlasts the
// time it takes to wake it. Small pictures then run on the caller alone,
// never slower on many threads than on one.
size_t FilterWork(size_t pixels, size_t perPixel);
// Threads worth using for a pass of that cost, at most filterThreadLimit.
int FilterThreadCount(size_t work);

// Runs body(begin, end) over [0, count) cut into consecutive pieces of at
// least grain items, on the threads `work` pays for (FilterThreadCount).
// Every piece writes only its own output, so the result is the same for
// any number of threads. The caller's thread takes part and turns the busy
// cursor between pieces.
// At most maxThreads threads when that is given.
void FilterParallel(int count, int grain, size_t work, const std::function<void(int, int)>& body,
                    int maxThreads = 0);

// A pass over count items in consecutive spans, costing work in all. A
// streaming pass (a few operations a byte) cuts them into several spans a
// thread, so that a thread that starts late or loses its core holds up
// only a small span, and uses half the threads: memory is saturated by
// then, and more threads only add threads to wait for. Otherwise one span
// a thread, for passes that keep state of their own per span.
struct FilterSpans {
  size_t count;
  int spans;
  size_t chunk;
  int threads;
  FilterSpans(size_t n, bool streaming, size_t work);
  // body(span, lo, hi) for every span over items [lo, hi).
  template <typename F>
  void Each(F body) const {
    FilterParallel(
        spans, 1, SIZE_MAX,
        [&](int b, int e) {
          for (int t = b; t < e; t++) {
            size_t lo = static_cast<size_t>(t) * chunk;
            size_t hi = lo + chunk < count ? lo + chunk : count;
            if (lo < hi) body(t, lo, hi);
          }
        },
        threads);
  }
};

// The input's colours as width x height RGB triplets: the pixels
// themselves for an RGB image, else a copy expanded through the map.
class FilterRgbSource {
 public:
  explicit FilterRgbSource(const RasterImage* in);
  ~FilterRgbSource();
  FilterRgbSource(const FilterRgbSource&) = delete;
  FilterRgbSource& operator=(const FilterRgbSource&) = delete;
  const unsigned char* data() const { return rgb_; }
  const unsigned char* row(int y) const { return rgb_ + (size_t)y * stride_; }

 private:
  const unsigned char* rgb_;
  unsigned char* owned_;
  size_t stride_;
};

// Luminance level 0..255 of a colour.
inline int FilterLuma(const unsigned char* c) { return (169 * c[0] + 256 * c[1] + 87 * c[2]) >> 9; }

// The system's 48-bit linear congruential generator (the one drand48 and
// lrand48 step), run inline on a copy of its state. Load() takes the
// library's state, Store() hands it back, so that a filter consumes exactly
// the draws the library calls would have made.
struct FilterRand48 {
  static constexpr uint64_t A = 0x5DEECE66DULL;
  static constexpr uint64_t C = 0xB;
  static constexpr uint64_t MASK = (1ULL << 48) - 1;
  uint64_t x = 0;

  void Load();
  void Store() const;
  void Step() { x = (A * x + C) & MASK; }
  double Drand() {
    Step();
    return (double)x * (1.0 / 281474976710656.0);
  }
  long Lrand() {
    Step();
    return (long)(x >> 17);
  }
  // The state after k more steps.
  void Skip(uint64_t k);
  // Approximately normal sample of mean 0 and deviation 1 from four draws.
  double Gauss() {
    long s = (Lrand() & 0x7fff) + (Lrand() & 0x7fff) + (Lrand() & 0x7fff) + (Lrand() & 0x7fff);
    return (double)s * 5.28596089837e-05 - 3.46410161514;
  }
};
