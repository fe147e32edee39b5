#include <dirent.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "app/Parallel.h"

#include "FilterTestSupport.h"

using namespace filtertest;

namespace {

const ImageFilterProc allFilters[] = {
    ImageBoxBlur,         ImageSharpenKernel, ImageAbuserKernel,     ImageEdgeKernel,
    ImageEmbossKernel,    ImageInvertColors,  ImageSolarizeAbove,    ImageToGreyscale,
    ImageStretchContrast, ImageNoRed,         ImagePaintByNumbers,   ImageMedianDespeckle,
    ImagePixelBlocks,     ImageSpreadPixels,  ImageGaussNoise,       ImageBlendArea,
    ImageEdgeSmooth,      ImageTiltWarp,      ImageHistogramQuantize};

void SetFilterParams() {
  oilMaskSize = 15;  // the column-histogram path
  despeckleMaskSize = 9;
  smoothMaskSize = 7;
  tiltX1 = 50, tiltY1 = -100, tiltX2 = -100, tiltY2 = 50;
}

RasterImage* RunOn(ImageFilterProc f, const RasterImage* source, int threads) {
  filterThreadLimit = threads;
  RasterImage* in = ImageCreateRgb(source->width, source->height);
  memcpy(in->pixels, source->pixels, static_cast<size_t>(source->width) * source->height * 3);
  srand48(99);
  testing::internal::CaptureStdout();
  RasterImage* out = f(in);
  testing::internal::GetCapturedStdout();
  if (out != in) ImageRelease(in);
  return out;
}

void ExpectSameOnOneAndMany(const ImageFilterProc* filters, size_t count, int w, int h) {
  RasterImage* source = Smooth(w, h, 3);
  for (size_t i = 0; i < count; i++) {
    RasterImage* one = RunOn(filters[i], source, 1);
    RasterImage* many = RunOn(filters[i], source, 16);
    EXPECT_EQ(FirstDifference(one, many), -1) << "filter " << i << " at " << w << "x" << h;
    ImageRelease(one);
    ImageRelease(many);
  }
  ImageRelease(source);
}

}  // namespace

// Every filter gives the same picture on one thread as on many.
TEST(FilterThreads, ResultDoesNotDependOnThreadCount) {
  ParamGuard guard;
  SetFilterParams();
  ExpectSameOnOneAndMany(allFilters, std::size(allFilters), 800, 330);
  // The point filters stream: only a larger picture gives them threads.
  const ImageFilterProc streaming[] = {ImageInvertColors, ImageSolarizeAbove, ImageToGreyscale,
                                       ImageStretchContrast, ImageNoRed};
  ExpectSameOnOneAndMany(streaming, std::size(streaming), 2000, 1100);
}

