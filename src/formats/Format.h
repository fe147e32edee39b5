// The image format table: every file the program reads or writes goes
// through one of its rows. Formats are recognised by content, never by name.
#pragma once

#include "formats/FormatSupport.h"
#include "image/Image.h"

// A new image with one reference, or NULL with the reason in FormatGetError().
typedef RasterImage* (*ImageReadProc)(const char* fileName);
// 0 written, 1 not. The caller lends one reference for the call (see below).
typedef int (*ImageWriteProc)(const char* fileName, RasterImage* image);
// Non-zero when the file's first bytes belong to the format.
typedef int (*ImageTestProc)(const char* fileName);

struct ImageFormat {
  const char* name;
  ImageReadProc reader;
  ImageWriteProc writer;
  ImageTestProc tester;
};

// Reference rule: before calling a writer the caller adds one reference;
// afterwards it takes that reference back with a plain decrement (never a
// release) and then releases its own. The GIF writer always uses up one
// reference; the TIFF and PNG writers do when their exact colour reduction
// makes a new image; the others leave the count alone.

// Lookups. A NULL row means: read with "Best Guess", write with GIF.
const ImageFormat* FormatFindByName(const char* name);  // case-insensitive
const char* FormatName(const ImageFormat* format);
ImageReadProc FormatReader(const ImageFormat* format);   // clears the error text
ImageWriteProc FormatWriter(const ImageFormat* format);  // clears the error text
// NULL-terminated, built once, the same list on every call.
const char* const* FormatReaderNames();
const char* const* FormatWriterNames();
// Name of the row that the last "Best Guess" read recognised; NULL before.
const char* FormatLastDetected();
int FormatTableSize();
const ImageFormat* FormatTableRow(int index);

RasterImage* FormatBestGuessRead(const char* fileName);
// Reads with the "Best Guess" row through FormatReader.
RasterImage* FileReadBestGuess(const char* fileName);
