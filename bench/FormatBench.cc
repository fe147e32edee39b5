// Reading and writing a 4000 x 3000 picture in each format beside the
// command a user would type for the same job (djpeg, pngtopnm, giftopnm,
// tifftopnm, ppmtoppm, vips copy). Each iteration runs ours and then the
// peer, so that both see the same machine; the counters give the medians
// and the ratio. The files are made once, before any timing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "formats/Format.h"
#include "formats/GifRead.h"
#include "formats/GifWrite.h"
#include "formats/Ppm.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"

namespace {

constexpr int W = 4000, H = 3000;

// Smooth shading with sensor-like noise, and the same reduced to 256
// colours for GIF.
RasterImage* Photo() {
  RasterImage* im = ImageCreateRgb(W, H);
  std::mt19937 rng(42);
  std::normal_distribution<double> noise(0.0, 4.0);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      double fx = x / static_cast<double>(W), fy = y / static_cast<double>(H);
      double c[3] = {120 + 90 * std::sin(fx * 5.1 + fy * 1.3),
                     110 + 80 * std::cos(fy * 4.2 - fx * 0.7),
                     100 + 70 * std::sin((fx + fy) * 3.3)};
      unsigned char* p = im->pixels + (static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 3;
      for (int k = 0; k < 3; k++) {
        double v = c[k] + noise(rng);
        p[k] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  return im;
}

RasterImage* Mapped() {
  RasterImage* im = ImageCreateMapped(W, H, 256);
  for (int i = 0; i < 256; i++) {
    im->mapColors[3 * i] = static_cast<unsigned char>(i);
    im->mapColors[3 * i + 1] = static_cast<unsigned char>(i * 3);
    im->mapColors[3 * i + 2] = static_cast<unsigned char>(255 - i);
  }
  unsigned seed = 1;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      seed = seed * 1103515245u + 12345u;
      im->pixels[static_cast<size_t>(y) * W + x] =
          static_cast<unsigned char>((x / 16 + y / 12 + ((seed >> 16) & 3)) & 255);
    }
  return im;
}

struct Files {
  std::string dir, gif, gifPpm, ppm, jpg, png, tif, out;
  Files() {
    char tmpl[] = "/tmp/dorvbenchXXXXXX";
    dir = mkdtemp(tmpl);
    gif = dir + "/in.gif";
    gifPpm = dir + "/in-256.ppm";  // the GIF's picture, for the peer that writes one
    ppm = dir + "/in.ppm";
    jpg = dir + "/in.jpg";
    png = dir + "/in.png";
    tif = dir + "/in.tif";
    out = dir + "/out";
    RasterImage* photo = Photo();
    photo->references = 10;
    PnmFileWrite(ppm.c_str(), photo);
    JpegFileWrite(jpg.c_str(), photo);
    PngFileWrite(png.c_str(), photo);
    TiffFileWrite(tif.c_str(), photo);
    photo->references = 1;
    ImageRelease(photo);
    RasterImage* mapped = Mapped();
    mapped->references = 10;
    GifFileWrite(gif.c_str(), mapped);
    PnmFileWrite(gifPpm.c_str(), mapped);
    mapped->references = 1;
    ImageRelease(mapped);
  }
  ~Files() { (void)system(("rm -rf '" + dir + "'").c_str()); }
};

Files& Data() {
  static Files files;
  return files;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Ours, then each peer command, once per iteration.
void Compare(benchmark::State& state, const std::function<void()>& ours,
             const std::vector<std::string>& peers) {
  std::vector<double> us;
  std::vector<std::vector<double>> them(peers.size());
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ours();
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(Ms(t0, t1) / 1000);
    us.push_back(Ms(t0, t1));
    for (size_t i = 0; i < peers.size(); i++) {
      auto p0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(system(peers[i].c_str()));
      them[i].push_back(Ms(p0, std::chrono::steady_clock::now()));
    }
  }
  double mine = Median(us);
  state.counters["ours_ms"] = mine;
  for (size_t i = 0; i < peers.size(); i++) {
    std::string n = peers.size() == 1 ? "" : std::to_string(i + 1);
    state.counters["peer" + n + "_ms"] = Median(them[i]);
    state.counters["peer" + n + "/ours"] = Median(them[i]) / mine;
  }
}

void Read(benchmark::State& state, RasterImage* (*reader)(const char*), const std::string& file,
          const std::vector<std::string>& peers) {
  Data();
  Compare(
      state,
      [&] {
        RasterImage* im = reader(file.c_str());
        if (!im) state.SkipWithError("read failed");
        ImageRelease(im);
      },
      peers);
}

std::string Q(const std::string& s) { return "'" + s + "'"; }
const std::string kQuiet = " > /dev/null 2>&1";
// vips with one worker thread and with its default (all cores).
std::string Vips(const std::string& in, bool one) {
  return std::string(one ? "VIPS_CONCURRENCY=1 " : "") + "vips copy " + Q(in) + " " +
         Q(Data().out + ".v") + kQuiet;
}

// peer1 is what a user types to get the pixels, a real file; peer2 throws
// them away, the decoder's time alone.
void BM_JpegRead(benchmark::State& state) {
  Data();
  Read(state, JpegFileRead, Data().jpg,
       {"djpeg -outfile " + Q(Data().out + ".ppm") + " " + Q(Data().jpg) + kQuiet,
        "djpeg " + Q(Data().jpg) + kQuiet, Vips(Data().jpg, true), Vips(Data().jpg, false)});
}
void BM_PngRead(benchmark::State& state) {
  Data();
  Read(state, ReadPNG, Data().png,
       {"pngtopnm " + Q(Data().png) + kQuiet, Vips(Data().png, true), Vips(Data().png, false)});
}
void BM_TiffRead(benchmark::State& state) {
  Data();
  Read(state, TiffFileRead, Data().tif,
       {"tifftopnm " + Q(Data().tif) + kQuiet, Vips(Data().tif, true), Vips(Data().tif, false)});
}
void BM_GifRead(benchmark::State& state) {
  Data();
  Read(state, GifFileRead, Data().gif, {"giftopnm " + Q(Data().gif) + kQuiet});
}
void BM_PpmRead(benchmark::State& state) {
  Data();
  Read(state, PnmFileRead, Data().ppm,
       {"pnmtopnm " + Q(Data().ppm) + kQuiet, Vips(Data().ppm, true)});
}

// Writers against a peer that reads a file and writes the same format: the
// peer's read is part of its figure, and ours is left out.
void Write(benchmark::State& state, RasterImage* (*reader)(const char*), const std::string& in,
           int (*writer)(const char*, RasterImage*), const std::vector<std::string>& peers) {
  Data();
  RasterImage* im = reader(in.c_str());
  if (!im) return state.SkipWithError("fixture unreadable");
  Compare(
      state,
      [&] {
        im->references++;
        if (writer((Data().out + ".ours").c_str(), im) != 0) state.SkipWithError("write failed");
        if (im->references > 1) im->references--;
      },
      peers);
  ImageRelease(im);
}

void BM_GifWrite(benchmark::State& state) {
  Data();
  Write(state, GifFileRead, Data().gif, GifFileWrite,
        {"ppmtogif < " + Q(Data().gifPpm) + " > " + Q(Data().out) + " 2>/dev/null"});
}
void BM_PpmWrite(benchmark::State& state) {
  Data();
  Write(state, PnmFileRead, Data().ppm, PnmFileWrite,
        {"ppmtoppm < " + Q(Data().ppm) + " > " + Q(Data().out) + " 2>/dev/null"});
}
void BM_PngWrite(benchmark::State& state) {
  Data();
  Write(state, PnmFileRead, Data().ppm, PngFileWrite,
        {"pnmtopng " + Q(Data().ppm) + " > " + Q(Data().out) + " 2>/dev/null"});
}
void BM_JpegWrite(benchmark::State& state) {
  Data();
  Write(state, PnmFileRead, Data().ppm, JpegFileWrite,
        {"cjpeg " + Q(Data().ppm) + " > " + Q(Data().out) + " 2>/dev/null"});
}

#define CODEC(b) BENCHMARK(b)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7)
CODEC(BM_JpegRead);
CODEC(BM_PngRead);
CODEC(BM_TiffRead);
CODEC(BM_GifRead);
CODEC(BM_PpmRead);
CODEC(BM_GifWrite);
CODEC(BM_PpmWrite);
CODEC(BM_PngWrite);
CODEC(BM_JpegWrite);

}  // namespace
