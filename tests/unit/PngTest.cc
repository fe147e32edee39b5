// PNG: round trips through both writers, the colour types chosen, the
// chunks written and damaged files.
#include <png.h>
#include <zlib.h>

#include <ctime>

#include "FormatTestUtil.h"
#include "formats/Png.h"
#include "formats/Ppm.h"
#include "image/Reduce.h"

namespace {

using namespace fmttest;

// One round trip: a kind of picture, its size and the writer to use. A nonzero `interlaced`
// selects PngFileWriteInterlaced.
struct PngCase {
  Kind kind;
  int width, height;
  int interlaced;
};

// Adds no members: it exists to carry the PngCase parameter, so tests share nothing through it.
class PngRoundTrip : public ::testing::TestWithParam<PngCase> {};

// The picture goes out through one of the two writers and comes back through ReadPNG. The pictures
// have no alpha, so the one read back must have no mask. Both records belong to the test and are
// released at its end.
TEST_P(PngRoundTrip, ReadsBackTheSamePixels) {
  const PngCase& c = GetParam();
  ScratchDir dir;
  RasterImage* im = MakeImage(c.kind, c.width, c.height);
  std::string path = dir.file("pic.png");
  ASSERT_EQ(WriteWith(c.interlaced ? PngFileWriteInterlaced : PngFileWrite, path, im), 0);
  RasterImage* back = ReadPNG(path.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_TRUE(SamePixels(im, back));
  EXPECT_EQ(back->mask, nullptr);
  ImageRelease(back);
  ImageRelease(im);
}

// The odd sizes matter for packed samples and for Adam7. Thirteen bilevel pixels fill one byte and
// five bits of a second. The 1 x 1 picture has pixels in the first Adam7 pass alone, and at width
// 3 the second pass, which starts at column 4, is empty.
const PngCase kPngCases[] = {
    {Kind::Bilevel, 13, 7, 0}, {Kind::Bilevel, 1, 1, 1},  {Kind::Grey, 33, 17, 0},
    {Kind::Grey, 5, 300, 1},   {Kind::SmallMap, 9, 9, 0}, {Kind::SmallMap, 31, 2, 1},
    {Kind::Map256, 64, 40, 0}, {Kind::Map256, 3, 5, 1},   {Kind::Rgb, 129, 65, 0},
    {Kind::Rgb, 7, 11, 1},
};

// Google Test accepts letters, digits and underscores in these names and wants them unique within
// the suite. {Grey, 5, 300, 1} gets a name ending in "_5x300_adam7".
std::string PngCaseName(const ::testing::TestParamInfo<PngCase>& info) {
  const PngCase& c = info.param;
  return std::string(KindName(c.kind)) + "_" + std::to_string(c.width) + "x" +
         std::to_string(c.height) + (c.interlaced ? "_adam7" : "");
}
// Google Test finds this by argument-dependent lookup and uses it in failure messages in place of
// a dump of the struct's bytes. The index 0 is a filler, since PngCaseName reads just the
// parameter.
void PrintTo(const PngCase& c, std::ostream* os) { *os << PngCaseName({c, 0}); }

INSTANTIATE_TEST_SUITE_P(Png, PngRoundTrip, ::testing::ValuesIn(kPngCases), PngCaseName);

// Chunks of a PNG file: type and data.
struct Chunk {
  std::string type;
  Bytes data;
};

// Walks the chunks from byte 8, just past the signature. A chunk takes 12 bytes besides its data:
// 4 of length, 4 of type, 4 of CRC. The CRC is skipped, not checked, and the walk ends quietly at
// the first chunk that does not fit in the file.
std::vector<Chunk> Chunks(const Bytes& b) {
  std::vector<Chunk> out;
  size_t i = 8;
  while (i + 12 <= b.size()) {
    // The length is big-endian. The bytes are widened before the shift because a top byte of 0x80
    // or more shifted by 24 would not fit an int.
    size_t n = static_cast<size_t>(b[i]) << 24 | static_cast<size_t>(b[i + 1]) << 16 |
               static_cast<size_t>(b[i + 2]) << 8 | b[i + 3];
    if (i + 12 + n > b.size()) break;
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(&b[i + 4]), 4);
    c.data.assign(b.begin() + static_cast<long>(i) + 8, b.begin() + static_cast<long>(i + 8 + n));
    out.push_back(c);
    i += 12 + n;
  }
  return out;
}

// Returns the first chunk of that type, or null if there is none. The pointer leads into the
// caller's vector, so the vector must outlive it and stay unchanged.
const Chunk* Find(const std::vector<Chunk>& chunks, const char* type) {
  for (const Chunk& c : chunks)
    if (c.type == type) return &c;
  return nullptr;
}

// An RGB picture of exactly n colours.
RasterImage* RgbOfColors(int n, int w, int h) {
  // The colour number is split over red and green: 299 becomes red 43, green 1. The count is exact
  // as long as w * h is at least n and n is at most 65536; 300 colours fit the 400 pixels of a 20
  // x 20 picture.
  RasterImage* im = ImageCreateRgb(w, h);
  for (int i = 0; i < w * h; i++) {
    int c = i % n;
    im->pixels[3 * i] = static_cast<unsigned char>(c & 0xFF);
    im->pixels[3 * i + 1] = static_cast<unsigned char>(c >> 8);
    im->pixels[3 * i + 2] = 7;
  }
  return im;
}

struct LayoutCase {
  const char* what;
  int colors;  // 0: bilevel picture
  // Colour type and depth as IHDR stores them: type 3 is a palette, type 2 is RGB. A
  // paletteEntries of 0 means that no PLTE chunk is expected.
  int colorType, depth, paletteEntries;
};

// Up to 256 colours an RGB picture is written with a palette, at a depth that suits the count: 3
// colours need 2 bits, 200 need 8. With 300 colours it stays RGB. The pixels must survive the
// reduction, so each file is also read back and compared.
TEST(PngWriter, ChoosesColourTypeAndDepth) {
  const LayoutCase cases[] = {
      {"200 colours", 200, 3, 8, 200},
      {"3 colours", 3, 3, 2, 3},
      {"300 colours", 300, 2, 8, 0},
      {"black and white", 0, 3, 1, 2},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    RasterImage* im = c.colors ? RgbOfColors(c.colors, 20, 20) : MakeImage(Kind::Bilevel, 20, 20);
    std::string path = dir.file("x.png");
    // Lends the writer a reference of its own. Without it, a writer that drops one reference would
    // free the picture that the test still compares and releases.
    im->references++;
    ASSERT_EQ(PngFileWrite(path.c_str(), im), 0);
    // The exact reduction used up the lent reference when it made a copy.
    EXPECT_EQ(im->references, c.colors > 0 && c.colors <= 256 ? 1 : 2);
    // Sets the count back to one whichever path the writer took, so the single release at the end
    // of the loop frees the picture.
    im->references = 1;
    std::vector<Chunk> chunks = Chunks(ReadBytes(path));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].type, "IHDR");
    // IHDR's data holds the width in bytes 0 to 3, the height in 4 to 7, the depth in 8, the
    // colour type in 9 and the interlace method in 12.
    EXPECT_EQ(chunks[0].data[8], c.depth);
    EXPECT_EQ(chunks[0].data[9], c.colorType);
    const Chunk* plte = Find(chunks, "PLTE");
    // A palette entry is three bytes, so 600 bytes of PLTE make 200 entries. A missing chunk
    // counts as 0.
    EXPECT_EQ(plte ? static_cast<int>(plte->data.size()) / 3 : 0, c.paletteEntries);
    RasterImage* back = ReadPNG(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(SamePixels(im, back));
    ImageRelease(back);
    ImageRelease(im);
  }
}

