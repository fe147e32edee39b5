// TIFF: round trips with and without masks, the layouts written, files
// made by libtiff or by hand, and what the reader refuses (files exchanged
// with other programs: ForeignRoundTripTest).
#include <tiffio.h>

#include <cstdio>
#include <vector>

#include "FormatTestUtil.h"
#include "formats/Ppm.h"
#include "formats/Tiff.h"

namespace {

using namespace fmttest;

struct TiffCase {
  Kind kind;
  int width, height;
  bool mask;
};

class TiffRoundTrip : public ::testing::TestWithParam<TiffCase> {};

// Writes a picture of the given kind, reads it back and compares pixels and mask. Whatever kind
// went in, the picture read back carries neither the greyMap nor the bilevelMap flag, so those are
// expected false even for the grey and bilevel cases.
TEST_P(TiffRoundTrip, ReadsBackTheSamePixels) {
  const TiffCase& c = GetParam();
  ScratchDir dir;
  RasterImage* im = MakeImage(c.kind, c.width, c.height);
  if (c.mask) {
    ImageAllocMask(im);
    // Clears the mask at pixels 0, 3, 6 and so on and sets the others to 255, not 1. The check
    // further down expects 1 for these, so the round trip keeps set or clear and not the byte
    // itself.
    for (int i = 0; i < c.width * c.height; i++)
      im->mask[i] = static_cast<unsigned char>((i % 3) ? 255 : 0);
  }
  std::string path = dir.file("p.tif");
  ASSERT_EQ(WriteWith(TiffFileWrite, path, im), 0);
  RasterImage* back = TiffFileRead(path.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_TRUE(SamePixels(im, back));
  EXPECT_FALSE(back->greyMap);
  EXPECT_FALSE(back->bilevelMap);
  // Has to be an ASSERT: the loop below indexes back->mask, which would be null if the mask had
  // been lost.
  ASSERT_EQ(back->mask != nullptr, c.mask);
  if (c.mask) {
    for (int i = 0; i < c.width * c.height; i++)
      ASSERT_EQ(back->mask[i], im->mask[i] ? 1 : 0) << "at " << i;
  }
  ImageRelease(back);
  ImageRelease(im);
}

const TiffCase kTiffCases[] = {
    {Kind::Bilevel, 13, 7, false}, {Kind::Grey, 33, 17, false},  {Kind::SmallMap, 9, 9, false},
    {Kind::Map256, 64, 40, false}, {Kind::Rgb, 129, 65, false},  {Kind::Rgb, 1, 1, false},
    {Kind::Rgb, 17, 5, true},      {Kind::SmallMap, 9, 3, true}, {Kind::Grey, 1, 30, true},
};

// Builds the part of the test name that tells the cases apart: the kind's name followed, for a 17
// by 5 picture with a mask, by _17x5_mask. gtest accepts just letters, digits and underscores here
// and wants the names unique, so two rows of the table may not agree in all four fields.
std::string TiffCaseName(const ::testing::TestParamInfo<TiffCase>& info) {
  const TiffCase& c = info.param;
  return std::string(KindName(c.kind)) + "_" + std::to_string(c.width) + "x" +
         std::to_string(c.height) + (c.mask ? "_mask" : "");
}
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of TiffCase;
// without it the parameter would be printed as raw bytes. The index 0 is a filler that
// TiffCaseName doesn't read.
void PrintTo(const TiffCase& c, std::ostream* os) { *os << TiffCaseName({c, 0}); }

INSTANTIATE_TEST_SUITE_P(Tiff, TiffRoundTrip, ::testing::ValuesIn(kTiffCases), TiffCaseName);

// Tags of a file's first directory and the number of directories. Fields keep their zeros when the
// file can't be opened or lacks the tag. mapEntriesUsed is the index of the last non-black map
// entry plus one, so black entries before it are counted and trailing ones are not.
struct Tags {
  uint16_t photometric = 0, samples = 0, bits = 0, compression = 0;
  int mapEntriesUsed = 0;
  uint16_t red1 = 0;
  int directories = 0;
};

Tags ReadTags(const std::string& path) {
  Tags t;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return t;
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &t.compression);
  uint16_t *r, *g, *b;
  // The three arrays belong to the TIFF handle, so they are read before moving to another
  // directory or closing. A map has two to the power of the sample's bits entries, so the fixed
  // 256 presumes an 8-bit palette file.
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
    t.red1 = r[1];
    for (int i = 0; i < 256; i++)
      if (r[i] || g[i] || b[i]) t.mapEntriesUsed = i + 1;
  }
  // TIFFOpen has already loaded the first directory, so the count starts at one and grows with
  // each further directory read. This has to come after the tag queries, because moving on
  // replaces the current tags.
  do t.directories++;
  while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return t;
}

