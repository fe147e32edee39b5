/*
 * Gives the filter settings starting values within their declared ranges, which filters read until
 * a prompt changes them.
 */
#include "filters/FilterParams.h"

int oilMaskSize = 5;
int noiseVariance = 15;
int spreadDistance = 2;
int pixelizeWidth = 2;
int pixelizeHeight = 2;
int despeckleMaskSize = 3;
int smoothMaskSize = 3;
int solarizeThreshold = 50;
int contrastWhiteLevel = 99;
int contrastBlackLevel = 5;
int quantizeColors = 64;
int tiltX1 = 0, tiltY1 = 0, tiltX2 = 0, tiltY2 = 0;
XColor* filterBackground = nullptr;