// Both writers get the same picture. The ancillary chunks are looked up in the plain file; the
// interlaced one is checked for its interlace method alone.
TEST(PngWriter, WritesGammaTimeAndSoftware) {
  ScratchDir dir;
  RasterImage* im = MakeImage(Kind::SmallMap, 8, 8);
  std::string plain = dir.file("a.png"), laced = dir.file("b.png");
  ASSERT_EQ(WriteWith(PngFileWrite, plain, im), 0);
  ASSERT_EQ(WriteWith(PngFileWriteInterlaced, laced, im), 0);
  std::vector<Chunk> chunks = Chunks(ReadBytes(plain));
  const Chunk* gama = Find(chunks, "gAMA");
  ASSERT_NE(gama, nullptr);
  EXPECT_EQ(gama->data, (Bytes{0, 0, 0xAF, 0xC8}));  // 45000
  EXPECT_NE(Find(chunks, "tIME"), nullptr);
  const Chunk* text = Find(chunks, "tEXt");
  ASSERT_NE(text, nullptr);
  std::string t(text->data.begin(), text->data.end());
  // A tEXt chunk separates keyword and text with a zero byte. The explicit length 29 (8 + 1 + 20)
  // carries the string past that byte; without it the expected value would end at "Software".
  EXPECT_EQ(t, std::string("Software\0Zembra Dorv/2 980606", 29));
  std::vector<Chunk> laceChunks = Chunks(ReadBytes(laced));
  EXPECT_EQ(chunks[0].data[12], 0);
  EXPECT_EQ(laceChunks[0].data[12], 1);
  ImageRelease(im);
}

