// Palette configurations: the colours, patterns and brushes a new canvas
// offers, read from rc files and the built-in default text.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdio>

struct RasterImage;

struct RcContents {
  int solidCount;
  String* solidNames;  // as written after "solid"; allocated copies
  char* solidMarks;    // the pot rack's; NULL here
  Pixel* solidPixels;  // the pot rack's; NULL here
  int patternCount;
  RasterImage** patternImages;  // one reference each
  int brushCount;
  RasterImage** brushImages;
};

RcContents* RcCreate();
// Frees the names, the rack's arrays and releases every image.
void RcDispose(RcContents* rc);
void RcAddColor(RcContents* rc, const char* text);
// Takes over one reference of the image.
void RcAddImage(RcContents* rc, RasterImage* image, Boolean brush);

// Reads one file into *rc; a "reset" line replaces *rc. False when the file
// cannot be opened (or is not a regular file).
Boolean RcParseFile(RcContents** rc, const char* path);
// A new configuration from one file, NULL when it cannot be opened.
RcContents* RcLoadFile(const char* path);

// Longest piece of a line the reader handles at once.
constexpr int RC_PIECE = 511;

// The built-in default palette, one line per entry.
constexpr int DEFAULT_RC_LINES = 4286;
extern const char* const DefaultRC[DEFAULT_RC_LINES];
