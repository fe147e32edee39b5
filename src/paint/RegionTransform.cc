/*
 * Does the arithmetic for a source drawn through a 2 x 2 matrix: composing and inverting matrices,
 * projecting the source rectangle and sampling its pixels. The matrix maps offsets from the
 * source's centre to offsets from the shown centre, so it holds no translation. Projection uses
 * the forward matrix; resampling walks the output and needs the inverse, which RegionMatrixInverse
 * must have produced first. No state is kept between calls.
 */
#include "paint/RegionTransform.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

void RegionMatrixMultiply(const float a[4], const float b[4], float out[4]) {
  // Built in a local array because writing straight to out would overwrite inputs still to be read
  // when out is a or b.
  float r[4] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                a[2] * b[1] + a[3] * b[3]};
  memcpy(out, r, sizeof(r));
}

// The scales act on the source's axes, before base turns them: base {0, -1, 1, 0} with sx 2 and sy
// 3 gives {0, -3, 2, 0}.
void RegionMatrixCompose(const float base[4], float sx, float sy, float out[4]) {
  float d[4] = {sx, 0, 0, sy};
  RegionMatrixMultiply(base, d, out);
}

bool RegionMatrixInverse(const float m[4], float inv[4]) {
  double det = static_cast<double>(m[0]) * m[3] - static_cast<double>(m[1]) * m[2];
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  double r[4] = {m[3] / det, -m[1] / det, -m[2] / det, m[0] / det};
  for (double v : r)
    if (!std::isfinite(v)) return false;
  for (int i = 0; i < 4; i++) inv[i] = static_cast<float>(r[i]);
  return true;
}

void RegionMatrixIdentity(float m[4]) {
  m[0] = m[3] = 1;
  m[1] = m[2] = 0;
}

// Rounds towards zero (-2.7 gives -2). The limits are tested first because casting an out-of-range
// double to int is undefined.
int RegionTruncate(double v) {
  if (!(v == v)) return 0;  // NaN
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double> INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

namespace {

void Apply(const float m[4], double x, double y, float f, float out[2]) {
  out[0] = static_cast<float>((m[0] * x + m[1] * y) * f);
  out[1] = static_cast<float>((m[2] * x + m[3] * y) * f);
}

}  // namespace

void RegionCornersOf(const float m[4], int W, int H, float cx, float cy, float f, float out[4][2]) {
  double x0 = -W / 2.0, x1 = W / 2.0, y0 = -H / 2.0, y1 = H / 2.0;
  const double c[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; i++) {
    Apply(m, c[i][0], c[i][1], f, out[i]);
    out[i][0] += cx * f;
    out[i][1] += cy * f;
  }
}

void RegionGripsOf(const float m[4], int W, int H, float f, float out[9][2]) {
  double x0 = -W / 2.0, x1 = W / 2.0, y0 = -H / 2.0, y1 = H / 2.0;
  float a[2], b[2];
  Apply(m, x0, y0, 1, a);
  Apply(m, x1, y0, 1, b);
  // Under a horizontal flip the source's left edge shows on the right, so the ends are swapped:
  // with m[0] = -1 and W = 4, a[0] is 2 and b[0] is -2, and x0 becomes 2, which maps to -2.
  if (b[0] < a[0]) {
    double t = x0;
    x0 = x1;
    x1 = t;
  }
  Apply(m, x0, y0, 1, a);
  Apply(m, x0, y1, 1, b);
  if (b[1] < a[1]) {
    double t = y0;
    y0 = y1;
    y1 = t;
  }
  const double xs[3] = {x0, 0, x1}, ys[3] = {y0, 0, y1};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) Apply(m, xs[c], ys[r], f, out[r * 3 + c]);
}

