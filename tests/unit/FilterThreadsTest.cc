/*
 * Checks two promises of the threaded filters: the thread limit does not change the picture, and
 * the busy callback runs on the calling thread alone. The first test compares a run limited to one
 * thread with a run limited to 16; the second counts callbacks by thread.
 */
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "FilterTestSupport.h"

using namespace filtertest;

// Every filter gives the same picture on one thread as on many.
TEST(FilterThreads, ResultDoesNotDependOnThreadCount) {
  ParamGuard guard;
  oilMaskSize = 15;  // the column-histogram path
  despeckleMaskSize = 9;
  smoothMaskSize = 7;
  // Keeps the vanishing points outside the picture; otherwise the tilt hands back its input and
  // nothing is compared.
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
      // Each run gets its own copy, since ImageSpreadPixels changes its input in place and returns
      // it.
      RasterImage* in = ImageCreateRgb(800, 330);
      memcpy(in->pixels, source->pixels, static_cast<size_t>(800) * 330 * 3);
      // Reseeding before each run gives the random filters the same drand48 sequence both times.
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
