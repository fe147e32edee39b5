// Headers that claim more than their files hold: every reader refuses a
// tiny file that claims a 32767 x 32767 picture before it allocates one, and
// still opens real files that pack a big picture as tightly as their
// formats allow.
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>

#include "FormatTestUtil.h"
#include "formats/Format.h"
#include "formats/GifRead.h"
#include "formats/Xpm.h"

using namespace fmttest;

namespace {

const char kClaimMessage[] = "file too short for a 32767 x 32767 picture";

void PutBe32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
}

// A small file that `convert` makes, with its sides rewritten.
Bytes Convert(const ScratchDir& dir, const std::string& args, const std::string& name) {
  std::string path = dir.file(name);
  std::string cmd = std::string(kMagick) + " " + args + " " + path + " 2>&1";
  std::string out = RunCommand(cmd);
  Bytes b = ReadBytes(path);
  EXPECT_FALSE(b.empty()) << cmd << ": " << out;
  return b;
}

Bytes PngClaim(const ScratchDir& dir) {
  Bytes b = Convert(dir, "-size 1x1 xc:white -strip", "one.png");
  if (b.size() < 33) return b;
  // IHDR's width and height, then the chunk's CRC over type and data.
  for (size_t at : {16u, 20u}) {
    b[at] = 0, b[at + 1] = 0, b[at + 2] = 0x7F, b[at + 3] = 0xFF;
  }
  uLong crc = crc32(0, b.data() + 12, 17);
  for (int i = 0; i < 4; i++) b[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
  return b;
}

Bytes JpegClaim(const ScratchDir& dir) {
  Bytes b = Convert(dir, "-size 16x16 gradient:red-blue", "small.jpg");
  for (size_t i = 2; i + 9 < b.size(); i++)
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
      b[i + 5] = 0x7F, b[i + 6] = 0xFF;  // height
      b[i + 7] = 0x7F, b[i + 8] = 0xFF;  // width
      return b;
    }
  ADD_FAILURE() << "no frame header";
  return b;
}

