// Two-point perspective warp with bilinear sampling.
#include <cmath>
#include <cstdio>

#include "filters/FilterParams.h"
#include "filters/FilterSupport.h"
#include "filters/iprocess.h"

namespace {

// Bilinear sample at (x, y); color(x, y) gives a pixel's three bytes. The
// right and lower neighbours of a point past the last column or row are
// clamped to it: the picture holds no column W or row H.
template <typename Color>
void Sample(float x, float y, int w, int h, Color color, unsigned char out[3]) {
  // A whole-number coordinate gives equal neighbours, which the cases below rely on.
  int x0 = static_cast<int>(std::floor(x)), x1 = static_cast<int>(std::ceil(x));
  int y0 = static_cast<int>(std::floor(y)), y1 = static_cast<int>(std::ceil(y));
  if (x1 > w - 1) x1 = w - 1;
  if (y1 > h - 1) y1 = h - 1;
  if (x0 > x1) x0 = x1;
  if (y0 > y1) y0 = y1;
  // Negative coordinates are raised to 0 after the upper clamps; the last two lines then restore
  // x0 <= x1 and y0 <= y1.
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 < x0) x1 = x0;
  if (y1 < y0) y1 = y0;
  // The first digit is the column side, the second the row side. All four pointers are held at
  // once, so color must not reuse one buffer between calls.
  const unsigned char* q00 = color(x0, y0);
  const unsigned char* q10 = color(x1, y0);
  const unsigned char* q01 = color(x0, y1);
  const unsigned char* q11 = color(x1, y1);
  for (int c = 0; c < 3; c++) {
    float v;
    // With equal neighbours at a whole coordinate both weights on that axis are 0, and the full
    // formula would give black; hence the separate cases. At x = 2.25 on a whole row, 100 and 200
    // blend to 0.75 * 100 + 0.25 * 200 = 125.
    if (x0 == x1 && y0 == y1)
      v = q00[c];
    else if (x0 == x1)
      v = (y - y0) * q01[c] + (y1 - y) * q00[c];
    else if (y0 == y1)
      v = (x - x0) * q10[c] + (x1 - x) * q00[c];
    else
      v = (x1 - x) * (y1 - y) * q00[c] + (x - x0) * (y1 - y) * q10[c] +
          (x1 - x) * (y - y0) * q01[c] + (x - x0) * (y - y0) * q11[c];
    out[c] = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<unsigned char>(static_cast<int>(v));
  }
}

}  // namespace

void ImageSampleBilinear(float x, float y, RasterImage* img, unsigned char out[3]) {
  Sample(
      x, y, img->width, img->height, [img](int px, int py) { return ImagePixelColor(img, px, py); },
      out);
}

RasterImage* ImageTiltWarp(RasterImage* in) {
  printf("tilting\n");
  int w = in->width, h = in->height;
  // Percentages of any size: the products are taken in 64 bits.
  float X1 = static_cast<float>(static_cast<long long>(w) * tiltX1 / 100);
  double Y1 = static_cast<double>(static_cast<long long>(h) * tiltY1 / 100);
  double X2 = static_cast<double>(static_cast<long long>(w) * tiltX2 / 100);
  float Y2 = static_cast<float>(static_cast<long long>(h) * tiltY2 / 100);
  // S below divides by y - Y1 and T by x - X2, so neither may reach zero inside the picture. In
  // that case the input itself is returned, and callers must compare pointers before releasing
  // either image.
  if ((Y1 >= 0 && Y1 < h) || (X2 >= 0 && X2 < w)) return in;
  RasterImage* out = FilterCreateRgb(w, h);
  unsigned char bg[3] = {255, 255, 255};
  if (filterBackground) {
    bg[0] = static_cast<unsigned char>(filterBackground->red >> 8);
    bg[1] = static_cast<unsigned char>(filterBackground->green >> 8);
    bg[2] = static_cast<unsigned char>(filterBackground->blue >> 8);
  }
  FilterRgbSource src(in);
  const unsigned char* rgb = src.data();
  auto rgbAt = [rgb, w](int px, int py) { return rgb + (static_cast<size_t>(py) * w + px) * 3; };
  FilterParallel(h, 16, FilterWork(static_cast<size_t>(w) * h, 24), [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      unsigned char* o = out->pixels + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w; x++, o += 3) {
        // S is the column where the line through (X1, Y1) and (x, y) crosses row 0. From (50,
        // -100) to (60, 100) that is (5000 + 6000) / 200 = 55.
        long double S = (static_cast<long double>(X1) * y - static_cast<long double>(Y1) * x) /
                        (static_cast<long double>(y) - Y1);
        // T is the row where the line through (X2, Y2) and (x, y) crosses column 0.
        long double T = (static_cast<long double>(Y2) * x - static_cast<long double>(X2) * y) /
                        (static_cast<long double>(x) - X2);
        // Values between w - 1 and w pass, and Sample clamps their right neighbour.
        if (S >= 0 && S < w && T >= 0 && T < h)
          Sample(static_cast<float>(S), static_cast<float>(T), w, h, rgbAt, o);
        else
          o[0] = bg[0], o[1] = bg[1], o[2] = bg[2];
      }
    }
  });
  return out;
}
