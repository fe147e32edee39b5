/*
 * Reads and writes the portable anymap formats over stdio streams, a row at a time. Reading goes
 * in one direction: magic number, header, then the rows in file order, as each step starts where
 * the last one left the stream. The magic number comes back as the format, which the row readers
 * need to choose between plain and raw decoding. The writers take the family from the format and
 * the encoding from the plain flag. Failure texts go through PnmMessage into static storage, so
 * the program name and last message are shared by every stream in the process.
 */
#include "formats/Pnm.h"

#include <cstdlib>
#include <cstring>

#include "formats/FormatSupport.h"
#include "image/Image.h"

namespace {

const char* pnmProgramName = "pnm";
// Holds one message, overwritten by the next. Longer texts are cut to 127 characters here, while
// stderr gets them whole.
char pnmLastMessage[128];

void PnmMessage(const char* text) {
  snprintf(pnmLastMessage, sizeof pnmLastMessage, "%s", text);
  fprintf(stderr, "%s: %s\n", pnmProgramName, text);
}

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Like PnmReadChar, but the end of the file is no failure of its own.
int ReadCharQuiet(FILE* file) {
  int c = getc(file);
  // A comment is swallowed up to its line end, and that line end is what the caller receives.
  // "12#x" and a newline thus reads as 1, 2, newline, so a comment also separates numbers.
  if (c == '#') {
    do c = getc(file);
    while (c != EOF && c != '\n' && c != '\r');
  }
  return c == EOF ? -1 : c;
}

bool SizeInRange(int cols, int rows) {
  if (ImageSizeValid(cols, rows)) return true;
  PnmMessage("width or height out of range");
  return false;
}

// Samples above the maximum would wrap or overflow the scaling.
bool SamplesInRange(const unsigned char* samples, size_t n, int maxval) {
  // A byte cannot exceed 255, so the scan would find nothing.
  if (maxval >= 255) return true;
  for (size_t i = 0; i < n; i++)
    if (samples[i] > maxval) {
      PnmMessage("sample above maxval");
      return false;
    }
  return true;
}

// Bytes that the pixel data needs at the least: each plain sample takes a
// character. Lets a tiny file that claims a huge picture fail before the
// array is allocated.
bool DataMayFit(FILE* file, int cols, int rows, int format) {
  // Widened before multiplying, so that the products below are formed in 64 bits rather than in
  // int.
  uint64_t c = static_cast<uint64_t>(cols), r = static_cast<uint64_t>(rows);
  uint64_t need;
  switch (format) {
    case RPBM_FORMAT:
      // Raw bitmap rows are padded to whole bytes: 10 columns take (10 + 7) / 8 = 2 bytes, so 3
      // rows need 6.
      need = (c + 7) / 8 * r;
      break;
    case RPGM_FORMAT:
    case PBM_FORMAT:
      need = c * r;
      break;
    case RPPM_FORMAT:
      need = c * r * 3;
      break;
    case PGM_FORMAT:
      need = c * r;
      break;
    default:
      need = c * r * 3;
      break;
  }
  // The plain formats put at least one character per sample but the last
  // one may end without a separator.
  if (PnmIsPlain(format) && need > 0) need--;
  const bool rgb = format == PPM_FORMAT || format == RPPM_FORMAT;
  if (FormatFileHolds(FormatBytesLeft(file), need, cols, rows, rgb ? 3 : 1)) return true;
  // Repeats the shared check's text as a message of this module, so that PnmLastMessage returns it
  // to the caller.
  PnmMessage(FormatGetError());
  return false;
}

}  // namespace

// Folds the raw and plain variant of a format into the plain constant, which stands for both. Any
// other value, a failed magic number's -1 included, gives -1.
int PnmFamily(int format) {
  switch (format) {
    case PBM_FORMAT:
    case RPBM_FORMAT:
      return PBM_FORMAT;
    case PGM_FORMAT:
    case RPGM_FORMAT:
      return PGM_FORMAT;
    case PPM_FORMAT:
    case RPPM_FORMAT:
      return PPM_FORMAT;
    default:
      return -1;
  }
}

