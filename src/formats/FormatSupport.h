// What every format's reader and writer share: the error text, the checked
// open, names made of the file's name, and the checks that a file can hold
// the picture its header claims. The format table (Format.h) sits above
// the formats; this sits below them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class SafeFile;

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