bool RegionBoundingSize(const float m[4], int W, int H, int maxSide, int* bw, int* bh) {
  float p[4][2];
  RegionCornersOf(m, W, H, 0, 0, 1, p);
  double lo[2] = {p[0][0], p[0][1]}, hi[2] = {p[0][0], p[0][1]};
  for (int i = 0; i < 4; i++)
    for (int a = 0; a < 2; a++) {
      if (!std::isfinite(p[i][a])) return false;
      if (p[i][a] < lo[a]) lo[a] = p[i][a];
      if (p[i][a] > hi[a]) hi[a] = p[i][a];
    }
  // Spans round to the nearest whole pixel: a 3 x 3 source turned by 45 degrees spans about 4.24
  // and needs 4, while a span of 0.4 becomes 0 and is refused.
  double w = std::floor(0.5 + hi[0] - lo[0]), h = std::floor(0.5 + hi[1] - lo[1]);
  if (w < 1 || h < 1 || w > maxSide || h > maxSide) return false;
  *bw = static_cast<int>(w);
  *bh = static_cast<int>(h);
  return true;
}

namespace {

bool HostIsLsb() {
  const uint16_t one = 1;
  return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

// Straight memory access where the layout allows, else Xlib's accessors.
struct Pix {
  XImage* im;
  int mode;  // 8, 32 or 0
  explicit Pix(XImage* image) : im(image), mode(0) {
    if (!im) return;
    // Direct 32-bit access needs the image's byte order to equal the host's, or the bytes would be
    // swapped. Coordinates are not checked in get or put, so callers must keep them inside the
    // image.
    if (im->format == ZPixmap && im->bits_per_pixel == 8)
      mode = 8;
    else if (im->format == ZPixmap && im->bits_per_pixel == 32 &&
             (im->byte_order == LSBFirst) == HostIsLsb())
      mode = 32;
  }
  unsigned long get(int x, int y) const {
    char* row = im->data + static_cast<size_t>(y) * static_cast<size_t>(im->bytes_per_line);
    if (mode == 8) return (reinterpret_cast<unsigned char*>(row))[x];
    if (mode == 32) return (static_cast<uint32_t*>(static_cast<void*>(row)))[x];
    return XGetPixel(im, x, y);
  }
  void put(int x, int y, unsigned long v) const {
    char* row = im->data + static_cast<size_t>(y) * static_cast<size_t>(im->bytes_per_line);
    if (mode == 8)
      (reinterpret_cast<unsigned char*>(row))[x] = static_cast<unsigned char>(v);
    else if (mode == 32)
      (static_cast<uint32_t*>(static_cast<void*>(row)))[x] = static_cast<uint32_t>(v);
    else
      XPutPixel(im, x, y, v);
  }
};

}  // namespace

long RegionResampleImages(const float inv[4], XImage* src, XImage* srcMask, XImage* out,
                          float outCX, float outCY, XImage* outMask, XImage* shape) {
  if (!src || !out) return 0;
  int W = src->width, H = src->height;
  double cx = W / 2.0, cy = H / 2.0;
  Pix s(src), o(out);
  long outside = 0;
  for (int y = 0; y < out->height; y++) {
    double fy = y + 0.5 - outCY;
    for (int x = 0; x < out->width; x++) {
      double fx = x + 0.5 - outCX;
      // Floor, not a cast: -0.5 must become -1 and count as outside, where truncation would give
      // column 0. For a horizontal flip with W = 4 and outCX = 2, x = 0 gives fx = -1.5 and u = 3,
      // the last column.
      double u = std::floor(inv[0] * fx + inv[1] * fy + cx);
      double v = std::floor(inv[2] * fx + inv[3] * fy + cy);
      // Tested while still double, so huge values never reach the int casts, and NaN fails the
      // comparisons and counts as outside.
      bool in = u >= 0 && v >= 0 && u < W && v < H;
      if (in) {
        int sx = static_cast<int>(u), sy = static_cast<int>(v);
        o.put(x, y, s.get(sx, sy));
        if (outMask) XPutPixel(outMask, x, y, srcMask ? XGetPixel(srcMask, sx, sy) : 1);
        if (shape) XPutPixel(shape, x, y, 1);
      } else {
        outside++;
        o.put(x, y, 0);
        if (outMask) XPutPixel(outMask, x, y, 0);
        if (shape) XPutPixel(shape, x, y, 0);
      }
    }
  }
  return outside;
}