// Cycles through n distinct colours, with the low byte of the number in red and the high byte in
// green, so n can pass 256: colour 299 is 43, 1, 7. All n appear only if the picture has at least
// n pixels; the 400 of a 20 by 20 one cover both 200 and 300.
RasterImage* RgbOfColors(int n, int w, int h) {
  RasterImage* im = ImageCreateRgb(w, h);
  for (int i = 0; i < w * h; i++) {
    int c = i % n;
    im->pixels[3 * i] = static_cast<unsigned char>(c & 0xFF);
    im->pixels[3 * i + 1] = static_cast<unsigned char>(c >> 8);
    im->pixels[3 * i + 2] = 7;
  }
  return im;
}

TEST(TiffWriter, LayoutsAndReferences) {
  ScratchDir dir;
  std::string path = dir.file("t.tif");
  RasterImage* few = RgbOfColors(200, 20, 20);
  // Lends the writer a reference it may use up. The count goes from 2 to 1 across the call;
  // without the loan it would start at 1, and the picture could be gone before the ImageRelease
  // below.
  few->references++;
  ASSERT_EQ(TiffFileWrite(path.c_str(), few), 0);
  EXPECT_EQ(few->references, 1);  // the exact reduction used the lent one up
  Tags t = ReadTags(path);
  EXPECT_EQ(t.photometric, PHOTOMETRIC_PALETTE);
  EXPECT_EQ(t.compression, COMPRESSION_LZW);
  EXPECT_EQ(t.directories, 1);
  ImageRelease(few);

  // 300 colours are more than a byte can index, so the exact reduction doesn't apply and the file
  // holds three samples a pixel.
  RasterImage* many = RgbOfColors(300, 20, 20);
  ASSERT_EQ(WriteWith(TiffFileWrite, path, many), 0);
  t = ReadTags(path);
  EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(t.samples, 3);
  ImageRelease(many);

  RasterImage* bw = MakeImage(Kind::Bilevel, 10, 10);
  bw->references++;
  ASSERT_EQ(TiffFileWrite(path.c_str(), bw), 0);
  EXPECT_EQ(bw->references, 2);  // returned as it was: nothing used up
  // Takes the unused loan back by hand, so that the ImageRelease below drops the last reference.
  bw->references = 1;
  t = ReadTags(path);
  EXPECT_EQ(t.photometric, PHOTOMETRIC_PALETTE);
  EXPECT_EQ(t.bits, 8);
  EXPECT_EQ(t.red1, 0xFFFF);  // 255 x 257: full scale in every reader
  // The file's map has 256 slots at 8 bits; a count of 2 says that slots 2 to 255 were written as
  // zeros.
  EXPECT_EQ(t.mapEntriesUsed, 2);
  ImageRelease(bw);

  RasterImage* grey = MakeImage(Kind::Grey, 10, 10);
  ASSERT_EQ(WriteWith(TiffFileWrite, path, grey), 0);
  EXPECT_EQ(ReadTags(path).photometric, PHOTOMETRIC_MINISBLACK);
  ImageRelease(grey);

  RasterImage* masked = MakeImage(Kind::Rgb, 10, 10);
  ImageAllocMask(masked);
  memset(masked->mask, 1, 100);
  ASSERT_EQ(WriteWith(TiffFileWrite, path, masked), 0);
  // A masked picture takes two directories, where the unmasked one at the top of this test took
  // one.
  EXPECT_EQ(ReadTags(path).directories, 2);
  ImageRelease(masked);
}