// The presence of a mask is what makes the writer refuse. The old file must keep its bytes after
// the failure, so the target may not be emptied before the picture is known to be writable.
TEST(PngWriter, RefusesMaskedPicturesAndKeepsTheOldFile) {
  ScratchDir dir;
  std::string path = dir.file("keep.png");
  WriteText(path, "old contents");
  RasterImage* im = MakeImage(Kind::Rgb, 6, 6);
  ImageAllocMask(im);
  // One mask byte per pixel: 6 x 6 = 36.
  memset(im->mask, 1, 36);
  testing::internal::CaptureStderr();
  EXPECT_EQ(WriteWith(PngFileWrite, path, im), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("WritePNG:  sorry, can't write alpha images yet\n"), std::string::npos);
  Bytes b = ReadBytes(path);
  EXPECT_EQ(std::string(b.begin(), b.end()), "old contents");
  ImageRelease(im);
}

// A map of 300 colours takes two bytes per index, hence 4 x 4 x 2 = 32 bytes of pixels and 300 x 3
// = 900 bytes of map. A PNG palette ends at 256 entries. The failed write must leave no file under
// the target's name.
TEST(PngWriter, TwoByteIndexesFail) {
  ScratchDir dir;
  RasterImage* im = ImageCreateMapped(4, 4, 300);
  memset(im->mapColors, 9, 900);
  memset(im->pixels, 0, 32);
  testing::internal::CaptureStderr();
  EXPECT_EQ(WriteWith(PngFileWrite, dir.file("big.png"), im), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(access(dir.file("big.png").c_str(), F_OK), 0);
  ImageRelease(im);
}

// Writes a PNG with libpng itself: any colour type, depth and rows.
void WriteRawPng(const std::string& path, int w, int h, int colorType, int depth,
                 const std::vector<Bytes>& rows, int paletteSize = 0, bool interlace = false) {
  // Rows must already be packed as PNG stores them: several samples to a byte below 8 bits, the
  // high byte first at 16. The ASSERT returns from this helper alone, not from the test that
  // called it.
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where setjmp then yields nonzero. The write
  // structures and the file are released before the test carries on with a recorded failure.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng refused the test file";
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, colorType,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, 0, 0);
  // The palette has to be set before png_write_info, which writes PLTE. The caller keeps
  // paletteSize within the 256 entries of the array.
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color pal[256];
    for (int i = 0; i < paletteSize; i++)
      pal[i] = {static_cast<png_byte>(i * 40), static_cast<png_byte>(i * 3), 200};
    png_set_PLTE(png, info, pal, paletteSize);
  }
  png_write_info(png, info);
  std::vector<png_bytep> ptrs;
  // libpng takes pointers to non-const rows. They point into the caller's vectors, which must live
  // until the image is written. png_write_image makes the Adam7 passes over these full rows
  // itself.
  for (const Bytes& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, ptrs.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

// Below 8 bits, grey samples become indexes into a map with one entry per level, spread evenly
// over 0 to 255. The steps are 255 / 3 = 85 (0x55) for two bits and 255 / 15 = 17 for four.
TEST(PngReader, GreyDepthsGiveTheirMaps) {
  ScratchDir dir;
  std::string path = dir.file("g.png");
  // Two-bit grey: the samples 0..3 packed four to a byte.
  WriteRawPng(path, 4, 1, PNG_COLOR_TYPE_GRAY, 2, {Bytes{0x1B}});
  RasterImage* im = ReadPNG(path.c_str());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->mapSize, 4);
  EXPECT_EQ(im->bytesPerPixel, 1);
  EXPECT_FALSE(im->greyMap);
  EXPECT_EQ(Bytes(im->mapColors, im->mapColors + 12),
            (Bytes{0, 0, 0, 0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 0xFF}));
  // 0x1B is 00 01 10 11 in binary, and the leftmost pixel takes the highest bits.
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 4), (Bytes{0, 1, 2, 3}));
  ImageRelease(im);

  WriteRawPng(path, 2, 1, PNG_COLOR_TYPE_GRAY, 4, {Bytes{0x0F}});
  im = ReadPNG(path.c_str());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->mapSize, 16);
  EXPECT_EQ(im->mapColors[3 * 15], 255);
  EXPECT_EQ(im->mapColors[3 * 1], 17);
  ImageRelease(im);

  // The top three bits of 0x40 are 0, 1, 0, and the five below them are padding. Index 1 is white,
  // as sample 1 is in the file.
  WriteRawPng(path, 3, 1, PNG_COLOR_TYPE_GRAY, 1, {Bytes{0x40}});
  im = ReadPNG(path.c_str());
  ASSERT_NE(im, nullptr);
  EXPECT_TRUE(im->bilevelMap);
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 3), (Bytes{0, 1, 0}));
  ImageRelease(im);
}