namespace {

// Context switches of every thread of the process but this one, summed;
// -1 while one of them does not sleep, -2 without /proc.
long long SwitchesIfAllAsleep(const std::string& self) {
  long long sum = 0;
  bool asleep = true;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -2;
  while (dirent* e = readdir(dir)) {
    const std::string tid = e->d_name;
    if (tid == "." || tid == ".." || tid == self) continue;
    std::ifstream stat("/proc/self/task/" + tid + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t paren = line.rfind(')');
    if (paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'S')
      asleep = false;
    std::ifstream status("/proc/self/task/" + tid + "/status");
    for (std::string field; std::getline(status, field);)
      if (field.find("ctxt_switches:") != std::string::npos)
        sum += std::stoll(field.substr(field.find(':') + 1));
  }
  closedir(dir);
  return asleep ? sum : -1;
}

// The same, read once all of them sleep: a worker that was woken and has
// gone back to sleep has added at least one. A thread shows as sleeping a
// moment before its switch is counted, so the count must hold still over
// two readings.
long long OtherThreadSwitches() {
  const std::string self = std::to_string(static_cast<long>(syscall(SYS_gettid)));
  for (long long last = -1;;) {
    const long long now = SwitchesIfAllAsleep(self);
    if (now == -2) return -1;
    if (now >= 0 && now == last) return now;
    last = now;
    std::this_thread::yield();
  }
}

}  // namespace

// Threads only where the work pays for their wake-up: on a small picture
// no filter of a few operations a pixel wakes a worker, so none is slower
// on many threads than on one; on a large picture every filter uses them.
TEST(FilterThreads, WorkersOnlyWhereTheWorkPays) {
  ParamGuard guard;
  SetFilterParams();
  // The workers exist before the first count.
  ParallelPieces(64, 1, 16, [](int, int) {});
  const ImageFilterProc cheap[] = {ImageBoxBlur,       ImageSharpenKernel, ImageAbuserKernel,
                                   ImageEdgeKernel,    ImageEmbossKernel,  ImageInvertColors,
                                   ImageSolarizeAbove, ImageToGreyscale,   ImageStretchContrast,
                                   ImageNoRed,         ImagePixelBlocks,   ImageSpreadPixels};
  despeckleMaskSize = 3;
  const ImageFilterProc small[] = {ImageMedianDespeckle};
  struct Case {
    const ImageFilterProc* filters;
    size_t count;
    int w, h;
    bool workers;
  };
  const Case cases[] = {{cheap, std::size(cheap), 160, 120, false},
                        {small, std::size(small), 160, 120, false},
                        {allFilters, std::size(allFilters), 2000, 1100, true}};
  for (const Case& c : cases) {
    if (c.filters == allFilters) SetFilterParams();
    RasterImage* source = Smooth(c.w, c.h, 5);
    for (size_t i = 0; i < c.count; i++) {
      const long long before = OtherThreadSwitches();
      RasterImage* out = RunOn(c.filters[i], source, 16);
      const long long after = OtherThreadSwitches();
      EXPECT_EQ(after > before, c.workers) << "filter " << i << " at " << c.w << "x" << c.h;
      ImageRelease(out);
    }
    ImageRelease(source);
  }
}

namespace {
// Atomic, because a callback wrongly made from a worker could race with the caller's.
std::atomic<int> busyCalls{0};
std::atomic<int> busyOffCaller{0};
std::thread::id busyCaller;
void CountBusy() {
  busyCalls++;
  if (std::this_thread::get_id() != busyCaller) busyOffCaller++;
}
}  // namespace

// The busy cursor turns during long filters, and only from the thread that
// called the filter (the one that owns the display connection).
TEST(FilterThreads, BusyTickOnlyOnTheCallingThread) {
  ParamGuard guard;
  busyCaller = std::this_thread::get_id();
  busyCalls = busyOffCaller = 0;
  filterBusyTick = CountBusy;
  oilMaskSize = 15;
  RasterImage* in = Smooth(800, 330, 1);
  for (ImageFilterProc f :
       {ImagePaintByNumbers, ImageBoxBlur, ImageSharpenKernel, ImageGaussNoise}) {
    RasterImage* out;
    Traced(f, in, &out);
    ImageRelease(out);
  }
  // ParamGuard does not save this hook, so it is cleared by hand.
  filterBusyTick = nullptr;
  EXPECT_GT(busyCalls.load(), 4);
  EXPECT_EQ(busyOffCaller.load(), 0);
  ImageRelease(in);
}

namespace {

// Spread as plainly as it can be said: library draws, one exchange at a time.
void SpreadByLibraryDraws(RasterImage* im, long long d) {
  const int w = im->width, h = im->height;
  const int bpp = im->mapSize == 0 ? 3 : im->bytesPerPixel;
  for (long long y = 0; y < h; y++)
    for (long long x = 0; x < w; x++) {
      long long ylo = y - d < 0 ? 0 : y - d, yhi = y + d < h ? y + d : h - 1;
      long long xlo = x - d < 0 ? 0 : x - d, xhi = x + d < w ? x + d : w - 1;
      long long px2 = xlo + static_cast<long long>(static_cast<double>(xhi - xlo) * drand48());
      long long py2 = ylo + static_cast<long long>(static_cast<double>(yhi - ylo) * drand48());
      unsigned char* a = im->pixels + (static_cast<size_t>(y) * w + x) * bpp;
      unsigned char* b = im->pixels + (static_cast<size_t>(py2) * w + px2) * bpp;
      for (int k = 0; k < bpp; k++) std::swap(a[k], b[k]);
    }
}

RasterImage* CopyOf(const RasterImage* im) {
  RasterImage* c = im->mapSize ? ImageCreateMapped(im->width, im->height, im->mapSize)
                               : ImageCreateRgb(im->width, im->height);
  memcpy(c->pixels, im->pixels,
         static_cast<size_t>(im->width) * im->height * (im->mapSize ? im->bytesPerPixel : 3));
  if (im->mapSize) memcpy(c->mapColors, im->mapColors, static_cast<size_t>(im->mapSize) * 3);
  return c;
}

}  // namespace

// Spread on one thread and on many (its draws made ahead in bands of rows,
// offsets a byte wide) exchanges exactly the pixels of the plain loop, for
// distances up to and past what a byte holds, over band edges, on RGB and
// mapped pictures, and leaves the generator where the plain loop does.
TEST(FilterThreads, SpreadMatchesLibraryDraws) {
  ParamGuard guard;
  RasterImage* rgb = Smooth(700, 600, 5);
  RasterImage* mapped = MappedCopy(rgb, 300);
  for (RasterImage* source : {rgb, mapped})
    for (int distance : {0, 1, 2, 127, 128, 1000}) {
      spreadDistance = distance;
      RasterImage* want = CopyOf(source);
      srand48(7);
      SpreadByLibraryDraws(want, distance);
      const long next = lrand48();
      for (int threads : {1, 16}) {
        SCOPED_TRACE(testing::Message() << "distance " << distance << ", " << threads
                                        << " threads, mapped " << (source == mapped));
        filterThreadLimit = threads;
        RasterImage* got = CopyOf(source);
        srand48(7);
        RasterImage* out;
        Traced(ImageSpreadPixels, got, &out);
        EXPECT_EQ(out, got);
        EXPECT_EQ(FirstDifference(got, want), -1);
        EXPECT_EQ(lrand48(), next);
        ImageRelease(got);
      }
      ImageRelease(want);
    }
  ImageRelease(mapped);
  ImageRelease(rgb);
}
