// Portable bitmap, greymap and pixmap routines (P1 to P6, 8-bit samples).
// Pixels are 3 bytes; PGM and PBM keep their sample in the third byte. Every
// failure prints one line "<name>: <message>" to stderr and returns -1 or
// NULL; nothing here ends the program.
#pragma once

#include <cstdio>

constexpr int PBM_FORMAT = 'P' * 256 + '1';
constexpr int PGM_FORMAT = 'P' * 256 + '2';
constexpr int PPM_FORMAT = 'P' * 256 + '3';
constexpr int RPBM_FORMAT = 'P' * 256 + '4';
constexpr int RPGM_FORMAT = 'P' * 256 + '5';
constexpr int RPPM_FORMAT = 'P' * 256 + '6';
constexpr int PNM_MAXVAL = 255;

typedef unsigned char* PnmRow;  // cols x 3 bytes

// Family of a magic number: PBM_FORMAT, PGM_FORMAT, PPM_FORMAT or -1.
int PnmFamily(int format);
bool PnmIsPlain(int format);

void PnmSetProgramName(const char* name);
// The last message without the name prefix and line end ("" when none).
const char* PnmLastMessage();

unsigned char* PnmRowAlloc(int cols, int size);
void PnmRowFree(unsigned char* row);
PnmRow* PnmArrayAlloc(int cols, int rows, int size);
void PnmArrayFree(PnmRow* array, int rows);

// Reading.
// The header, and a check that a regular file is long enough for the
// pixels it claims; the rows follow with the family's row reader.
int PnmReadImageHeader(FILE* file, int* cols, int* rows, int* maxval, int* format);
int PnmReadHeader(FILE* file, int* cols, int* rows, int* maxval, int* format);
int PnmReadRow(FILE* file, PnmRow row, int cols, int maxval, int format);
int PbmReadHeaderRest(FILE* file, int* cols, int* rows);
int PgmReadHeaderRest(FILE* file, int* cols, int* rows, int* maxval);
int PpmReadHeaderRest(FILE* file, int* cols, int* rows, int* maxval);
int PbmReadRow(FILE* file, unsigned char* bits, int cols, int format);
int PgmReadRow(FILE* file, unsigned char* samples, int cols, int maxval, int format);
int PpmReadRow(FILE* file, PnmRow pixels, int cols, int maxval, int format);
int PnmReadMagicNumber(FILE* file);
int PnmReadChar(FILE* file);
int PnmReadUnsigned(FILE* file);
int PbmReadPlainBit(FILE* file);
int PnmReadRawByte(FILE* file);

// Writing.
int PnmWriteImage(FILE* file, PnmRow* array, int cols, int rows, int maxval, int format, int plain);
int PnmWriteHeader(FILE* file, int cols, int rows, int maxval, int format, int plain);
int PnmWriteRow(FILE* file, PnmRow row, int cols, int maxval, int format, int plain);
int PbmWriteHeader(FILE* file, int cols, int rows, int plain);
int PgmWriteHeader(FILE* file, int cols, int rows, int maxval, int plain);
int PpmWriteHeader(FILE* file, int cols, int rows, int maxval, int plain);
int PbmWriteRow(FILE* file, const unsigned char* bits, int cols, int plain);
int PgmWriteRow(FILE* file, const unsigned char* samples, int cols, int maxval, int plain);
int PpmWriteRow(FILE* file, const unsigned char* pixels, int cols, int maxval, int plain);
int PbmWriteRawRow(FILE* file, const unsigned char* bits, int cols);
int PbmWritePlainRow(FILE* file, const unsigned char* bits, int cols);
int PgmWriteRawRow(FILE* file, const unsigned char* samples, int cols);
int PgmWritePlainRow(FILE* file, const unsigned char* samples, int cols);
int PpmWriteRawRow(FILE* file, const unsigned char* pixels, int cols);
int PpmWritePlainRow(FILE* file, const unsigned char* pixels, int cols);
int PnmWriteDecimal(int value, FILE* file);
