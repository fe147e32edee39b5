// GIF reader and writer: exact bytes of what we write, files built by hand
// for what we read, and every malformed file's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "FormatTestUtil.h"
#include "formats/Format.h"
#include "formats/GifRead.h"
#include "formats/GifWrite.h"

using namespace fmttest;

namespace {

// Drives the GIF writer and reader through real files in a scratch directory made afresh for each
// test. Writer tests save a picture, then check the raw bytes at computed offsets or read the file
// back and compare colours. Reader tests build a file with BuildGif, sometimes cut it and append a
// hand-packed code stream, then check indexes, colour table or error message. Write and Read reuse
// fixed file names, so a later call replaces the earlier file but not the bytes already returned.
// Pictures are counted by reference, and each test releases what it made or read.
class Gif : public ::testing::Test {
 protected:
  // Goes through WriteWith, which lends the writer one reference and restores the count, so the
  // caller still owns the picture and can compare it later. The check is EXPECT because gtest's
  // ASSERT macros cannot be used in a function that returns a value; after a failure the bytes of
  // whatever file exists still come back.
  Bytes Write(RasterImage* im) {
    std::string path = dir.file("out.gif");
    EXPECT_EQ(WriteWith(GifFileWrite, path, im), 0) << FormatGetError();
    return ReadBytes(path);
  }
  // Returns null when the reader refuses the bytes. Otherwise the caller owns the picture and must
  // release it.
  RasterImage* Read(const Bytes& b) {
    std::string path = dir.file("in.gif");
    WriteBytes(path, b);
    FormatReader(FormatFindByName("GIF Format"));
    return GifFileRead(path.c_str());
  }
  ScratchDir dir;
};

// --- writer ---

TEST_F(Gif, BilevelPictureHeader) {
  RasterImage* im = MakeImage(Kind::Bilevel, 3, 2);
  Bytes b = Write(im);
  ImageRelease(im);
  // Fatal on purpose: the checks below index up to b[31].
  ASSERT_GE(b.size(), 32u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF87a");
  EXPECT_EQ(b[6], 3);
  EXPECT_EQ(b[7], 0);
  EXPECT_EQ(b[8], 2);
  EXPECT_EQ(b[10], 0x80);  // one bit per pixel
  EXPECT_EQ(b[11], 0);
  EXPECT_EQ(b[12], 0);
  const unsigned char table[6] = {0, 0, 0, 255, 255, 255};
  // The six signature bytes and seven screen descriptor bytes put the colour table at 13. Two
  // entries of three bytes end it at 19, where the ten-byte image descriptor starts.
  EXPECT_EQ(Bytes(b.begin() + 13, b.begin() + 19), Bytes(table, table + 6));
  // Comma, left 0, top 0, width 3, height 2, each as a low byte then a high byte, and flags 0 for
  // no local table and no interlace.
  const unsigned char descriptor[10] = {',', 0, 0, 0, 0, 3, 0, 2, 0, 0};
  EXPECT_EQ(Bytes(b.begin() + 19, b.begin() + 29), Bytes(descriptor, descriptor + 10));
  EXPECT_EQ(b[29], 2);  // initial code size at least 2
  // 3-bit codes: the clear code 4 comes first.
  EXPECT_EQ(b[31] & 7, 4);
  // A zero-length sub-block ends the image data, and the semicolon ends the file.
  EXPECT_EQ(b[b.size() - 2], 0);
  EXPECT_EQ(b[b.size() - 1], ';');
}

TEST_F(Gif, OnePixelGivesClearPixelEnd) {
  RasterImage* im = MakeImage(Kind::SmallMap, 1, 1);
  im->pixels[0] = 3;
  Bytes b = Write(im);
  ImageRelease(im);
  // 5 colours: 3 bits, an 8-entry table; data after the code size byte.
  EXPECT_EQ(b[10], 0x80 | (2 << 4) | 2);
  // 13 header bytes, 24 table bytes and the 10-byte descriptor put the code size byte at 47.
  size_t codeSizeAt = 13 + 8 * 3 + 10;
  EXPECT_EQ(b[codeSizeAt], 3);
  // With code size 3 the clear code is 8 and the end code 9, so one pixel of value 3 gives exactly
  // these three codes.
  EXPECT_EQ(LzwCodes(b, codeSizeAt + 1, 3), (std::vector<int>{8, 3, 9}));
  // Codes are packed low bits first: 8 | 3 << 4 is 0x38, and 9 is left alone in the second byte.
  // The leading 2 is the sub-block length, the 0 its terminator.
  const unsigned char tail[] = {2, 0x38, 0x09, 0, ';'};  // 4-bit codes
  EXPECT_EQ(Bytes(b.begin() + codeSizeAt + 1, b.end()), Bytes(tail, tail + 5));
}

TEST_F(Gif, ThreeColoursGetAFourEntryTableEndingInBlack) {
  RasterImage* im = ImageCreateMapped(3, 1, 3);
  const unsigned char map[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  memcpy(im->mapColors, map, 9);
  for (int i = 0; i < 3; i++) im->pixels[i] = static_cast<unsigned char>(i);
  Bytes b = Write(im);
  RasterImage* back = Read(b);
  ASSERT_NE(back, nullptr);
  // Three colours need 2 bits, stored as 1 in both the resolution bits (0x10) and the table size
  // bits, which gives a table of 4.
  EXPECT_EQ(b[10], 0x80 | 0x10 | 1);
  // The table starts at 13 and three used entries take 9 bytes, so 22 to 24 are the padding entry.
  EXPECT_EQ(Bytes(b.begin() + 22, b.begin() + 25), Bytes({0, 0, 0}));
  // The reader takes its map size from the file's table, so the picture comes back with 4 entries
  // though it was made with 3. SamePixels compares colours, not maps, and is not disturbed.
  EXPECT_EQ(back->mapSize, 4);
  EXPECT_TRUE(SamePixels(im, back));
  ImageRelease(back);
  ImageRelease(im);
}

TEST_F(Gif, EightBitsPerPixelFlags) {
  RasterImage* im = MakeImage(Kind::Map256, 16, 16);
  for (int i = 0; i < 256; i++) im->pixels[i] = static_cast<unsigned char>(i);
  Bytes b = Write(im);
  ImageRelease(im);
  // 0x80 for a global table, plus 7 (8 bits less one) in the resolution bits and again in the size
  // bits: 0x80 | 0x70 | 0x07.
  EXPECT_EQ(b[10], 0xF7);
}

TEST_F(Gif, SubBlocksAre254BytesButTheLast) {
  RasterImage* im = MakeImage(Kind::Map256, 200, 200);
  Bytes b = Write(im);
  ImageRelease(im);
  // The trailing 1 skips the code size byte, so i starts on the first sub-block's length byte and
  // hops from length to length until the zero.
  size_t i = 13 + 256 * 3 + 10 + 1;
  std::vector<int> sizes;
  while (i < b.size() && b[i] != 0) {
    sizes.push_back(b[i]);
    i += b[i] + 1;
  }
  ASSERT_GT(sizes.size(), 2u);
  for (size_t k = 0; k + 1 < sizes.size(); k++) EXPECT_EQ(sizes[k], 254) << k;
  EXPECT_LE(sizes.back(), 254);
  // i rests on the zero terminator, so exactly that byte and the trailer may remain.
  EXPECT_EQ(i + 2, b.size());  // terminator, trailer
}

TEST_F(Gif, FullTableSendsAClearAndStartsAgain) {
  // Noise fills the 4096 codes quickly.
  RasterImage* im = ImageCreateGrey(256, 64);
  unsigned seed = 7;
  for (int i = 0; i < 256 * 64; i++) {
    seed = seed * 1103515245u + 12345u;
    im->pixels[i] = static_cast<unsigned char>(seed >> 16);
  }
  Bytes b = Write(im);
  size_t codeSizeAt = 13 + 256 * 3 + 10;
  ASSERT_EQ(b[codeSizeAt], 8);
  std::vector<int> codes = LzwCodes(b, codeSizeAt + 1, 8);
  // clear, then 4096 - 258 codes that each add an entry, then the next
  // pixel string and a clear at 12 bits.
  ASSERT_GT(codes.size(), 3842u);
  EXPECT_EQ(codes[0], 256);
  for (size_t k = 1; k < 3840; k++) ASSERT_NE(codes[k], 256) << k;
  // Codes start at 258, so 3838 of them fill the table at indexes 1 to 3838. Index 3839 is the one
  // further pixel string, which puts the clear at 3840.
  EXPECT_EQ(codes[3840], 256);
  RasterImage* back = Read(b);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(SamePixels(im, back));
  ImageRelease(back);
  ImageRelease(im);
}

TEST_F(Gif, WriterUsesUpOneReference) {
  for (Kind kind : {Kind::Bilevel, Kind::SmallMap, Kind::Map256, Kind::Rgb}) {
    SCOPED_TRACE(KindName(kind));
    RasterImage* im = MakeImage(kind, 5, 5);
    // Calls the writer directly, not through WriteWith, because that helper would restore the
    // count and hide what is tested here.
    im->references = 2;  // the caller's and the lent one
    EXPECT_EQ(GifFileWrite(dir.file("r.gif").c_str(), im), 0);
    EXPECT_EQ(im->references, 1);
    ImageRelease(im);
  }
}

TEST_F(Gif, FailedWriteLeavesTheOldFile) {
  std::string path = dir.file("keep.gif");
  WriteText(path, "old");
  RasterImage* im = MakeImage(Kind::SmallMap, 4, 4);
  im->references = 2;
  // The directory does not exist, so the file cannot be created. The lent reference must be used
  // up on this path too, or a caller would leak the picture after an error.
  EXPECT_EQ(GifFileWrite(dir.file("missing/x.gif").c_str(), im), 1);
  EXPECT_EQ(im->references, 1);
  EXPECT_STRNE(FormatGetError(), "");
  ImageRelease(im);
  EXPECT_EQ(ReadBytes(path), Bytes({'o', 'l', 'd'}));
}

// --- reader ---

TEST_F(Gif, ReadsAHandBuiltFile) {
  GifLayout s;
  s.width = 3;
  s.height = 2;
  s.globalBits = 2;
  s.pixels = {0, 1, 2, 3, 2, 1};
  RasterImage* im = Read(BuildGif(s));
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_EQ(im->mapSize, 4);
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 6), Bytes({0, 1, 2, 3, 2, 1}));
  // Bytes 9 to 11 are entry 3, which BuildGif fills as (3*10, 255-3, 3).
  EXPECT_EQ(Bytes(im->mapColors + 9, im->mapColors + 12), Bytes({30, 252, 3}));
  ImageRelease(im);
}

// Writers that leave an index past a short table still give a picture:
// such pixels take entry 0.
TEST_F(Gif, IndexesPastTheTableTakeEntryZero) {
  // The default layout has a 2-entry table but a code size of 2, so 2 and 3 are valid pixel codes
  // with no colour behind them.
  for (int past : {2, 3}) {
    SCOPED_TRACE(past);
    GifLayout s;
    s.pixels = {1, past, 1, 0};
    RasterImage* im = Read(BuildGif(s));
    ASSERT_NE(im, nullptr) << FormatGetError();
    EXPECT_EQ(im->mapSize, 2);
    EXPECT_EQ(Bytes(im->pixels, im->pixels + 4), Bytes({1, 0, 1, 0}));
    ImageRelease(im);
  }
}

TEST_F(Gif, ExtensionsChangeNothing) {
  GifLayout s;
  Bytes plain = BuildGif(s);
  // Graphic control with transparency, then a comment in two sub-blocks.
  s.beforeImage = {'!', 0xF9, 4, 1, 0, 0, 1, 0, '!', 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0};
  RasterImage* a = Read(plain);
  RasterImage* b = Read(BuildGif(s));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr) << FormatGetError();
  EXPECT_TRUE(SamePixels(a, b));
  ImageRelease(a);
  ImageRelease(b);
}

