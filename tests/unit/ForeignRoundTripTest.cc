// Our files in other programs: every picture kind written by each writer is
// decoded by ImageMagick, netpbm and libtiff's tools to exactly the pixels
// it was written from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "FormatTestUtil.h"
#include "formats/Format.h"
#include "formats/Gif.h"
#include "formats/Png.h"
#include "formats/Ppm.h"
#include "formats/Tiff.h"
#include "formats/Xbm.h"
#include "formats/Xwd.h"

using namespace fmttest;

namespace {

// One writer paired with one outside program. The command's output is read back by our own PNM or
// TIFF reader and compared with the picture that was written.
struct ForeignReader {
  const char* name;
  ImageWriteProc write;
  const char* tool;       // must be installed
  // Both placeholders are replaced with scratch paths before the command runs. Samples are brought
  // to 8 bits so that a tool choosing a smaller depth, as for black and white, still compares
  // equal.
  const char* command;    // decodes {ours} to {ppm}, 8-bit samples
  bool viaTiff = false;   // {ppm} is a TIFF of libtiff's, not a PPM
  bool bitsOnly = false;  // the format holds black and white only
};

// Becomes part of the test's name, so row names must be unique and hold only letters, digits or
// underscores.
std::string RowName(const ::testing::TestParamInfo<ForeignReader>& info) { return info.param.name; }

// A new format or tool needs only a row here, as the test body takes everything from it.
const ForeignReader kReaders[] = {
    {"TiffInImageMagick", TiffFileWrite, "/usr/bin/convert",
     "/usr/bin/convert tiff:'{ours}' -depth 8 ppm:'{ppm}'"},
    {"TiffInNetpbm", TiffFileWrite, "tifftopnm", "tifftopnm '{ours}' | pnmdepth 255 > '{ppm}'"},
    {"TiffInLibtiff", TiffFileWrite, "tiff2rgba", "tiff2rgba -c none '{ours}' '{ppm}'", true},
    {"XwdInImageMagick", XwdFileWrite, "/usr/bin/convert",
     "/usr/bin/convert xwd:'{ours}' -depth 8 ppm:'{ppm}'"},
    {"XwdInNetpbm", XwdFileWrite, "xwdtopnm", "xwdtopnm '{ours}' | pnmdepth 255 > '{ppm}'"},
    {"GifInImageMagick", GifFileWrite, "/usr/bin/convert",
     "/usr/bin/convert gif:'{ours}' -depth 8 ppm:'{ppm}'"},
    {"GifInNetpbm", GifFileWrite, "giftopnm", "giftopnm '{ours}' | pnmdepth 255 > '{ppm}'"},
    {"PnmInImageMagick", PnmFileWrite, "/usr/bin/convert",
     "/usr/bin/convert '{ours}' -depth 8 ppm:'{ppm}'"},
    {"PnmInNetpbm", PnmFileWrite, "pnmtopnm", "pnmtopnm '{ours}' | pnmdepth 255 > '{ppm}'"},
    {"PngInImageMagick", PngFileWrite, "/usr/bin/convert",
     "/usr/bin/convert png:'{ours}' -depth 8 ppm:'{ppm}'"},
    {"InterlacedPngInImageMagick", PngFileWriteInterlaced, "/usr/bin/convert",
     "/usr/bin/convert png:'{ours}' -depth 8 ppm:'{ppm}'"},
    {"PngInNetpbm", PngFileWrite, "pngtopnm", "pngtopnm '{ours}' | pnmdepth 255 > '{ppm}'"},
    {"XbmInImageMagick", XbmFileWrite, "/usr/bin/convert",
     "/usr/bin/convert xbm:'{ours}' -depth 8 ppm:'{ppm}'", false, true},
    {"XbmInNetpbm", XbmFileWrite, "xbmtopbm", "xbmtopbm '{ours}' | pnmdepth 255 > '{ppm}'", false,
     true},
};

class ForeignRoundTrip : public ::testing::TestWithParam<ForeignReader> {};

TEST_P(ForeignRoundTrip, EveryKindDecodesToTheSamePixels) {
  const ForeignReader& r = GetParam();
  // A tool given as an absolute path is checked directly for execute permission; a bare name goes
  // through HaveTool.
  bool have = r.tool[0] == '/' ? access(r.tool, X_OK) == 0 : HaveTool(r.tool);
  // pnmdepth is required for each row, even for those whose command doesn't use it.
  if (!have || !HaveTool("pnmdepth")) GTEST_SKIP() << r.tool << " is not installed";
  ScratchDir dir;
  std::string ours = dir.file("ours"), ppm = dir.file("theirs");
  std::string cmd = r.command;
  // Replaces until the key is gone. This ends because the scratch paths don't contain the braced
  // keys themselves.
  for (auto [key, value] : {std::pair<std::string, std::string>{"{ours}", ours}, {"{ppm}", ppm}})
    for (size_t at; (at = cmd.find(key)) != std::string::npos;) cmd.replace(at, key.size(), value);
  for (Kind kind : {Kind::Bilevel, Kind::Grey, Kind::SmallMap, Kind::Map256, Kind::Rgb}) {
    // An XBM can't hold greys or colours, so the other kinds would differ by nature.
    if (r.bitsOnly && kind != Kind::Bilevel) continue;
    SCOPED_TRACE(KindName(kind));
    // The same output path serves each kind. Without this, a command that fails could leave the
    // previous kind's picture to be compared.
    unlink(ppm.c_str());
    // The width of 29 isn't a multiple of 8, so one-bit rows end in a partly used byte: 29 bits
    // take 4 bytes with 3 bits of padding. Unequal sides also reveal swapped width and height.
    RasterImage* im = MakeImage(kind, 29, 11);
    ASSERT_EQ(WriteWith(r.write, ours, im), 0) << FormatGetError();
    // The tool's messages are dropped and its exit status isn't looked at; a failure shows as
    // output that can't be read below.
    RunCommand(cmd + " 2>/dev/null");
    RasterImage* back = r.viaTiff ? TiffFileRead(ppm.c_str()) : PnmFileRead(ppm.c_str());
    ASSERT_NE(back, nullptr) << "no picture from: " << cmd;
    EXPECT_TRUE(SamePixels(im, back));
    ImageRelease(back);
    ImageRelease(im);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, ForeignRoundTrip, ::testing::ValuesIn(kReaders), RowName);

}  // namespace
