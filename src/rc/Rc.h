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
// The configuration for a new canvas; the caller must not free it.
RcContents* RcCurrent();
// Forgets the cached configuration so the next RcCurrent reads every
// source again (the home directory is looked up again too).
void RcCacheFlush();
// Looks for the user's .Dorvrc in dir instead of the home directory
// (nullptr: the home directory again); flushes the cache.
void RcUseHomeDirectory(const char* dir);

// Longest piece of a line the reader handles at once.
constexpr int RC_PIECE = 511;

// A new temporary file, open for writing, named from $TMPDIR (or /tmp) and
// "/DorvXXXXXXX"; its name is pushed on the temporary-name stack and stored
// in *name when given. NULL when no file could be made (a NULL entry is
// pushed then, so every call is still paired with TempFileDiscard).
FILE* TempFileCreate(char** name);
// Removes the file on top of the stack and pops it.
void TempFileDiscard();
// Entries on the temporary-name stack.
int TempFileDepth();

// A leading "~" or "~user" expanded to that home directory; the result
// stays valid until the next call. "~nobody-known/x" gives "nobody-known/x".
const char* PathExpandHome(const char* path);
// The current user's home directory from the password database (never
// $HOME); "" when there is none.
const char* HomeDirectory();

// The built-in default palette, one line per entry.
constexpr int DEFAULT_RC_LINES = 4286;
extern const char* const DefaultRC[DEFAULT_RC_LINES];