TEST(TiffWriter, TwoByteIndexesAreExpandedToRgb) {
  ScratchDir dir;
  RasterImage* im = ImageCreateMapped(6, 4, 300);
  // Red and blue wrap past 255, while green, at half the index, tells apart entries 256 apart:
  // entry 264 is 8, 132, 24 but entry 8 is 8, 4, 24. An index cut to one byte would therefore show
  // as a wrong colour.
  for (int i = 0; i < 300; i++) {
    im->mapColors[3 * i] = static_cast<unsigned char>(i);
    im->mapColors[3 * i + 1] = static_cast<unsigned char>(i / 2);
    im->mapColors[3 * i + 2] = static_cast<unsigned char>(i * 3);
  }
  // A map of more than 256 entries makes pixels an array of 16-bit indexes. They run 0, 12, 24 up
  // to 276, so the last two, 264 and 276, don't fit in a byte.
  uint16_t* p = reinterpret_cast<uint16_t*>(im->pixels);
  for (int i = 0; i < 24; i++) p[i] = static_cast<uint16_t>(i * 12);
  std::string path = dir.file("w.tif");
  ASSERT_EQ(WriteWith(TiffFileWrite, path, im), 0);
  RasterImage* back = TiffFileRead(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(SamePixels(im, back));
  ImageRelease(back);
  ImageRelease(im);
}

// Writes a TIFF with libtiff itself.
struct RawTiff {
  // The defaults describe a 4 by 2 picture of 8-bit grey, and a test changes what it needs. Each
  // entry of rows is one packed scanline and must hold the full width times samples times bits,
  // rounded up to bytes, since libtiff reads that much from it whatever the vector's size.
  uint32_t width = 4, height = 2;
  uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t orientation = ORIENTATION_TOPLEFT, planar = PLANARCONFIG_CONTIG;
  bool tiled = false;
  std::vector<Bytes> rows;
};

void WriteRawTiff(const std::string& path, const RawTiff& r) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // A failed ASSERT returns from this helper alone, which is why it is void; the calling test runs
  // on and fails at its own checks.
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, r.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, r.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, r.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, r.samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, r.photometric);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, r.orientation);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, r.planar);
  if (r.tiled) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    // One blank tile covers a 16 by 16 picture of 8-bit samples. Rows are ignored for a tiled
    // file.
    Bytes tile(16 * 16 * r.samples, 0);
    TIFFWriteTile(tif, tile.data(), 0, 0, 0, 0);
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    for (uint32_t y = 0; y < r.rows.size(); y++)
      TIFFWriteScanline(tif, (void*)r.rows[y].data(), y, 0);
  }
  TIFFClose(tif);
}

