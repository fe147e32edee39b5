// Every filter on a 4000 x 3000 RGB picture. DORV_BENCH_PICTURE names a
// binary PPM to use instead of the built-in picture. DORV_FILTER_THREADS
// limits the worker threads (1 = the caller alone).
//
// The vs_ benchmarks time each filter beside its peers in this process
// (Peers.h), at 4000 x 3000 and 8000 x 6000, on one thread and on all:
// rounds alternate ours, ImageMagick's, libvips', and each side's figure is
// the median of its rounds. Ours copies nothing into the clock: the input
// of an in-place filter is copied before it starts, the result freed after
// it stops, as the peers' are. scripts/bench-filters prints the table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>

#include "filters/FilterParams.h"
#include "filters/FilterSupport.h"
#include "filters/iprocess.h"
#include "image/Image.h"
#include "Peers.h"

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
RasterImage* MakePicture(int w = 4000, int h = 3000) {
  RasterImage* im = ImageCreateRgb(w, h);
  unsigned s = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      s = s * 1103515245u + 12345u;
      int n = static_cast<int>(s >> 27) - 16;
      unsigned char* p = im->pixels + (static_cast<size_t>(y) * w + x) * 3;
      // The same fields at every size.
      const double fx = x * 4000.0 / w, fy = y * 3000.0 / h;
      double a = std::sin(fx * 0.003) * std::cos(fy * 0.004), b = std::sin((fx + fy) * 0.002);
      p[0] = static_cast<unsigned char>(std::fmin(255, std::fmax(0, 128 + 100 * a + n)));
      p[1] = static_cast<unsigned char>(std::fmin(255, std::fmax(0, 128 + 90 * b + n / 2)));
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
  int* param;
  int value;
  bool inPlace;
  // What a user gives convert for the same work ("" for none), and the
  // libvips operation (Peers.h).
  const char* magick = "";
  const char* vips = "";
};

const Entry entries[] = {
    {"invert", ImageInvertColors, nullptr, 0, false, "-negate", "invert"},
    {"solarize", ImageSolarizeAbove, nullptr, 0, false, "-solarize 50%"},
    {"greyscale", ImageToGreyscale, nullptr, 0, false, "-colorspace gray", "colourspace b-w"},
    {"halve_red", ImageHalveRed, nullptr, 0, false},
    {"contrast", ImageStretchContrast, nullptr, 0, false, "-contrast-stretch 5%x1%"},
    {"blur_3", ImageBoxBlur, &smoothMaskSize, 3, false,
     "-define convolve:scale=! -morphology Convolve Square:1", "conv 3 3 9 0 1 1 1 1 1 1 1 1 1"},
    {"blur_25", ImageBoxBlur, &smoothMaskSize, 25, false, "-blur 0x7.2", "gaussblur 7.2"},
    {"blur_999", ImageBoxBlur, &smoothMaskSize, 999, false},
    {"sharpen", ImageSharpenKernel, nullptr, 0, false, "-sharpen 0x1",
     "conv 3 3 8 0 -1 -2 -1 -2 20 -2 -1 -2 -1"},
    {"abuser", ImageAbuserKernel, nullptr, 0, false},
    {"edge", ImageEdgeKernel, nullptr, 0, false, "-edge 1", "conv 3 3 1 0 -1 -2 0 -2 0 2 0 2 1"},
    {"emboss", ImageEmbossKernel, nullptr, 0, false, "-emboss 1",
     "conv 3 3 1 128 -1 -2 0 -2 0 2 0 2 1"},
    {"median_3", ImageMedianDespeckle, &despeckleMaskSize, 3, false, "-statistic Median 3x3",
     "rank 3 3 4"},
    {"median_5", ImageMedianDespeckle, &despeckleMaskSize, 5, false, "", "rank 5 5 12"},
    {"median_7", ImageMedianDespeckle, &despeckleMaskSize, 7, false},
    {"median_25", ImageMedianDespeckle, &despeckleMaskSize, 25, false, "", "rank 25 25 312"},
    {"median_999", ImageMedianDespeckle, &despeckleMaskSize, 999, false},
    {"oil_5", ImagePaintByNumbers, &oilMaskSize, 5, false, "-paint 2"},
    {"oil_25", ImagePaintByNumbers, &oilMaskSize, 25, false},
    {"oil_999", ImagePaintByNumbers, &oilMaskSize, 999, false},
    {"pixelize_2", ImagePixelBlocks, &pixelizeWidth, 2, false},
    {"spread_2", ImageSpreadPixels, &spreadDistance, 2, true},
    {"noise_15", ImageGaussNoise, &noiseVariance, 15, false},
    {"blend", ImageBlendArea, nullptr, 0, false},
    {"edge_smooth", ImageEdgeSmooth, nullptr, 0, false},
    {"tilt", ImageTiltWarp, nullptr, 0, false, "-distort Perspective"},
    {"quantize_64", ImageHistogramQuantize, &quantizeColors, 64, false, "+dither -colors 64"},
};

// ---- beside the peers ----

RasterImage* PictureOf(int w, int h) {
  static std::map<std::pair<int, int>, RasterImage*> made;
  RasterImage*& im = made[{w, h}];
  if (!im) im = MakePicture(w, h);
  return im;
}

