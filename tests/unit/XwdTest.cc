// XWD: the header and colour table written, round trips, dumps in the
// other byte order, packed pixels and refusals.
#include "FormatTestUtil.h"
#include "formats/Ppm.h"
#include "formats/Xwd.h"

namespace {

using namespace fmttest;

// Reads the most significant byte first whatever the host's order. The casts come before the
// shifts, since a byte promoted to int could be shifted into the sign bit.
uint32_t Be32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

void PutBe32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}

TEST(XwdWriter, BilevelHeaderAndColours) {
  ScratchDir dir;
  RasterImage* im = ImageCreateBilevel(10, 2);
  for (int i = 0; i < 20; i++) im->pixels[i] = static_cast<unsigned char>(i % 3 == 0);
  std::string path = dir.file("bw.xwd");
  ASSERT_EQ(WriteWith(XwdFileWrite, path, im), 0);
  Bytes b = ReadBytes(path);
  // The header is 100 bytes plus the 12 letters of the name and its terminator. Two colour entries
  // of 12 bytes follow, then two rows of two bytes.
  ASSERT_EQ(b.size(), 113u + 24 + 4);
  EXPECT_EQ(Be32(b, 0), 113u);
  EXPECT_EQ(Be32(b, 4), 7u);
  EXPECT_EQ(Be32(b, 12), 1u);  // depth
  EXPECT_EQ(Be32(b, 48), 2u);  // bytes per line
  EXPECT_EQ(Be32(b, 76), 2u);  // colours
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[100])), "Zembra Image");
  // netpbm's polarity, told truthfully by the table: entry 0 white, a set
  // bit black.
  EXPECT_EQ(Bytes(b.begin() + 113, b.begin() + 137),
            (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0,
                   0, 0, 0, 1, 0,    0,    0,    0,    0,    0,    7, 0}));
  // Row 0: pixels 0, 3, 6, 9 white (index 1), the others black.
  EXPECT_EQ(b[137], 0x6D);
  // Row 0 is packed with the highest bit first and black as 1: 0110 1101 is 0x6D, and pixels 8 and
  // 9 are 1 and 0, which gives 0x80.
  EXPECT_EQ(b[138], 0x80);
  RasterImage* back = XwdFileRead(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->mapSize, 2);
  // The file comes back as an ordinary map of two colours, not as a bilevel picture.
  EXPECT_FALSE(back->bilevelMap);
  // The indexes follow the file's table; the colours are what counts.
  EXPECT_TRUE(SamePixels(im, back));
  ImageRelease(back);
  ImageRelease(im);
}

TEST(XwdWriter, RgbHasNoColourEntries) {
  ScratchDir dir;
  RasterImage* im = MakeImage(Kind::Rgb, 3, 2);
  std::string path = dir.file("c.xwd");
  ASSERT_EQ(WriteWith(XwdFileWrite, path, im), 0);
  Bytes b = ReadBytes(path);
  // Six pixels of four bytes each follow the header directly, with no colour table between.
  ASSERT_EQ(b.size(), 113u + 24);
  EXPECT_EQ(Be32(b, 76), 0u);
  EXPECT_EQ(Be32(b, 44), 32u);
  EXPECT_EQ(Be32(b, 52), 4u);  // TrueColor
  // Each pixel starts with an unused byte, so red is the second.
  EXPECT_EQ(b[113], 0);
  EXPECT_EQ(b[114], im->pixels[0]);
  ImageRelease(im);
}

// One picture to write and read back. The fields also make up the name of the test.
struct XwdCase {
  Kind kind;
  int width, height;
};

class XwdRoundTrip : public ::testing::TestWithParam<XwdCase> {};

