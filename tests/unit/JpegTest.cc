// JPEG: round trips within a tolerance, the kinds of file written, damaged
// data and library messages kept as data.
#include <cmath>
#include <cstdio>
#include <ctime>

extern "C" {
#include <jpeglib.h>
}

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

// JPEG codes blocks of 8 by 8 samples: 64 x 48 fills them exactly, while 101 x 37, 17 x 9 and 1 x
// 1 leave partial blocks at the edges.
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
  // Scans past the two-byte start marker for FF C0, C1 or C2. After the marker come length (2
  // bytes), precision (1), height (2) and width (2), which puts the component count at offset 9.
  // The result is -1 if no frame header turns up.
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
  // A map of 300 entries makes the picture store two bytes per index, so the pixel buffer is
  // addressed as 16-bit values. 299 % 256 is the 43 expected back.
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

// A white grey square written by libjpeg with the given progression: none
// (one baseline scan), the library's own, or every coefficient in a scan of
// its own refined bit by bit, the longest script the standard allows for a
// component (a DC scan and 11 scans for each of 63 AC coefficients).
enum class Script { Baseline, Standard, Longest };

bool WriteWhiteJpeg(const std::string& path, int side, Script script) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = c.image_height = static_cast<JDIMENSION>(side);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  std::vector<jpeg_scan_info> scans;
  if (script == Script::Standard) jpeg_simple_progression(&c);
  if (script == Script::Longest) {
    auto add = [&scans](int ss, int ah, int al) {
      jpeg_scan_info s{};
      s.comps_in_scan = 1;
      s.Ss = s.Se = ss;
      s.Ah = ah;
      s.Al = al;
      scans.push_back(s);
    };
    add(0, 0, 0);
    for (int k = 1; k < 64; k++)
      for (int al = 10; al >= 0; al--) add(k, al == 10 ? 0 : al + 1, al);
    c.scan_info = scans.data();
    c.num_scans = static_cast<int>(scans.size());
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(side), 255);
  JSAMPROW r = row.data();
  while (c.next_scanline < c.image_height) jpeg_write_scanlines(&c, &r, 1);
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return fclose(f) == 0;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Every scan of a progressive file passes over all the blocks of its
// components, a few bits of end-of-band runs being enough to cover a whole
// white page: a file of a few hundred scans keeps the reader busy for as
// many decodes. What real encoders write opens; the longest script opens on
// a small picture, and is refused on a big one before its work is done.
TEST(JpegReader, ScansBeyondAFewDozenPassesAreRefused) {
  const struct {
    const char* name;
    int side;
    Script script;
    bool opens;
  } cases[] = {
      {"baseline", 4096, Script::Baseline, true},
      {"standard progression", 4096, Script::Standard, true},
      {"longest script, small", 64, Script::Longest, true},
      {"longest script, big", 4096, Script::Longest, false},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("scans.jpg");
    ASSERT_TRUE(WriteWhiteJpeg(path, c.side, c.script));
    FormatReader(nullptr);
    const double start = CpuSeconds();
    RasterImage* im = JpegFileRead(path.c_str());
    const double spent = CpuSeconds() - start;
    // A plain decode of the big picture takes a tenth of this.
    EXPECT_LT(spent, 1.0) << ReadBytes(path).size() << " bytes";
    if (c.opens) {
      ASSERT_NE(im, nullptr) << FormatGetError();
      EXPECT_EQ(im->pixels[static_cast<size_t>(c.side) * c.side - 1], 255);
    } else {
      EXPECT_EQ(im, nullptr);
      EXPECT_STREQ(FormatGetError(), "JPEG file has too many scans");
    }
    ImageRelease(im);
  }
}

// A file of several scans is decoded into a buffer of all its coefficients,
// two bytes a sample, before any row comes out: that counts against memory
// beside the picture. In a control group whose room holds the picture but
// not both, the read is refused before the library takes the room, rather
// than the group's limit ending the program halfway through.
TEST(JpegReader, ProgressiveCoefficientsCountAgainstMemory) {
  ScratchDir dir;
  const int side = 8192;  // 64 MiB of picture, 128 MiB of coefficients
  const std::string path = dir.file("progressive.jpg");
  ASSERT_TRUE(WriteWhiteJpeg(path, side, Script::Standard));
  for (uint64_t room : {UINT64_C(160) << 20, UINT64_C(384) << 20}) {
    SCOPED_TRACE(room >> 20);
    std::string message;
    ASSERT_TRUE(ReadInLimitedChild(path, &message, JpegFileRead, room, Bound::MemoryGroup))
        << "the reader ended the program: " << message;
    EXPECT_EQ(message, room < (UINT64_C(192) << 20) ? "Not enough memory for a 8192 x 8192 picture"
                                                    : "an image");
  }
}

}  // namespace
