// The image format table: every file the program reads or writes goes
// through one of its rows. Formats are recognised by content, never by name.
#pragma once

#include <cstdio>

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

// The error text holds 512 characters; longer messages are cut.
void FormatSetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FormatClearError();
// The error text, else strerror(errno) when errno is set, else "".
const char* FormatGetError();

// Opens a regular file for reading without blocking on FIFOs or devices.
// NULL with errno set (EINVAL for anything but a regular file).
FILE* FormatOpenRegular(const char* fileName);
// Reads up to n bytes from the start of a regular file; the count read, -1
// when it cannot be opened.
int FormatReadHead(const char* fileName, unsigned char* buffer, int n);

// --- GIF (GifRead.cc, GifWrite.cc) ---
int GifFileTest(const char* fileName);
RasterImage* GifFileRead(const char* fileName);
int GifFileWrite(const char* fileName, RasterImage* image);

// --- PBM, PGM, PPM (Ppm.cc) ---
int PnmFileTest(const char* fileName);
RasterImage* PnmFileRead(const char* fileName);
int PnmFileWrite(const char* fileName, RasterImage* image);
// Writes to an open stream, raw or plain; name prefixes the messages.
int PnmStreamWrite(const char* name, FILE* file, RasterImage* image, int plain);
// Plain text for images embedded in palette files; messages say "filename".
int PnmStreamWritePlain(FILE* file, RasterImage* image);