PeerPicture* PeerOf(int w, int h) {
  static std::map<std::pair<int, int>, PeerPicture*> made;
  PeerPicture*& p = made[{w, h}];
  if (!p) p = PeerPictureFrom(PictureOf(w, h)->pixels, w, h);
  return p;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The bench's tilt (50, -100, -100, 50) for ImageMagick: the source point
// of each output corner by the filter's own mapping.
std::string TiltPoints(int w, int h) {
  double x1 = w * 50 / 100, y1 = h * -100 / 100, x2 = w * -100 / 100, y2 = h * 50 / 100;
  std::string pts;
  const int corners[4][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
  for (const auto& c : corners) {
    double x = c[0], y = c[1];
    double s = (x1 * y - y1 * x) / (y - y1), t = (y2 * x - x2 * y) / (x - x2);
    char buf[96];
    snprintf(buf, sizeof buf, "%s%.2f,%.2f %d,%d", pts.empty() ? "" : " ", s, t, c[0], c[1]);
    pts += buf;
  }
  return pts;
}

double OurRound(const Entry& e, RasterImage* src) {
  RasterImage* in = e.inPlace ? Copy(src) : src;
  WarmCores();
  const auto t0 = std::chrono::steady_clock::now();
  RasterImage* out;
  {
    QuietStdout quiet;
    out = e.filter(in);
  }
  const auto t1 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(out->pixels);
  if (out != in) ImageRelease(out);
  if (in != src) ImageRelease(in);
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Rounds of ours and of each peer, alternating. Counters: each side's
// median in ms (-1: no such operation, -2: it failed); the label lists our
// rounds and any peer's failure.
void Compare(benchmark::State& state, const Entry& e, int w, int h, int threads) {
  RasterImage* src = PictureOf(w, h);
  PeerPicture* peer = PeerOf(w, h);
  filterThreadLimit = threads;
  int saved = e.param ? *e.param : 0;
  if (e.param) *e.param = e.value;
  tiltX1 = 50, tiltY1 = -100, tiltX2 = -100, tiltY2 = 50;
  std::vector<std::string> magick = Words(e.magick);
  if (e.filter == ImageTiltWarp) magick.push_back(TiltPoints(w, h));
  std::vector<double> ours, im, vi;
  std::string imError, viError;
  for (auto _ : state) {
    srand48(1);
    // One round of each side first, not counted: threads start, pages of
    // the picture and the libraries' caches come in. Then five rounds;
    // three when a round of any side takes seconds.
    int rounds = 5;
    for (int round = -1; round < rounds; round++) {
      double slowest = OurRound(e, src);
      if (round >= 0) ours.push_back(slowest);
      if (!magick.empty() && imError.empty()) {
        double t = ImageMagickRound(peer, magick, threads, &imError);
        if (t >= 0 && round >= 0) im.push_back(t);
        slowest = std::max(slowest, t);
      }
      if (*e.vips && viError.empty()) {
        double t = VipsRound(peer, e.vips, threads, &viError);
        if (t >= 0 && round >= 0) vi.push_back(t);
        slowest = std::max(slowest, t);
      }
      if (round < 0 && slowest > 2000) rounds = 3;
    }
    state.SetIterationTime(Median(ours) / 1000);
  }
  if (e.param) *e.param = saved;
  filterThreadLimit = 16;
  state.counters["ours_ms"] = Median(ours);
  state.counters["magick_ms"] = magick.empty() ? -1 : imError.empty() ? Median(im) : -2;
  state.counters["vips_ms"] = !*e.vips ? -1 : viError.empty() ? Median(vi) : -2;
  std::string label = "rounds";
  for (double t : ours) {
    // To the microsecond: the worst column divides these, and sub-ms
    // rounds at one decimal would round by a tenth of themselves.
    char buf[32];
    snprintf(buf, sizeof buf, " %.3f", t);
    label += buf;
  }
  if (!imError.empty()) label += "; ImageMagick failed: " + imError;
  if (!viError.empty()) label += "; libvips failed: " + viError;
  state.SetLabel(label);
}

const bool registered = [] {
  for (const Entry& e : entries)
    benchmark::RegisterBenchmark(
        e.name, [e](benchmark::State& s) { RunFilter(s, e.filter, e.param, e.value, e.inPlace); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5);
  const unsigned hw = std::thread::hardware_concurrency();
  const int all = hw ? static_cast<int>(hw) : 1;
  // scripts/bench-filters names the sizes of its tables here.
  std::vector<std::array<int, 2>> sizes;
  const char* named = getenv("DORV_BENCH_SIZES");
  for (const std::string& word : Words(named ? named : "4000x3000 8000x6000")) {
    int w = 0, h = 0;
    if (sscanf(word.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 32767 && h <= 32767)
      sizes.push_back({w, h});
    else
      fprintf(stderr, "not a size: %s\n", word.c_str());
  }
  for (const auto& size : sizes)
    for (int threads : {1, all})
      for (const Entry& e : entries) {
        std::string name = std::string("vs_") + e.name + "/" + std::to_string(size[0]) + "x" +
                           std::to_string(size[1]) + "/t" + std::to_string(threads);
        const int w = size[0], h = size[1];
        benchmark::RegisterBenchmark(
            name.c_str(), [e, w, h, threads](benchmark::State& s) { Compare(s, e, w, h, threads); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
      }
  return true;
}();

}  // namespace
