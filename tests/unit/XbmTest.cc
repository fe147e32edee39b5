// XBM: golden text of the writer, X11 and X10 arrays, the black rule and
// files that end early.
#include "FormatTestUtil.h"
#include "formats/Ppm.h"
#include "formats/Xbm.h"

namespace {

using namespace fmttest;

std::string Text(const std::string& path) {
  Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

TEST(XbmWriter, GoldenText) {
  ScratchDir dir;
  // 10 x 2: the first and last pixel of each row black.
  RasterImage* im = ImageCreateBilevel(10, 2);
  memset(im->pixels, 1, 20);
  // Indexes 0 and 9 are the ends of row 0 and index 10 starts row 1. Pixel 19 stays 1, which is
  // white, so row 1 is written as 0x01, 0x00.
  im->pixels[0] = im->pixels[9] = im->pixels[10] = 0;
  std::string path = dir.file("pic.old.xbm");
  ASSERT_EQ(WriteWith(XbmFileWrite, path, im), 0);
  // The lowest bit is the leftmost pixel, and each row starts a new byte. Pixel 9 is bit 1 of the
  // second byte, hence 0x02. The array name drops the last extension and turns the other dot into
  // an underscore.
  EXPECT_EQ(Text(path),
            "#define pic_old_width 10\n"
            "#define pic_old_height 2\n"
            "static unsigned char pic_old_bits[] = {\n"
            "  0x01, 0x02, 0x01, 0x00, };\n");
  ImageRelease(im);
}

TEST(XbmWriter, TwelveBytesALine) {
  ScratchDir dir;
  // Eight pixels across make one byte a row, so 13 rows give 13 values, one more than fits on a
  // line.
  RasterImage* im = ImageCreateBilevel(8, 13);
  memset(im->pixels, 0, 8 * 13);  // all black: 0xff
  std::string path = dir.file("t.xbm");
  ASSERT_EQ(WriteWith(XbmFileWrite, path, im), 0);
  std::string expect =
      "#define t_width 8\n#define t_height 13\nstatic unsigned char t_bits[] = {\n  ";
  // The line breaks after the twelfth value, and the last value keeps its comma before the closing
  // brace.
  for (int i = 1; i <= 13; i++) expect += std::string("0xff") + (i == 12 ? ",\n  " : ", ");
  expect += "};\n";
  EXPECT_EQ(Text(path), expect);
  ImageRelease(im);
}

TEST(XbmWriter, BlackRuleForGreyAndColour) {
  ScratchDir dir;
  RasterImage* grey = ImageCreateGrey(2, 1);
  // The two sides of the grey limit: 128 is still black and sets bit 0, 129 is white.
  grey->pixels[0] = 128, grey->pixels[1] = 129;
  RasterImage* rgb = ImageCreateRgb(2, 1);
  // The first pixel is light and the second dark, so only bit 1 is set and the byte is 0x02.
  memset(rgb->pixels, 200, 3);
  memset(rgb->pixels + 3, 50, 3);
  std::string path = dir.file("g.xbm");
  ASSERT_EQ(WriteWith(XbmFileWrite, path, grey), 0);
  EXPECT_NE(Text(path).find("0x01, };"), std::string::npos);
  ASSERT_EQ(WriteWith(XbmFileWrite, path, rgb), 0);
  EXPECT_NE(Text(path).find("0x02, };"), std::string::npos);
  ImageRelease(grey);
  ImageRelease(rgb);
}

TEST(XbmReader, X11AndX10Arrays) {
  ScratchDir dir;
  std::string path = dir.file("r.xbm");
  // The hot spot line is one the reader has to pass over without taking it for a size.
  WriteText(path,
            "#define a_width 8\n#define a_height 2\n#define a_x_hot 1\n"
            "static char a_bits[] = {\n 0xff, 0x01 };\n");
  RasterImage* im = XbmFileRead(path.c_str());
  ASSERT_NE(im, nullptr);
  EXPECT_TRUE(im->bilevelMap);
  // A set bit is black and is stored as 0. In 0x01 only the leftmost pixel is set.
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 16),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
  ImageRelease(im);

  // An array of short is the X10 form, with 16 pixels in each value, lowest bit first.
  WriteText(path, "#define b_width 16\n#define b_height 1\nstatic short b_bits[] = {\n 0x0001};\n");
  im = XbmFileRead(path.c_str());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->pixels[0], 0);
  for (int i = 1; i < 16; i++) EXPECT_EQ(im->pixels[i], 1);
  ImageRelease(im);

