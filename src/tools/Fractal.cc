// Fractal fill generators. The plasma works in the image's own pixel plane
// (0 = not computed yet); the terrain is always synthesised on a fixed
// 256 x 256 grid and resampled bilinearly to the box.
#include "tools/Fractal.h"

#include <X11/StringDefs.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "app/Util.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"

// Makes the pattern that the fractal fill copies through its mask. FractalFillPixmap picks a
// generator by fractalKind and converts its image to a pixmap. The plasma starts from four random
// corners and subdivides the box, deriving midpoints from points already set; its grid functions
// share plasmaStride, which must match the grid. Clouds and landscape share one path: random
// spectrum, inverse FFT, heights scaled to bytes, resampling and a colour rule. The order of the
// random draws is part of the result, so reordering calls changes the pictures a given seed
// produces.
int fractalKind = FRACTAL_PLASMA;

const unsigned char landscapeColors[FRACTAL_LANDSCAPE_COLORS][3] = {
    {206, 205, 0}, {208, 207, 0}, {211, 208, 0}, {214, 208, 0}, {217, 208, 0}, {220, 208, 0},
    {222, 207, 0}, {225, 205, 0}, {227, 204, 0}, {229, 202, 0}, {231, 199, 0}, {232, 197, 0},
    {233, 194, 0}, {234, 191, 0}, {234, 188, 0}, {233, 185, 0}, {232, 183, 0}, {231, 180, 0},
    {229, 178, 0}, {227, 176, 0}, {225, 174, 0}, {223, 172, 0}, {221, 170, 0}, {219, 168, 0},
    {216, 166, 0}, {214, 164, 0}, {212, 162, 0}, {210, 161, 0}, {207, 159, 0}, {205, 157, 0},
    {203, 156, 0}, {200, 154, 0}, {198, 152, 0}, {195, 151, 0}, {193, 149, 0}, {190, 148, 0},
    {188, 147, 0}, {185, 145, 0}, {183, 144, 0}, {180, 143, 0}, {177, 141, 0}, {175, 140, 0},
    {172, 139, 0}, {169, 138, 0}, {167, 137, 0}, {164, 136, 0}, {161, 135, 0}, {158, 134, 0},
    {156, 133, 0}, {153, 132, 0}, {150, 132, 0}, {147, 131, 0}, {145, 130, 0}, {142, 130, 0},
    {139, 129, 0}, {136, 128, 0}, {133, 128, 0}, {130, 127, 0}, {127, 127, 0}, {125, 127, 0},
    {122, 127, 0}, {119, 127, 0}, {116, 127, 0}, {113, 127, 0}, {110, 128, 0}, {107, 128, 0},
    {104, 128, 0}, {102, 127, 0}, {99, 126, 0},  {97, 124, 0},  {95, 122, 0},  {93, 120, 0},
    {92, 117, 0},  {92, 114, 0},  {92, 111, 0},  {93, 108, 0},  {94, 106, 0},  {96, 104, 0},
    {98, 102, 0},  {100, 100, 0}, {103, 99, 0},  {106, 99, 0},  {109, 99, 0},  {111, 100, 0},
    {114, 101, 0}, {117, 102, 0}, {120, 103, 0}, {123, 102, 0}, {125, 102, 0}, {128, 100, 0},
    {130, 98, 0},  {132, 96, 0},  {133, 94, 0},  {134, 91, 0},  {134, 88, 0},  {134, 85, 0},
    {133, 82, 0},  {131, 80, 0},  {129, 78, 0}};
static_assert(sizeof(landscapeColors) == FRACTAL_LANDSCAPE_COLORS * 3, "99 RGB triples");

namespace {

constexpr int PLASMA_THRESHOLD = 10;  // percent of edges that take the mean
constexpr double FRACTAL_DIMENSION = 1.8;
constexpr double TWO_PI = 6.283185307179586;
constexpr double PHASE_STEP = 0.00019175345033660654;  // 2 pi / 32768

// Row length of the plasma grid in use.
int plasmaStride = 0;

inline int GridAt(const unsigned char* grid, int x, int y) {
  return grid[static_cast<size_t>(y) * static_cast<size_t>(plasmaStride) + static_cast<size_t>(x)];
}

}  // namespace

