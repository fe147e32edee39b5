#include <stdlib.h>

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
      ImageBoxBlur,         ImageSharpenKernel, ImageAbuserKernel, ImageEdgeKernel,      ImageEmbossKernel,
      ImageInvertColors,    ImageSolarizeAbove, ImageToGreyscale,  ImageStretchContrast, ImageNoRed,
      ImagePaintByNumbers,  ImageMedianDespeckle, ImagePixelBlocks, ImageSpreadPixels,  ImageGaussNoise,
      ImageBlendArea,       ImageEdgeSmooth,    ImageTiltWarp,     ImageHistogramQuantize};
  RasterImage* source = Smooth(1000, 400, 3);
  for (ImageFilterProc f : filters) {
    RasterImage* results[2];
    for (int k = 0; k < 2; k++) {
      filterThreadLimit = k == 0 ? 1 : 16;
      RasterImage* in = ImageCreateRgb(1000, 400);
      memcpy(in->pixels, source->pixels, (size_t)1000 * 400 * 3);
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
