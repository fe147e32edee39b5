// The gradient fill ("tfill", one of the fill tools of Fill.h): the clicked
// area painted with a ramp from the primary to the secondary colour,
// radial, linear, conical or square.
#pragma once

#include <X11/Intrinsic.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

struct RasterImage;

constexpr int GRADIENT_RADIAL = 0;
constexpr int GRADIENT_LINEAR = 1;
constexpr int GRADIENT_CONICAL = 2;
constexpr int GRADIENT_SQUARE = 3;

extern int gradientShape;

struct GradientSettings {
  double vOffset;  // centre shift, fraction of the height, positive up
  double hOffset;  // centre shift, fraction of the width, positive right
  double pad;      // fraction cut off at each end of the ramp
  int angle;       // degrees
  float steps;     // colour steps of the ramp
};
extern GradientSettings gradientSettings;

void GradientFillSetShape(int shape);
void GradientFillConfigure(float vOffset, float hOffset, float pad, int angle, int steps);

// The gradient of the current settings as a new RGB image (one reference).
RasterImage* GradientFillImage(int width, int height, const unsigned char primary[3],
                               const unsigned char secondary[3], int shape);
// The same for a fill box, as a new pixmap on the widget's colormap, from
// the context's primary to its secondary colour; 0 on failure.
Pixmap GradientFillPixmap(Widget paint, OpContext* ctx, int width, int height, int depth,
                          int shape);