TEST_F(Gif, OnlyTheFirstImageIsRead) {
  GifLayout s;
  GifLayout second = s;
  second.pixels = {1, 1, 1, 1};
  // The second image has its own 4-entry table, so a reader that went on to it would show in the
  // map size as well as in the pixels.
  s.afterImage = ImageBlock(second, 2);
  RasterImage* im = Read(BuildGif(s));
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 4), Bytes({0, 1, 1, 0}));
  EXPECT_EQ(im->mapSize, 2);
  ImageRelease(im);
}

TEST_F(Gif, LocalTableReplacesTheGlobalOne) {
  GifLayout s;
  Bytes b = BuildGif(s);
  b.pop_back();
  // Replace the image with one that carries a 4-entry local table.
  Bytes img = ImageBlock(s, 2);
  // The image block follows the 13 header bytes and the 2-entry global table.
  size_t imageAt = 13 + 6;
  b.resize(imageAt);
  b.insert(b.end(), img.begin(), img.end());
  b.push_back(';');
  RasterImage* im = Read(b);
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_EQ(im->mapSize, 4);
  // The red of entry 1: ImageBlock writes 200 - 1 = 199, while the global table would give 10.
  EXPECT_EQ(im->mapColors[3], 199);
  ImageRelease(im);
}

TEST_F(Gif, InterlacedRowsFollowTheFourPasses) {
  struct {
    int height;
    // order[i] is the row that the i-th row in the stream belongs to. The passes take every 8th
    // row from 0, every 8th from 4, every 4th from 2, then every 2nd from 1; for height 10 that is
    // 0 8, 4, 2 6, 1 3 5 7 9.
    std::vector<int> order;
  } cases[] = {
      {3, {0, 2, 1}}, {1, {0}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}, {5, {0, 4, 2, 1, 3}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.height);
    GifLayout s;
    s.width = 1;
    s.height = c.height;
    // 16 entries cover the largest row number used, 9. With a shorter table the high values would
    // be read as entry 0 and the order could not be told.
    s.globalBits = 4;
    s.minCodeSize = 4;
    s.interlaced = true;
    s.pixels.clear();
    for (int i = 0; i < c.height; i++) s.pixels.push_back(i);
    RasterImage* im = Read(BuildGif(s));
    ASSERT_NE(im, nullptr) << FormatGetError();
    for (int i = 0; i < c.height; i++) EXPECT_EQ(im->pixels[c.order[i]], i) << i;
    ImageRelease(im);
  }
}

