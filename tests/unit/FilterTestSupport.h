// Small pictures, parameter guards and plain reference rules for the
// filter tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "filters/FilterParams.h"
#include "filters/FilterSupport.h"
#include "filters/iprocess.h"
#include "image/Image.h"

namespace filtertest {

// Restores every filter setting when the test ends.
struct ParamGuard {
  static constexpr int COUNT = 16;
  int saved[COUNT];
  XColor* background;
  ParamGuard() {
    for (int i = 0; i < COUNT; i++) saved[i] = *Params()[i];
    background = filterBackground;
  }
  ~ParamGuard() {
    for (int i = 0; i < COUNT; i++) *Params()[i] = saved[i];
    filterBackground = background;
  }
  static int** Params() {
    static int* p[COUNT] = {&oilMaskSize,
                            &noiseVariance,
                            &spreadDistance,
                            &pixelizeWidth,
                            &pixelizeHeight,
                            &despeckleMaskSize,
                            &smoothMaskSize,
                            &solarizeThreshold,
                            &contrastWhiteLevel,
                            &contrastBlackLevel,
                            &quantizeColors,
                            &tiltX1,
                            &tiltY1,
                            &tiltX2,
                            &tiltY2,
                            &filterThreadLimit};
    return p;
  }
};

inline RasterImage* Rgb(int w, int h, const std::vector<int>& v) {
  RasterImage* im = ImageCreateRgb(w, h);
  EXPECT_EQ(v.size(), static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < v.size(); i++) im->pixels[i] = static_cast<unsigned char>(v[i]);
  return im;
}

// Every pixel the same colour.
inline RasterImage* Flat(int w, int h, int r, int g, int b) {
  RasterImage* im = ImageCreateRgb(w, h);
  for (int i = 0; i < w * h; i++)
    im->pixels[3 * i] = r, im->pixels[3 * i + 1] = g, im->pixels[3 * i + 2] = b;
  return im;
}

// Grey pixels from one value per pixel.
inline RasterImage* Grey(int w, int h, const std::vector<int>& v) {
  std::vector<int> rgb;
  for (int x : v) rgb.insert(rgb.end(), {x, x, x});
  return Rgb(w, h, rgb);
}

// Deterministic content that does not touch the drand48 state.
struct Lcg {
  uint64_t s;
  explicit Lcg(uint64_t seed) : s(seed * 2654435761u + 1) {}
  unsigned Next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>(s >> 33);
  }
};

// Random colours; with few levels, many equal values (ties for the window
// filters).
inline RasterImage* Random(int w, int h, uint64_t seed, int levels = 256) {
  RasterImage* im = ImageCreateRgb(w, h);
  Lcg g(seed);
  for (size_t i = 0; i < static_cast<size_t>(w) * h * 3; i++)
    im->pixels[i] = static_cast<unsigned char>(g.Next() % levels * (256 / levels));
  return im;
}

// Smooth gradients with a little noise, like a photograph.
inline RasterImage* Smooth(int w, int h, uint64_t seed) {
  RasterImage* im = ImageCreateRgb(w, h);
  Lcg g(seed);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char* p = im->pixels + (static_cast<size_t>(y) * w + x) * 3;
      p[0] = static_cast<unsigned char>((x * 255 / (w > 1 ? w - 1 : 1) + g.Next() % 9) & 255);
      p[1] = static_cast<unsigned char>((y * 255 / (h > 1 ? h - 1 : 1) + g.Next() % 5) & 255);
      p[2] = static_cast<unsigned char>(((x + y) * 3 + g.Next() % 3) & 255);
    }
  return im;
}

// A mapped copy of an RGB picture: map entry i is pixel i's colour.
inline RasterImage* MappedCopy(const RasterImage* rgb, int mapSize) {
  int n = rgb->width * rgb->height;
  RasterImage* im = ImageCreateMapped(rgb->width, rgb->height, mapSize);
  memset(im->mapColors, 0, static_cast<size_t>(mapSize) * 3);
  for (int i = 0; i < n; i++) {
    int k = i % mapSize;
    memcpy(im->mapColors + 3 * k, rgb->pixels + 3 * i, 3);
    ImageSetIndexAt(im, i, k);
  }
  return im;
}

inline std::vector<int> Pixels(const RasterImage* im) {
  std::vector<int> v;
  for (int y = 0; y < im->height; y++)
    for (int x = 0; x < im->width; x++) {
      const unsigned char* c = ImagePixelColor(im, x, y);
      v.insert(v.end(), {c[0], c[1], c[2]});
    }
  return v;
}

inline std::vector<int> Channel(const RasterImage* im, int c) {
  std::vector<int> v;
  for (int y = 0; y < im->height; y++)
    for (int x = 0; x < im->width; x++) v.push_back(ImagePixelColor(im, x, y)[c]);
  return v;
}

// Index of the first differing byte, or -1.
inline long FirstDifference(const RasterImage* a, const RasterImage* b) {
  if (a->width != b->width || a->height != b->height) return 0;
  std::vector<int> pa = Pixels(a), pb = Pixels(b);
  for (size_t i = 0; i < pa.size(); i++)
    if (pa[i] != pb[i]) return static_cast<long>(i);
  return -1;
}

// Runs a filter and returns its trace.
inline std::string Traced(ImageFilterProc f, RasterImage* in, RasterImage** out) {
  testing::internal::CaptureStdout();
  *out = f(in);
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Releases the result and the input (once when they are the same).
inline void Done(RasterImage* in, RasterImage* out) {
  if (out != in) ImageRelease(out);
  ImageRelease(in);
}

}  // namespace filtertest
