// Palette files: a pot rack written out in the rc grammar, and the
// swatch-size resource of the rack.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

struct RasterImage;

// One pot: a pattern image, or (pattern NULL) a solid colour with 16-bit
// channels as XQueryColor gives them.
struct PaletteEntry {
  RasterImage* pattern;
  unsigned short red, green, blue;
};

// Writes "reset", then a "solid" line or an inline plain-PNM "pattern" per
// entry, through a temporary file renamed over the path. 0 when written,
// else an errno value (the path is then left as it was).
int PaletteFileWrite(const char* path, const PaletteEntry* entries, int count);

// Side of a pot swatch from "Zembra.patternsize": 4 to 64, else 12.
int PotSwatchSizeRead(XrmDatabase db);
constexpr int POT_SWATCH_DEFAULT = 12;