TEST_F(Gif, VersionCaseAndTester) {
  GifLayout s;
  // The version letter may be upper case, while the lower-case signature further down is refused.
  s.version = "89A";
  std::string path = dir.file("v.gif");
  WriteBytes(path, BuildGif(s));
  EXPECT_NE(GifFileTest(path.c_str()), 0);
  RasterImage* im = GifFileRead(path.c_str());
  EXPECT_NE(im, nullptr);
  ImageRelease(im);
  s.version = "90a";
  WriteBytes(path, BuildGif(s));
  EXPECT_EQ(GifFileTest(path.c_str()), 0);
  EXPECT_EQ(GifFileRead(path.c_str()), nullptr);
  EXPECT_STREQ(FormatGetError(), "bad version number, not '87a' or '89a'");
  WriteText(path, "gif89a");
  EXPECT_EQ(GifFileTest(path.c_str()), 0);
  // Five bytes, one short of a full signature and version.
  WriteText(path, "GIF89");
  EXPECT_EQ(GifFileTest(path.c_str()), 0);
}

TEST_F(Gif, EarlyEndLeavesTheRestClear) {
  GifLayout s;
  s.width = 4;
  s.height = 4;
  s.globalBits = 2;
  // PlainLzw adds the end code after these five, so the stream is well formed but stops before the
  // picture is full.
  s.pixels = {3, 3, 3, 3, 3};  // five of sixteen
  RasterImage* im = Read(BuildGif(s));
  ASSERT_NE(im, nullptr) << FormatGetError();
  for (int i = 0; i < 16; i++) EXPECT_EQ(im->pixels[i], i < 5 ? 3 : 0) << i;
  ImageRelease(im);
}

