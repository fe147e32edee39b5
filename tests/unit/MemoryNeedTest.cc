// The memory check before a read counts every byte a pixel that the read
// holds: an alpha channel's or a transparency plane's mask beside the
// colour, two-byte indexes of a large colour table. In a control group
// whose room holds what the check used to count but not what the read
// takes, the read is refused before it starts, rather than the group's
// limit ending the program halfway through; with room for all, it opens.
#include <png.h>
#include <tiffio.h>

#include <functional>
#include <string>
#include <vector>

#include "FormatTestUtil.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "formats/Xwd.h"

namespace {

using namespace fmttest;

const int kSide = 8192;  // 64 MiB a byte a pixel
const uint64_t kMiB = UINT64_C(1) << 20;

// A one-colour PNG of the colour type, written a row at a time.
bool WriteUniformPng(const std::string& path, int colorType, int samples) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kSide, kSide, 8, colorType, PNG_INTERLACE_NONE, 0, 0);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(kSide) * static_cast<size_t>(samples), 0xC0);
  for (int y = 0; y < kSide; y++) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

// A white G4 page with an opaque mask in its second directory.
bool WriteMaskedTiff(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  std::vector<unsigned char> row((kSide + 7) / 8, 0);
  bool ok = true;
  for (uint16_t photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MASK}) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kSide));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kSide));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(kSide));
    if (photometric == PHOTOMETRIC_MASK) std::fill(row.begin(), row.end(), 0xFF);
    for (int y = 0; y < kSide && ok; y++)
      ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) >= 0;
    ok = ok && TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  return ok;
}

void PutBe32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}

// A dump of one bit a pixel whose table has 300 colours: the picture takes
// two-byte indexes however few bits the file spends.
bool WriteWideTableXwd(const std::string& path) {
  const uint32_t side = kSide, colours = 300;
  const uint32_t header[25] = {100, 7, 2, 1, side, side,    0,       1,    8,    1, 8, 1, side / 8,
                               3,   0, 0, 0, 8,    colours, colours, side, side, 0, 0, 0};
  Bytes b;
  for (uint32_t w : header) PutBe32(b, w);
  for (uint32_t i = 0; i < colours; i++) {
    PutBe32(b, i);
    for (int c = 0; c < 3; c++) {
      b.push_back(static_cast<unsigned char>(i * (c + 1)));
      b.push_back(0);
    }
    b.push_back(7);
    b.push_back(0);
  }
  b.resize(b.size() + static_cast<size_t>(side) / 8 * side, 0x55);
  WriteBytes(path, b);
  return ReadBytes(path).size() == b.size();
}

struct NeedCase {
  const char* name;
  std::function<bool(const std::string&)> write;
  ImageReadProc reader;
  int counted;  // bytes a pixel the check once counted
  int held;     // bytes a pixel the read holds
};

void PrintTo(const NeedCase& c, std::ostream* os) { *os << c.name; }

const NeedCase kNeeds[] = {
    {"PngRgbAlpha",
     [](const std::string& p) { return WriteUniformPng(p, PNG_COLOR_TYPE_RGB_ALPHA, 4); }, ReadPNG,
     3, 4},
    {"PngGreyAlpha",
     [](const std::string& p) { return WriteUniformPng(p, PNG_COLOR_TYPE_GRAY_ALPHA, 2); }, ReadPNG,
     1, 2},
    {"TiffMask", WriteMaskedTiff, TiffFileRead, 1, 2},
    {"XwdTwoByteIndexes", WriteWideTableXwd, XwdFileRead, 1, 2},
};

class MemoryNeed : public ::testing::TestWithParam<NeedCase> {};

TEST_P(MemoryNeed, CheckCountsWhatTheReadHolds) {
  const NeedCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.file("need");
  ASSERT_TRUE(c.write(path));
  const uint64_t pixels = static_cast<uint64_t>(kSide) * kSide;
  // Between what was counted and what is held; then room for all twice over.
  const uint64_t shortRoom = pixels * static_cast<uint64_t>(c.counted + c.held) / 2;
  const uint64_t room = pixels * static_cast<uint64_t>(c.held) * 2 + 64 * kMiB;
  for (uint64_t limit : {shortRoom, room}) {
    SCOPED_TRACE(limit / kMiB);
    std::string message;
    ASSERT_TRUE(ReadInLimitedChild(path, &message, c.reader, limit, Bound::MemoryGroup))
        << "the reader ended the program: " << message;
    EXPECT_EQ(message,
              limit == shortRoom ? "Not enough memory for a 8192 x 8192 picture" : "an image");
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, MemoryNeed, ::testing::ValuesIn(kNeeds),
                         [](const ::testing::TestParamInfo<NeedCase>& i) { return i.param.name; });

}  // namespace
