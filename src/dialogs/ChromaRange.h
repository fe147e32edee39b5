// The program-wide colour range: a base colour and a tolerance per
// channel, set by the colour-range dialog and read by the range fill and
// the range selection.
#pragma once

struct ChromaRange {
  unsigned char baseRed, baseGreen, baseBlue;
  unsigned char redVariance, greenVariance, blueVariance;
};
static_assert(sizeof(ChromaRange) == 6, "six bytes");

// Starts as white with tolerances 0; written only by the dialog's apply.
extern ChromaRange chromaRange;

void ChromaGetBaseColor(int* red, int* green, int* blue);
void ChromaGetVariance(int* red, int* green, int* blue);