bool PnmIsPlain(int format) {
  return format == PBM_FORMAT || format == PGM_FORMAT || format == PPM_FORMAT;
}

void PnmSetProgramName(const char* name) {
  // The pointer is kept, not the text: the string must outlive every message printed under it.
  pnmProgramName = name ? name : "";
  // Cleared so that a failure of an earlier file is not taken for one of the file about to be
  // handled.
  pnmLastMessage[0] = '\0';
}

const char* PnmLastMessage() { return pnmLastMessage; }

// --- memory ---

unsigned char* PnmRowAlloc(int cols, int size) {
  size_t n;
  unsigned char* row = nullptr;
  // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
  // asked for.
  if (ImageBufferSize(cols, 1, size, &n)) row = static_cast<unsigned char*>(malloc(n ? n : 1));
  if (!row) PnmMessage("out of memory allocating a row");
  return row;
}

void PnmRowFree(unsigned char* row) { free(row); }

// Makes two allocations: the table of row pointers and one block that holds all rows end to end.
// With 4 columns of 3 bytes, row 2 starts at byte 24 of the block. Sizes that ImageBufferSize
// refuses are reported as lack of memory too.
PnmRow* PnmArrayAlloc(int cols, int rows, int size) {
  size_t rowBytes, total;
  if (rows < 0 || !ImageBufferSize(cols, 1, size, &rowBytes) ||
      !ImageBufferSize(cols, rows, size, &total)) {
    PnmMessage("out of memory allocating an array");
    return nullptr;
  }
  PnmRow* array =
      static_cast<PnmRow*>(malloc(sizeof(PnmRow) * static_cast<size_t>(rows ? rows : 1)));
  if (!array) {
    PnmMessage("out of memory allocating an array");
    return nullptr;
  }
  unsigned char* block = static_cast<unsigned char*>(malloc(total ? total : 1));
  if (!block) {
    free(array);
    PnmMessage("out of memory allocating an array");
    return nullptr;
  }
  for (int y = 0; y < rows; y++) array[y] = block + static_cast<size_t>(y) * rowBytes;
  // PnmArrayFree finds the block through entry 0, so that entry must be set even when there are no
  // rows.
  if (rows == 0) array[0] = block;
  return array;
}

void PnmArrayFree(PnmRow* array, int rows) {
  (void)rows;
  if (!array) return;
  // Entry 0 owns the pixel block. A caller that reorders the row pointers must put the first one
  // back before freeing.
  free(array[0]);
  free(array);
}

// --- character level ---

int PnmReadChar(FILE* file) {
  int c = ReadCharQuiet(file);
  if (c < 0) PnmMessage("EOF / read error");
  return c;
}

int PnmReadMagicNumber(FILE* file) {
  int a = getc(file);
  // The second byte is not asked for once the first has failed, so one test of b covers both.
  int b = a == EOF ? EOF : getc(file);
  if (b == EOF) {
    PnmMessage("EOF / read error reading magic number");
    return -1;
  }
  // Built like the format constants: "P5" gives 80 * 256 + 53 = 20533, which is RPGM_FORMAT. Both
  // bytes are read with getc, as a '#' here starts no comment.
  return a * 256 + b;
}

// Skips blanks and comments, then gathers decimal digits. A sign is junk, so a negative result can
// only mean failure.
int PnmReadUnsigned(FILE* file) {
  int c;
  do {
    c = PnmReadChar(file);
    if (c < 0) return -1;
  } while (IsSpace(c));
  if (!IsDigit(c)) {
    PnmMessage("junk in file where an integer should be");
    return -1;
  }
  int value = 0;
  for (;;) {
    // Tested before the next digit is added: the largest value let through becomes 99999999 * 10 +
    // 9 = 999999999, which still fits an int. A tenth significant digit is refused.
    if (value > 99999999) {
      PnmMessage("number too large");
      return -1;
    }
    value = value * 10 + (c - '0');
    // The character after the number is consumed as well. After the last header field of a raw
    // file this is the single separator, and the pixel bytes start right behind it. The quiet read
    // lets a plain file end directly after its last digit.
    c = ReadCharQuiet(file);
    if (c < 0 || !IsDigit(c)) break;
  }
  return value;
}

