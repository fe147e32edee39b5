// The fractal fill ("ffill", one of the fill tools of Fill.h) and its
// generators: a midpoint-displacement plasma and a spectrally synthesised
// fractional Brownian surface shown as clouds or as a landscape. The
// generators are pure functions of the program's random generator
// (drand48/lrand48).
#pragma once

#include <X11/Intrinsic.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

struct RasterImage;

constexpr int FRACTAL_PLASMA = 0;
constexpr int FRACTAL_CLOUDS = 1;
constexpr int FRACTAL_LANDSCAPE = 2;

constexpr int FRACTAL_PLASMA_COLORS = 100;
constexpr int FRACTAL_GRID = 256;
constexpr int FRACTAL_LANDSCAPE_COLORS = 99;

extern int fractalKind;
extern const unsigned char landscapeColors[FRACTAL_LANDSCAPE_COLORS][3];

void FractalFillSetKind(int kind);

// A new pixmap of the fill box on the widget's colormap, of the current
// kind (the last two arguments are not used); 0 on failure.
Pixmap FractalFillPixmap(Widget paint, OpContext* ctx, int width, int height, int depth, int kind);

// Mapped image (one byte per pixel, 100 colours).
RasterImage* FractalPlasmaImage(int width, int height);
void FractalPlasmaSubdivide(int x1, int y1, int x2, int y2, unsigned char* grid);
void FractalPlasmaEdge(int x1, int y1, int xm, int ym, int x2, int y2, unsigned char* grid);
void FractalPlasmaPut(int x, int y, int value, unsigned char* grid);

// RGB image.
RasterImage* FractalTerrainImage(int width, int height, bool clouds);
// The n x n spectrum after the inverse transform, 1-based interleaved
// complex floats (2 n n + 2 floats, index 0 unused); free() it.
void FractalSynthesizeSpectrum(float** out, int n, double h);
// In-place multi-dimensional complex FFT over 1-based interleaved data;
// dims[1..ndim] are powers of two; sign -1 is the inverse (unnormalised).
void FractalFft(float* data, const int* dims, int ndim, int sign);