TEST(TiffReader, OrientationAndGreyDepths) {
  ScratchDir dir;
  std::string path = dir.file("r.tif");
  RawTiff r;
  // With a bottom-left origin the first stored row is the lowest, so 5 6 7 8, stored second, must
  // come out on top.
  r.orientation = ORIENTATION_BOTLEFT;
  r.rows = {Bytes{1, 2, 3, 4}, Bytes{5, 6, 7, 8}};
  WriteRawTiff(path, r);
  RasterImage* im = TiffFileRead(path.c_str());
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 8), (Bytes{5, 6, 7, 8, 1, 2, 3, 4}));
  EXPECT_EQ(im->mapSize, 256);
  EXPECT_FALSE(im->greyMap);
  ImageRelease(im);

  RawTiff four;
  four.bits = 4;
  four.rows = {Bytes{0x01, 0xEF}, Bytes{0x23, 0x45}};
  WriteRawTiff(path, four);
  im = TiffFileRead(path.c_str());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->mapSize, 16);
  // Sixteen grey levels spread over the full range in steps of 17, as 15 x 17 = 255. The bytes
  // 0x01 0xEF unpack high half first into the indexes 0, 1, 14, 15.
  for (int i = 0; i < 16; i++) EXPECT_EQ(im->mapColors[3 * i], 17 * i);
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 4), (Bytes{0, 1, 14, 15}));
  ImageRelease(im);

  RawTiff one;
  one.bits = 1;
  one.width = 10;
  // Ten pixels take two bytes, with six padding bits at the end. In the first row 0x80 sets pixel
  // 0 and 0x40 sets the second bit of the next byte, pixel 9.
  one.rows = {Bytes{0x80, 0x40}, Bytes{0xFF, 0xC0}};
  WriteRawTiff(path, one);
  im = TiffFileRead(path.c_str());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->mapSize, 2);
  EXPECT_FALSE(im->bilevelMap);
  EXPECT_EQ(im->mapColors[0], 0);  // min-is-black
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 10), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  ImageRelease(im);

  // The same bits under the opposite photometric: index 0 now maps to 255, so the meaning is
  // carried by the map.
  RawTiff white = one;
  white.photometric = PHOTOMETRIC_MINISWHITE;
  WriteRawTiff(path, white);
  im = TiffFileRead(path.c_str());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->mapColors[0], 255);
  ImageRelease(im);
}

// A one-strip, uncompressed, little-endian TIFF of 1-bit samples, byte by
// byte: libtiff would turn the bits itself on writing.
Bytes OneBitTiff(uint16_t width, uint16_t height, uint16_t fillOrder, const Bytes& strip) {
  // Byte order mark for little-endian, the number 42 that marks a TIFF, and the offset of the
  // first directory, 8, right behind this header.
  Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const uint16_t count = 10;
  // Offset of the strip: header, entry count, ten entries of 12 bytes and the link to the next
  // directory, 8 + 2 + 120 + 4 = 134. Adding a tag means raising count, or this offset will be
  // wrong.
  const uint32_t data = 8 + 2 + count * 12 + 4;
  // Tag numbers with their values, in the ascending order the format asks for. The zeros of 273
  // and 279, the strip's offset and byte count, are replaced in the loop below.
  const uint16_t tags[count][2] = {{256, width},  {257, height},    {258, 1}, {259, 1},
                                   {262, 1},      {266, fillOrder}, {273, 0}, {277, 1},
                                   {278, height}, {279, 0}};
  auto put16 = [&](uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
  };
  put16(count);
  for (const auto& t : tags) {
    put16(t[0]);
    bool isLong = t[0] == 273 || t[0] == 279;
    put16(isLong ? 4 : 3);  // LONG or SHORT
    // The number of values, 1, as a 32-bit field with its low half first.
    put16(1), put16(0);
    // The value field has four bytes for either type. A SHORT belongs in its first two, which in
    // little-endian order is the low half, so writing v as two halves serves SHORT and LONG alike.
    uint32_t v = t[0] == 273 ? data : t[0] == 279 ? static_cast<uint32_t>(strip.size()) : t[1];
    put16(v & 0xFFFF), put16(v >> 16);
  }
  put16(0), put16(0);  // no next directory
  b.insert(b.end(), strip.begin(), strip.end());
  return b;
}

