#include "formats/Format.h"

#include "formats/GifRead.h"
#include "formats/GifWrite.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Ppm.h"
#include "formats/Ps.h"
#include "formats/Tiff.h"
#include "formats/Xbm.h"
#include "formats/Xpm.h"
#include "formats/Xwd.h"

#include <strings.h>

#include <cerrno>
#include <cstring>

namespace {

// Probing order of "Best Guess" and order of the browser's toggles. Rows of
// formats that are not built in are simply absent.
const ImageFormat formatTable[] = {
    {"Best Guess", FormatBestGuessRead, nullptr, nullptr},
    {"GIF Format", GifFileRead, GifFileWrite, GifFileTest},
    {"JPEG Format", JpegFileRead, JpegFileWrite, JpegFileTest},
    {"PNG Format", ReadPNG, PngFileWrite, PngFileTest},
    {"PNG (interlaced)", nullptr, PngFileWriteInterlaced, PngFileTest},
    {"PPM Format", PnmFileRead, PnmFileWrite, PnmFileTest},
    {"PS Format", nullptr, PsFileWrite, nullptr},
    {"TIFF Format", TiffFileRead, TiffFileWrite, TiffFileTest},
    {"XBM Format", XbmFileRead, XbmFileWrite, XbmFileTest},
    {"XPM Format", XpmFileRead, XpmFileWrite, XpmFileTest},
    {"XWD Format", XwdFileRead, XwdFileWrite, XwdFileTest},
};
constexpr int FORMAT_COUNT = sizeof formatTable / sizeof formatTable[0];
static_assert(FORMAT_COUNT == 11, "the table has 11 rows");

const char* lastDetectedFormat = nullptr;

const char* formatReaderNameList[FORMAT_COUNT + 1];
const char* formatWriterNameList[FORMAT_COUNT + 1];
bool readerNamesBuilt = false;
bool writerNamesBuilt = false;

}  // namespace

int FormatTableSize() { return FORMAT_COUNT; }

const ImageFormat* FormatTableRow(int index) {
  return index >= 0 && index < FORMAT_COUNT ? &formatTable[index] : nullptr;
}

const ImageFormat* FormatFindByName(const char* name) {
  if (!name) return nullptr;
  for (const ImageFormat& row : formatTable)
    if (strcasecmp(row.name, name) == 0) return &row;
  return nullptr;
}

const char* FormatName(const ImageFormat* format) { return format ? format->name : nullptr; }

ImageReadProc FormatReader(const ImageFormat* format) {
  FormatClearError();
  return format ? format->reader : FormatBestGuessRead;
}

ImageWriteProc FormatWriter(const ImageFormat* format) {
  FormatClearError();
  return format ? format->writer : GifFileWrite;
}

const char* const* FormatReaderNames() {
  if (!readerNamesBuilt) {
    int n = 0;
    for (const ImageFormat& row : formatTable)
      if (row.reader) formatReaderNameList[n++] = row.name;
    formatReaderNameList[n] = nullptr;
    readerNamesBuilt = true;
  }
  return formatReaderNameList;
}

const char* const* FormatWriterNames() {
  if (!writerNamesBuilt) {
    int n = 0;
    for (const ImageFormat& row : formatTable)
      if (row.writer) formatWriterNameList[n++] = row.name;
    formatWriterNameList[n] = nullptr;
    writerNamesBuilt = true;
  }
  return formatWriterNameList;
}

const char* FormatLastDetected() { return lastDetectedFormat; }

RasterImage* FormatBestGuessRead(const char* fileName) {
  errno = 0;
  // One look at the file first, so a missing file, a directory or a FIFO
  // gets its own message instead of "Unknown image format".
  FILE* probe = FormatOpenRegular(fileName);
  if (!probe) {
    int e = errno;
    FormatSetError("%s", e == EINVAL ? "not a regular file" : strerror(e));
    errno = e;
    return nullptr;
  }
  fclose(probe);
  for (const ImageFormat& row : formatTable) {
    if (!row.reader || !row.tester) continue;
    if (row.tester(fileName)) {
      lastDetectedFormat = row.name;
      return row.reader(fileName);
    }
  }
  // The file opened above, so whatever errno a tester left behind (libtiff
  // sets one for every file that is not TIFF) is no reason to show.
  errno = 0;
  FormatSetError("Unknown image format");
  return nullptr;
}

RasterImage* FileReadBestGuess(const char* fileName) {
  ImageReadProc read = FormatReader(FormatFindByName("Best Guess"));
  return read ? read(fileName) : nullptr;
}