// Takes one digit per call, so "0110" is four bits with no blanks needed between them.
int PbmReadPlainBit(FILE* file) {
  int c;
  do {
    c = PnmReadChar(file);
    if (c < 0) return -1;
  } while (IsSpace(c));
  if (c == '0') return 0;
  if (c == '1') return 1;
  PnmMessage("junk in file where bits should be");
  return -1;
}

int PnmReadRawByte(FILE* file) {
  // Uses getc directly, because a byte equal to '#' is pixel data here and must not start a
  // comment.
  int c = getc(file);
  if (c == EOF) {
    PnmMessage("EOF / read error");
    return -1;
  }
  return c;
}

// --- header ---

int PbmReadHeaderRest(FILE* file, int* cols, int* rows) {
  // Width comes before height in the file. The outputs are assigned as they are read, so after a
  // failure they may hold -1 or a refused size.
  if ((*cols = PnmReadUnsigned(file)) < 0) return -1;
  if ((*rows = PnmReadUnsigned(file)) < 0) return -1;
  return SizeInRange(*cols, *rows) ? 0 : -1;
}

namespace {

int ReadMaxval(FILE* file, int* maxval) {
  if ((*maxval = PnmReadUnsigned(file)) < 0) return -1;
  if (*maxval > PNM_MAXVAL) {
    PnmMessage("maxval is too large");
    return -1;
  }
  // Zero has to be refused because PnmFileRead divides by maxval when it builds its scaling table.
  if (*maxval == 0) {
    PnmMessage("maxval is zero");
    return -1;
  }
  return 0;
}

}  // namespace

int PgmReadHeaderRest(FILE* file, int* cols, int* rows, int* maxval) {
  if (PbmReadHeaderRest(file, cols, rows) < 0) return -1;
  return ReadMaxval(file, maxval);
}

int PpmReadHeaderRest(FILE* file, int* cols, int* rows, int* maxval) {
  // A pixmap header has the same three fields as a greymap header.
  return PgmReadHeaderRest(file, cols, rows, maxval);
}

int PnmReadHeader(FILE* file, int* cols, int* rows, int* maxval, int* format) {
  int magic = PnmReadMagicNumber(file);
  if (magic < 0) return -1;
  switch (PnmFamily(magic)) {
    case PBM_FORMAT:
      // A bitmap header has no maxval field; 1 is reported, matching the samples 0 and 1 that
      // PnmReadRow produces for it.
      if (PbmReadHeaderRest(file, cols, rows) < 0) return -1;
      *maxval = 1;
      break;
    case PGM_FORMAT:
      if (PgmReadHeaderRest(file, cols, rows, maxval) < 0) return -1;
      break;
    case PPM_FORMAT:
      if (PpmReadHeaderRest(file, cols, rows, maxval) < 0) return -1;
      break;
    default:
      PnmMessage("bad magic number - not a ppm, pgm, or pbm file");
      return -1;
  }
  *format = magic;
  return 0;
}

// --- rows ---

int PbmReadRow(FILE* file, unsigned char* bits, int cols, int format) {
  if (format == PBM_FORMAT) {
    for (int x = 0; x < cols; x++) {
      int b = PbmReadPlainBit(file);
      if (b < 0) return -1;
      bits[x] = static_cast<unsigned char>(b);
    }
    return 0;
  }
  if (format != RPBM_FORMAT) {
    PnmMessage("can't happen");
    return -1;
  }
  int byte = 0;
  for (int x = 0; x < cols; x++) {
    // A new byte is fetched at every eighth pixel, counted from the row's start, so padding bits
    // at the end of a row are dropped. Pixel 9 comes from the second byte, shifted right by 7 - 1
    // = 6.
    if ((x & 7) == 0) {
      byte = PnmReadRawByte(file);
      if (byte < 0) return -1;
    }
    bits[x] = static_cast<unsigned char>((byte >> (7 - (x & 7))) & 1);
  }
  return 0;
}

