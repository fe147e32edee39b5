// Image filters: pure functions from one picture record to another.
// A filter never releases its input; it returns the input itself (changed
// in place or untouched) or a new image holding one reference.
#pragma once

#include "image/Image.h"

typedef RasterImage* (*ImageFilterProc)(RasterImage* in);

// Called from the filters' long loops (on the calling thread only) so that
// the busy cursor keeps turning; the frame points it at its busy routine.
extern void (*filterBusyTick)();

// Convolution core and kernel filters.
RasterImage* ImageApplyKernel(RasterImage* in, float* kernel, int n, unsigned char* offsets,
                              Boolean absolute);
void ImageStretchToMax(RasterImage* img);
void ImageGreyInPlace(RasterImage* img);
RasterImage* ImageBoxBlur(RasterImage* in);
RasterImage* ImageSharpenKernel(RasterImage* in);
RasterImage* ImageAbuserKernel(RasterImage* in);
RasterImage* ImageEdgeKernel(RasterImage* in);
RasterImage* ImageEmbossKernel(RasterImage* in);

// Point filters.
RasterImage* ImageInvertColors(RasterImage* in);
RasterImage* ImageSolarizeAbove(RasterImage* in);
RasterImage* ImageToGreyscale(RasterImage* in);
RasterImage* ImageStretchContrast(RasterImage* in);
RasterImage* ImageNoRed(RasterImage* in);
RasterImage* ImageHalveRed(RasterImage* in);
RasterImage* ImageShaveRed(RasterImage* in);
RasterImage* ImageNoGreen(RasterImage* in);
RasterImage* ImageHalveGreen(RasterImage* in);
RasterImage* ImageShaveGreen(RasterImage* in);
RasterImage* ImageNoBlue(RasterImage* in);
RasterImage* ImageHalveBlue(RasterImage* in);
RasterImage* ImageShaveBlue(RasterImage* in);
// 257 counts of luminance levels (the last stays 0); free() it.
int* ImageLumaHistogram(RasterImage* in);

// Neighbourhood and random filters.
RasterImage* ImagePaintByNumbers(RasterImage* in);
RasterImage* ImageMedianDespeckle(RasterImage* in);
RasterImage* ImagePixelBlocks(RasterImage* in);
RasterImage* ImageSpreadPixels(RasterImage* in);
RasterImage* ImageGaussNoise(RasterImage* in);
RasterImage* ImageBlendArea(RasterImage* in);
RasterImage* ImageEdgeSmooth(RasterImage* in);

// Two-point perspective.
RasterImage* ImageTiltWarp(RasterImage* in);
void ImageSampleBilinear(float x, float y, RasterImage* img, unsigned char out[3]);

// Colour reduction by a serpentine walk over a 5-6-5 histogram.
RasterImage* ImageHistogramQuantize(RasterImage* in);
