// Every filter on a 4000 x 3000 RGB picture. DORV_BENCH_PICTURE names a
// binary PPM to use instead of the built-in picture (the comparison script
// hands the same file to ImageMagick). DORV_FILTER_THREADS limits the
// worker threads (1 = the caller alone).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "filters/FilterParams.h"
#include "filters/FilterSupport.h"
#include "filters/iprocess.h"
#include "image/Image.h"

namespace {

// Accepts only 8-bit binary P6 data whose sides pass ImageSizeValid, and gives null for anything
// else. The caller owns the returned image.
RasterImage* ReadPpm(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return nullptr;
  int w = 0, h = 0, maxval = 0;
  RasterImage* im = nullptr;
  // fscanf stops right after the digits of maxval, so fgetc must take the one whitespace byte that
  // ends the header. Without it every sample would be read one byte late. A header holding a #
  // comment fails the scan and gives null.
  if (fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && ImageSizeValid(w, h) &&
      fgetc(f) != EOF) {
    im = ImageCreateRgb(w, h);
    // A file shorter than its header promises is refused rather than left with unset rows at the
    // bottom.
    if (fread(im->pixels, 3, static_cast<size_t>(w) * h, f) != static_cast<size_t>(w) * h) {
      ImageRelease(im);
      im = nullptr;
    }
  }
  fclose(f);
  return im;
}

// Smooth colour fields with fine noise, something like a photograph.
RasterImage* MakePicture() {
  const int w = 4000, h = 3000;
  RasterImage* im = ImageCreateRgb(w, h);
  unsigned s = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      s = s * 1103515245u + 12345u;
      // The top five bits are 0 to 31, so n runs from -16 to 15.
      int n = static_cast<int>(s >> 27) - 16;
      unsigned char* p = im->pixels + (static_cast<size_t>(y) * w + x) * 3;
      double a = std::sin(x * 0.003) * std::cos(y * 0.004), b = std::sin((x + y) * 0.002);
      p[0] = static_cast<unsigned char>(std::fmin(255, std::fmax(0, 128 + 100 * a + n)));
      p[1] = static_cast<unsigned char>(std::fmin(255, std::fmax(0, 128 + 90 * b + n / 2)));
      // A diagonal ramp: at x = 3999, y = 2999 both quotients are 254, their mean is 254, and
      // noise of 15 makes 269, which the clamp brings to 255.
      p[2] = static_cast<unsigned char>(
          std::fmin(255, std::fmax(0, (x * 255 / w + y * 255 / h) / 2 + n)));
    }
  return im;
}

RasterImage* Picture() {
  // Read or built once and kept for the whole run. All entries share it, so nothing may write to
  // it; filters marked inPlace get a Copy instead.
  static RasterImage* picture = [] {
    const char* path = getenv("DORV_BENCH_PICTURE");
    RasterImage* im = path ? ReadPpm(path) : nullptr;
    if (path && !im)
      fprintf(stderr, "cannot read %s as a binary PPM; using the built-in picture\n", path);
    return im ? im : MakePicture();
  }();
  return picture;
}

// Assumes three bytes per pixel, which holds for both sources of Picture().
RasterImage* Copy(const RasterImage* src) {
  RasterImage* im = ImageCreateRgb(src->width, src->height);
  memcpy(im->pixels, src->pixels, static_cast<size_t>(src->width) * src->height * 3);
  return im;
}

