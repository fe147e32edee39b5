/*
 * Holds the program-wide colour range and hands out its base colour and tolerances as ints; a null
 * pointer skips that channel.
 */
#include "dialogs/ChromaRange.h"

ChromaRange chromaRange = {255, 255, 255, 0, 0, 0};

void ChromaGetBaseColor(int* red, int* green, int* blue) {
  if (red) *red = chromaRange.baseRed;
  if (green) *green = chromaRange.baseGreen;
  if (blue) *blue = chromaRange.baseBlue;
}

void ChromaGetVariance(int* red, int* green, int* blue) {
  if (red) *red = chromaRange.redVariance;
  if (green) *green = chromaRange.greenVariance;
  if (blue) *blue = chromaRange.blueVariance;
}