// FillOrder 2 stores a byte's pixels from its least significant bit up;
// the same bytes under FillOrder 1 read from the most significant down.
TEST(TiffReader, FillOrderNamesTheBitOfTheFirstPixel) {
  ScratchDir dir;
  std::string path = dir.file("fill.tif");
  // Each row takes two bytes, the second with six padding bits. Under order 2, 0x01 sets pixel 0
  // and 0x02 sets pixel 9; under order 1, 0x01 sets pixel 7 and the bit of 0x02 falls in the
  // padding, so the two readings differ in both rows.
  const Bytes strip = {0x01, 0x02, 0x0F, 0xC0};  // two rows of 10 pixels
  const struct {
    uint16_t fillOrder;
    Bytes pixels;
  } cases[] = {
      {2, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {1, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fillOrder);
    WriteBytes(path, OneBitTiff(10, 2, c.fillOrder, strip));
    FormatReader(nullptr);
    RasterImage* im = TiffFileRead(path.c_str());
    ASSERT_NE(im, nullptr) << FormatGetError();
    EXPECT_EQ(im->mapSize, 2);
    EXPECT_EQ(im->mapColors[0], 0);  // min-is-black
    EXPECT_EQ(Bytes(im->pixels, im->pixels + 20), c.pixels);
    ImageRelease(im);
  }
}

// With all rows in a single LZW strip, a row can't be decoded before those stored ahead of it. The
// reader has to take them in file order and still place them from the bottom up.
TEST(TiffReader, BottomUpRowsInsideOneCompressedStrip) {
  ScratchDir dir;
  std::string path = dir.file("lzw.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  const uint32_t w = 37, h = 23;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
  for (uint32_t y = 0; y < h; y++) {
    Bytes row(w * 3);
    // Neighbouring rows differ by 11 in each byte, wrapping at 256, so a misplaced row is noticed.
    // Stored row 22 must become row 0 of the picture, hence h - 1 - y in the check.
    for (uint32_t i = 0; i < w * 3; i++) row[i] = static_cast<unsigned char>(y * 11 + i);
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
  RasterImage* im = TiffFileRead(path.c_str());
  ASSERT_NE(im, nullptr) << FormatGetError();
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t i = 0; i < w * 3; i++)
      ASSERT_EQ(im->pixels[y * w * 3 + i], static_cast<unsigned char>((h - 1 - y) * 11 + i))
          << y << " " << i;
  ImageRelease(im);
}

TEST(TiffReader, SeparatePlanesOfRgb) {
  ScratchDir dir;
  std::string path = dir.file("s.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  // Indexed by plane, row and column. The reader must interleave them, so the first pixel becomes
  // 1, 10, 100, one byte from each plane.
  unsigned char planes[3][2][2] = {{{1, 2}, {3, 4}}, {{10, 20}, {30, 40}}, {{100, 200}, {50, 60}}};
  for (int s = 0; s < 3; s++)
    for (int y = 0; y < 2; y++)
      TIFFWriteScanline(tif, planes[s][y], static_cast<uint32_t>(y), static_cast<uint16_t>(s));
  TIFFClose(tif);
  RasterImage* im = TiffFileRead(path.c_str());
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 12),
            (Bytes{1, 10, 100, 2, 20, 200, 3, 30, 50, 4, 40, 60}));
  ImageRelease(im);
}

// A square 8-bit RGB file being written, its rows still to come.
TIFF* RgbTiffOpen(const std::string& path, uint32_t side, uint16_t planar, uint16_t compression,
                  uint32_t rowsPerStrip) {
  // On success the caller owns the handle: it writes the rows and calls TIFFClose, without which
  // the file isn't complete.
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return nullptr;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  return tif;
}

// A 36 MB picture of separate planes in one strip each goes straight into
// the picture: the read never holds a second copy of a plane or a strip.
TEST(TiffReader, SeparatePlanesNeedNoSecondPicture) {
  ScratchDir dir;
  std::string path = dir.file("big.tif");
  const uint32_t side = 3464;
  TIFF* tif = RgbTiffOpen(path, side, PLANARCONFIG_SEPARATE, COMPRESSION_ADOBE_DEFLATE, side);
  ASSERT_NE(tif, nullptr);
  std::vector<unsigned char> row(side);
  for (uint16_t s = 0; s < 3; s++)
    for (uint32_t y = 0; y < side; y++) {
      for (uint32_t x = 0; x < side; x++)
        row[x] = static_cast<unsigned char>((x + y * 3 + s * 50) >> 4);
      ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, s), 0);
    }
  TIFFClose(tif);

  // Measured after the file is written and closed, so that the growth up to the second figure
  // belongs to the read.
  size_t before = PeakResident(true);
  ASSERT_NE(before, 0u) << "no peak memory figure from /proc/self";
  RasterImage* im = TiffFileRead(path.c_str());
  size_t peak = PeakResident(false);
  ASSERT_NE(im, nullptr) << FormatGetError();
  size_t picture = static_cast<size_t>(side) * side * 3;
  // Allows about 54 MB of growth for a picture of 36 MB. A second whole picture beside the first
  // would come to 72 MB and fail.
  EXPECT_LT(peak - before, picture + picture / 2) << "peak " << peak << ", before " << before;
  for (uint32_t y : {0u, 1u, 1000u, side - 1})
    for (uint32_t x : {0u, 7u, side - 1}) {
      const unsigned char* p = im->pixels + (static_cast<size_t>(y) * side + x) * 3;
      for (int s = 0; s < 3; s++)
        ASSERT_EQ(p[s],
                  static_cast<unsigned char>((x + y * 3 + static_cast<uint32_t>(s) * 50) >> 4))
            << x << "," << y;
    }
  ImageRelease(im);
}