namespace {

// n samples of a plain or a raw row, each at most maxval.
int ReadSampleRow(FILE* file, unsigned char* samples, size_t n, int maxval, int format, int plain,
                  int raw) {
  if (format == plain) {
    for (size_t i = 0; i < n; i++) {
      int v = PnmReadUnsigned(file);
      if (v < 0) return -1;
      // Compared as an int before the narrowing: 300 would otherwise be stored as 44.
      if (v > maxval) {
        PnmMessage("sample above maxval");
        return -1;
      }
      samples[i] = static_cast<unsigned char>(v);
    }
    return 0;
  }
  if (format != raw) {
    PnmMessage("can't happen");
    return -1;
  }
  if (fread(samples, 1, n, file) != n) {
    PnmMessage("EOF / read error");
    return -1;
  }
  // The check runs after the bytes are in the caller's buffer, so a refused row has already
  // overwritten it.
  return SamplesInRange(samples, n, maxval) ? 0 : -1;
}

}  // namespace

int PgmReadRow(FILE* file, unsigned char* samples, int cols, int maxval, int format) {
  return ReadSampleRow(file, samples, static_cast<size_t>(cols), maxval, format, PGM_FORMAT,
                       RPGM_FORMAT);
}

int PpmReadRow(FILE* file, PnmRow pixels, int cols, int maxval, int format) {
  return ReadSampleRow(file, pixels, static_cast<size_t>(cols) * 3, maxval, format, PPM_FORMAT,
                       RPPM_FORMAT);
}

namespace {

// PGM and PBM rows pass through a row of one sample a pixel; NULL for any
// other family.
unsigned char* NarrowRowFor(int family, int cols) {
  if (family != PGM_FORMAT && family != PBM_FORMAT) {
    PnmMessage("can't happen");
    return nullptr;
  }
  return PnmRowAlloc(cols, 1);
}

}  // namespace

// Fills a row of 3-byte pixels whatever the family. Pixmaps are read straight into it; the others
// go through a narrow row and are spread out afterwards. On failure a narrow family leaves the
// caller's row untouched.
int PnmReadRow(FILE* file, PnmRow row, int cols, int maxval, int format) {
  int family = PnmFamily(format);
  if (family == PPM_FORMAT) return PpmReadRow(file, row, cols, maxval, format);
  unsigned char* temp = NarrowRowFor(family, cols);
  if (!temp) return -1;
  int result;
  if (family == PGM_FORMAT) {
    result = PgmReadRow(file, temp, cols, maxval, format);
    if (result == 0)
      for (int x = 0; x < cols; x++) {
        row[3 * x] = row[3 * x + 1] = 0;
        row[3 * x + 2] = temp[x];
      }
  } else {
    result = PbmReadRow(file, temp, cols, format);
    if (result == 0)
      for (int x = 0; x < cols; x++) {
        row[3 * x] = row[3 * x + 1] = 0;
        // A set bit means black, so it becomes sample 0 and a clear bit becomes 1, the maxval
        // reported for bitmaps.
        row[3 * x + 2] = temp[x] ? 0 : 1;
      }
  }
  PnmRowFree(temp);
  return result;
}

// The size check has to follow the header, when the dimensions are known and the stream stands at
// the pixel data.
int PnmReadImageHeader(FILE* file, int* cols, int* rows, int* maxval, int* format) {
  if (PnmReadHeader(file, cols, rows, maxval, format) < 0) return -1;
  return DataMayFit(file, *cols, *rows, *format) ? 0 : -1;
}