// A grey strip of a few bytes written by libtiff under a 32767-square header.
Bytes TiffClaim(const ScratchDir& dir, int compression) {
  std::string path = dir.file("claim.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 32767u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 32767u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32767u);
  unsigned char strip[64] = {0x80};
  TIFFWriteRawStrip(tif, 0, strip, sizeof strip);
  TIFFClose(tif);
  return ReadBytes(path);
}

Bytes XwdClaim() {
  Bytes b;
  const uint32_t header[25] = {100, 7, 2, 8, 32767, 32767, 0, 1,     8,     1, 8, 8, 32767,
                               0,   0, 0, 0, 8,     0,     0, 32767, 32767, 0, 0, 0};
  for (uint32_t w : header) PutBe32(b, w);
  b.insert(b.end(), 16, 0);
  return b;
}

Bytes GifClaim() {
  GifLayout s;
  s.width = s.height = 32767;
  return BuildGif(s);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes XpmClaim(const std::string& values) {
  return Text("/* XPM */\nstatic char * a[] = {\n/* w h colours cpp */\n\"" + values +
              "\",\n\"a c #000000\",\n\"a\"};\n");
}

struct Claim {
  const char* name;
  std::function<Bytes(const ScratchDir&)> make;
  bool magick;  // ImageMagick makes the file
};

void PrintTo(const Claim& c, std::ostream* os) { *os << c.name; }

const Claim kClaims[] = {
    {"Gif", [](const ScratchDir&) { return GifClaim(); }, false},
    {"Png", PngClaim, true},
    {"Jpeg", JpegClaim, true},
    {"TiffPlain", [](const ScratchDir& d) { return TiffClaim(d, COMPRESSION_NONE); }, false},
    {"TiffPackBits", [](const ScratchDir& d) { return TiffClaim(d, COMPRESSION_PACKBITS); }, false},
    {"TiffLzw", [](const ScratchDir& d) { return TiffClaim(d, COMPRESSION_LZW); }, false},
    {"TiffDeflate", [](const ScratchDir& d) { return TiffClaim(d, COMPRESSION_ADOBE_DEFLATE); },
     false},
    {"Pgm", [](const ScratchDir&) { return Text("P5\n32767 32767\n255\nxyz"); }, false},
    {"Xbm",
     [](const ScratchDir&) {
       return Text(
           "#define a_width 32767\n#define a_height 32767\n"
           "static char a_bits[] = {\n0x00, 0x01, };\n");
     },
     false},
    {"Xwd", [](const ScratchDir&) { return XwdClaim(); }, false},
    // The library allocates a table of an int a pixel, a code string of cpp
    // characters a colour, and an entry a colour, from the header alone.
    {"XpmPixels", [](const ScratchDir&) { return XpmClaim("32767 32767 1 1"); }, false},
    {"XpmCharsPerPixel", [](const ScratchDir&) { return XpmClaim("32767 32767 1 2860000000"); },
     false},
    {"XpmColours", [](const ScratchDir&) { return XpmClaim("32767 32767 65536 1"); }, false},
    {"Xpm2InC",
     [](const ScratchDir&) {
       return Text("/* XPM2 C */\nstatic char * a[] = {\n\"32767 32767 1 1\",\n\"a c #000000\"};\n");
     },
     false},
    // The library takes the first string after the word "XPM", also inside
    // the comment that holds it.
    {"XpmValuesInTheHeaderComment",
     [](const ScratchDir&) {
       return Text("/* XPM \"32767 32767 1 1\" */\n\"3 1 1 1\",\n\"a c #000000\",\n\"aaa\"\n");
     },
     false},
};

// Reads the file as an open from the tool box does, in a child whose address
// space ends 256 MB above what it uses, far below the claimed picture.
bool ReadUnderLimit(const std::string& path, std::string* message,
                    ImageReadProc reader = FileReadBestGuess) {
  return ReadInLimitedChild(path, message, reader, static_cast<uint64_t>(256) << 20);
}

class ClaimedSides : public ::testing::TestWithParam<Claim> {};

TEST_P(ClaimedSides, TinyFileIsRefusedWithoutAllocating) {
  const Claim& c = GetParam();
  if (c.magick && !HaveMagick()) FAIL() << "ImageMagick is not installed";
  ScratchDir dir;
  Bytes b = c.make(dir);
  ASSERT_FALSE(b.empty());
  ASSERT_LT(b.size(), 4096u);
  std::string path = dir.file("claim");
  WriteBytes(path, b);
  std::string message;
  EXPECT_TRUE(ReadUnderLimit(path, &message)) << "the reader ended the program";
  EXPECT_EQ(message, kClaimMessage) << b.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Formats, ClaimedSides, ::testing::ValuesIn(kClaims),
                         [](const ::testing::TestParamInfo<Claim>& i) { return i.param.name; });

// The XPM dialects that only a chosen "XPM Format" reads (the tester wants
// a comment first): each reads its small picture, and refuses the same
// header claiming a huge one before the library allocates it.
TEST(ClaimedSides, XpmDialectsReadAndRefuseTheirClaims) {
  const struct {
    const char* name;
    std::string (*text)(const std::string& values);
  } dialects[] = {
      {"XPM 1",
       [](const std::string& v) {
         std::istringstream in(v);
         std::string w, h, n, c;
         in >> w >> h >> n >> c;
         return "#define a_format 1\n#define a_width " + w + "\n#define a_height " + h +
                "\n#define a_ncolors " + n + "\n#define a_chars_per_pixel " + c +
                "\nstatic char * a_colors[] = {\n\"a\", \"#FF0000\",\n\"b\", \"#0000FF\"};\n"
                "static char * a_pixels[] = {\n\"aba\",\n\"bab\"};\n";
       }},
      {"plain XPM 2",
       [](const std::string& v) {
         return "! XPM2\n! values next\n" + v + "\na c #FF0000\nb c #0000FF\naba\nbab\n";
       }},
      {"XPM 3 with a comment before the values",
       [](const std::string& v) {
         return "/* XPM */\n/* \"9 9 99999 1\" is no value */\nstatic char * a[] = {\n\"" + v +
                "\",\n\"a c #FF0000\",\n\"b c #0000FF\",\n\"aba\",\n\"bab\"};\n";
       }},
  };
  ScratchDir dir;
  const std::string path = dir.file("dialect.xpm");
  for (const auto& d : dialects) {
    SCOPED_TRACE(d.name);
    WriteText(path, d.text("3 2 2 1"));
    FormatReader(nullptr);
    RasterImage* im = XpmFileRead(path.c_str());
    ASSERT_NE(im, nullptr) << FormatGetError();
    EXPECT_EQ(im->width, 3);
    EXPECT_EQ(im->height, 2);
    EXPECT_EQ(im->mapSize, 2);
    ImageRelease(im);
    // The library takes any blank but a line end between the values.
    for (const char* claim :
         {"32767 32767 2 1", "32767 32767 2 2860000000", "\v32767\f32767\r2 2860000000"}) {
      WriteText(path, d.text(claim));
      std::string message;
      EXPECT_TRUE(ReadUnderLimit(path, &message, XpmFileRead)) << "the reader ended the program";
      EXPECT_EQ(message, kClaimMessage) << claim;
    }
  }
}

// Real files of one colour, packed by ImageMagick and libtiff about as tightly
// as their formats go, are no short files.
TEST(ClaimedSides, BigPicturesPackedTightlyStillOpen) {
  if (!HaveMagick()) FAIL() << "ImageMagick is not installed";
  ScratchDir dir;
  const struct {
    const char* name;
    const char* args;
  } files[] = {
      {"white.png", "-size 3000x3000 xc:white -depth 8 -quality 95"},
      {"white.gif", "-size 3000x3000 xc:white -depth 8"},
      {"white.jpg", "-size 3000x3000 xc:white -depth 8"},
      {"lzw.tif", "-size 3000x3000 xc:white -depth 8 -compress LZW"},
      {"zip.tif", "-size 3000x3000 xc:white -depth 8 -compress Zip -quality 95"},
      {"packbits.tif", "-size 3000x3000 xc:white -depth 8 -compress RLE"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    Bytes b = Convert(dir, f.args, f.name);
    std::string path = dir.file(f.name);
    FormatReader(nullptr);
    RasterImage* im = FileReadBestGuess(path.c_str());
    ASSERT_NE(im, nullptr) << FormatGetError() << " (" << b.size() << " bytes)";
    EXPECT_EQ(im->width, 3000);
    EXPECT_EQ(im->height, 3000);
    const unsigned char* corner = ImagePixelColor(im, 2999, 2999);
    EXPECT_GE(corner[0] + corner[1] + corner[2], 3 * 250);  // JPEG's white is near 255
    ImageRelease(im);
  }
}

TEST(ClaimedSides, DensestLzwStreamOpens) {
  ScratchDir dir;
  // Past the 8.4 million pixels the growing entries give before the table
  // is full, so the stream runs at the longest entry's rate.
  const int side = 4096;
  std::string path = dir.file("dense.gif");
  Bytes b = DensestGif(side, side);
  WriteBytes(path, b);
  FormatReader(nullptr);
  RasterImage* im = GifFileRead(path.c_str());
  ASSERT_NE(im, nullptr) << FormatGetError() << " (" << b.size() << " bytes)";
  EXPECT_EQ(im->width, side);
  EXPECT_EQ(im->pixels[static_cast<size_t>(side) * side - 1], 1);
  ImageRelease(im);
}

}  // namespace
