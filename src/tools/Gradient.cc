// The gradient fill: one pass over the fill box with the ramp value of the
// chosen shape, quantised to the configured number of steps.
#include "tools/Gradient.h"

#include <X11/StringDefs.h>

#include <cmath>
#include <cstdlib>

#include "image/Image.h"
#include "image/ImageX.h"
#include "image/Palette.h"
#include "paint/PaintList.h"
#include "paint/PaintOp.h"

// Renders a two-colour ramp into an RGB image and, for the fill tool, into a pixmap.
// GradientFillPixmap turns the foregrounds of the context's two GCs into colours and hands them to
// GradientFillImage, which works out one ramp value per pixel, 0 giving the primary colour and 1
// the secondary. The centre, angle, pad and steps come from the shared gradientSettings, so
// GradientFillConfigure has to run before the fill it is meant for. The shape arrives as an
// argument; the rendering does not read gradientShape.
int gradientShape = GRADIENT_RADIAL;
GradientSettings gradientSettings = {0.0, 0.0, 0.0, 0, 50.0f};

namespace {

constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double RAD_TO_DEG = 57.29577951308232;

// Length of the linear ramp across the box for the angle; 0 means no span.
long LinearSpan(int angle, double a, int width, int height) {
  // The tangent has no finite value here, and the ramp simply runs from left to right.
  if (angle == 90) return width;
  float t = static_cast<float>(std::tan(a));
  // 64-bit: near 270 degrees the tangent is huge.
  double k =
      t >= 0 ? static_cast<double>(t) * width + height : static_cast<double>(t) * width - height;
  k = std::trunc(k);
  // This amounts to width * sin + height * cos without the signs: a 100 by 100 box at 45 degrees
  // gives 200 / 1.414, cut to 141, and at 0 degrees just the height.
  return static_cast<long>(std::fabs(k) / std::sqrt(static_cast<double>(t) * t + 1.0));
}

double ConicalValue(int dx, int dy, int angle) {
  float deg;
  if (dx == 0) {
    // The centre pixel has no direction of its own and takes the 90 degrees of the column above
    // it.
    deg = dy <= 0 ? 90.0f : 270.0f;
  } else {
    deg = static_cast<float>(std::atan(static_cast<double>(dy) / dx) * RAD_TO_DEG);
    // The arctangent covers only half a turn, so the right half is moved on by 180 degrees.
    if (dx > 0) deg += 180.0f;
    while (deg < 0) deg += 360.0f;
  }
  deg += static_cast<float>(angle);
  while (deg > 360.0f) deg -= 360.0f;
  // Folding the turn in half lets the ramp rise and fall again, with no hard seam: dx = dy = 1 at
  // angle 0 gives 225 degrees, folded to 135, so 0.75.
  if (deg > 180.0f) deg = 360.0f - deg;
  return deg * (1.0 / 180.0);
}

}  // namespace

void GradientFillSetShape(int shape) {
  // An unknown shape is ignored and the former one stays.
  if (shape >= GRADIENT_RADIAL && shape <= GRADIENT_SQUARE) gradientShape = shape;
}

void GradientFillConfigure(float vOffset, float hOffset, float pad, int angle, int steps) {
  gradientSettings.vOffset = vOffset;
  gradientSettings.hOffset = hOffset;
  gradientSettings.pad = pad;
  gradientSettings.angle = angle;
  gradientSettings.steps = static_cast<float>(steps);
}

