// Point filters: inversion, solarization, grey, contrast stretching and the
// colour-channel reductions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Util.h"
#include "filters/FilterParams.h"
#include "filters/FilterSupport.h"
#include "filters/iprocess.h"

namespace {

// Runs body(out, in) over count colour triplets, in parallel pieces; a
// triplet at a time costs about a nanosecond.
template <typename F>
void EachColor(unsigned char* dst, const unsigned char* src, size_t count, F body) {
  // The third argument is the work estimate: FilterThreadCount grants one thread per 65536 units,
  // so at one unit a triplet anything under 131072 pixels runs on a single thread. Pieces may run
  // at the same time, so body may write only the triplet it is given.
  FilterSpans(count, true, count).Each([&](int, size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; i++) body(dst + 3 * i, src + 3 * i);
  });
}

// Runs body(out, in, count) over consecutive pieces of count pixels; runs
// of bytes go at several pixels a nanosecond.
template <typename F>
void EachRun(unsigned char* dst, const unsigned char* src, size_t count, F body) {
  // Dividing the estimate by 8 means a second thread joins only from 1048576 pixels on.
  FilterSpans(count, true, count / 8).Each([&](int, size_t lo, size_t hi) {
    // Span bounds count pixels, so both pointers advance by three bytes for each.
    body(dst + 3 * lo, src + 3 * lo, hi - lo);
  });
}

// op on every byte. Blocks of a fixed 64 bytes between pointers that do
// not alias let the compiler use vector instructions.
template <typename Op>
inline void ByteMap(unsigned char* __restrict o, const unsigned char* __restrict i, size_t n,
                    Op op) {
  size_t k = 0;
  for (; k + 64 <= n; k += 64)
    for (size_t j = 0; j < 64; j++) o[k + j] = op(i[k + j]);
  // The tail handles what the blocks leave: n = 150 gives two blocks up to 128, then 22 single
  // bytes.
  for (; k < n; k++) o[k] = op(i[k]);
}

// The map of a mapped image, or the pixels of an RGB one, through three
// per-channel tables; the indexes of a mapped image are copied.
RasterImage* MapOrPixels(RasterImage* in, const unsigned char table[3][256]) {
  // The result has the same kind as the input, mapped or RGB, and the input is left unchanged.
  RasterImage* out = in->mapSize ? ImageCreateMapped(in->width, in->height, in->mapSize)
                                 : FilterCreateRgb(in->width, in->height);
  out->greyMap = out->bilevelMap = out->mapCompact = 0;
  const unsigned char *t0 = table[0], *t1 = table[1], *t2 = table[2];
  auto apply = [t0, t1, t2](unsigned char* o, const unsigned char* i) {
    o[0] = t0[i[0]];
    o[1] = t1[i[1]];
    o[2] = t2[i[2]];
  };
  if (in->mapSize > 0) {
    // Pixel data of a mapped image holds indexes of bytesPerPixel bytes. Entry i of the new map
    // replaces entry i of the old one, so the indexes stay valid as they are.
    size_t bytes = static_cast<size_t>(in->width) * in->height * in->bytesPerPixel;
    if (bytes) memcpy(out->pixels, in->pixels, bytes);
    for (int i = 0; i < in->mapSize; i++) apply(out->mapColors + 3 * i, in->mapColors + 3 * i);
  } else {
    EachColor(out->pixels, in->pixels, static_cast<size_t>(in->width) * in->height, apply);
  }
  return out;
}

// ZERO gives 0, HALVE gives v >> 1, and SHAVE gives v * 31 / 32 rounded down. SHAVE takes at least
// 1 from every nonzero value: 255 becomes 247, 200 becomes 193, and 1 becomes 0.
enum Change { ZERO, HALVE, SHAVE };

// Channel is the byte offset within a triplet, 0 to 2. RGB pixels are changed directly and mapped
// images through a table, so the arithmetic stands twice and both places must agree for an image
// to look the same in either form.
RasterImage* ChannelFilter(RasterImage* in, int channel, Change change, const char* trace) {
  if (in->mapSize == 0) {
    // Copy the pixels, then change every third byte.
    RasterImage* out = FilterCreateRgb(in->width, in->height);
    EachRun(out->pixels, in->pixels, static_cast<size_t>(in->width) * in->height,
            [channel, change](unsigned char* o, const unsigned char* i, size_t n) {
              memcpy(o, i, 3 * n);
              // From here the edit happens in place on the output; stepping by 3 from this offset
              // leaves the two other channels as memcpy put them.
              unsigned char* p = o + channel;
              if (change == ZERO)
                for (size_t k = 0; k < n; k++) p[3 * k] = 0;
              else if (change == HALVE)
                for (size_t k = 0; k < n; k++) p[3 * k] >>= 1;
              else
                for (size_t k = 0; k < n; k++)
                  p[3 * k] = static_cast<unsigned char>((p[3 * k] * 31) >> 5);
            });
    printf("%s", trace);
    return out;
  }
  unsigned char table[3][256];
  for (int c = 0; c < 3; c++)
    for (int v = 0; v < 256; v++) {
      int nv = v;
      // The other two channels keep the identity table, so only the chosen one changes in the map.
      if (c == channel) nv = change == ZERO ? 0 : change == HALVE ? v >> 1 : (v * 31) >> 5;
      table[c][v] = static_cast<unsigned char>(nv);
    }
  RasterImage* out = MapOrPixels(in, table);
  printf("%s", trace);
  return out;
}

}  // namespace