TEST_P(XwdRoundTrip, ReadsBackTheSamePixels) {
  ScratchDir dir;
  RasterImage* im = MakeImage(GetParam().kind, GetParam().width, GetParam().height);
  std::string path = dir.file("r.xwd");
  ASSERT_EQ(WriteWith(XwdFileWrite, path, im), 0);
  EXPECT_NE(XwdFileTest(path.c_str()), 0);
  // Reads through format detection and not through the XWD reader directly, so the file must also
  // be recognised as XWD.
  RasterImage* back = FileReadBestGuess(path.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_STREQ(FormatLastDetected(), "XWD Format");
  EXPECT_TRUE(SamePixels(im, back));
  ImageRelease(back);
  ImageRelease(im);
}

const XwdCase kXwdCases[] = {{Kind::Bilevel, 13, 7}, {Kind::Bilevel, 1, 1}, {Kind::Grey, 33, 17},
                             {Kind::SmallMap, 9, 9}, {Kind::Map256, 64, 3}, {Kind::Rgb, 129, 65}};

// GoogleTest wants unique names of letters, digits and underscores, so size and kind are joined
// without spaces or dashes.
std::string XwdCaseName(const ::testing::TestParamInfo<XwdCase>& info) {
  return std::string(KindName(info.param.kind)) + "_" + std::to_string(info.param.width) + "x" +
         std::to_string(info.param.height);
}
// Lets GoogleTest print a case by its name instead of as raw bytes. The index 0 is a filler that
// XwdCaseName does not read.
void PrintTo(const XwdCase& c, std::ostream* os) { *os << XwdCaseName({c, 0}); }

INSTANTIATE_TEST_SUITE_P(Xwd, XwdRoundTrip, ::testing::ValuesIn(kXwdCases), XwdCaseName);

TEST(XwdRoundTrip, LargeMapsUseSixteenBits) {
  ScratchDir dir;
  RasterImage* im = ImageCreateMapped(5, 3, 300);
  for (int i = 0; i < 300; i++) {
    // The low byte of the index goes to red and the high byte to green, so all 300 colours differ.
    im->mapColors[3 * i] = static_cast<unsigned char>(i);
    im->mapColors[3 * i + 1] = static_cast<unsigned char>(i >> 8);
    im->mapColors[3 * i + 2] = 3;
  }
  // With more than 256 colours the pixels are 16-bit indexes in the same buffer.
  uint16_t* p = reinterpret_cast<uint16_t*>(im->pixels);
  // The indexes reach 14 * 19 = 266. Cut to 8 bits that would be 10, whose green differs, so a
  // lost high byte shows up in the comparison.
  for (int i = 0; i < 15; i++) p[i] = static_cast<uint16_t>(i * 19);
  std::string path = dir.file("m.xwd");
  ASSERT_EQ(WriteWith(XwdFileWrite, path, im), 0);
  RasterImage* back = XwdFileRead(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->mapSize, 300);
  EXPECT_TRUE(SamePixels(im, back));
  ImageRelease(back);
  ImageRelease(im);
}

// A dump with the given header words (indexes as in the file) and data.
Bytes Dump(std::vector<uint32_t> words, const Bytes& rest, bool little = false) {
  Bytes b;
  for (uint32_t w : words) {
    // The flag sets the byte order of the header words only. The data after them is appended as it
    // is, so the caller has to encode colour entries and pixels to match.
    if (little)
      for (int s = 0; s < 32; s += 8) b.push_back(static_cast<unsigned char>(w >> s));
    else
      PutBe32(b, w);
  }
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

std::vector<uint32_t> Header(uint32_t depth, uint32_t w, uint32_t h, uint32_t unit, uint32_t bpp,
                             uint32_t bpl, uint32_t visual, uint32_t ncolors,
                             uint32_t byteOrder = 1, uint32_t bitOrder = 1) {
  // These are 25 words, so the header size of 100 leaves no room for a window name. Words 14 to 16
  // are the red, green and blue masks, and the unit serves as both the bitmap unit and the
  // padding.
  return {100,      7,       2,   depth, w,      h,        0,      byteOrder, unit,
          bitOrder, unit,    bpp, bpl,   visual, 0xFF0000, 0xFF00, 0xFF,      8,
          ncolors,  ncolors, w,   h,     0,      0,        0};
}

// Builds a 12-byte colour entry: the pixel value in 4 bytes, three 16-bit channels, a flag byte
// and a pad byte. The order must be that of the header it goes with.
Bytes Entry(uint32_t pixel, unsigned r, unsigned g, unsigned b, bool little = false) {
  Bytes e;
  auto put16 = [&](unsigned v) {
    if (little) {
      e.push_back(static_cast<unsigned char>(v));
      e.push_back(static_cast<unsigned char>(v >> 8));
    } else {
      e.push_back(static_cast<unsigned char>(v >> 8));
      e.push_back(static_cast<unsigned char>(v));
    }
  };
  if (little)
    for (int s = 0; s < 32; s += 8) e.push_back(static_cast<unsigned char>(pixel >> s));
  else
    PutBe32(e, pixel);
  put16(r), put16(g), put16(b);
  e.push_back(7);
  e.push_back(0);
  return e;
}

TEST(XwdReader, LittleEndianDumpsAndNibbles) {
  ScratchDir dir;
  std::string path = dir.file("le.xwd");
  Bytes colours;
  for (unsigned i = 0; i < 16; i++) {
    // Only the high byte of a channel survives reading. Entry 2 has red 0x2200 and blue 0xFF00 -
    // 0x200 = 0xFD00, which become 0x22 and 0xFD.
    Bytes e = Entry(i, i * 0x1100, 0x2200, 0xFF00 - i * 0x100, true);
    colours.insert(colours.end(), e.begin(), e.end());
  }
  Bytes data = colours;
  // Two pixels share a byte with the left one in the high half, so 0x12 gives 1 and 2. Each row of
  // four pixels takes two bytes.
  for (unsigned char v : {0x12, 0x34, 0x56, 0x78}) data.push_back(v);
  WriteBytes(path, Dump(Header(4, 4, 2, 8, 4, 2, 3, 16, 0, 1), data, true));
  // A header in the other byte order is not recognised by the file test, so guessing the format
  // finds nothing. Calling the XWD reader directly still works.
  EXPECT_EQ(XwdFileTest(path.c_str()), 0);
  RasterImage* guessed = FileReadBestGuess(path.c_str());
  EXPECT_EQ(guessed, nullptr);
  RasterImage* im = XwdFileRead(path.c_str());
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_EQ(im->mapSize, 16);
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(im->mapColors[3 * 2], 0x22);
  EXPECT_EQ(im->mapColors[3 * 2 + 2], 0xFD);
  ImageRelease(im);
}

TEST(XwdReader, TrueColorInUnitsOfBothOrders) {
  ScratchDir dir;
  std::string path = dir.file("tc.xwd");
  // 32-bit pixels, least significant byte first.
  Bytes data = {0x33, 0x22, 0x11, 0x00, 0x66, 0x55, 0x44, 0x00};
  // The header words are big-endian while byteOrder 0 describes the pixels, so the two orders are
  // independent. The bytes 33 22 11 00 form 0x00112233, which is red 0x11, green 0x22 and blue
  // 0x33.
  WriteBytes(path, Dump(Header(24, 2, 1, 32, 32, 8, 4, 0, 0, 0), data));
  RasterImage* im = XwdFileRead(path.c_str());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->mapSize, 0);
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 6), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
  ImageRelease(im);
}