RasterImage* GradientFillImage(int width, int height, const unsigned char primary[3],
                               const unsigned char secondary[3], int shape) {
  RasterImage* im = ImageCreateRgb(width, height);
  if (!im || !im->pixels) return im;
  const GradientSettings& g = gradientSettings;
  int angle = g.angle < 0 ? g.angle + 360 : g.angle;
  const int cx = static_cast<int>((0.5 + g.hOffset) * width);
  // Rows count downwards, so a positive offset is subtracted: 0.25 in a box 100 high puts the
  // centre at row 25.
  const int cy = static_cast<int>((0.5 - g.vOffset) * height);
  const double a = angle * DEG_TO_RAD;
  const float ca = static_cast<float>(std::cos(a)), sa = static_cast<float>(std::sin(a));
  // r becomes the distance from the centre to the farthest side, at least 1 because it is a
  // divisor. Corners lie farther out and are clipped to the secondary colour below.
  int r = cx;
  if (width - cx > r) r = width - cx;
  if (cy > r) r = cy;
  if (height - cy > r) r = height - cy;
  if (r < 1) r = 1;
  const long span = shape == GRADIENT_LINEAR ? LinearSpan(angle, a, width, height) : 1;
  // The prompt keeps pad within -0.49..0.49 and steps at least 1; the
  // guards only keep other callers from dividing by zero.
  const double padDiv = 1.0 - 2.0 * g.pad;
  const float steps = g.steps >= 1.0f ? g.steps : 1.0f;

  unsigned char* out = im->pixels;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const int dx = x - cx, dy = y - cy;
      double v;
      switch (shape) {
        case GRADIENT_LINEAR:
          v = span == 0 ? 0.0 : std::trunc(sa * x + ca * y) / static_cast<double>(span);
          break;
        case GRADIENT_CONICAL:
          v = ConicalValue(dx, dy, angle);
          break;
        case GRADIENT_SQUARE: {
          // p and q are the distances along the two turned axes; taking the larger makes the lines
          // of equal colour squares.
          int p = std::abs(static_cast<int>(ca * dx - sa * dy));
          int q = std::abs(static_cast<int>(sa * dx + ca * dy));
          v = static_cast<double>(p > q ? p : q) / r;
          break;
        }
        default:
          v = std::sqrt(
                  static_cast<double>(static_cast<long>(dx) * dx + static_cast<long>(dy) * dy)) /
              r;
          break;
      }
      // Pad stretches the middle of the ramp: with 0.1, a v of 0.1 becomes 0 and 0.9 becomes 1.
      float f = padDiv != 0.0 ? static_cast<float>((v - g.pad) / padDiv) : 0.0f;
      // With 4 steps an f of 0.6 becomes 2.4, then 2, so q is 0.5.
      float q = std::trunc(f * steps) / steps;
      // Written as a negation so that a NaN also ends up as 0.
      if (!(q >= 0.0f)) q = 0.0f;
      if (q > 1.0f) q = 1.0f;
      for (int c = 0; c < 3; c++)
        *out++ = static_cast<unsigned char>((1.0f - q) * primary[c] + q * secondary[c]);
    }
  }
  return im;
}

namespace {

// The 8-bit colour of a GC's foreground: from the palette when it knows the
// pixel, else asked of the colormap once.
void ForegroundColor(Widget paint, ColorPalette* palette, Colormap cmap, GC gc,
                     unsigned char out[3]) {
  Display* dpy = XtDisplay(paint);
  XGCValues v;
  // On failure the caller's default stays in out, black for the primary and white for the
  // secondary colour.
  if (!XGetGCValues(dpy, gc, GCForeground, &v)) return;
  XColor q;
  XColor* c = palette ? PaletteColorOf(palette, v.foreground) : nullptr;
  if (!c) {
    q.pixel = v.foreground;
    XQueryColor(dpy, cmap ? cmap : DefaultColormapOfScreen(XtScreen(paint)), &q);
    c = &q;
  }
  out[0] = static_cast<unsigned char>(c->red >> 8);
  out[1] = static_cast<unsigned char>(c->green >> 8);
  out[2] = static_cast<unsigned char>(c->blue >> 8);
}

}  // namespace

Pixmap GradientFillPixmap(Widget paint, OpContext* ctx, int width, int height, int, int shape) {
  Colormap cmap = 0;
  XtVaGetValues(paint, XtNcolormap, &cmap, nullptr);
  ColorPalette* palette = PaletteOfWidget(paint, cmap);
  unsigned char c1[3] = {0, 0, 0}, c2[3] = {255, 255, 255};
  ForegroundColor(paint, palette, cmap, ctx->primaryGC, c1);
  ForegroundColor(paint, palette, cmap, ctx->secondaryGC, c2);
  RasterImage* im = GradientFillImage(width, height, c1, c2, shape);
  if (!im) return 0;
  Pixmap pix = 0;
  if (!ImageToColormapPixmap(im, paint, &pix, cmap)) {
    ImageRelease(im);
    return 0;
  }
  return pix;
}