  // 10 wide: one 16-bit value a row; 20 wide: two.
  WriteText(
      path,
      "#define c_width 10\n#define c_height 2\nstatic short c_bits[] = {\n 0x0200, 0x0001};\n");
  im = XbmFileRead(path.c_str());
  ASSERT_NE(im, nullptr);
  // 0x0200 has only bit 9 set, which is the last pixel of row 0.
  EXPECT_EQ(im->pixels[9], 0);
  EXPECT_EQ(im->pixels[10], 0);
  EXPECT_EQ(im->pixels[11], 1);
  ImageRelease(im);
  WriteText(
      path,
      "#define d_width 20\n#define d_height 1\nstatic short d_bits[] = {\n 0xffff, 0x0008};\n");
  im = XbmFileRead(path.c_str());
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->pixels[15], 0);
  EXPECT_EQ(im->pixels[18], 1);
  // Bit 3 of the second value is pixel 16 + 3 = 19.
  EXPECT_EQ(im->pixels[19], 0);
  ImageRelease(im);
}

TEST(XbmReader, BadFilesFailWithAMessage) {
  ScratchDir dir;
  std::string path = dir.file("bad.xbm");
  // In turn: no height, two bytes where three rows need three, no array, a width that is too large
  // and a negative one.
  const char* cases[] = {
      "#define a_width 8\nstatic char a_bits[] = {\n 0xff };\n",
      "#define a_width 8\n#define a_height 3\nstatic char a_bits[] = {\n 0xff, 0x01 };\n",
      "#define a_width 8\n#define a_height 3\n",
      "#define a_width 40000\n#define a_height 1\nstatic char a_bits[] = {\n 0xff };\n",
      "#define a_width -5\n#define a_height 1\nstatic char a_bits[] = {\n 0xff };\n",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    WriteText(path, c);
    FormatReader(nullptr);
    // Keeps anything the reader prints out of the test log; the captured text is dropped.
    testing::internal::CaptureStderr();
    RasterImage* im = XbmFileRead(path.c_str());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(im, nullptr);
    // In the expected case this releases null, so ImageRelease has to accept it.
    ImageRelease(im);
    EXPECT_STRNE(FormatGetError(), "");
  }
  // The path still holds the last bad case, with width -5. The file test accepts it, so
  // recognising the format does not promise that the file can be read. A #define inside a comment
  // is not enough.
  EXPECT_NE(XbmFileTest(path.c_str()), 0);
  WriteText(path, "/* #define */");
  EXPECT_EQ(XbmFileTest(path.c_str()), 0);
}

TEST(XbmReader, HexValuesSkipTheirPrefix) {
  ScratchDir dir;
  std::string path = dir.file("h");
  WriteText(path, "0x1f, 0X0a,}zz 7\n");
  // The table has to be set up before XbmNextHexValue is called directly, as it is here.
  XbmHexTableInit();
  FILE* f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(XbmNextHexValue(f), 0x1F);
  EXPECT_EQ(XbmNextHexValue(f), 0x0A);
  // The brace and the letters zz are passed over, and a digit without the 0x prefix counts. After
  // it the end of the file gives -1.
  EXPECT_EQ(XbmNextHexValue(f), 7);
  EXPECT_EQ(XbmNextHexValue(f), -1);
  fclose(f);
}