TEST(PngReader, SixteenBitGreyIsStrippedWithOneLine) {
  ScratchDir dir;
  std::string path = dir.file("g16.png");
  // Two big-endian samples per row: 0x1234 and 0xFFFF, then 0 and 0x8000. The reader keeps the
  // high bytes. The file is interlaced, yet the note must come out once, not once per pass.
  WriteRawPng(path, 2, 2, PNG_COLOR_TYPE_GRAY, 16,
              {Bytes{0x12, 0x34, 0xFF, 0xFF}, Bytes{0, 0, 0x80, 0}}, 0, true);
  testing::internal::CaptureStderr();
  RasterImage* im = ReadPNG(path.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(err, "ReadPNG:  stripping 16-bit grayscale image to 8 bits\n");
  // The note stays readable through FormatGetError although the read succeeded, so a non-empty
  // text there does not by itself mean failure.
  EXPECT_STREQ(FormatGetError(), "Stripping 16-bit grayscale image to 8 bits");
  EXPECT_TRUE(im->greyMap);
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 4), (Bytes{0x12, 0xFF, 0, 0x80}));
  ImageRelease(im);
}

// The RGB file prints a line as well as setting the message. For the two kinds with alpha `line`
// is empty, which demands that nothing reach stderr.
TEST(PngReader, SixteenBitColourIsStrippedWithItsNote) {
  struct Case {
    int colorType, samples;
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {PNG_COLOR_TYPE_RGB, 3, "Stripping 48-bit RGB image to 24 bits",
       "ReadPNG:  stripping 48-bit RGB image to 24 bits\n"},
      {PNG_COLOR_TYPE_RGB_ALPHA, 4, "Stripping 64-bit RGBA image to 32 bits", ""},
      {PNG_COLOR_TYPE_GRAY_ALPHA, 2, "Stripping 32-bit gray+alpha image to 16 bits", ""},
  };
  ScratchDir dir;
  std::string path = dir.file("c16.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes row;
    for (int x = 0; x < 2; x++)
      for (int s = 0; s < c.samples; s++) {
        row.push_back(static_cast<unsigned char>(0x10 * (x + 1) + s));  // high byte
        // The low byte tells dropping from rounding: 0x10EE rounded to 8 bits would give 0x11,
        // while the test expects 0x10.
        row.push_back(0xEE);                                            // low byte, dropped
      }
    WriteRawPng(path, 2, 1, c.colorType, 16, {row});
    FormatReader(nullptr);
    testing::internal::CaptureStderr();
    RasterImage* im = ReadPNG(path.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(err, c.line);
    EXPECT_STREQ(FormatGetError(), c.text);
    // Four or three samples hold three colour values, two hold one grey value. Any alpha is the
    // last sample: in the second RGBA pixel the colours are 0x20 to 0x22 and the mask gets 0x23.
    int colour = c.samples >= 3 ? 3 : 1;
    for (int x = 0; x < 2; x++) {
      for (int s = 0; s < colour; s++) EXPECT_EQ(im->pixels[x * colour + s], 0x10 * (x + 1) + s);
      if (c.samples == 4 || c.samples == 2) {
        ASSERT_NE(im->mask, nullptr);
        EXPECT_EQ(im->mask[x], 0x10 * (x + 1) + c.samples - 1);
      }
    }
    ImageRelease(im);
  }
}

// Alpha is copied into the mask unscaled, and the colour under it is kept as stored: the pixel
// with alpha 0 still reads 1, 2, 3.
TEST(PngReader, AlphaGoesToTheMask) {
  ScratchDir dir;
  std::string path = dir.file("a.png");
  WriteRawPng(path, 2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {Bytes{1, 2, 3, 0, 4, 5, 6, 200}});
  RasterImage* im = ReadPNG(path.c_str());
  ASSERT_NE(im, nullptr);
  ASSERT_NE(im->mask, nullptr);
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 6), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Bytes(im->mask, im->mask + 2), (Bytes{0, 200}));
  ImageRelease(im);
  WriteRawPng(path, 2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {Bytes{9, 255, 10, 0}});
  im = ReadPNG(path.c_str());
  ASSERT_NE(im, nullptr);
  ASSERT_NE(im->mask, nullptr);
  EXPECT_TRUE(im->greyMap);
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 2), (Bytes{9, 10}));
  EXPECT_EQ(Bytes(im->mask, im->mask + 2), (Bytes{255, 0}));
  ImageRelease(im);
}