// --- writing ---

int PnmWriteDecimal(int value, FILE* file) {
  // Room for any 32-bit int: at most 11 characters and the terminator. A failed putc is reported
  // by the -1 alone; PnmWritePlainItems adds the message.
  char digits[16];
  int n = snprintf(digits, sizeof digits, "%d", value);
  for (int i = 0; i < n; i++)
    if (putc(digits[i], file) == EOF) return -1;
  return 0;
}

namespace {

int WriteFailed() {
  PnmMessage("write error");
  return -1;
}

}  // namespace

int PbmWriteHeader(FILE* file, int cols, int rows, int plain) {
  // The final line end is the one separator that raw pixel data must follow directly.
  if (fprintf(file, "%c%c\n%d %d\n", 'P', plain ? '1' : '4', cols, rows) < 0) return WriteFailed();
  return 0;
}

int PgmWriteHeader(FILE* file, int cols, int rows, int maxval, int plain) {
  if (fprintf(file, "%c%c\n%d %d\n%d\n", 'P', plain ? '2' : '5', cols, rows, maxval) < 0)
    return WriteFailed();
  return 0;
}

int PpmWriteHeader(FILE* file, int cols, int rows, int maxval, int plain) {
  if (fprintf(file, "%c%c\n%d %d\n%d\n", 'P', plain ? '3' : '6', cols, rows, maxval) < 0)
    return WriteFailed();
  return 0;
}

int PnmWriteHeader(FILE* file, int cols, int rows, int maxval, int format, int plain) {
  // Just the family of the format counts here: RPGM_FORMAT with plain set writes "P2".
  switch (PnmFamily(format)) {
    case PBM_FORMAT:
      return PbmWriteHeader(file, cols, rows, plain);
    case PGM_FORMAT:
      return PgmWriteHeader(file, cols, rows, maxval, plain);
    case PPM_FORMAT:
      return PpmWriteHeader(file, cols, rows, maxval, plain);
    default:
      PnmMessage("can't happen");
      return -1;
  }
}

