// Settings of the image filters. The canvas prompts are their only writers;
// the filters read them at every call.
#pragma once

#include <X11/Xlib.h>

extern int oilMaskSize;                     // odd, above 2
extern int noiseVariance;                   // above 0
extern int spreadDistance;                  // above 0
extern int pixelizeWidth;                   // above 0
extern int pixelizeHeight;                  // above 0
extern int despeckleMaskSize;               // odd, above 2
extern int smoothMaskSize;                  // odd, above 2
extern int solarizeThreshold;               // percent, 1..99
extern int contrastWhiteLevel;              // percent, 0..100
extern int contrastBlackLevel;              // percent, 0..100
extern int quantizeColors;                  // 2..256
extern int tiltX1, tiltY1, tiltX2, tiltY2;  // percent of width or height
// The canvas background, set by the filter frame before each filter;
// NULL reads as white.
extern XColor* filterBackground;
