// Write, read back, compare: every writer against every picture kind.
#include <gtest/gtest.h>

#include <string>

#include "FormatTestUtil.h"
#include "formats/Format.h"
#include "formats/Ppm.h"

using namespace fmttest;

namespace {

// Each case names a format by its table row, a kind of picture and a size. The test makes the
// picture, writes it with that row's writer, reads it back through content recognition and
// compares pixels. A second test drives the plain PNM writer directly on an open stream, because
// no table row is used to reach it.
struct RoundTripCase {
  const char* format;
  Kind kind;
  int width, height;
};

std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
  std::string f = info.param.format;
  // Test names may not hold blanks, so "GIF Format" is cut at the first one: the 77 x 13 case
  // starts with "GIF_" and ends with "_77x13".
  f = f.substr(0, f.find(' '));
  return f + "_" + KindName(info.param.kind) + "_" + std::to_string(info.param.width) + "x" +
         std::to_string(info.param.height);
}
// CaseName reads only the parameter, so the index 0 is a filler.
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
  // The file is called "picture", without a suffix, so the detected format can come only from its
  // content.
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
    // Closing flushes the buffered output; ReadBytes opens the file by path and could otherwise
    // see it cut short.
    fclose(f);
    Bytes b = ReadBytes(path);
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[0], 'P');
    // Bilevel gives P1 and grey P2. SmallMap falls through to P3 like Rgb, as PNM has no colour
    // map and the colours are written out.
    EXPECT_EQ(b[1], kind == Kind::Bilevel ? '1' : kind == Kind::Grey ? '2' : '3');
    RasterImage* back = PnmFileRead(path.c_str());
    ASSERT_NE(back, nullptr) << FormatGetError();
    EXPECT_TRUE(SamePixels(im, back));
    ImageRelease(back);
    ImageRelease(im);
  }
}

}  // namespace