TEST_F(Gif, NoColourTableGivesADefinedMap) {
  GifLayout s;
  s.globalBits = 0;
  RasterImage* im = Read(BuildGif(s));
  ASSERT_NE(im, nullptr) << FormatGetError();
  ASSERT_EQ(im->mapSize, 2);
  EXPECT_EQ(Bytes(im->mapColors, im->mapColors + 6), Bytes({0, 0, 0, 255, 255, 255}));
  ImageRelease(im);
}

TEST_F(Gif, ClearAndEndCodesFollowTheCodeSize) {
  // A stream that relies on the table: 2-bit pixels, codes 4 (clear), 5 (end).
  GifLayout s;
  s.width = 4;
  s.height = 1;
  s.globalBits = 1;
  Bytes b = BuildGif(s);
  size_t at = 13 + 6 + 10;
  // clear(4) 0 1 6(= 0 1) end(5); the code read after 6 is 4 bits wide.
  unsigned long acc = 4 | (0 << 3) | (1 << 6) | (6 << 9) | (5 << 12);
  // Code size 2, then a sub-block of 2 bytes. Four 3-bit codes and one 4-bit code make 16 bits,
  // 0x5C44, stored as 0x44 0x5C. Entry 6 fills the 3-bit range together with 7, so a wrong width
  // would misread the end code.
  Bytes lzw = {2, 2, static_cast<unsigned char>(acc), static_cast<unsigned char>(acc >> 8), 0};
  b.resize(at);
  b.insert(b.end(), lzw.begin(), lzw.end());
  b.push_back(';');
  RasterImage* im = Read(b);
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 4), Bytes({0, 1, 0, 1}));
  ImageRelease(im);
}

