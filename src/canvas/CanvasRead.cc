/*
 * Turns prompt text into numbers without reporting errors, so a caller cannot tell a typed 0 from
 * unreadable text.
 */
#include "canvas/CanvasRead.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "paint/RegionTransform.h"

int CanvasReadInt(const char* text) {
  if (!text) return 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  // Nothing was converted; trailing text is ignored, so "12px" reads 12.
  if (end == text) return 0;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

double CanvasReadDouble(const char* text) {
  if (!text) return 0;
  char* end = nullptr;
  double v = strtod(text, &end);
  if (end == text || std::isnan(v)) return 0;
  return v;
}

int CanvasAngleDegrees(double angle) { return RegionTruncate(angle); }
