// The geometry of a floating region: its 2 x 2 matrix, the corners and grip
// points it gives, the window size it needs, and nearest-neighbour
// resampling of client-side images through the inverse matrix. Nothing
// here talks to the server.
//
// Coordinates: a source of W x H pixels has its centre at (W / 2, H / 2) as
// exact halves, and a pixel (x, y) is the unit square whose centre is
// (x + 0.5, y + 0.5). Output pixels are sampled at their centres, so flips
// and quarter turns map pixels onto pixels exactly whatever the parity of
// the sides.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Largest shown side (window pixels are 16-bit).
constexpr int REGION_MAX_SIDE = 32767;
// Scales never come closer to 0 than this (one pixel of a 32767 side).
constexpr float REGION_MIN_SCALE = 1.0f / 32767.0f;

// out = a x b (row-major m00, m01, m10, m11); out may be a or b.
void RegionMatrixMultiply(const float a[4], const float b[4], float out[4]);
// out = base x diag(sx, sy).
void RegionMatrixCompose(const float base[4], float sx, float sy, float out[4]);
// False when m is singular or not finite (inv is then left alone).
bool RegionMatrixInverse(const float m[4], float inv[4]);
void RegionMatrixIdentity(float m[4]);

// The four transformed corners (top-left, top-right, bottom-right,
// bottom-left of the source) times f, plus the centre (cx, cy) times f.
void RegionCornersOf(const float m[4], int W, int H, float cx, float cy, float f, float out[4][2]);
// Nine grip points relative to the centre, times f, in screen order
// (top-left, top, top-right, left, centre, right, bottom-left, bottom,
// bottom-right) whatever flips the matrix holds.
void RegionGripsOf(const float m[4], int W, int H, float f, float out[9][2]);
// Size of the box the transformed source needs, in picture pixels. False
// when a value is not finite, a side is 0 or above maxSide.
bool RegionBoundingSize(const float m[4], int W, int H, int maxSide, int* bw, int* bh);

// A whole-pixel truncation that never meets a value outside int's range.
int RegionTruncate(double v);

// Resamples src (W x H = src->width x src->height; srcMask a depth-1 image
// of the same size or NULL) into out (any size). The output centre is
// (outCX, outCY) from out's top-left. Pixels that map outside the source
// are set to 0 in out and in outMask and shape; inside ones copy the source
// pixel, the source mask bit (1 without a mask) and 1 in shape. outMask and
// shape may be NULL. Returns the number of output pixels outside the source.
long RegionResampleImages(const float inv[4], XImage* src, XImage* srcMask, XImage* out,
                          float outCX, float outCY, XImage* outMask, XImage* shape);