// Pictures with alpha are read into the record and its mask alone, one
// row at a time, whether the file is interlaced or not.
TEST(PngReader, AlphaNeedsNoSecondPicture) {
  struct AlphaCase {
    int colorType, samples;
    bool interlace;
  };
  const AlphaCase cases[] = {{PNG_COLOR_TYPE_RGB_ALPHA, 4, false},
                             {PNG_COLOR_TYPE_RGB_ALPHA, 4, true},
                             {PNG_COLOR_TYPE_GRAY_ALPHA, 2, false},
                             {PNG_COLOR_TYPE_GRAY_ALPHA, 2, true}};
  // RGBA at this size holds 16,320,000 bytes, so a second copy would far exceed the quarter of
  // 4,080,000 allowed below.
  const int w = 2400, h = 1700;
  for (const AlphaCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "samples " << c.samples << (c.interlace ? ", interlaced" : ""));
    ScratchDir dir;
    std::string path = dir.file("alpha.png");
    {
      // The rows live in this inner block so that they are gone before the memory baseline is
      // taken.
      std::vector<Bytes> rows(h, Bytes(static_cast<size_t>(w) * c.samples));
      for (int y = 0; y < h; y++)
        for (size_t i = 0; i < rows[y].size(); i++)
          rows[y][i] = static_cast<unsigned char>((i * 7 + y * 13) ^ (i >> 5));
      WriteRawPng(path, w, h, c.colorType, 8, rows, 0, c.interlace);
    }
    size_t before = PeakResident(true);
    ASSERT_NE(before, 0u) << "no peak memory figure from /proc/self";
    RasterImage* im = ReadPNG(path.c_str());
    size_t peak = PeakResident(false);
    ASSERT_NE(im, nullptr) << FormatGetError();
    ASSERT_NE(im->mask, nullptr);
    // The colour samples and the mask together take one byte per sample, which is what the
    // finished record has to hold.
    const size_t held = static_cast<size_t>(w) * h * c.samples;
    EXPECT_LT(peak - before, held + held / 4) << "peak " << peak << ", before " << before;
    const size_t colour = static_cast<size_t>(c.samples - 1);
    size_t bad = 0;
    for (int y = 0; y < h; y++)
      for (size_t x = 0; x < static_cast<size_t>(w); x++) {
        const size_t at = static_cast<size_t>(y) * w + x;
        // k runs up to and including `colour`: the values below it come from the pixels, the last
        // one from the mask. The expected value is computed again with the formula that filled the
        // rows.
        for (size_t k = 0; k <= colour; k++) {
          size_t i = x * c.samples + k;
          unsigned char want = static_cast<unsigned char>((i * 7 + y * 13) ^ (i >> 5));
          unsigned char got = k < colour ? im->pixels[at * colour + k] : im->mask[at];
          // The count rises on mismatches alone, because && stops first. The first one is reported
          // with its place, and the others show up in the total.
          if (got != want && bad++ == 0)
            ADD_FAILURE() << "first at " << x << "," << y << " sample " << k;
        }
      }
    EXPECT_EQ(bad, 0u);
    ImageRelease(im);
  }
}

