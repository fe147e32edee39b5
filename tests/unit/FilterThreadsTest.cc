#include <stdlib.h>

#include <atomic>
#include <thread>
#include <utility>

#include "FilterTestSupport.h"

using namespace filtertest;

// Every filter gives the same picture on one thread as on many.
TEST(FilterThreads, ResultDoesNotDependOnThreadCount) {
  ParamGuard guard;
  oilMaskSize = 15;  // the column-histogram path
  despeckleMaskSize = 9;
  smoothMaskSize = 7;
  tiltX1 = 50, tiltY1 = -100, tiltX2 = -100, tiltY2 = 50;
  const ImageFilterProc filters[] = {
      ImageBoxBlur,         ImageSharpenKernel, ImageAbuserKernel,     ImageEdgeKernel,
      ImageEmbossKernel,    ImageInvertColors,  ImageSolarizeAbove,    ImageToGreyscale,
      ImageStretchContrast, ImageNoRed,         ImagePaintByNumbers,   ImageMedianDespeckle,
      ImagePixelBlocks,     ImageSpreadPixels,  ImageGaussNoise,       ImageBlendArea,
      ImageEdgeSmooth,      ImageTiltWarp,      ImageHistogramQuantize};
  RasterImage* source = Smooth(800, 330, 3);
  for (ImageFilterProc f : filters) {
    RasterImage* results[2];
    for (int k = 0; k < 2; k++) {
      filterThreadLimit = k == 0 ? 1 : 16;
      RasterImage* in = ImageCreateRgb(800, 330);
      memcpy(in->pixels, source->pixels, static_cast<size_t>(800) * 330 * 3);
      srand48(99);
      testing::internal::CaptureStdout();
      results[k] = f(in);
      testing::internal::GetCapturedStdout();
      if (results[k] != in) ImageRelease(in);
    }
    EXPECT_EQ(FirstDifference(results[0], results[1]), -1);
    ImageRelease(results[0]);
    ImageRelease(results[1]);
  }
  ImageRelease(source);
}

namespace {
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