RasterImage* ImageInvertColors(RasterImage* in) {
  printf("inverting colors...\n");
  if (in->mapSize == 0) {
    RasterImage* out = FilterCreateRgb(in->width, in->height);
    EachRun(out->pixels, in->pixels, static_cast<size_t>(in->width) * in->height,
            [](unsigned char* o, const unsigned char* i, size_t n) {
              // For a byte ~v equals 255 - v (200 becomes 55), so this agrees with the table used
              // for mapped images below.
              ByteMap(o, i, 3 * n, [](unsigned char v) { return static_cast<unsigned char>(~v); });
            });
    return out;
  }
  unsigned char table[3][256];
  for (int c = 0; c < 3; c++)
    for (int v = 0; v < 256; v++) table[c][v] = static_cast<unsigned char>(255 - v);
  return MapOrPixels(in, table);
}

RasterImage* ImageSolarizeAbove(RasterImage* in) {
  printf("solarize\n");
  // Turns a percentage into a byte level, rounding toward zero: 50 gives 127. The product is taken
  // in 64 bits so that a large setting cannot overflow.
  long long t = static_cast<long long>(solarizeThreshold) * 255 / 100;
  // The fast path compares bytes, so t must fit in one. Other thresholds go through the table,
  // where t is still wide: -10 percent gives -25 and inverts every level, 200 percent gives 510
  // and inverts none.
  if (in->mapSize == 0 && t >= 0 && t <= 255) {
    RasterImage* out = FilterCreateRgb(in->width, in->height);
    unsigned char tt = static_cast<unsigned char>(t);
    EachRun(out->pixels, in->pixels, static_cast<size_t>(in->width) * in->height,
            [tt](unsigned char* o, const unsigned char* i, size_t n) {
              ByteMap(o, i, 3 * n, [tt](unsigned char v) {
                // The comparison is strict: at t = 127 the level 127 stays, while 128 turns into
                // 127.
                return static_cast<unsigned char>(v > tt ? ~v : v);
              });
            });
    return out;
  }
  unsigned char table[3][256];
  for (int c = 0; c < 3; c++)
    for (int v = 0; v < 256; v++) table[c][v] = static_cast<unsigned char>(v > t ? 255 - v : v);
  return MapOrPixels(in, table);
}

RasterImage* ImageNoRed(RasterImage* in) {
  return ChannelFilter(in, 0, ZERO, "No red, courtesy of ImageNoRed in iprocess\n");
}
RasterImage* ImageHalveRed(RasterImage* in) {
  return ChannelFilter(in, 0, HALVE, "red /2 . >> 1 actually.\n");
}
RasterImage* ImageShaveRed(RasterImage* in) {
  return ChannelFilter(in, 0, SHAVE, "Red shaved by about 3 percent, integers permitting\n");
}
RasterImage* ImageNoGreen(RasterImage* in) {
  return ChannelFilter(in, 1, ZERO, "No green looks like this.\n");
}
RasterImage* ImageHalveGreen(RasterImage* in) {
  return ChannelFilter(in, 1, HALVE, "green /2 . >> 1 actually.\n");
}
RasterImage* ImageShaveGreen(RasterImage* in) {
  return ChannelFilter(in, 1, SHAVE, "Green shaved by about 3 percent, integers permitting.\n");
}
RasterImage* ImageNoBlue(RasterImage* in) {
  return ChannelFilter(in, 2, ZERO, "No blue, courtesy of ImageNoRed in iprocess\n");
}
RasterImage* ImageHalveBlue(RasterImage* in) {
  return ChannelFilter(in, 2, HALVE, "blue / 2 . >> 1 actually.\n");
}
RasterImage* ImageShaveBlue(RasterImage* in) {
  return ChannelFilter(in, 2, SHAVE, "Blue shaved by about 3 percent, integers permitting\n");
}

