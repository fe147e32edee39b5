// JPEG: round trips within a tolerance, the kinds of file written, damaged
// data and library messages kept as data.
#include <cmath>

#include "FormatTestUtil.h"
#include "formats/Jpeg.h"
#include "formats/Ppm.h"

namespace {

using namespace fmttest;

struct JpegCase {
  Kind kind;
  int width, height;
  bool greyFile;
};

class JpegRoundTrip : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegRoundTrip, ReadsBackCloseToTheOriginal) {
  const JpegCase& c = GetParam();
  ScratchDir dir;
  RasterImage* im = SmoothPicture(c.kind, c.width, c.height);
  std::string path = dir.file("p.jpg");
  ASSERT_EQ(WriteWith(JpegFileWrite, path, im), 0) << FormatGetError();
  RasterImage* back = JpegFileRead(path.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  ASSERT_EQ(back->width, im->width);
  ASSERT_EQ(back->height, im->height);
  EXPECT_EQ(back->greyMap != 0, c.greyFile);
  EXPECT_EQ(back->mapSize, c.greyFile ? 256 : 0);
  EXPECT_LT(MeanError(im, back), 4.0);
  ImageRelease(back);
  ImageRelease(im);
}

const JpegCase kJpegCases[] = {
    {Kind::Grey, 64, 48, true},  {Kind::Grey, 1, 1, true},       {Kind::Rgb, 101, 37, false},
    {Kind::Rgb, 16, 201, false}, {Kind::SmallMap, 17, 9, false},
};

std::string JpegCaseName(const ::testing::TestParamInfo<JpegCase>& info) {
  return std::string(KindName(info.param.kind)) + "_" + std::to_string(info.param.width) + "x" +
         std::to_string(info.param.height);
}
void PrintTo(const JpegCase& c, std::ostream* os) { *os << JpegCaseName({c, 0}); }

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegRoundTrip, ::testing::ValuesIn(kJpegCases), JpegCaseName);

// Number of components in the frame header.
int Components(const Bytes& b) {
  for (size_t i = 2; i + 9 < b.size(); i++)
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC1 || b[i + 1] == 0xC2)) return b[i + 9];
  return -1;
}

TEST(JpegWriter, BilevelGoesThroughTheMapGreyAsOneComponent) {
  ScratchDir dir;
  RasterImage* bw = ImageCreateBilevel(16, 16);
  for (int i = 0; i < 256; i++) bw->pixels[i] = static_cast<unsigned char>((i / 16) < 8);
  std::string a = dir.file("bw.jpg"), g = dir.file("g.jpg");
  ASSERT_EQ(WriteWith(JpegFileWrite, a, bw), 0);
  EXPECT_EQ(Components(ReadBytes(a)), 3);
  RasterImage* back = JpegFileRead(a.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->mapSize, 0);
  EXPECT_LT(MeanError(bw, back), 12.0);
  ImageRelease(back);
  RasterImage* grey = SmoothPicture(Kind::Grey, 16, 16);
  ASSERT_EQ(WriteWith(JpegFileWrite, g, grey), 0);
  EXPECT_EQ(Components(ReadBytes(g)), 1);
  EXPECT_EQ(grey->references, 1);
  ImageRelease(grey);
  ImageRelease(bw);
}

TEST(JpegWriter, TwoByteIndexesAreLookedUp) {
  ScratchDir dir;
  RasterImage* im = ImageCreateMapped(16, 8, 300);
  for (int i = 0; i < 300; i++) memset(im->mapColors + 3 * i, i % 256, 3);
  uint16_t* p = reinterpret_cast<uint16_t*>(im->pixels);
  for (int i = 0; i < 128; i++) p[i] = 299;  // grey 43
  std::string path = dir.file("m.jpg");
  ASSERT_EQ(WriteWith(JpegFileWrite, path, im), 0);
  RasterImage* back = JpegFileRead(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->pixels[0], 43, 2);
  ImageRelease(back);
  ImageRelease(im);
}

TEST(JpegReader, DamagedFilesGiveTheirMessage) {
  ScratchDir dir;
  RasterImage* im = SmoothPicture(Kind::Rgb, 64, 64);
  std::string good = dir.file("good.jpg");
  ASSERT_EQ(WriteWith(JpegFileWrite, good, im), 0);
  ImageRelease(im);
  Bytes b = ReadBytes(good);
  std::string path = dir.file("bad.jpg");

  WriteBytes(path, Bytes(b.begin(), b.begin() + static_cast<long>(b.size()) * 2 / 3));
  FormatReader(nullptr);
  EXPECT_EQ(JpegFileRead(path.c_str()), nullptr);
  EXPECT_STREQ(FormatGetError(), "JPEG warning, image may be corrupted");

  // Claimed by the tester, refused by the library with its own words.
  WriteBytes(path, Bytes{0xFF, 0xD8, 0x00, 0x01, 0x02, 0x03});
  EXPECT_NE(JpegFileTest(path.c_str()), 0);
  FormatReader(nullptr);
  EXPECT_EQ(JpegFileRead(path.c_str()), nullptr);
  std::string msg = FormatGetError();
  EXPECT_FALSE(msg.empty());
  EXPECT_NE(msg, "JPEG warning, image may be corrupted");

  WriteBytes(path, Bytes{0xFF, 0xD8});
  FormatReader(nullptr);
  EXPECT_EQ(JpegFileRead(path.c_str()), nullptr);
  EXPECT_STRNE(FormatGetError(), "");

  // Sides beyond a picture's in the frame header.
  Bytes huge = b;
  for (size_t i = 2; i + 8 < huge.size(); i++)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0xFF, huge[i + 6] = 0xFF;  // height 65535
      break;
    }
  WriteBytes(path, huge);
  FormatReader(nullptr);
  EXPECT_EQ(JpegFileRead(path.c_str()), nullptr);
  EXPECT_STRNE(FormatGetError(), "");

  WriteBytes(path, Bytes{0xFF});
  EXPECT_EQ(JpegFileTest(path.c_str()), 0);
  errno = 0;
  FormatReader(nullptr);
  EXPECT_EQ(JpegFileRead(dir.file("missing.jpg").c_str()), nullptr);
  EXPECT_STREQ(FormatGetError(), strerror(ENOENT));
}

}  // namespace
