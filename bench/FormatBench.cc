// Reading and writing each codec beside the command a user would type for
// the same job, both as whole processes on the same input and output: ours
// is bench/CodecCommand.cc (the program's reader and writer), the peers are
// djpeg, cjpeg, pngtopnm, pnmtopng, tifftopnm, pnmtotiff, giftopnm,
// ppmtogif, pnmtopnm and vips copy. Each iteration runs ours and then every
// peer, so that all see the same machine; the counters give the medians,
// the ratios and our peak memory. Our writes end in fsync, as every save
// does, and each peer's output is synced too. The files are made once,
// before any timing.
// BM_ReadPeak opens an 8000 x 6000 picture in every format and reports our
// reader's peak beside the picture's own size.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "formats/Format.h"
#include "formats/GifRead.h"
#include "formats/GifWrite.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Ppm.h"
#include "formats/Tiff.h"

extern char** environ;

namespace {

// Smooth shading with sensor-like noise.
RasterImage* Photo(int w, int h) {
  RasterImage* im = ImageCreateRgb(w, h);
  std::mt19937 rng(42);
  std::normal_distribution<double> noise(0.0, 4.0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double fx = x / static_cast<double>(w), fy = y / static_cast<double>(h);
      double c[3] = {120 + 90 * std::sin(fx * 5.1 + fy * 1.3),
                     110 + 80 * std::cos(fy * 4.2 - fx * 0.7),
                     100 + 70 * std::sin((fx + fy) * 3.3)};
      unsigned char* p = im->pixels + (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 3;
      for (int k = 0; k < 3; k++) {
        double v = c[k] + noise(rng);
        p[k] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  return im;
}

// The same picture in 256 colours, for GIF.
RasterImage* Mapped(int w, int h) {
  RasterImage* im = ImageCreateMapped(w, h, 256);
  for (int i = 0; i < 256; i++) {
    im->mapColors[3 * i] = static_cast<unsigned char>(i);
    im->mapColors[3 * i + 1] = static_cast<unsigned char>(i * 3);
    im->mapColors[3 * i + 2] = static_cast<unsigned char>(255 - i);
  }
  unsigned seed = 1;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      seed = seed * 1103515245u + 12345u;
      im->pixels[static_cast<size_t>(y) * w + x] =
          static_cast<unsigned char>((x / 16 + y / 12 + ((seed >> 16) & 3)) & 255);
    }
  return im;
}

// One picture in every format, in a folder of its own.
struct Files {
  std::string dir;
  std::string In(const char* ext) const { return dir + "/in" + ext; }
  std::string Out(const char* ext) const { return dir + "/out" + ext; }
  std::string gifPpm() const { return dir + "/in-256.ppm"; }  // the GIF's picture as PPM
  Files(int w, int h) {
    char tmpl[] = "/tmp/dorvbenchXXXXXX";
    dir = mkdtemp(tmpl);
    RasterImage* photo = Photo(w, h);
    photo->references = 10;  // writers may use one up
    PnmFileWrite(In(".ppm").c_str(), photo);
    JpegFileWrite(In(".jpg").c_str(), photo);
    PngFileWrite(In(".png").c_str(), photo);
    TiffFileWrite(In(".tif").c_str(), photo);
    photo->references = 1;
    ImageRelease(photo);
    RasterImage* mapped = Mapped(w, h);
    mapped->references = 10;
    GifFileWrite(In(".gif").c_str(), mapped);
    PnmFileWrite(gifPpm().c_str(), mapped);
    mapped->references = 1;
    ImageRelease(mapped);
  }
  ~Files() { (void)system(("rm -rf '" + dir + "'").c_str()); }
};

Files& Data() {
  static Files files(4000, 3000);
  return files;
}

struct Run {
  double ms = -1;
  bool ok = false;
};

// A shell command as a whole process, and its time.
Run RunCommand(const std::string& cmd) {
  Run r;
  const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
  pid_t pid;
  auto t0 = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return r;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return r;
  r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string Q(const std::string& s) { return "'" + s + "'"; }
const std::string kQuiet = " 2>/dev/null";

std::string Ours(const std::string& in, const std::string& out) {
  return std::string(DORV_CODEC) + " " + Q(in) + (out.empty() ? "" : " " + Q(out)) + kQuiet;
}

// vips with one worker thread and with its default (all cores).
std::string Vips(const std::string& in, const std::string& out, bool one) {
  return std::string(one ? "VIPS_CONCURRENCY=1 " : "") + "vips copy " + Q(in) + " " + Q(out) +
         kQuiet;
}

// Ours, then each peer, once per iteration; the same statistic for all.
// Our writer ends in fsync, as every save does: each peer's output is
// synced to disk too (sync FILE), so both sides do the same work.
void Compare(benchmark::State& state, const std::string& out, const std::string& ours,
             const std::vector<std::string>& peers) {
  Data();
  std::vector<double> us;
  std::vector<std::vector<double>> them(peers.size());
  for (auto _ : state) {
    Run r = RunCommand(ours);
    if (!r.ok) return state.SkipWithError(("failed: " + ours).c_str());
    state.SetIterationTime(r.ms / 1000);
    us.push_back(r.ms);
    for (size_t i = 0; i < peers.size(); i++) {
      Run p = RunCommand(peers[i] + " && sync " + Q(out));
      if (!p.ok) return state.SkipWithError(("failed: " + peers[i]).c_str());
      them[i].push_back(p.ms);
    }
  }
  const double mine = Median(us);
  state.counters["ours_ms"] = mine;
  for (size_t i = 0; i < peers.size(); i++) {
    std::string n = peers.size() == 1 ? "" : std::to_string(i + 1);
    state.counters["peer" + n + "_ms"] = Median(them[i]);
    state.counters["peer" + n + "/ours"] = Median(them[i]) / mine;
  }
}

// Readers: the file to a PPM. peer order: the netpbm or libjpeg tool,
// then vips on one thread and on all.
void BM_JpegRead(benchmark::State& state) {
  const Files& f = Data();
  Compare(state, f.Out(".ppm"), Ours(f.In(".jpg"), f.Out(".ppm")),
          {"djpeg -outfile " + Q(f.Out(".ppm")) + " " + Q(f.In(".jpg")) + kQuiet,
           Vips(f.In(".jpg"), f.Out(".ppm"), true), Vips(f.In(".jpg"), f.Out(".ppm"), false)});
}
void BM_PngRead(benchmark::State& state) {
  const Files& f = Data();
  Compare(state, f.Out(".ppm"), Ours(f.In(".png"), f.Out(".ppm")),
          {"pngtopnm " + Q(f.In(".png")) + " > " + Q(f.Out(".ppm")) + kQuiet,
           Vips(f.In(".png"), f.Out(".ppm"), true), Vips(f.In(".png"), f.Out(".ppm"), false)});
}
void BM_TiffRead(benchmark::State& state) {
  const Files& f = Data();
  Compare(state, f.Out(".ppm"), Ours(f.In(".tif"), f.Out(".ppm")),
          {"tifftopnm " + Q(f.In(".tif")) + " > " + Q(f.Out(".ppm")) + kQuiet,
           Vips(f.In(".tif"), f.Out(".ppm"), true), Vips(f.In(".tif"), f.Out(".ppm"), false)});
}
void BM_GifRead(benchmark::State& state) {
  const Files& f = Data();
  Compare(state, f.Out(".ppm"), Ours(f.In(".gif"), f.Out(".ppm")),
          {"giftopnm " + Q(f.In(".gif")) + " > " + Q(f.Out(".ppm")) + kQuiet});
}
void BM_PpmCopy(benchmark::State& state) {
  const Files& f = Data();
  Compare(state, f.Out(".ppm"), Ours(f.In(".ppm"), f.Out(".ppm")),
          {"pnmtopnm " + Q(f.In(".ppm")) + " > " + Q(f.Out(".ppm")) + kQuiet,
           Vips(f.In(".ppm"), f.Out(".ppm"), true)});
}

// Writers: a PPM to the format, both sides reading the same PPM. The TIFF
// peer is asked for LZW, the compression ours writes.
void BM_PngWrite(benchmark::State& state) {
  const Files& f = Data();
  Compare(state, f.Out(".png"), Ours(f.In(".ppm"), f.Out(".png")),
          {"pnmtopng " + Q(f.In(".ppm")) + " > " + Q(f.Out(".png")) + kQuiet});
}
void BM_JpegWrite(benchmark::State& state) {
  const Files& f = Data();
  Compare(state, f.Out(".jpg"), Ours(f.In(".ppm"), f.Out(".jpg")),
          {"cjpeg " + Q(f.In(".ppm")) + " > " + Q(f.Out(".jpg")) + kQuiet});
}
void BM_TiffWrite(benchmark::State& state) {
  const Files& f = Data();
  Compare(state, f.Out(".tif"), Ours(f.In(".ppm"), f.Out(".tif")),
          {"pnmtotiff -lzw " + Q(f.In(".ppm")) + " > " + Q(f.Out(".tif")) + kQuiet});
}
void BM_GifWrite(benchmark::State& state) {
  const Files& f = Data();
  Compare(state, f.Out(".gif"), Ours(f.gifPpm(), f.Out(".gif")),
          {"ppmtogif " + Q(f.gifPpm()) + " > " + Q(f.Out(".gif")) + kQuiet});
}

// Peak memory of opening an 8000 x 6000 picture (137 MiB of RGB) in each
// format, and its ratio to the picture. GNU time measures it: a process
// started from this one would count this one's own peak, which it
// inherits until it runs the command.
void BM_ReadPeak(benchmark::State& state) {
  static Files big(8000, 6000);
  const double picture = 8000.0 * 6000 * 3 / (1 << 20);
  const char* exts[] = {".ppm", ".png", ".jpg", ".tif", ".gif"};
  const std::string peakFile = big.dir + "/peak";
  for (auto _ : state) {
    for (const char* ext : exts) {
      Run r = RunCommand("/usr/bin/time -f %M -o " + Q(peakFile) + " " + Ours(big.In(ext), ""));
      FILE* f = fopen(peakFile.c_str(), "r");
      double kib = 0;
      bool read = f && fscanf(f, "%lf", &kib) == 1;
      if (f) fclose(f);
      if (!r.ok || !read) return state.SkipWithError((std::string("failed: ") + ext).c_str());
      state.counters[std::string(ext + 1) + "_MiB"] = kib / 1024;
      state.counters[std::string(ext + 1) + "/picture"] = kib / 1024 / picture;
    }
  }
  state.counters["picture_MiB"] = picture;
}

#define CODEC(b) BENCHMARK(b)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7)
CODEC(BM_JpegRead);
CODEC(BM_PngRead);
CODEC(BM_TiffRead);
CODEC(BM_GifRead);
CODEC(BM_PpmCopy);
CODEC(BM_PngWrite);
CODEC(BM_JpegWrite);
CODEC(BM_TiffWrite);
CODEC(BM_GifWrite);
BENCHMARK(BM_ReadPeak)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