// One malformed file. The name becomes part of the test's name, so it must be unique and hold only
// letters and digits; the message must match the reader's text exactly.
struct BadGif {
  const char* name;
  Bytes content;
  const char* message;
};

// The signature may be shorter or longer than six characters, so a case can stop inside it or run
// past it.
Bytes Header(const char* sig, Bytes rest) {
  Bytes b(sig, sig + strlen(sig));
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// `change` alters the layout before the file is built, so sizes and data follow from it. `edit`
// patches finished bytes, for values the builder could not produce consistently; when left out it
// is empty and skipped.
Bytes WithImage(std::function<void(GifLayout&)> change, std::function<void(Bytes&)> edit = {}) {
  GifLayout s;
  change(s);
  Bytes b = BuildGif(s);
  if (edit) edit(b);
  return b;
}

class GifMalformed : public ::testing::TestWithParam<BadGif> {};

TEST_P(GifMalformed, FailsWithItsMessage) {
  ScratchDir dir;
  std::string path = dir.file("bad.gif");
  WriteBytes(path, GetParam().content);
  FormatReader(FormatFindByName("GIF Format"));
  RasterImage* im = GifFileRead(path.c_str());
  EXPECT_EQ(im, nullptr);
  // Matters only when the read wrongly succeeds: EXPECT lets the test go on, and the picture would
  // otherwise leak.
  ImageRelease(im);
  EXPECT_STREQ(FormatGetError(), GetParam().message);
}

// Valid only for files with the default globalBits of 1; another table size moves both offsets.
const size_t kImageAt = 13 + 6;  // after a 2-entry global table
const size_t kCodeSizeAt = kImageAt + 10;

// After the signature come width, height, flags, background and aspect, seven bytes in all. Flags
// of 0x81 promise a table of 4 entries, 12 bytes, so the three bytes given fall short.
const BadGif kBadGifs[] = {
    {"Short", Header("GIF8", {}), "error reading magic number"},
    {"NotGif", Header("PNG89a", {}), "not a GIF file"},
    {"BadVersion", Header("GIF90a", {}), "bad version number, not '87a' or '89a'"},
    {"TrailerOnly", Header("GIF89a;", {}), "failed to read screen descriptor"},
    {"NoImages", Header("GIF89a", {1, 0, 1, 0, 0, 0, 0, ';'}), "only 0 image found in file"},
    {"NoBlocks", Header("GIF89a", {1, 0, 1, 0, 0, 0, 0}), "EOF / read error on image data"},
    {"ShortGlobalTable", Header("GIF89a", {1, 0, 1, 0, 0x81, 0, 0, 1, 2, 3}),
     "error reading global colormap"},
    {"ExtensionWithoutLabel", Header("GIF89a", {1, 0, 1, 0, 0, 0, 0, '!'}),
     "EOF / read error on extention function code"},
    {"ExtensionCutShort", Header("GIF89a", {1, 0, 1, 0, 0, 0, 0, '!', 0xFE, 5, 'a'}),
     "EOF / read error on image data"},
    {"ShortDescriptor", Header("GIF89a", {1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0}),
     "couldn't read left/top/width/height"},
    {"ShortLocalTable",
     Header("GIF89a", {1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0x81, 1, 2, 3}),
     "error reading local colormap"},
    {"NoCodeSize", Header("GIF89a", {1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0}),
     "EOF / read error on image data"},
    {"ZeroWidth", WithImage([](GifLayout& s) { s.width = 0; }), "bad image size 0x2"},
    {"HugeHeight", WithImage([](GifLayout& s) { s.height = 40000; }), "bad image size 2x40000"},
    {"CodeSizeTwelve", WithImage([](GifLayout&) {}, [](Bytes& b) { b[kCodeSizeAt] = 12; }),
     "bad minimum code size 12"},
    {"CodeSizeZero", WithImage([](GifLayout&) {}, [](Bytes& b) { b[kCodeSizeAt] = 0; }),
     "bad minimum code size 0"},
};
// gtest finds this by argument type and prints the name in failures instead of a dump of the
// struct.
void PrintTo(const BadGif& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Files, GifMalformed, ::testing::ValuesIn(kBadGifs),
                         [](const ::testing::TestParamInfo<BadGif>& i) { return i.param.name; });

// Damaged code streams once decoding has begun: the picture comes back
// with what was decoded, the rest cleared, never with stale memory.
TEST_F(Gif, DamagedStreamsStillGiveAPicture) {
  struct {
    const char* name;
    // Every code is 3 bits wide: 4 is clear, 5 is end and 6 the first free entry. After a clear
    // and one pixel the next entry is 6, so 7 cannot exist yet.
    std::vector<int> codes;
  } cases[] = {
      {"code beyond the next entry", {4, 1, 7, 0}},
      {"end code first", {4, 5}},
      {"only clears", {4, 4, 4}},
      {"first code beyond the table", {4, 7}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    GifLayout s;
    s.width = 2;
    s.height = 2;
    Bytes b = BuildGif(s);
    unsigned long acc = 0;
    int bits = 0;
    Bytes data;
    for (int code : c.codes) {
      acc |= static_cast<unsigned long>(code) << bits;
      bits += 3;
    }
    // The last byte is padded with zero bits: four codes are 12 bits and give two bytes, with bits
    // ending at -4.
    while (bits > 0) {
      data.push_back(static_cast<unsigned char>(acc));
      acc >>= 8;
      bits -= 8;
    }
    b.resize(kCodeSizeAt + 1);
    b.push_back(static_cast<unsigned char>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0);
    b.push_back(';');
    RasterImage* im = Read(b);
    ASSERT_NE(im, nullptr) << FormatGetError();
    EXPECT_TRUE(ImageIndexesValid(im));
    // Starts at 1 because the first case properly decodes one pixel of value 1 before the damage.
    for (int i = 1; i < 4; i++) EXPECT_EQ(im->pixels[i], 0) << i;
    ImageRelease(im);
  }
}

// Sub-blocks of one byte each: codes straddle three blocks at 12 bits.
TEST_F(Gif, TinySubBlocksDecode) {
  RasterImage* im = MakeImage(Kind::Map256, 97, 31);
  Bytes b = Write(im);
  size_t at = 13 + 256 * 3 + 10 + 1;
  Bytes data;
  // Joins the writer's sub-blocks by stepping over each length byte, so the same code stream can
  // be cut up again below.
  for (size_t i = at; b[i] != 0; i += b[i] + 1)
    data.insert(data.end(), &b[i + 1], &b[i + 1] + b[i]);
  b.resize(at);
  for (unsigned char c : data) {
    b.push_back(1);
    b.push_back(c);
  }
  b.push_back(0);
  b.push_back(';');
  RasterImage* back = Read(b);
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_TRUE(SamePixels(im, back));
  ImageRelease(back);
  ImageRelease(im);
}

}  // namespace

namespace {

// More than 256 colours: the writer reduces, the file stays readable and
// every pixel lands near its colour.
TEST_F(Gif, ManyColoursAreReducedToTheTable) {
  RasterImage* im = ImageCreateRgb(64, 64);
  // Red follows the column and green the row in steps of 4, giving 4096 different colours, far
  // more than a table of 256 can hold.
  for (int i = 0; i < 64 * 64; i++) {
    im->pixels[3 * i] = static_cast<unsigned char>(i % 64 * 4);
    im->pixels[3 * i + 1] = static_cast<unsigned char>(i / 64 * 4);
    im->pixels[3 * i + 2] = 128;
  }
  Bytes b = Write(im);
  EXPECT_EQ(b[10], 0xF7);
  RasterImage* back = Read(b);
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_LE(back->mapSize, 256);
  int worst = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const unsigned char* p = ImagePixelColor(im, x, y);
      const unsigned char* q = ImagePixelColor(back, x, y);
      for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(p[c] - q[c]));
    }
  // Reduction is lossy, so the bound is on the largest error in any one channel and not on
  // equality.
  EXPECT_LE(worst, 40);
  ImageRelease(back);
  ImageRelease(im);
}

}  // namespace