int PbmWriteRawRow(FILE* file, const unsigned char* bits, int cols) {
  size_t n = (static_cast<size_t>(cols) + 7) / 8;
  unsigned char* out = PnmRowAlloc(static_cast<int>(n), 1);
  if (!out) return -1;
  // Bits are only ever set below, so clear pixels and the padding rely on this zero fill.
  memset(out, 0, n);
  // The first pixel goes to the most significant bit: pixel 9 sets 0x80 >> 1 = 0x40 in byte 1.
  for (int x = 0; x < cols; x++)
    if (bits[x]) out[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
  size_t written = fwrite(out, 1, n, file);
  PnmRowFree(out);
  return written == n ? 0 : WriteFailed();
}

int PbmWritePlainRow(FILE* file, const unsigned char* bits, int cols) {
  int onLine = 0;
  for (int x = 0; x < cols; x++) {
    // The break is written when a 71st bit is due, not after the 70th, so a row of 70 bits gets
    // one line end and no empty line.
    if (onLine == 70) {
      if (putc('\n', file) == EOF) return WriteFailed();
      onLine = 0;
    }
    if (putc(bits[x] ? '1' : '0', file) == EOF) return WriteFailed();
    onLine++;
  }
  if (putc('\n', file) == EOF) return WriteFailed();
  return 0;
}

int PbmWriteRow(FILE* file, const unsigned char* bits, int cols, int plain) {
  return plain ? PbmWritePlainRow(file, bits, cols) : PbmWriteRawRow(file, bits, cols);
}

int PgmWriteRawRow(FILE* file, const unsigned char* samples, int cols) {
  return fwrite(samples, 1, static_cast<size_t>(cols), file) == static_cast<size_t>(cols)
             ? 0
             : WriteFailed();
}

namespace {

// Plain rows: items of one or three decimals apart by a gap of blanks, a
// line end in place of the gap once a line holds more than 64 characters
// as counted with each item at its widest.
int PnmWritePlainItems(FILE* file, const unsigned char* samples, int cols, int channels) {
  // A grey item is 3 wide with a gap of 1; a colour item is 11 wide, three numbers and two blanks,
  // with a gap of 2. Grey lines reach 67 after 17 items and break there; colour lines stand at 63
  // after 5 pixels and at 76 after 6, so they hold 6.
  const int gap = channels == 1 ? 1 : 2, widest = 4 * channels - 1;
  int counter = 0;
  for (int x = 0; x < cols; x++) {
    if (x > 0) {
      if (counter > 64) {
        if (putc('\n', file) == EOF) return WriteFailed();
        counter = 0;
      } else {
        for (int i = 0; i < gap; i++)
          if (putc(' ', file) == EOF) return WriteFailed();
        counter += gap;
      }
    }
    const unsigned char* p = samples + static_cast<size_t>(channels) * static_cast<size_t>(x);
    for (int c = 0; c < channels; c++)
      if ((c > 0 && putc(' ', file) == EOF) || PnmWriteDecimal(p[c], file) < 0)
        return WriteFailed();
    counter += widest;
  }
  // An empty row writes nothing at all, unlike PbmWritePlainRow, which still ends its line.
  if (cols > 0 && putc('\n', file) == EOF) return WriteFailed();
  return 0;
}

}  // namespace

int PgmWritePlainRow(FILE* file, const unsigned char* samples, int cols) {
  return PnmWritePlainItems(file, samples, cols, 1);
}

int PgmWriteRow(FILE* file, const unsigned char* samples, int cols, int maxval, int plain) {
  (void)maxval;
  return plain ? PgmWritePlainRow(file, samples, cols) : PgmWriteRawRow(file, samples, cols);
}

int PpmWriteRawRow(FILE* file, const unsigned char* pixels, int cols) {
  size_t n = static_cast<size_t>(cols) * 3;
  return fwrite(pixels, 1, n, file) == n ? 0 : WriteFailed();
}

int PpmWritePlainRow(FILE* file, const unsigned char* pixels, int cols) {
  return PnmWritePlainItems(file, pixels, cols, 3);
}

int PpmWriteRow(FILE* file, const unsigned char* pixels, int cols, int maxval, int plain) {
  (void)maxval;
  return plain ? PpmWritePlainRow(file, pixels, cols) : PpmWriteRawRow(file, pixels, cols);
}

// The reverse of PnmReadRow: for grey and bitmap output the third byte of each pixel is used and
// the first two are ignored.
int PnmWriteRow(FILE* file, PnmRow row, int cols, int maxval, int format, int plain) {
  int family = PnmFamily(format);
  if (family == PPM_FORMAT) return PpmWriteRow(file, row, cols, maxval, plain);
  unsigned char* temp = NarrowRowFor(family, cols);
  if (!temp) return -1;
  int result;
  if (family == PGM_FORMAT) {
    for (int x = 0; x < cols; x++) temp[x] = row[3 * x + 2];
    result = PgmWriteRow(file, temp, cols, maxval, plain);
  } else {
    // Zero becomes a set, black bit and any other value a clear one, so white may be given as 1 or
    // as 255.
    for (int x = 0; x < cols; x++) temp[x] = row[3 * x + 2] == 0 ? 1 : 0;
    result = PbmWriteRow(file, temp, cols, plain);
  }
  PnmRowFree(temp);
  return result;
}

int PnmWriteImage(FILE* file, PnmRow* array, int cols, int rows, int maxval, int format,
                  int plain) {
  // The first failure ends the job, and what was written before it stays in the stream.
  if (PnmWriteHeader(file, cols, rows, maxval, format, plain) < 0) return -1;
  for (int y = 0; y < rows; y++)
    if (PnmWriteRow(file, array[y], cols, maxval, format, plain) < 0) return -1;
  return 0;
}