void FractalFillSetKind(int kind) {
  if (kind >= FRACTAL_PLASMA && kind <= FRACTAL_LANDSCAPE) fractalKind = kind;
}

void FractalPlasmaPut(int x, int y, int value, unsigned char* grid) {
  grid[static_cast<size_t>(y) * static_cast<size_t>(plasmaStride) + static_cast<size_t>(x)] =
      static_cast<unsigned char>(value);
}

// Sets the midpoint of one box side, once: neighbouring boxes share the side, and keeping a
// computed value makes them agree. The displacement is random but less than the side's length, so
// it shrinks along with the boxes.
void FractalPlasmaEdge(int x1, int y1, int xm, int ym, int x2, int y2, unsigned char* grid) {
  if (GridAt(grid, xm, ym) != 0) return;
  const int a = GridAt(grid, x1, y1), b = GridAt(grid, x2, y2);
  const int e = GridAt(grid, x1, y2), f = GridAt(grid, x2, y1);
  const int len = static_cast<int>(std::hypot(x2 - x1, y2 - y1));
  const int p = static_cast<int>(drand48() * 100.0);
  int v;
  // p is 0 to 99: 0 to 10 take the mean, the rest are displaced, and the lowest bit of p picks the
  // sign. Ends 40 and 60 with r = 30 give 80 or 20. With r = 70 the sum 120 wraps to 20, and the
  // difference -20 becomes 20 through the abs below.
  if (p > PLASMA_THRESHOLD) {
    int r = static_cast<int>(drand48() * len);
    v = (p & 1) ? ((a + b) >> 1) + r : ((a + b) >> 1) - r;
    v %= FRACTAL_PLASMA_COLORS;
  } else {
    v = (a + b + e + f) >> 2;
  }
  v = std::abs(v);
  // 0 is reserved for points not computed yet; storing it would make a later visit compute the
  // point again.
  if (v == 0) v = 1;
  FractalPlasmaPut(xm, ym, v, grid);
}

// Sets the four side midpoints and the centre, then recurses into quarters that use those points
// as corners, so the corners must be set before a call. It stops when neither extent exceeds 1, as
// no pixel is left between the corners.
void FractalPlasmaSubdivide(int x1, int y1, int x2, int y2, unsigned char* grid) {
  if (x2 - x1 <= 1 && y2 - y1 <= 1) return;
  const int xm = (x1 + x2) / 2, ym = (y1 + y2) / 2;
  FractalPlasmaEdge(x1, y1, xm, y1, x2, y1, grid);
  FractalPlasmaEdge(x2, y1, x2, ym, x2, y2, grid);
  FractalPlasmaEdge(x1, y2, xm, y2, x2, y2, grid);
  FractalPlasmaEdge(x1, y1, x1, ym, x1, y2, grid);
  if (GridAt(grid, xm, ym) == 0)
    FractalPlasmaPut(xm, ym,
                     (GridAt(grid, x1, y1) + GridAt(grid, x1, y2) + GridAt(grid, x2, y1) +
                      GridAt(grid, x2, y2)) >>
                         2,
                     grid);
  // On a box one pixel wide or high two quarters coincide; the second visit
  // of the same quarter would find everything computed, so it is skipped
  // (without it a thin box costs the square of its length).
  const int q[4][4] = {{x1, y1, xm, ym}, {xm, y1, x2, ym}, {x1, ym, xm, y2}, {xm, ym, x2, y2}};
  for (int i = 0; i < 4; i++) {
    bool seen = false;
    for (int j = 0; j < i && !seen; j++) seen = std::memcmp(q[i], q[j], sizeof q[i]) == 0;
    if (!seen) FractalPlasmaSubdivide(q[i][0], q[i][1], q[i][2], q[i][3], grid);
  }
}