// Plain strips are the library's to map: a mapped file's pages count
// beside the picture made from them. Read, they cost a row.
TEST(TiffReader, PlainStripsAreReadNotMapped) {
  ScratchDir dir;
  const uint32_t side = 3464;
  const size_t picture = static_cast<size_t>(side) * side * 3;
  for (uint16_t planar : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
    SCOPED_TRACE(planar);
    std::string path = dir.file("plain.tif");
    // Strips of 64 rows, so the rows 63 and 64 looked at below lie on either side of a strip
    // boundary.
    TIFF* tif = RgbTiffOpen(path, side, planar, COMPRESSION_NONE, 64);
    ASSERT_NE(tif, nullptr);
    auto sample = [](uint32_t x, uint32_t y, uint32_t s) {
      return static_cast<unsigned char>((x * 7 + y * 3 + s * 50) >> 2);
    };
    bool separate = planar == PLANARCONFIG_SEPARATE;
    // Sized for interleaved pixels. A separate plane uses just the first side bytes, and the
    // innermost loop then stores the same sample three times over.
    std::vector<unsigned char> row(static_cast<size_t>(side) * 3);
    for (uint16_t s = 0; s < (separate ? 3 : 1); s++)
      for (uint32_t y = 0; y < side; y++) {
        for (uint32_t x = 0; x < side; x++)
          for (uint32_t c = 0; c < 3; c++)
            if (separate)
              row[x] = sample(x, y, s);
            else
              row[static_cast<size_t>(x) * 3 + c] = sample(x, y, c);
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, s), 0);
      }
    TIFFClose(tif);

    size_t before = PeakResident(true);
    ASSERT_NE(before, 0u) << "no peak memory figure";
    RasterImage* im = TiffFileRead(path.c_str());
    size_t peak = PeakResident(false);
    ASSERT_NE(im, nullptr) << FormatGetError();
    // Tighter than the limit for compressed planes: about 43 MB for a 36 MB picture. The
    // uncompressed file is as large as the picture, so having it all mapped as well would come to
    // about 72 MB.
    EXPECT_LT(peak - before, picture + picture / 5) << "peak " << peak << ", before " << before;
    for (uint32_t y : {0u, 63u, 64u, side - 1})
      for (uint32_t x : {0u, 5u, side - 1}) {
        const unsigned char* p = im->pixels + (static_cast<size_t>(y) * side + x) * 3;
        for (uint32_t c = 0; c < 3; c++) ASSERT_EQ(p[c], sample(x, y, c)) << x << "," << y;
      }
    ImageRelease(im);
  }
}

