// Convolution core and the kernel filters (blur, sharpen, abuser, edge,
// emboss).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "filters/FilterParams.h"
#include "filters/FilterSupport.h"
#include "filters/iprocess.h"

namespace {

float sharpenKernel[9] = {-1, -2, -1, -2, 20, -2, -1, -2, -1};
float abuserKernel[9] = {-2, -2, 4, -3, -7, -2, -1, 2, 6};
float edgeKernel[9] = {-1, -2, 0, -2, 0, 2, 0, 2, 1};
float embossKernel[9] = {-1, -2, 0, -2, 0, 2, 0, 2, 1};
unsigned char embossOffsets[3] = {128, 128, 128};

inline unsigned char Clamp255(long long v) {
  return v < 0 ? 0 : v > 255 ? 255 : static_cast<unsigned char>(v);
}

// Toward zero, kept inside a range where the later clamp decides.
template <typename T>
inline long long Truncate(T q) {
  if (q > 100000) return 100000;
  if (q < -100000) return -100000;
  return static_cast<long long>(q);
}

struct KernelJob {
  const unsigned char* src;
  unsigned char* dst;
  int width, height;
  int n;
  const unsigned char* offsets;
  bool absolute;
};

// Channel value from the sums and divisor, by the shared rule.
template <typename T>
inline unsigned char KernelChannel(T sum, T d, bool absolute, int offset) {
  if (absolute && sum < 0) sum = -sum;
  return Clamp255(static_cast<long long>(sum / d) + offset);
}

// One output pixel by the direct rule; taps outside the picture drop out
// together with their weights.
template <typename T>
void KernelPixel(const KernelJob& j, const T* k, int x, int y, unsigned char* out) {
  int half = j.n / 2;
  T d = 0, r = 0, g = 0, b = 0;
  for (int ky = 0; ky < j.n; ky++) {
    int sy = y + ky - half;
    if (sy < 0 || sy >= j.height) continue;
    const unsigned char* row = j.src + static_cast<size_t>(sy) * j.width * 3;
    for (int kx = 0; kx < j.n; kx++) {
      int sx = x + kx - half;
      if (sx < 0 || sx >= j.width) continue;
      T w = k[ky * j.n + kx];
      const unsigned char* p = row + static_cast<size_t>(sx) * 3;
      d += w;
      r += w * p[0];
      g += w * p[1];
      b += w * p[2];
    }
  }
  if (!(d > 0)) d = 1;
  if constexpr (std::is_floating_point<T>::value) {
    // Truncation toward zero happens in the conversion.
    T rr = r, gg = g, bb = b;
    if (j.absolute) {
      if (rr < 0) rr = -rr;
      if (gg < 0) gg = -gg;
      if (bb < 0) bb = -bb;
    }
    out[0] = Clamp255(Truncate(rr / d) + (j.offsets ? j.offsets[0] : 0));
    out[1] = Clamp255(Truncate(gg / d) + (j.offsets ? j.offsets[1] : 0));
    out[2] = Clamp255(Truncate(bb / d) + (j.offsets ? j.offsets[2] : 0));
  } else {
    out[0] = KernelChannel<T>(r, d, j.absolute, j.offsets ? j.offsets[0] : 0);
    out[1] = KernelChannel<T>(g, d, j.absolute, j.offsets ? j.offsets[1] : 0);
    out[2] = KernelChannel<T>(b, d, j.absolute, j.offsets ? j.offsets[2] : 0);
  }
}

template <typename T>
void KernelDirect(const KernelJob& j, const T* k) {
  const size_t taps = static_cast<size_t>(j.n) * static_cast<size_t>(j.n);
  FilterParallel(
      j.height, 8, FilterWork(static_cast<size_t>(j.width) * j.height, taps), [&](int y0, int y1) {
        for (int y = y0; y < y1; y++)
          for (int x = 0; x < j.width; x++)
            KernelPixel<T>(j, k, x, y, j.dst + (static_cast<size_t>(y) * j.width + x) * 3);
      });
}

// Every row of a 3 x 3 kernel in parallel: the first and last rows and
// columns through the direct rule, the rest of each row by
// inner(above, out), above being the row over it in the source.
template <typename Inner>
void Kernel3Rows(const KernelJob& j, const long long* k, const Inner& inner) {
  const int w = j.width, h = j.height;
  const size_t stride = static_cast<size_t>(w) * 3;
  FilterParallel(h, 8, FilterWork(static_cast<size_t>(w) * h, 1), [&](int y0, int y1) {
    for (int y = y0; y < y1; y++) {
      unsigned char* out = j.dst + static_cast<size_t>(y) * stride;
      if (y == 0 || y == h - 1 || w < 3) {
        for (int x = 0; x < w; x++)
          KernelPixel<long long>(j, k, x, y, out + 3 * static_cast<size_t>(x));
        continue;
      }
      KernelPixel<long long>(j, k, 0, y, out);
      KernelPixel<long long>(j, k, w - 1, y, out + 3 * static_cast<size_t>(w - 1));
      inner(j.src + static_cast<size_t>(y - 1) * stride, out);
    }
  });
}

// 3 x 3 integer kernel: the interior has all nine taps and one divisor;
// only the border goes through the direct rule.
void Kernel3(const KernelJob& j, const long long* k) {
  int kk[9];
  long long dsum = 0;
  for (int i = 0; i < 9; i++) kk[i] = static_cast<int>(k[i]), dsum += k[i];
  int d = dsum > 0 ? static_cast<int>(dsum) : 1;
  int o0 = j.offsets ? j.offsets[0] : 0, o1 = j.offsets ? j.offsets[1] : 0,
      o2 = j.offsets ? j.offsets[2] : 0;
  const int w = j.width;
  const size_t stride = static_cast<size_t>(w) * 3;
  Kernel3Rows(j, k, [&](const unsigned char* a, unsigned char* out) {
    const unsigned char* b = a + stride;
    const unsigned char* c = b + stride;
    const int o[3] = {o0, o1, o2};
    for (size_t x = 1; x + 1 < static_cast<size_t>(w); x++) {
      for (size_t ch = 0; ch < 3; ch++) {
        size_t i = 3 * x + ch;
        int s = kk[0] * a[i - 3] + kk[1] * a[i] + kk[2] * a[i + 3] + kk[3] * b[i - 3] +
                kk[4] * b[i] + kk[5] * b[i + 3] + kk[6] * c[i - 3] + kk[7] * c[i] +
                kk[8] * c[i + 3];
        if (j.absolute && s < 0) s = -s;
        if (d != 1) s /= d;
        s += o[ch];
        out[i] = static_cast<unsigned char>(s < 0 ? 0 : s > 255 ? 255 : s);
      }
    }
  });
}

// Interior of a 3 x 3 kernel whose sums fit in 16 bits, one row of
// samples at a time (RGB interleaved, so the neighbours are 3 apart). The
// divisor is a multiply-shift and the rest is branch-free, so the loop
// vectorises; target_clones adds an AVX2 copy picked at load time.
struct Row3 {
  int16_t k[9];
  FilterDivider div;
  int offset;
  bool absolute;
};

__attribute__((target_clones("avx2", "default"))) void Kernel3Row(
    const Row3& r, const unsigned char* __restrict a, const unsigned char* __restrict b,
    const unsigned char* __restrict c, unsigned char* __restrict out, size_t n) {
  const int16_t k0 = r.k[0], k1 = r.k[1], k2 = r.k[2], k3 = r.k[3], k4 = r.k[4], k5 = r.k[5],
                k6 = r.k[6], k7 = r.k[7], k8 = r.k[8];
  const uint32_t mul = r.div.mul;
  const int shift = r.div.shift;
  const int offset = r.offset;
  const bool absolute = r.absolute;
  for (size_t i = 0; i < n; i++) {
    // Exact in 16 bits by the caller's bound; the truncation lets the
    // compiler keep 16-bit lanes.
    int16_t s =
        static_cast<int16_t>(k0 * a[i] + k1 * a[i + 3] + k2 * a[i + 6] + k3 * b[i] + k4 * b[i + 3] +
                             k5 * b[i + 6] + k6 * c[i] + k7 * c[i + 3] + k8 * c[i + 6]);
    int m = s < 0 ? -s : s;
    int q = static_cast<int>((static_cast<uint32_t>(m) * mul) >> shift);
    int v = (absolute || s >= 0 ? q : -q) + offset;
    out[i] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// A 3 x 3 kernel by Kernel3Row when its sums fit in 16 bits, the divisor
// has a 32-bit multiply-shift and the channels share one offset; false
// when it does not apply.
bool Kernel3Fast(const KernelJob& j, const long long* k) {
  long long dsum = 0, most = 0;
  for (int i = 0; i < 9; i++) dsum += k[i], most += k[i] < 0 ? -k[i] : k[i];
  if (most * 255 > 32767) return false;
  int offset = j.offsets ? j.offsets[0] : 0;
  if (j.offsets && (j.offsets[1] != offset || j.offsets[2] != offset)) return false;
  Row3 r;
  for (int i = 0; i < 9; i++) r.k[i] = static_cast<int16_t>(k[i]);
  uint32_t d = dsum > 0 ? static_cast<uint32_t>(dsum) : 1;
  uint32_t top = static_cast<uint32_t>(most * 255);
  r.div = FilterDividerFor(d, top);
  if (static_cast<uint64_t>(top) * r.div.mul > UINT32_MAX) return false;
  r.offset = offset;
  r.absolute = j.absolute;
  const size_t stride = static_cast<size_t>(j.width) * 3;
  Kernel3Rows(j, k, [&](const unsigned char* a, unsigned char* out) {
    Kernel3Row(r, a, a + stride, a + 2 * stride, out + 3, stride - 6);
  });
  return true;
}

// Mean over the window [x - left, x + right] x [y - left, y + right]
// clipped to the picture, by running column and row sums: the same
// truncated quotient as the direct sum over the window.
template <typename Sum>
void BoxMean(const unsigned char* src, unsigned char* dst, int w, int h, int left, int right) {
  size_t stride = static_cast<size_t>(w) * 3;
  // Each piece starts its own column sums, so pieces are independent; a
  // few a thread even out a thread that starts late.
  const size_t work = FilterWork(static_cast<size_t>(w) * h, 4);
  int pieces = 4 * FilterThreadCount(work);
  int grain = (h + pieces - 1) / pieces;
  FilterParallel(h, grain, work, [&](int y0, int y1) {
    std::vector<Sum> col(stride, 0);
    std::vector<unsigned> cols(w);
    for (int x = 0; x < w; x++) {
      long long lo = x - static_cast<long long>(left), hi = x + static_cast<long long>(right);
      if (lo < 0) lo = 0;
      if (hi > w - 1) hi = w - 1;
      cols[x] = static_cast<unsigned>(hi - lo + 1);
    }
    long long top = y0 - static_cast<long long>(left), bottom = y0 + static_cast<long long>(right);
    for (long long r = top < 0 ? 0 : top; r <= bottom && r < h; r++) {
      const unsigned char* p = src + static_cast<size_t>(r) * stride;
      for (size_t i = 0; i < stride; i++) col[i] += p[i];
    }
    for (int y = y0; y < y1; y++) {
      if ((y & 15) == 0) FilterBusy();
      long long t = y - static_cast<long long>(left), bt = y + static_cast<long long>(right);
      unsigned rows = static_cast<unsigned>((bt > h - 1 ? h - 1 : bt) - (t < 0 ? 0 : t) + 1);
      unsigned char* out = dst + static_cast<size_t>(y) * stride;
      Sum s0 = 0, s1 = 0, s2 = 0;
      for (long long x = 0; x <= right && x < w; x++)
        s0 += col[3 * x], s1 += col[3 * x + 1], s2 += col[3 * x + 2];
      for (int x = 0; x < w; x++) {
        Sum cnt = static_cast<Sum>(rows) * cols[x];
        out[3 * static_cast<size_t>(x)] = static_cast<unsigned char>(s0 / cnt);
        out[3 * static_cast<size_t>(x) + 1] = static_cast<unsigned char>(s1 / cnt);
        out[3 * static_cast<size_t>(x) + 2] = static_cast<unsigned char>(s2 / cnt);
        long long in = x + static_cast<long long>(right) + 1,
                  outc = x - static_cast<long long>(left);
        if (in < w) s0 += col[3 * in], s1 += col[3 * in + 1], s2 += col[3 * in + 2];
        if (outc >= 0) s0 -= col[3 * outc], s1 -= col[3 * outc + 1], s2 -= col[3 * outc + 2];
      }
      if (y + 1 < y1) {
        long long add = y + static_cast<long long>(right) + 1,
                  sub = y - static_cast<long long>(left);
        if (add < h) {
          const unsigned char* p = src + static_cast<size_t>(add) * stride;
          for (size_t i = 0; i < stride; i++) col[i] += p[i];
        }
        if (sub >= 0) {
          const unsigned char* p = src + static_cast<size_t>(sub) * stride;
          for (size_t i = 0; i < stride; i++) col[i] -= p[i];
        }
      }
    }
  });
}

void BoxConvolve(const unsigned char* src, unsigned char* dst, int w, int h, int n) {
  int left = n / 2, right = n - 1 - n / 2;
  // The window never holds more than the picture.
  double most = static_cast<double>(n < w ? n : w) * static_cast<double>(n < h ? n : h) * 255.0;
  if (most < 4294967295.0)
    BoxMean<uint32_t>(src, dst, w, h, left, right);
  else
    BoxMean<uint64_t>(src, dst, w, h, left, right);
}

}  // namespace

RasterImage* ImageApplyKernel(RasterImage* in, float* kernel, int n, unsigned char* offsets,
                              Boolean absolute) {
  RasterImage* out = FilterCreateRgb(in->width, in->height);
  if (in->width <= 0 || in->height <= 0) return out;
  if (n < 1) {
    // No tap at all: every sum is 0 over the divisor 1.
    size_t bytes = static_cast<size_t>(in->width) * in->height * 3;
    for (size_t i = 0; i < bytes; i++) out->pixels[i] = offsets ? offsets[i % 3] : 0;
    return out;
  }
  FilterRgbSource src(in);
  KernelJob job{src.data(), out->pixels, in->width, in->height, n, offsets, absolute != 0};
  size_t taps = FilterBytes(static_cast<size_t>(n), static_cast<size_t>(n));

  // Integral weights make the sums exact in integers, and then the integer
  // quotient is the one the extended-precision rule gives.
  bool integral = true, equal = true;
  for (size_t i = 0; i < taps; i++) {
    float w = kernel[i];
    if (!(std::fabs(w) <= 1048576.0f) || w != std::floor(w)) integral = false;
    if (w != kernel[0]) equal = false;
  }
  if (integral && equal && kernel[0] > 0 && !offsets && n != 3) {
    BoxConvolve(src.data(), out->pixels, in->width, in->height, n);
  } else if (integral) {
    std::vector<long long> k(taps);
    for (size_t i = 0; i < taps; i++) k[i] = static_cast<long long>(kernel[i]);
    long long most = 0;
    for (long long w : k) most = w > most ? w : -w > most ? -w : most;
    if (n == 3 && Kernel3Fast(job, k.data())) return out;
    // Nine taps of at most 2^16 x 255 stay inside an int.
    if (n == 3 && most <= 65536)
      Kernel3(job, k.data());
    else
      KernelDirect<long long>(job, k.data());
  } else {
    std::vector<long double> k(taps);
    for (size_t i = 0; i < taps; i++) k[i] = kernel[i];
    KernelDirect<long double>(job, k.data());
  }
  return out;
}

namespace {

size_t ColorBytes(const RasterImage* img, unsigned char** bytes) {
  if (img->mapSize > 0) {
    *bytes = img->mapColors;
    return static_cast<size_t>(img->mapSize) * 3;
  }
  *bytes = img->pixels;
  return static_cast<size_t>(img->width) * img->height * 3;
}

// v * 255 / m for every byte, by the multiply-shift (a table lookup per
// byte does not vectorise).
__attribute__((target_clones("avx2", "default"))) void StretchRun(unsigned char* __restrict p,
                                                                  size_t n, FilterDivider div) {
  const uint32_t mul = div.mul;
  const int shift = div.shift;
  for (size_t i = 0; i < n; i++) p[i] = static_cast<unsigned char>((p[i] * 255u * mul) >> shift);
}

__attribute__((target_clones("avx2", "default"))) void GreyRun(unsigned char* __restrict p,
                                                               size_t n) {
  for (size_t i = 0; i < n; i++) {
    unsigned char* c = p + 3 * i;
    unsigned char g = static_cast<unsigned char>((11 * c[0] + 16 * c[1] + 5 * c[2]) >> 5);
    c[0] = c[1] = c[2] = g;
  }
}

}  // namespace

void ImageStretchToMax(RasterImage* img) {
  unsigned char* p;
  size_t n = ColorBytes(img, &p);
  if (n == 0) return;
  const FilterSpans spans(n, true, n / 8);
  std::vector<unsigned char> most(static_cast<size_t>(spans.spans), 0);
  spans.Each([&](int t, size_t lo, size_t hi) {
    unsigned char m = 0;
    for (size_t i = lo; i < hi; i++) m = p[i] > m ? p[i] : m;
    most[static_cast<size_t>(t)] = m;
  });
  unsigned m = 0;
  for (unsigned char v : most) m = v > m ? v : m;
  if (m == 0) return;
  // No value passes m, so no product passes 255 m.
  FilterDivider div = FilterDividerFor(m, 255 * m);
  spans.Each([&](int, size_t lo, size_t hi) { StretchRun(p + lo, hi - lo, div); });
}

void ImageGreyInPlace(RasterImage* img) {
  unsigned char* p;
  size_t n = ColorBytes(img, &p) / 3;
  FilterSpans(n, true, n / 4).Each([&](int, size_t lo, size_t hi) {
    GreyRun(p + 3 * lo, hi - lo);
  });
}

RasterImage* ImageBoxBlur(RasterImage* in) {
  printf("blur, AKA smooth.\n");
  int n = smoothMaskSize;
  RasterImage* out = FilterCreateRgb(in->width, in->height);
  if (in->width <= 0 || in->height <= 0) return out;
  if (n < 1) {
    memset(out->pixels, 0, static_cast<size_t>(in->width) * in->height * 3);
    return out;
  }
  FilterRgbSource src(in);
  if (n == 3) {
    // Nine taps of one: the 3 x 3 kernel path, whose interior does
    // without a divide per sample.
    static const long long ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    KernelJob job{src.data(), out->pixels, in->width, in->height, 3, nullptr, false};
    Kernel3Fast(job, ones);
    return out;
  }
  // The n x n kernel of ones is never built: the running sums give the
  // same means without it, and masks up to 999 stay cheap.
  BoxConvolve(src.data(), out->pixels, in->width, in->height, n);
  return out;
}

RasterImage* ImageSharpenKernel(RasterImage* in) {
  printf("sharpen\n");
  return ImageApplyKernel(in, sharpenKernel, 3, nullptr, False);
}

RasterImage* ImageAbuserKernel(RasterImage* in) {
  printf("the abuser filter, see iprocess to modify me.\n");
  return ImageApplyKernel(in, abuserKernel, 3, nullptr, False);
}

RasterImage* ImageEdgeKernel(RasterImage* in) {
  RasterImage* out = ImageApplyKernel(in, edgeKernel, 3, nullptr, True);
  ImageStretchToMax(out);
  printf("edge detect filter\n");
  return out;
}

RasterImage* ImageEmbossKernel(RasterImage* in) {
  RasterImage* out = ImageApplyKernel(in, embossKernel, 3, embossOffsets, False);
  ImageGreyInPlace(out);
  ImageStretchToMax(out);
  printf("emboss\n");
  return out;
}