TEST(PngReader, PaletteIndexBeyondThePaletteIsRefused) {
  ScratchDir dir;
  std::string path = dir.file("p.png");
  // libpng writes what it is given; index 5 of a 2-entry palette.
  WriteRawPng(path, 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {Bytes{1, 5}}, 2);
  testing::internal::CaptureStderr();
  RasterImage* im = ReadPNG(path.c_str());
  testing::internal::GetCapturedStderr();
  // Two outcomes pass: a null result with a message, or a picture whose indexes all lie within its
  // map. An index past the map's end must not get out.
  if (im) {
    EXPECT_TRUE(ImageIndexesValid(im));
    ImageRelease(im);
  } else {
    EXPECT_STRNE(FormatGetError(), "");
  }
}

TEST(PngReader, DamagedFilesGiveTheirMessage) {
  ScratchDir dir;
  RasterImage* im = MakeImage(Kind::Rgb, 40, 30);
  std::string good = dir.file("good.png");
  ASSERT_EQ(WriteWith(PngFileWrite, good, im), 0);
  ImageRelease(im);
  Bytes b = ReadBytes(good);
  struct Damage {
    const char* what;
    Bytes bytes;
    // The expected start of the message. With null, any non-empty message will do.
    const char* message;
  };
  Bytes truncated(b.begin(), b.begin() + static_cast<long>(b.size()) / 2);
  Bytes badCrc = b;
  // Signature 8, length 4, type 4 and IHDR data 13 add up to 29, the first byte of the CRC.
  badCrc[29] ^= 0xFF;  // IHDR's CRC
  Bytes huge = b;
  // The width sits in bytes 16 to 19, and 0x9C40 is 40000. The CRC is not recomputed, so the
  // header is wrong in two ways and the case names no particular message.
  huge[16] = 0, huge[17] = 0, huge[18] = 0x9C, huge[19] = 0x40;  // width 40000
  Bytes sigOnly(b.begin(), b.begin() + 8);
  Bytes badData = b;
  std::string text(b.begin(), b.end());
  size_t idat = text.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  // The data starts 4 bytes after the type name, so this flips its seventh byte, beyond the
  // two-byte zlib header. The chunk's CRC no longer matches either.
  badData[idat + 10] ^= 0xFF;
  // The library's own words, not one text for every failure; a damaged
  // stream is named by its chunk, then zlib's reason.
  const Damage cases[] = {
      {"truncated", truncated, "Read Error"},    {"bad crc", badCrc, "IHDR: CRC error"},
      {"bad data", badData, "IDAT: "},           {"width 40000", huge, nullptr},
      {"signature only", sigOnly, "Read Error"},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::string path = dir.file("bad.png");
    WriteBytes(path, d.bytes);
    FormatReader(nullptr);
    testing::internal::CaptureStderr();
    RasterImage* r = ReadPNG(path.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, nullptr);
    ImageRelease(r);
    std::string message = FormatGetError();
    if (d.message) {
      EXPECT_EQ(message.substr(0, strlen(d.message)), d.message) << message;
    }
    EXPECT_NE(message, "");
  }
  FormatReader(nullptr);
  EXPECT_EQ(ReadPNG(dir.file("missing.png").c_str()), nullptr);
  EXPECT_STREQ(FormatGetError(), "Error opening input file");
}

// A chunk as the file holds it: length, type, data, CRC.
void PutChunk(Bytes& b, const char* type, const Bytes& data, uint32_t claimed = 0) {
  // A `claimed` of 0 stands for the real size. Any other value goes into the length field while
  // the data stays as short as it is.
  uint32_t length = claimed ? claimed : static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    b.push_back(static_cast<unsigned char>(length >> shift));
  // The CRC covers type and data but not the length, so it starts here. The address is taken after
  // the inserts, which may move the buffer.
  size_t start = b.size();
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), data.begin(), data.end());
  uLong crc = crc32(0, b.data() + start, static_cast<uInt>(b.size() - start));
  for (int shift = 24; shift >= 0; shift -= 8)
    b.push_back(static_cast<unsigned char>(crc >> shift));
}