TEST(XbmRoundTrip, OddSizes) {
  ScratchDir dir;
  // Widths on both sides of a full byte, and 31, which leaves one unused bit in the fourth.
  for (int w : {1, 7, 8, 9, 31}) {
    for (Kind k : {Kind::Bilevel, Kind::Grey, Kind::Rgb}) {
      SCOPED_TRACE(std::to_string(w) + " " + KindName(k));
      RasterImage* im = MakeImage(k, w, 5);
      std::string path = dir.file("o.xbm");
      ASSERT_EQ(WriteWith(XbmFileWrite, path, im), 0);
      RasterImage* back = XbmFileRead(path.c_str());
      ASSERT_NE(back, nullptr);
      ASSERT_EQ(back->width, w);
      for (int y = 0; y < 5; y++)
        for (int x = 0; x < w; x++) {
          const unsigned char* c = ImagePixelColor(im, x, y);
          // Repeats the writer's black rule independently: index 0 for bilevel, 128 or less for
          // grey, and for colour a weighted sum strictly below 128. A pixel of 200, 200, 200 sums
          // to 200 and is white.
          bool black = k == Kind::Bilevel ? im->pixels[y * w + x] == 0
                       : k == Kind::Grey  ? im->pixels[y * w + x] <= 128
                                          : 0.4 * c[0] + 0.4 * c[1] + 0.2 * c[2] < 128;
          ASSERT_EQ(back->pixels[y * w + x], black ? 0 : 1) << x << "," << y;
        }
      ImageRelease(back);
      ImageRelease(im);
    }
  }
}

}  // namespace

// A file name that is no C identifier still names the arrays with one, so
// the file reads back here, in netpbm and in ImageMagick.
TEST(XbmWriter, ANameThatIsNoIdentifierBecomesOne) {
  ASSERT_TRUE(HaveTool("xbmtopbm")) << "netpbm is needed for the reference";
  ASSERT_TRUE(HaveTool("/usr/bin/convert")) << "ImageMagick is needed for the reference";
  // A character that is not allowed becomes an underscore, a leading digit gets one in front, and
  // an empty base name becomes one. The two bytes of the first letter in the accented name give a
  // single underscore. That literal is split because the b after it would otherwise be read as
  // part of the hex escape.
  const struct {
    const char* file;
    const char* name;
  } cases[] = {
      {"My Picture.xbm", "My_Picture"}, {"a-b.xbm", "a_b"},         {"2024.xbm", "_2024"},
      {"\xc3\x9c" "ber bild.xbm", "_ber_bild"}, {"pic.old.xbm", "pic_old"}, {".xbm", "_"},
  };
  ScratchDir dir;
  RasterImage* im = MakeImage(Kind::Bilevel, 19, 11);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file), pbm = dir.file("ref.pbm");
    ASSERT_EQ(WriteWith(XbmFileWrite, path, im), 0);
    EXPECT_EQ(Text(path).substr(0, Text(path).find('\n')),
              std::string("#define ") + c.name + "_width 19");
    RasterImage* back = XbmFileRead(path.c_str());
    ASSERT_NE(back, nullptr) << FormatGetError();
    EXPECT_TRUE(SamePixels(im, back));
    ImageRelease(back);
    for (const std::string& command :
         {"xbmtopbm '" + path + "' > '" + pbm + "'",
          "/usr/bin/convert xbm:'" + path + "' pbm:'" + pbm + "'"}) {
      SCOPED_TRACE(command);
      // Removes the picture of the previous command, so that a converter that fails cannot pass
      // with an old result.
      unlink(pbm.c_str());
      RunCommand(command + " 2>/dev/null");
      back = PnmFileRead(pbm.c_str());
      ASSERT_NE(back, nullptr) << "no picture";
      EXPECT_TRUE(SamePixels(im, back));
      ImageRelease(back);
    }
  }
  ImageRelease(im);
}
