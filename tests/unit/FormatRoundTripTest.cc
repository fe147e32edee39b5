// Write, read back, compare: every writer against every picture kind, and
// the files exchanged with netpbm's tools in both directions.
#include <gtest/gtest.h>

#include <string>

#include "FormatTestUtil.h"
#include "formats/Format.h"
#include "formats/Gif.h"
#include "formats/Ppm.h"

using namespace fmttest;

namespace {

struct RoundTripCase {
  const char* format;
  Kind kind;
  int width, height;
};

std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
  std::string f = info.param.format;
  f = f.substr(0, f.find(' '));
  return f + "_" + KindName(info.param.kind) + "_" + std::to_string(info.param.width) + "x" +
         std::to_string(info.param.height);
}
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << CaseName({c, 0}); }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReadsBackTheSamePixels) {
  const RoundTripCase& c = GetParam();
  ScratchDir dir;
  std::string path = dir.file("picture");
  RasterImage* im = MakeImage(c.kind, c.width, c.height);
  const ImageFormat* row = FormatFindByName(c.format);
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(WriteWith(FormatWriter(row), path, im), 0) << FormatGetError();
  // Read back by content, as the program opens files.
  RasterImage* back = FormatReader(nullptr)(path.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_STREQ(FormatLastDetected(), c.format);
  EXPECT_TRUE(SamePixels(im, back));
  EXPECT_TRUE(ImageIndexesValid(back));
  ImageRelease(back);
  ImageRelease(im);
}

const RoundTripCase kRoundTrips[] = {
    {"GIF Format", Kind::Bilevel, 1, 1},    {"GIF Format", Kind::Bilevel, 77, 13},
    {"GIF Format", Kind::Grey, 64, 64},     {"GIF Format", Kind::SmallMap, 7, 3},
    {"GIF Format", Kind::Map256, 300, 211}, {"GIF Format", Kind::Rgb, 129, 65},
    {"GIF Format", Kind::Map256, 1, 500},   {"GIF Format", Kind::SmallMap, 1000, 1},
    {"PPM Format", Kind::Bilevel, 1, 1},    {"PPM Format", Kind::Bilevel, 13, 9},
    {"PPM Format", Kind::Grey, 64, 64},     {"PPM Format", Kind::SmallMap, 7, 3},
    {"PPM Format", Kind::Map256, 300, 211}, {"PPM Format", Kind::Rgb, 129, 65},
    {"PPM Format", Kind::Rgb, 1, 500},
};
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::ValuesIn(kRoundTrips), CaseName);

// The plain variants, written for palette files, read back too.
TEST(FormatRoundTripPlain, PlainStreamsReadBack) {
  for (Kind kind : {Kind::Bilevel, Kind::Grey, Kind::SmallMap, Kind::Rgb}) {
    SCOPED_TRACE(KindName(kind));
    ScratchDir dir;
    std::string path = dir.file("plain.pnm");
    RasterImage* im = MakeImage(kind, 37, 11);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_EQ(PnmStreamWritePlain(f, im), 0);
    fclose(f);
    Bytes b = ReadBytes(path);
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[0], 'P');
    EXPECT_EQ(b[1], kind == Kind::Bilevel ? '1' : kind == Kind::Grey ? '2' : '3');
    RasterImage* back = PnmFileRead(path.c_str());
    ASSERT_NE(back, nullptr) << FormatGetError();
    EXPECT_TRUE(SamePixels(im, back));
    ImageRelease(back);
    ImageRelease(im);
  }
}

// --- netpbm, both directions ---

class Netpbm : public ::testing::Test {
 protected:
  void Need(const char* tool) {
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  ScratchDir dir;
};

TEST_F(Netpbm, OurGifReadsInGiftopnm) {
  Need("giftopnm");
  for (Kind kind : {Kind::Bilevel, Kind::SmallMap, Kind::Map256, Kind::Rgb}) {
    SCOPED_TRACE(KindName(kind));
    RasterImage* im = MakeImage(kind, 211, 97);
    std::string gif = dir.file("ours.gif"), ppm = dir.file("theirs.ppm");
    ASSERT_EQ(WriteWith(GifFileWrite, gif, im), 0);
    RunCommand("giftopnm '" + gif + "' > '" + ppm + "' 2>/dev/null");
    RasterImage* back = PnmFileRead(ppm.c_str());
    ASSERT_NE(back, nullptr) << "giftopnm refused our file";
    EXPECT_TRUE(SamePixels(im, back));
    ImageRelease(back);
    ImageRelease(im);
  }
}

TEST_F(Netpbm, PpmtogifFilesReadHere) {
  Need("ppmtogif");
  for (bool interlace : {false, true}) {
    for (Kind kind : {Kind::SmallMap, Kind::Map256, Kind::Rgb}) {
      SCOPED_TRACE(std::string(KindName(kind)) + (interlace ? " interlaced" : ""));
      RasterImage* im = MakeImage(kind, 173, 59);
      std::string ppm = dir.file("ours.ppm"), gif = dir.file("theirs.gif");
      ASSERT_EQ(WriteWith(PnmFileWrite, ppm, im), 0);
      RunCommand(std::string("ppmtogif ") + (interlace ? "-interlace " : "") + "'" + ppm + "' > '" +
                 gif + "' 2>/dev/null");
      RasterImage* back = GifFileRead(gif.c_str());
      ASSERT_NE(back, nullptr) << FormatGetError();
      EXPECT_TRUE(SamePixels(im, back));
      ImageRelease(back);
      ImageRelease(im);
    }
  }
}

TEST_F(Netpbm, PlainFilesOfNetpbmReadHere) {
  Need("pnmtoplainpnm");
  for (Kind kind : {Kind::Bilevel, Kind::Grey, Kind::Rgb}) {
    SCOPED_TRACE(KindName(kind));
    RasterImage* im = MakeImage(kind, 83, 21);
    std::string raw = dir.file("ours.pnm"), plain = dir.file("theirs.pnm");
    ASSERT_EQ(WriteWith(PnmFileWrite, raw, im), 0);
    RunCommand("pnmtoplainpnm '" + raw + "' > '" + plain + "' 2>/dev/null");
    Bytes b = ReadBytes(plain);
    ASSERT_GE(b.size(), 2u);
    EXPECT_TRUE(b[1] >= '1' && b[1] <= '3');
    RasterImage* back = PnmFileRead(plain.c_str());
    ASSERT_NE(back, nullptr) << FormatGetError();
    EXPECT_TRUE(SamePixels(im, back));
    ImageRelease(back);
    ImageRelease(im);
  }
}

TEST_F(Netpbm, OurPlainAndRawFilesReadInPnmtopnm) {
  Need("pnmtopnm");
  for (Kind kind : {Kind::Bilevel, Kind::Grey, Kind::Rgb}) {
    for (int plain : {0, 1}) {
      SCOPED_TRACE(std::string(KindName(kind)) + (plain ? " plain" : " raw"));
      RasterImage* im = MakeImage(kind, 91, 17);
      std::string ours = dir.file("ours.pnm"), theirs = dir.file("theirs.pnm");
      FILE* f = fopen(ours.c_str(), "wb");
      ASSERT_EQ(PnmStreamWrite("ours", f, im, plain), 0);
      fclose(f);
      RunCommand("pnmtopnm '" + ours + "' > '" + theirs + "' 2>/dev/null");
      RasterImage* back = PnmFileRead(theirs.c_str());
      ASSERT_NE(back, nullptr) << "pnmtopnm refused our file";
      EXPECT_TRUE(SamePixels(im, back));
      ImageRelease(back);
      ImageRelease(im);
    }
  }
}

}  // namespace