// The filters' trace lines would break up the benchmark's table.
struct QuietStdout {
  int saved;
  QuietStdout() {
    // Table text still in stdio's buffer has to reach the real stdout before descriptor 1 is
    // switched, or it would go to /dev/null.
    fflush(stdout);
    saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    // The filter's buffered text must be flushed while descriptor 1 is still /dev/null; after the
    // dup2 it would land in the table.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

void RunFilter(benchmark::State& state, ImageFilterProc filter, int* param, int value,
               bool inPlace) {
  // Fetched before the loop, so loading or building the picture is not timed.
  RasterImage* src = Picture();
  if (const char* t = getenv("DORV_FILTER_THREADS")) filterThreadLimit = atoi(t);
  // The filter parameters are globals, so the old value is put back at the end and one entry's
  // mask size does not leak into the next.
  int saved = param ? *param : 0;
  if (param) *param = value;
  tiltX1 = 50, tiltY1 = -100, tiltX2 = -100, tiltY2 = 50;
  // A fixed seed makes filters that draw from the drand48 family see the same sequence in every
  // run.
  srand48(1);
  for (auto _ : state) {
    RasterImage* in = src;
    if (inPlace) {
      state.PauseTiming();
      in = Copy(src);
      state.ResumeTiming();
    }
    RasterImage* out;
    {
      QuietStdout quiet;
      out = filter(in);
    }
    benchmark::DoNotOptimize(out->pixels);
    state.PauseTiming();
    // A filter may return its own argument. Then out equals in and only the second test releases
    // it, so a copy is freed once and the shared src is never freed here.
    if (out != in) ImageRelease(out);
    if (in != src) ImageRelease(in);
    state.ResumeTiming();
  }
  if (param) *param = saved;
  // One item is one pixel, so the reported rate is pixels per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(src->width) * src->height);
}

struct Entry {
  const char* name;
  ImageFilterProc filter;
  // The global to set to value during the run; when null, value is ignored.
  int* param;
  int value;
  bool inPlace;
};

const Entry entries[] = {
    {"invert", ImageInvertColors, nullptr, 0, false},
    {"solarize", ImageSolarizeAbove, nullptr, 0, false},
    {"greyscale", ImageToGreyscale, nullptr, 0, false},
    {"halve_red", ImageHalveRed, nullptr, 0, false},
    {"contrast", ImageStretchContrast, nullptr, 0, false},
    {"blur_3", ImageBoxBlur, &smoothMaskSize, 3, false},
    {"blur_25", ImageBoxBlur, &smoothMaskSize, 25, false},
    {"blur_999", ImageBoxBlur, &smoothMaskSize, 999, false},
    {"sharpen", ImageSharpenKernel, nullptr, 0, false},
    {"abuser", ImageAbuserKernel, nullptr, 0, false},
    {"edge", ImageEdgeKernel, nullptr, 0, false},
    {"emboss", ImageEmbossKernel, nullptr, 0, false},
    {"median_3", ImageMedianDespeckle, &despeckleMaskSize, 3, false},
    {"median_5", ImageMedianDespeckle, &despeckleMaskSize, 5, false},
    {"median_7", ImageMedianDespeckle, &despeckleMaskSize, 7, false},
    {"median_25", ImageMedianDespeckle, &despeckleMaskSize, 25, false},
    {"median_999", ImageMedianDespeckle, &despeckleMaskSize, 999, false},
    {"oil_5", ImagePaintByNumbers, &oilMaskSize, 5, false},
    {"oil_25", ImagePaintByNumbers, &oilMaskSize, 25, false},
    {"oil_999", ImagePaintByNumbers, &oilMaskSize, 999, false},
    {"pixelize_2", ImagePixelBlocks, &pixelizeWidth, 2, false},
    {"spread_2", ImageSpreadPixels, &spreadDistance, 2, true},
    {"noise_15", ImageGaussNoise, &noiseVariance, 15, false},
    {"blend", ImageBlendArea, nullptr, 0, false},
    {"edge_smooth", ImageEdgeSmooth, nullptr, 0, false},
    {"tilt", ImageTiltWarp, nullptr, 0, false},
    {"quantize_64", ImageHistogramQuantize, &quantizeColors, 64, false},
};

// Registration happens during static initialisation, before main. The lambda copies its Entry.
// Real time is reported because CPU time of the calling thread would miss the work done on the
// filters' worker threads.
const bool registered = [] {
  for (const Entry& e : entries)
    benchmark::RegisterBenchmark(
        e.name, [e](benchmark::State& s) { RunFilter(s, e.filter, e.param, e.value, e.inPlace); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5);
  return true;
}();

}  // namespace