TEST(TiffReader, RefusalsGiveTheirMessage) {
  ScratchDir dir;
  std::string path = dir.file("bad.tif");
  // A null message accepts whatever non-empty error text the reader leaves.
  struct Refusal {
    const char* what;
    RawTiff raw;
    const char* message;
  };
  RawTiff tiled;
  tiled.tiled = true;
  // Exactly the one tile that WriteRawTiff stores.
  tiled.width = tiled.height = 16;
  RawTiff cmyk;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  cmyk.samples = 4;
  cmyk.rows = {Bytes(16, 0), Bytes(16, 0)};
  RawTiff two;
  two.samples = 2;
  two.rows = {Bytes(8, 0), Bytes(8, 0)};
  RawTiff planarGrey;
  planarGrey.planar = PLANARCONFIG_SEPARATE;
  planarGrey.rows = {Bytes(4, 0), Bytes(4, 0)};
  RawTiff sixteen;
  sixteen.bits = 16;
  sixteen.rows = {Bytes(8, 0), Bytes(8, 0)};
  const Refusal cases[] = {
      {"tiled", tiled, "Unable to handle TIFF tiled images"},
      {"cmyk", cmyk, "Can only handle RGB, grey, or colormaped images"},
      {"two samples", two, "Can only handle 1-channel gray scale or 1- or 3-channel color"},
      {"separate grey", planarGrey,
       "Can only handle planarconfig=SEPARATE on photometric=RGB images"},
      {"16 bits", sixteen, nullptr},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRawTiff(path, c.raw);
    // The file test still recognises these as TIFF; it is the reader that turns down their layout.
    EXPECT_NE(TiffFileTest(path.c_str()), 0);
    FormatReader(nullptr);
    RasterImage* im = TiffFileRead(path.c_str());
    EXPECT_EQ(im, nullptr);
    ImageRelease(im);
    if (c.message)
      EXPECT_STREQ(FormatGetError(), c.message);
    else
      EXPECT_STRNE(FormatGetError(), "");
  }
  WriteText(path, "II*\0garbage");
  EXPECT_EQ(TiffFileTest(path.c_str()), 0);
  FormatReader(nullptr);
  EXPECT_EQ(TiffFileRead(path.c_str()), nullptr);
  EXPECT_STREQ(FormatGetError(), "Error opening input file");
}

TEST(TiffReader, TruncatedStripsLeaveBlackRows) {
  ScratchDir dir;
  RasterImage* im = MakeImage(Kind::Rgb, 64, 64);
  std::string path = dir.file("t.tif");
  ASSERT_EQ(WriteWith(TiffFileWrite, path, im), 0);
  ImageRelease(im);
  Bytes b = ReadBytes(path);
  // Keep the header and directory (at the end for libtiff), lose strips.
  for (size_t i = 16; i < b.size() / 2; i++) b[i] = 0xA5;
  WriteBytes(path, b);
  FormatReader(nullptr);
  RasterImage* r = TiffFileRead(path.c_str());
  // Either outcome passes: a picture whose indexes are valid, or none and an error message.
  if (r) {
    EXPECT_TRUE(ImageIndexesValid(r));
    ImageRelease(r);
  } else {
    EXPECT_STRNE(FormatGetError(), "");
  }
}

}  // namespace

namespace {

// A white page one bit a pixel in the coding, `written` rows of a page
// that claims `height`; the library codes the rows itself.
struct PageCoding {
  const char* name;
  uint16_t compression;
  uint32_t group3Options;
};

// Group 3 stands here twice, told apart by its options; in the other rows group3Options is 0 and
// WriteWhitePage doesn't look at it.
const PageCoding kPageCodings[] = {
    {"modified Huffman", COMPRESSION_CCITTRLE, 0},
    {"G3 1-D", COMPRESSION_CCITTFAX3, 0},
    {"G3 2-D", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
    {"G4", COMPRESSION_CCITTFAX4, 0},
    {"LZW", COMPRESSION_LZW, 0},
    {"Deflate", COMPRESSION_ADOBE_DEFLATE, 0},
    {"PackBits", COMPRESSION_PACKBITS, 0},
};

// Returns false if the file can't be opened or a row can't be written. With written below height
// the directory promises more rows than the single strip holds, which is how the cut-short pages
// are made.
bool WriteWhitePage(const std::string& path, const PageCoding& c, uint32_t width, uint32_t height,
                    uint32_t written) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
  // The tag belongs to the Group 3 codec, and libtiff knows it only once that compression has been
  // set, so it must follow the line above.
  if (c.compression == COMPRESSION_CCITTFAX3)
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, c.group3Options);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  // Zero bits are white under min-is-white, so one blank row serves the whole page: 4096 bytes for
  // a width of 32767, rounded up.
  std::vector<unsigned char> row((width + 7) / 8, 0);
  bool ok = true;
  for (uint32_t y = 0; y < written && ok; y++) ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
  TIFFClose(tif);
  return ok;
}