// 16-bit pixels take their channels where the masks put them and widen
// each to 8 bits by repeating its bits: full scale is 255, never 248.
TEST(XwdReader, SixteenBitChannelsRepeatTheirBits) {
  ScratchDir dir;
  std::string path = dir.file("tc16.xwd");
  // In 0x8410 with 5, 6 and 5 bits, red is 10000 and widens to 10000100, 0x84, while green is
  // 100000 and widens to 10000010, 0x82. With 4 bits a channel the digit is doubled, so A becomes
  // 0xAA.
  const struct {
    uint32_t red, green, blue;
    std::vector<uint16_t> pixels;
    Bytes rgb;
  } cases[] = {
      {0xF800,
       0x07E0,
       0x001F,
       {0xFFFF, 0x0000, 0x8410, 0xF800},
       {255, 255, 255, 0, 0, 0, 0x84, 0x82, 0x84, 255, 0, 0}},
      {0x0F00,
       0x00F0,
       0x000F,
       {0x0A5F, 0x0100, 0x0001, 0x0FFF},
       {0xAA, 0x55, 0xFF, 0x11, 0, 0, 0, 0, 0x11, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.red);
    std::vector<uint32_t> h = Header(16, 4, 1, 16, 16, 8, 4, 0);
    // Replaces the 8-bit masks that Header puts in.
    h[14] = c.red, h[15] = c.green, h[16] = c.blue;
    Bytes data;
    for (uint16_t p : c.pixels) {
      data.push_back(static_cast<unsigned char>(p >> 8));
      data.push_back(static_cast<unsigned char>(p));
    }
    WriteBytes(path, Dump(h, data));
    FormatReader(nullptr);
    RasterImage* im = XwdFileRead(path.c_str());
    ASSERT_NE(im, nullptr) << FormatGetError();
    EXPECT_EQ(im->mapSize, 0);
    EXPECT_EQ(Bytes(im->pixels, im->pixels + 12), c.rgb);
    ImageRelease(im);
  }
}

TEST(XwdReader, RefusalsAndTruncation) {
  ScratchDir dir;
  std::string path = dir.file("bad.xwd");
  Bytes pixels(64, 0);
  std::vector<Bytes> cases = {
      Dump(Header(32, 2, 2, 32, 32, 8, 5, 0), pixels),        // depth 32
      Dump(Header(8, 2, 2, 12, 8, 2, 3, 0), pixels),          // unit 12
      Dump(Header(8, 2, 2, 8, 8, 2, 3, 4), Bytes(20, 0)),     // short colour table
      Dump(Header(8, 40000, 2, 8, 8, 40000, 0, 0), pixels),   // too wide
      Dump(Header(8, 4, 4, 8, 8, 4, 0, 0), Bytes(3, 0)),      // pixels end early
      Dump(Header(8, 2, 2, 8, 24, 6, 4, 0), pixels),          // 24 bits in 8-bit units
      Dump(Header(8, 2, 2, 8, 8, 0xFFFFFFFF, 0, 0), pixels),  // endless padding
      Bytes{0, 0, 0, 100, 0, 0, 0, 7},                        // short header
  };
  std::vector<uint32_t> badName = Header(8, 1, 1, 8, 8, 1, 0, 0);
  // Claims a header of 5000 bytes, far more than the 164 bytes the file has.
  badName[0] = 5000;
  cases.push_back(Dump(badName, pixels));
  // Visual class 3 takes its colours from the table, and here the table has no entries.
  std::vector<uint32_t> pseudoBare = Header(8, 2, 2, 8, 8, 2, 3, 0);
  cases.push_back(Dump(pseudoBare, pixels));
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(i);
    WriteBytes(path, cases[i]);
    FormatReader(nullptr);
    testing::internal::CaptureStderr();
    RasterImage* im = XwdFileRead(path.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(im, nullptr);
    ImageRelease(im);
    // A refusal has to leave a message as well as return null, also when the file merely ends
    // early.
    EXPECT_STRNE(FormatGetError(), "");
  }
}

TEST(XwdReader, PixelsBeyondTheTableAreClamped) {
  ScratchDir dir;
  std::string path = dir.file("c.xwd");
  Bytes data = Entry(0, 0, 0, 0);
  Bytes e = Entry(1, 0xFFFF, 0, 0);
  data.insert(data.end(), e.begin(), e.end());
  // The table has entries 0 and 1 only, so the third pixel, 200, points past its end.
  for (unsigned char v : {0, 1, 200, 1}) data.push_back(v);
  WriteBytes(path, Dump(Header(8, 4, 1, 8, 8, 4, 3, 2), data));
  RasterImage* im = XwdFileRead(path.c_str());
  ASSERT_NE(im, nullptr);
  // Checks that the indexes lie inside the table, not which entry the 200 was turned into.
  EXPECT_TRUE(ImageIndexesValid(im));
  ImageRelease(im);
}

}  // namespace