RasterImage* FractalPlasmaImage(int width, int height) {
  RasterImage* im = ImageCreateMapped(width, height, FRACTAL_PLASMA_COLORS);
  if (!im || !im->pixels) return im;
  unsigned char* grid = im->pixels;
  // Stale bytes would pass for finished pixels, so the grid is cleared first. The stride must be
  // set before the first put, which uses it to find the row.
  std::memset(grid, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
  plasmaStride = width;
  const int corners[4][2] = {{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
  for (const auto& c : corners)
    FractalPlasmaPut(c[0], c[1], static_cast<int>(drand48() * 99), grid);
  FractalPlasmaSubdivide(0, 0, width - 1, height - 1, grid);
  unsigned char* map = im->mapColors;
  // Ramp r fills entries 20r to 20r + 19 while k rises from 0 to 242. Entry 99 is (255, 0, 13) and
  // entry 0 is (255, 0, 0), so the wrap at 100 in FractalPlasmaEdge hardly shows.
  for (int i = 0; i < 20; i++) {
    const unsigned char k = static_cast<unsigned char>(i * 255 / 20);
    const unsigned char ramps[5][3] = {{255, k, 0},
                                       {static_cast<unsigned char>(255 - k), 255, 0},
                                       {0, 255, k},
                                       {k, 0, 255},
                                       {255, 0, static_cast<unsigned char>(255 - k)}};
    for (int r = 0; r < 5; r++) std::memcpy(map + static_cast<size_t>(r * 20 + i) * 3, ramps[r], 3);
  }
  return im;
}

// Transforms one dimension per pass, from the last, whose elements are adjacent, to the first. A
// pass reorders the elements by bit-reversed index, then combines them in blocks that double until
// one spans the dimension; the doubling is why sizes must be powers of two.
void FractalFft(float* data, const int* dims, int ndim, int sign) {
  long ntot = 1;
  for (int d = 1; d <= ndim; d++) ntot *= dims[d];
  long nprev = 1;
  for (int idim = ndim; idim >= 1; idim--) {
    const long n = dims[idim];
    const long nrem = ntot / (n * nprev);
    // Strides in floats, two per complex value. On a 256 by 256 grid the first pass has ip1 = 2,
    // ip2 = 512 and ip3 = 131072; the second has ip1 = 512 and ip2 = ip3 = 131072.
    const long ip1 = nprev << 1, ip2 = ip1 * n, ip3 = ip2 * nrem;
    long i2rev = 1;
    for (long i2 = 1; i2 <= ip2; i2 += ip1) {
      // Swaps a pair only from its lower index, since a second swap would undo the first.
      if (i2 < i2rev) {
        for (long i1 = i2; i1 <= i2 + ip1 - 2; i1 += 2)
          for (long i3 = i1; i3 <= ip3; i3 += ip2) {
            const long i3rev = i2rev + i3 - i2;
            std::swap(data[i3], data[i3rev]);
            std::swap(data[i3 + 1], data[i3rev + 1]);
          }
      }
      long ibit = ip2 >> 1;
      while (ibit >= ip1 && i2rev > ibit) {
        i2rev -= ibit;
        ibit >>= 1;
      }
      i2rev += ibit;
    }
    long ifp1 = ip1;
    while (ifp1 < ip2) {
      const long ifp2 = ifp1 << 1;
      const double theta = sign * TWO_PI / static_cast<double>(ifp2 / ip1);
      // The rotation factor advances by a recurrence, without a sin and cos per step. Forming
      // cos(theta) - 1 as -2 sin^2(theta / 2) keeps precision at small angles.
      double wtemp = std::sin(0.5 * theta);
      const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
      double wr = 1.0, wi = 0.0;
      for (long i3 = 1; i3 <= ifp1; i3 += ip1) {
        for (long i1 = i3; i1 <= i3 + ip1 - 2; i1 += 2)
          for (long i2 = i1; i2 <= ip3; i2 += ifp2) {
            const long k1 = i2, k2 = k1 + ifp1;
            const float tempr = static_cast<float>(wr * data[k2] - wi * data[k2 + 1]);
            const float tempi = static_cast<float>(wr * data[k2 + 1] + wi * data[k2]);
            data[k2] = data[k1] - tempr;
            data[k2 + 1] = data[k1 + 1] - tempi;
            data[k1] += tempr;
            data[k1 + 1] += tempi;
          }
        wtemp = wr;
        wr = wtemp * wpr - wi * wpi + wr;
        wi = wi * wpr + wtemp * wpi + wi;
      }
      ifp1 = ifp2;
    }
    nprev *= n;
  }
}

// Gives (n - i, n - j) the conjugate of the value at (i, j). This symmetry makes the transform
// real, which is why FractalTerrainImage reads just the real parts. Amplitudes are random and fall
// with frequency: h = 1.2 gives the exponent -1.1, so i = 2, j = 0 is scaled by 4^-1.1, about
// 0.22.
void FractalSynthesizeSpectrum(float** out, int n, double h) {
  const size_t count = 2 * static_cast<size_t>(n) * static_cast<size_t>(n) + 2;
  float* a = static_cast<float*>(MallocChecked(count * sizeof(float)));
  std::memset(a, 0, count * sizeof(float));
  auto re = [&](int i, int j) -> float& { return a[2 * (static_cast<size_t>(i) * n + j) + 1]; };
  auto im = [&](int i, int j) -> float& { return a[2 * (static_cast<size_t>(i) * n + j) + 2]; };
  const double exponent = -(h + 1.0) / 2.0;
  const int half = n / 2;
  for (int i = 0; i <= half; i++)
    for (int j = 0; j <= half; j++) {
      const double phase = static_cast<double>(lrand48() & 0x7fff) * PHASE_STEP;
      // The zero frequency is set to 0, because pow of 0 with a negative exponent is infinite. It
      // would add a constant height, which the later rescaling removes anyway.
      const double amp =
          (i == 0 && j == 0)
              ? 0.0
              : std::pow(static_cast<double>(i * i + j * j), exponent) * GaussSample();
      re(i, j) = static_cast<float>(amp * std::cos(phase));
      im(i, j) = static_cast<float>(amp * std::sin(phase));
      // The mirror index wraps at n, so 0 maps to itself: with n = 256, (3, 5) pairs with (253,
      // 251).
      const int i0 = i == 0 ? 0 : n - i, j0 = j == 0 ? 0 : n - j;
      re(i0, j0) = static_cast<float>(amp * std::cos(phase));
      im(i0, j0) = static_cast<float>(-amp * std::sin(phase));
    }
  // These three points are their own mirrors, so they must be real to equal their conjugates.
  im(half, 0) = 0.0f;
  im(0, half) = 0.0f;
  im(half, half) = 0.0f;
  // Covers the other two quadrants, pairing for example (3, 251) with (253, 5). It runs from 1 to
  // half - 1 because the axes and middle lines were set above.
  for (int i = 1; i < half; i++)
    for (int j = 1; j < half; j++) {
      const double phase = static_cast<double>(lrand48() & 0x7fff) * PHASE_STEP;
      const double amp = std::pow(static_cast<double>(i * i + j * j), exponent) * GaussSample();
      re(i, n - j) = static_cast<float>(amp * std::cos(phase));
      im(i, n - j) = static_cast<float>(amp * std::sin(phase));
      re(n - i, j) = static_cast<float>(amp * std::cos(phase));
      im(n - i, j) = static_cast<float>(-amp * std::sin(phase));
    }
  const int dims[3] = {0, n, n};
  FractalFft(a, dims, 2, -1);
  *out = a;
}

RasterImage* FractalTerrainImage(int width, int height, bool clouds) {
  RasterImage* image = ImageCreateRgb(width, height);
  if (!image || !image->pixels) return image;
  constexpr int N = FRACTAL_GRID;
  float* a = nullptr;
  FractalSynthesizeSpectrum(&a, N, 3.0 - FRACTAL_DIMENSION);
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (int k = 0; k < N * N; k++) {
    const double v = a[2 * k + 1];
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  const double mid = (lo + hi) / 2, halfRange = (hi - lo) / 2;
  std::vector<unsigned char> g(static_cast<size_t>(N) * N + 1);
  for (int k = 0; k < N * N; k++) {
    // Stretches the heights so that the lowest becomes 0 and the highest 255. A flat field has
    // halfRange 0 and gets 127 throughout instead of a division by zero.
    double v = halfRange > 0 ? (a[2 * k + 1] - mid) / halfRange : 0.0;
    g[static_cast<size_t>(k)] = static_cast<unsigned char>((1.0 + v) * 127.5);
  }
  g[static_cast<size_t>(N) * N] = g[static_cast<size_t>(N) * N - 1];
  std::free(a);

  struct Column {
    int ix0, ix1;
    double wx0, wx1;
  };
  // Columns and weights are the same for all rows, so they are worked out once. At width 511,
  // column 1 falls at 0.5 and blends grid columns 0 and 1 equally. The last column falls on 255,
  // where ix1 is held at 255 with weight 0.
  std::vector<Column> cols(static_cast<size_t>(width));
  for (int i = 0; i < width; i++) {
    const double fx = width > 1 ? static_cast<double>(i) / (width - 1) * (N - 1) : 0.0;
    Column& c = cols[static_cast<size_t>(i)];
    c.ix0 = static_cast<int>(std::floor(fx));
    c.ix1 = c.ix0 + 1 < N ? c.ix0 + 1 : N - 1;
    c.wx1 = fx - c.ix0;
    c.wx0 = 1.0 - c.wx1;
  }
  unsigned char* out = image->pixels;
  for (int r = 0; r < height; r++) {
    const double fy = height > 1 ? static_cast<double>(r) / (height - 1) * (N - 1) : 0.0;
    const int row0 = static_cast<int>(std::floor(fy)) * N;
    const int row1 = row0 + N < N * N ? row0 + N : row0;
    const double wy1 = fy - std::floor(fy), wy0 = 1.0 - wy1;
    for (int i = 0; i < width; i++) {
      const Column& c = cols[static_cast<size_t>(i)];
      const double v = c.wx0 * wy0 * g[static_cast<size_t>(row0 + c.ix0)] +
                       c.wx0 * wy1 * g[static_cast<size_t>(row1 + c.ix0)] +
                       c.wx1 * wy1 * g[static_cast<size_t>(row1 + c.ix1)] +
                       c.wx1 * wy0 * g[static_cast<size_t>(row0 + c.ix1)];
      unsigned char rgb[3];
      if (clouds) {
        if (v <= 127) {
          rgb[0] = rgb[1] = 0;
        } else {
          rgb[0] = rgb[1] = static_cast<unsigned char>((v - 127) * 1.9921875);
        }
        rgb[2] = 255;
      } else if (v < 128) {
        // Blue up to 64, then paler: v = 100 gives (144, 144, 255). Below 128 the product stays
        // under 256, so it fits a byte.
        rgb[0] = rgb[1] = v <= 64 ? 0 : static_cast<unsigned char>((v - 64) * 4.0);
        rgb[2] = 255;
      } else {
        // Maps 128..255 onto the table: v = 200 gives 72 * 0.7717, entry 55.
        int index = static_cast<int>((v - 128) * 0.7716535433070866);
        if (index >= FRACTAL_LANDSCAPE_COLORS) index = FRACTAL_LANDSCAPE_COLORS - 1;
        std::memcpy(rgb, landscapeColors[index], 3);
      }
      std::memcpy(out, rgb, 3);
      out += 3;
    }
  }
  return image;
}

// The image is released here only if the conversion fails. The pixmap passes to the caller:
// FillPaintBox frees it, and paints nothing when it gets 0.
Pixmap FractalFillPixmap(Widget paint, OpContext*, int width, int height, int, int) {
  RasterImage* im = fractalKind == FRACTAL_PLASMA   ? FractalPlasmaImage(width, height)
                    : fractalKind == FRACTAL_CLOUDS ? FractalTerrainImage(width, height, true)
                                                    : FractalTerrainImage(width, height, false);
  if (!im) return 0;
  Colormap cmap = 0;
  XtVaGetValues(paint, XtNcolormap, &cmap, nullptr);
  Pixmap pix = 0;
  if (!ImageToColormapPixmap(im, paint, &pix, cmap)) {
    ImageRelease(im);
    return 0;
  }
  return pix;
}