RasterImage* ImageToGreyscale(RasterImage* in) {
  RasterImage* out = FilterCreateRgb(in->width, in->height);
  size_t n = static_cast<size_t>(in->width) * in->height;
  if (in->mapSize == 0) {
    EachColor(out->pixels, in->pixels, n, [](unsigned char* o, const unsigned char* c) {
      // The weights sum to 32, so the shift by 5 divides by exactly that and white stays 255. Pure
      // red gives 2805 >> 5 = 87.
      o[0] = o[1] = o[2] = static_cast<unsigned char>((11 * c[0] + 16 * c[1] + 5 * c[2]) >> 5);
    });
  } else {
    // Each map entry is converted once, then looked up per pixel. The output is RGB for mapped
    // input too.
    std::vector<unsigned char> grey(static_cast<size_t>(in->mapSize));
    for (int i = 0; i < in->mapSize; i++) {
      const unsigned char* c = in->mapColors + 3 * i;
      grey[i] = static_cast<unsigned char>((11 * c[0] + 16 * c[1] + 5 * c[2]) >> 5);
    }
    // The spans are used directly because ImageIndexAt needs the pixel number, which EachColor
    // does not pass on.
    FilterSpans(n, true, n).Each([&](int, size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; i++) memset(out->pixels + 3 * i, grey[ImageIndexAt(in, i)], 3);
    });
  }
  printf("make a greyscale image\n");
  return out;
}

int* ImageLumaHistogram(RasterImage* in) {
  // Levels run from 0 to 255; entry 256 stays 0 and exists because ImageStretchContrast scans up
  // to it. The caller releases the array with free.
  int* h = static_cast<int*>(MallocChecked(257 * sizeof(int)));
  memset(h, 0, 257 * sizeof(int));
  size_t n = static_cast<size_t>(in->width) * in->height;
  const FilterSpans spans(n, true, n);
  // Every span counts into its own 256 bins, picked by its number t, so threads never increment
  // the same counter. The bins are added up after the parallel part.
  std::vector<long long> part(static_cast<size_t>(spans.spans) * 256, 0);
  std::vector<unsigned char> mapLevel;
  if (in->mapSize > 0) {
    mapLevel.resize(static_cast<size_t>(in->mapSize));
    for (int i = 0; i < in->mapSize; i++)
      mapLevel[i] = static_cast<unsigned char>(FilterLuma(in->mapColors + 3 * i));
  }
  spans.Each([&](int t, size_t lo, size_t hi) {
    long long* c = part.data() + static_cast<size_t>(t) * 256;
    if (in->mapSize == 0)
      for (size_t i = lo; i < hi; i++) c[FilterLuma(in->pixels + 3 * i)]++;
    else
      for (size_t i = lo; i < hi; i++) c[mapLevel[ImageIndexAt(in, i)]]++;
  });
  for (int t = 0; t < spans.spans; t++)
    for (int l = 0; l < 256; l++) h[l] += static_cast<int>(part[static_cast<size_t>(t) * 256 + l]);
  return h;
}

RasterImage* ImageStretchContrast(RasterImage* in) {
  RasterImage* out = FilterCreateRgb(in->width, in->height);
  printf("normalizing, or re-scaling, contrast\n");
  int* h = ImageLumaHistogram(in);
  // Counts reach width x height, so the percentages are taken in 64 bits.
  long long n = static_cast<long long>(in->width) * in->height;
  // Number of pixels that may be lost at the dark end: 10000 pixels at level 2 give 200.
  long long lowCount = n * contrastBlackLevel / 100;
  long long highCount = n * (100 - contrastWhiteLevel) / 100;
  // If the running sum never exceeds lowCount, lo stays 256 and the table below maps every level
  // to 0.
  int lo = 256;
  long long sum = 0;
  for (int i = 0; i < 257; i++) {
    sum += h[i];
    if (sum > lowCount) {
      lo = i;
      break;
    }
  }
  int top = -1, hi = 0;
  sum = 0;
  for (int i = 256; i >= 1; i--) {
    // Records the brightest level in use, which sets the top of the output range; hi, found from
    // the sum, only marks where the ramp ends.
    if (top < 0 && h[i] != 0) top = i;
    sum += h[i];
    if (sum > highCount) {
      hi = i;
      break;
    }
  }
  int m = top + 1;
  if (m > 255) m = 255;
  // No pixel above level 0 was found, so the output range collapses to black.
  if (top < 0) m = 0;
  unsigned char table[3][256];
  // A linear ramp from 0 at lo to m at hi, flat on both sides. With lo = 50, hi = 200 and m = 231,
  // level 125 becomes 75 * 231 / 150 = 115, and everything from 200 up becomes 231.
  for (int j = 0; j < 256; j++) {
    int v;
    if (j < lo)
      v = 0;
    else if (j <= hi)
      v = j == lo ? 0 : static_cast<int>(static_cast<long long>(j - lo) * m / (hi - lo));
    else
      v = m;
    // The limits come from luma, but one curve serves all three channels.
    table[0][j] = table[1][j] = table[2][j] = static_cast<unsigned char>(v);
  }
  free(h);
  // Reads RGB pixels in place and expands mapped ones into a buffer that src owns, so src has to
  // outlive the loop.
  FilterRgbSource src(in);
  const unsigned char* t = table[0];
  EachColor(out->pixels, src.data(), static_cast<size_t>(in->width) * in->height,
            [t](unsigned char* o, const unsigned char* c) {
              o[0] = t[c[0]];
              o[1] = t[c[1]];
              o[2] = t[c[2]];
            });
  return out;
}
