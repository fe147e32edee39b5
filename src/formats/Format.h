// The image format table: every file the program reads or writes goes
// through one of its rows. Formats are recognised by content, never by name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/Image.h"

class SafeFile;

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
// A writer's file failed: errno and the error text say why. Gives 1, the
// writer's failure result.
int FormatWriteFailed(const SafeFile& out);
// The error text, else strerror(errno) when errno is set, else "".
const char* FormatGetError();

// Opens a regular file for reading without blocking on FIFOs or devices.
// NULL with errno set (EINVAL for anything but a regular file).
FILE* FormatOpenRegular(const char* fileName);
// Reads up to n bytes from the start of a regular file; the count read, -1
// when it cannot be opened.
int FormatReadHead(const char* fileName, unsigned char* buffer, int n);

// The file name without its directory (at most 255 characters) and without
// its last extension, control characters made '_': the EPS title, and what
// the XBM array names are made of.
void FormatBaseName(const char* fileName, char* out, size_t size);
// A C identifier made of a name, for the variables of XBM and XPM files:
// every other character becomes '_', a leading digit gets a '_' before it.
std::string FormatIdentifier(const char* name);

// A header may claim sides that its file cannot fill. Readers compare the
// bytes the file has left with the fewest bytes in which the format can store
// the claimed picture before they allocate it.
//
// Bytes from the stream's position to its end; UINT64_MAX when the stream is
// no regular file and its length is not known.
uint64_t FormatBytesLeft(FILE* file);
// The claim check every reader makes before it allocates its picture: true
// when `available` bytes can hold `least` (else the error text becomes "file
// too short for a W x H picture") and the picture of bytesPerPixel bytes, with
// the server's pixmap of it, fits in the memory left now (else
// MemoryFailureText() says "Not enough memory for a W x H picture"). Readers
// that do not know their bytes per pixel yet give the least, 1.
bool FormatFileHolds(uint64_t available, uint64_t least, int width, int height,
                     int bytesPerPixel = 1);
// Fewest bytes of a deflate stream that unpacks to `bytes`.
uint64_t FormatDeflateLeast(uint64_t bytes);
// Fewest bytes of a 12-bit LZW stream (GIF, TIFF) that decodes to `symbols`
// symbols, where `firstFree` is the first code the table assigns.
uint64_t FormatLzwLeast(uint64_t symbols, int firstFree);