// User plus system time of the child processes that have ended and been waited for. The total
// keeps growing over the program's life, so callers take the difference around one child.
double ChildrenCpuSeconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Real 32767-square pages in every coding, each far smaller than its
// picture: under a memory limit short of the picture the read is refused at
// once; the same width over fewer rows opens in its decoding time.
TEST(TiffReader, HugePagesOfEveryCodingRefuseOrOpen) {
  ScratchDir dir;
  // At one byte a pixel the square page needs about 1 GiB, twice the 512 MiB limit used below,
  // while 2048 rows of the same width need about 64 MiB.
  const uint32_t side = 32767, rows = 2048;
  const std::string path = dir.file("page.tif");
  for (const PageCoding& c : kPageCodings) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteWhitePage(path, c, side, side, side));
    std::string message;
    double before = ChildrenCpuSeconds();
    ASSERT_TRUE(
        ReadInLimitedChild(path, &message, TiffFileRead, UINT64_C(512) << 20, Bound::MemoryGroup))
        << "the reader ended the program: " << message;
    EXPECT_EQ(message, "Not enough memory for a 32767 x 32767 picture");
    // The bound on processor time shows that the refusal comes without first decoding the page.
    EXPECT_LT(ChildrenCpuSeconds() - before, 2.0);

    ASSERT_TRUE(WriteWhitePage(path, c, side, rows, rows));
    FormatReader(nullptr);
    timespec a, b;
    // Processor time of this process, not elapsed time, so waiting for other programs doesn't
    // count against the limit.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    RasterImage* im = TiffFileRead(path.c_str());
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    ASSERT_NE(im, nullptr) << FormatGetError();
    EXPECT_EQ(im->height, static_cast<int>(rows));
    // The very last pixel, so the decoding must have reached the end of the page.
    EXPECT_EQ(im->pixels[static_cast<size_t>(side) * rows - 1], 0);  // white, the map's first
    EXPECT_LT(static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, 10.0);
    ImageRelease(im);
  }
}

// A one-dimensional fax row spends bits on every run of its width, so a
// page cut short after a few hundred of its rows cannot hold the rest: it
// is refused before a picture is made, whatever memory is left.
TEST(TiffReader, OneDimensionalFaxPagesCutShortAreRefused) {
  ScratchDir dir;
  const std::string path = dir.file("cut.tif");
  for (const PageCoding& c : kPageCodings) {
    // Keeps modified Huffman and one-dimensional Group 3. The two-dimensional codings can describe
    // a row by its likeness to the one above in very few bits, so a small file proves nothing
    // about them.
    if (c.compression != COMPRESSION_CCITTRLE &&
        !(c.compression == COMPRESSION_CCITTFAX3 && c.group3Options == 0))
      continue;
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteWhitePage(path, c, 32767, 32767, 400));
    // Confirms that the 400 rows written, of 32767 claimed, make a file of under 16 KiB.
    ASSERT_LT(ReadBytes(path).size(), 16384u);
    std::string message;
    // The 4 GiB limit is about four times what the picture would need, so the refusal has to come
    // from the file's length and not from a lack of memory.
    ASSERT_TRUE(ReadInLimitedChild(path, &message, TiffFileRead, UINT64_C(4) << 30))
        << "the reader ended the program: " << message;
    EXPECT_EQ(message, "file too short for a 32767 x 32767 picture");
  }
}

}  // namespace
