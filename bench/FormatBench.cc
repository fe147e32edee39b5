// Reading and writing a 4000 x 3000 picture as GIF (256 colours) and raw
// PPM, next to netpbm's giftopnm and ppmtogif on the same files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "formats/Format.h"
#include "formats/Gif.h"
#include "formats/Ppm.h"

namespace {

constexpr int W = 4000, H = 3000;

struct Files {
  std::string dir, gif, ppm, out;
  Files() {
    char tmpl[] = "/tmp/dorvbenchXXXXXX";
    dir = mkdtemp(tmpl);
    gif = dir + "/in.gif";
    ppm = dir + "/in.ppm";
    out = dir + "/out";
    RasterImage* im = ImageCreateMapped(W, H, 256);
    for (int i = 0; i < 256; i++) {
      im->mapColors[3 * i] = (unsigned char)i;
      im->mapColors[3 * i + 1] = (unsigned char)(i * 3);
      im->mapColors[3 * i + 2] = (unsigned char)(255 - i);
    }
    // Smooth areas with some noise, like a photograph reduced to a map.
    unsigned seed = 1;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        seed = seed * 1103515245u + 12345u;
        im->pixels[(size_t)y * W + x] = (unsigned char)((x / 16 + y / 12 + ((seed >> 16) & 3)) & 255);
      }
    im->references = 3;
    GifFileWrite(gif.c_str(), im);
    PnmFileWrite(ppm.c_str(), im);
    im->references = 1;
    ImageRelease(im);
  }
  ~Files() { (void)system(("rm -rf '" + dir + "'").c_str()); }
};

Files& Data() {
  static Files files;
  return files;
}

void BM_GifRead(benchmark::State& state) {
  for (auto _ : state) {
    RasterImage* im = GifFileRead(Data().gif.c_str());
    benchmark::DoNotOptimize(im);
    ImageRelease(im);
  }
}
BENCHMARK(BM_GifRead)->Unit(benchmark::kMillisecond);

void BM_GifReadNetpbm(benchmark::State& state) {
  std::string cmd = "giftopnm '" + Data().gif + "' > /dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
}
BENCHMARK(BM_GifReadNetpbm)->Unit(benchmark::kMillisecond);

void BM_GifWrite(benchmark::State& state) {
  RasterImage* im = GifFileRead(Data().gif.c_str());
  for (auto _ : state) {
    im->references++;
    benchmark::DoNotOptimize(GifFileWrite(Data().out.c_str(), im));
  }
  ImageRelease(im);
}
BENCHMARK(BM_GifWrite)->Unit(benchmark::kMillisecond);

void BM_GifWriteNetpbm(benchmark::State& state) {
  std::string cmd = "ppmtogif '" + Data().ppm + "' > '" + Data().out + "' 2>/dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
}
BENCHMARK(BM_GifWriteNetpbm)->Unit(benchmark::kMillisecond);

void BM_PpmRead(benchmark::State& state) {
  for (auto _ : state) {
    RasterImage* im = PnmFileRead(Data().ppm.c_str());
    benchmark::DoNotOptimize(im);
    ImageRelease(im);
  }
}
BENCHMARK(BM_PpmRead)->Unit(benchmark::kMillisecond);

void BM_PpmReadNetpbm(benchmark::State& state) {
  std::string cmd = "pnmtopnm '" + Data().ppm + "' > /dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
}
BENCHMARK(BM_PpmReadNetpbm)->Unit(benchmark::kMillisecond);

void BM_PpmWrite(benchmark::State& state) {
  RasterImage* im = PnmFileRead(Data().ppm.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(PnmFileWrite(Data().out.c_str(), im));
  ImageRelease(im);
}
BENCHMARK(BM_PpmWrite)->Unit(benchmark::kMillisecond);

void BM_PpmWriteNetpbm(benchmark::State& state) {
  std::string cmd = "giftopnm '" + Data().gif + "' > '" + Data().out + "' 2>/dev/null";
  for (auto _ : state) benchmark::DoNotOptimize(system(cmd.c_str()));
}
BENCHMARK(BM_PpmWriteNetpbm)->Unit(benchmark::kMillisecond);

}  // namespace