// A white 1 x 1 grey picture with `extra` between its header and its data.
Bytes PngAround(const Bytes& extra) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(b, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
  b.insert(b.end(), extra.begin(), extra.end());
  // One row: filter type 0, then the sample. `size` goes in as the buffer's capacity and comes
  // back as the packed length, to which the buffer is then cut.
  Bytes row = {0, 0xFF}, packed(64);
  uLongf size = packed.size();
  compress(packed.data(), &size, row.data(), row.size());
  packed.resize(size);
  PutChunk(b, "IDAT", packed);
  PutChunk(b, "IEND", {});
  return b;
}

// Ancillary chunks that the reader has no use for cost it nothing: neither a
// length claimed far past the file's end nor compressed text that unpacks to
// hundreds of megabytes makes it take memory or time.
TEST(PngReader, UnusedChunksCostNothing) {
  // Eight MiB of one letter pack extremely well, so a small file can hold a hundred of them: 800
  // MiB if unpacked, against the 64 MiB passed as the limit below.
  Bytes text(8 << 20, 'a');
  Bytes packed(compressBound(text.size()));
  uLongf size = packed.size();
  compress2(packed.data(), &size, text.data(), text.size(), 9);
  packed.resize(size);
  const struct {
    const char* name;
    Bytes file;
    bool opens;
  } cases[] = {
      {"text chunk claiming 2 GiB", PngAround([] {
         Bytes b;
         // The chunk claims 16 bytes less than 2 GiB, so the image data behind it counts as part
         // of the text and no picture can be found.
         PutChunk(b, "tEXt", {'k', 0, 'v'}, 0x7FFFFFF0);
         return b;
       }()),
       false},
      {"100 compressed texts of 8 MiB", PngAround([&packed] {
         // A zTXt chunk is the keyword, a zero byte, compression method 0 and the zlib stream.
         // iCCP has the same layout, with the profile's name in front.
         Bytes b, data = {'k', 0, 0};
         data.insert(data.end(), packed.begin(), packed.end());
         for (int i = 0; i < 100; i++) PutChunk(b, "zTXt", data);
         return b;
       }()),
       true},
      {"profile of 8 MiB", PngAround([&packed] {
         Bytes b, data = {'p', 0, 0};
         data.insert(data.end(), packed.begin(), packed.end());
         PutChunk(b, "iCCP", data);
         return b;
       }()),
       true},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("chunks.png");
    WriteBytes(path, c.file);
    std::string message;
    // The read runs in a child process first, so a reader that dies there fails this assertion and
    // leaves the test program running.
    ASSERT_TRUE(ReadInLimitedChild(path, &message, ReadPNG, UINT64_C(64) << 20))
        << "the reader ended the program";
    if (c.opens)
      EXPECT_EQ(message, "an image");
    else
      EXPECT_NE(message, "an image");
    FormatReader(nullptr);
    timespec a, b;
    // Processor time of this process is measured, not elapsed time, so a busy machine does not
    // fail the test.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    ImageRelease(ReadPNG(path.c_str()));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    // The nanosecond difference may be negative; the seconds make up for it. From 1.9 s to 2.1 s
    // it is 1 - 0.8 = 0.2.
    EXPECT_LT(static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9, 0.5)
        << c.file.size() << " bytes";
  }
}

TEST(PngTester, ChecksTheSignature) {
  ScratchDir dir;
  RasterImage* im = MakeImage(Kind::Grey, 3, 3);
  // The misleading suffix shows that detection goes by content: both the tester and the guess must
  // see a PNG.
  std::string path = dir.file("named.gif");
  ASSERT_EQ(WriteWith(PngFileWrite, path, im), 0);
  ImageRelease(im);
  EXPECT_NE(PngFileTest(path.c_str()), 0);
  RasterImage* guessed = FileReadBestGuess(path.c_str());
  ASSERT_NE(guessed, nullptr);
  EXPECT_STREQ(FormatLastDetected(), "PNG Format");
  ImageRelease(guessed);
  // Four of the signature's eight bytes are not enough, and a file that does not exist counts as
  // no match.
  WriteBytes(dir.file("short"), Bytes{0x89, 'P', 'N', 'G'});
  EXPECT_EQ(PngFileTest(dir.file("short").c_str()), 0);
  EXPECT_EQ(PngFileTest(dir.file("none").c_str()), 0);
}

}  // namespace
