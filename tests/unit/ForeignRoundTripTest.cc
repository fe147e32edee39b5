// Files exchanged with other programs, one row a direction: our file read
// by ImageMagick, netpbm or libtiff's tools, or theirs, made from a picture
// we wrote as PNM, read by us. Either way the result must be the picture
// itself (within a few levels for JPEG). Every file here is plain and
// valid, and every version of those programs decodes it alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "FormatTestUtil.h"
#include "formats/Format.h"
#include "formats/GifRead.h"
#include "formats/GifWrite.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Ppm.h"
#include "formats/Tiff.h"
#include "formats/Xbm.h"
#include "formats/Xwd.h"

using namespace fmttest;

namespace {

// Decides which branch of the test a row takes and which of its two function pointers gets called:
// write for OursInTheirs, read for TheirsInOurs. The other one may stay null.
enum class Direction {
  OursInTheirs,  // we write {ours}; the command decodes it to {theirs}
  TheirsInOurs,  // the command makes {theirs} from {pnm}; we read it
};

// Only looked at for OursInTheirs rows. A TheirsInOurs row is always read with its own read
// function, so it can leave this at the default.
enum class Decoded { Pnm, Tiff };  // what {theirs} is when they decode

// One row of the table. Rows are filled by position, so reaching a late field means spelling out
// the ones before it: JpegInNetpbm passes nullptr, 40 and 24 only to get to its 4.0. Reordering or
// inserting fields shifts the meaning of the rows below.
struct Exchange {
  const char* name;
  Direction direction;
  // A shell command with {ours}, {theirs}, {pnm}, {ref} and {magick} as placeholders. A leading
  // brace is what tells the test that the row needs ImageMagick, so {magick} has to come first and
  // no other command may start with a brace.
  const char* command;
  std::vector<const char*> tools;  // must be installed
  std::vector<Kind> kinds;
  ImageWriteProc write = nullptr;  // ours, for OursInTheirs
  ImageReadProc read = nullptr;    // ours, for TheirsInOurs
  // 29 is not a multiple of 8, so a bilevel row packed eight pixels to a byte takes three full
  // bytes and 5 bits of a fourth, and padding mistakes show up.
  int width = 29, height = 11;
  // A nonzero value also switches the source from MakeImage to SmoothPicture.
  double meanError = 0;  // 0: the same pixels; else the mean allowed (lossy)
  Decoded decoded = Decoded::Pnm;
  // Only {theirs} and {ref} are filled in here, and the program it runs must be listed in tools as
  // well.
  const char* agreeWith = nullptr;  // also decodes {theirs} to {ref}: ours agrees closely
};

// Found by googletest through the argument's namespace, so it has to stay in the same one as
// Exchange. Without it a failing row would be printed as raw bytes.
void PrintTo(const Exchange& e, std::ostream* os) { *os << e.name; }

// Has the shape of an ImageWriteProc so that a row can name it like any other writer. Returns 0 on
// success.
int WritePlainPnm(const char* path, RasterImage* im) {
  FILE* f = fopen(path, "wb");
  if (!f) return 1;
  int r = PnmStreamWrite(path, f, im, 1);
  // fclose stands on the left of the || so that it runs even when the write failed. Its own result
  // counts too, because buffered data may fail to reach the disk only at this point.
  return fclose(f) != 0 || r;
}

// These sets are built at run time, in the order they are written, and copied into kExchanges.
// They must therefore stay above the table.
const std::vector<Kind> kAll = {Kind::Bilevel, Kind::Grey, Kind::SmallMap, Kind::Map256, Kind::Rgb};
const std::vector<Kind> kFour = {Kind::Bilevel, Kind::Grey, Kind::SmallMap, Kind::Rgb};
const std::vector<Kind> kNoMap = {Kind::Bilevel, Kind::Grey, Kind::Rgb};
const std::vector<Kind> kMaps = {Kind::SmallMap, Kind::Map256, Kind::Rgb};
const std::vector<Kind> kBits = {Kind::Bilevel};
// For the rows with a nonzero meanError, whose pictures come from SmoothPicture.
const std::vector<Kind> kSmooth = {Kind::Grey, Kind::Rgb};

const Direction kOut = Direction::OursInTheirs, kIn = Direction::TheirsInOurs;

// One row a line reads best.
// clang-format off
const Exchange kExchanges[] = {
    // TIFF
    {"TiffInImageMagick", kOut, "{magick} tiff:'{ours}' -depth 8 ppm:'{theirs}'", {}, kAll,
     TiffFileWrite},
    {"TiffInNetpbm", kOut, "tifftopnm '{ours}' | pnmdepth 255 > '{theirs}'",
     {"tifftopnm", "pnmdepth"}, kAll, TiffFileWrite},
    {"TiffInLibtiff", kOut, "tiff2rgba -c none '{ours}' '{theirs}'", {"tiff2rgba"}, kAll,
     TiffFileWrite, nullptr, 29, 11, 0, Decoded::Tiff},
    {"PnmtotiffHere", kIn, "pnmtotiff '{pnm}' > '{theirs}'", {"pnmtotiff"}, kFour, nullptr,
     TiffFileRead, 21, 13},
    {"PnmtotiffLzwHere", kIn, "pnmtotiff -lzw '{pnm}' > '{theirs}'", {"pnmtotiff"}, kFour,
     nullptr, TiffFileRead, 21, 13},
    {"PnmtotiffFlateHere", kIn, "pnmtotiff -flate '{pnm}' > '{theirs}'", {"pnmtotiff"}, kFour,
     nullptr, TiffFileRead, 21, 13},
    {"PnmtotiffPackbitsHere", kIn, "pnmtotiff -packbits '{pnm}' > '{theirs}'", {"pnmtotiff"},
     kFour, nullptr, TiffFileRead, 21, 13},
    {"PnmtotiffStripsOf5Here", kIn, "pnmtotiff -rowsperstrip 5 '{pnm}' > '{theirs}'",
     {"pnmtotiff"}, kFour, nullptr, TiffFileRead, 21, 13},
    {"PnmtotiffPredictorHere", kIn, "pnmtotiff -lzw -predictor 2 '{pnm}' > '{theirs}'",
     {"pnmtotiff"}, {Kind::Grey, Kind::SmallMap, Kind::Rgb}, nullptr, TiffFileRead, 21, 13},
    {"PnmtotiffTruecolorHere", kIn, "pnmtotiff -truecolor '{pnm}' > '{theirs}'", {"pnmtotiff"},
     kFour, nullptr, TiffFileRead, 21, 13},
    {"PnmtotiffMinIsBlackHere", kIn, "pnmtotiff -minisblack '{pnm}' > '{theirs}'", {"pnmtotiff"},
     {Kind::Bilevel, Kind::Grey}, nullptr, TiffFileRead, 21, 13},
    {"PnmtotiffG3Here", kIn, "pnmtotiff -g3 '{pnm}' > '{theirs}'", {"pnmtotiff"}, kBits, nullptr,
     TiffFileRead, 21, 13},
    {"PnmtotiffG4Here", kIn, "pnmtotiff -g4 '{pnm}' > '{theirs}'", {"pnmtotiff"}, kBits, nullptr,
     TiffFileRead, 21, 13},
    // XWD
    {"XwdInImageMagick", kOut, "{magick} xwd:'{ours}' -depth 8 ppm:'{theirs}'", {}, kAll,
     XwdFileWrite},
    {"XwdInNetpbm", kOut, "xwdtopnm '{ours}' | pnmdepth 255 > '{theirs}'",
     {"xwdtopnm", "pnmdepth"}, kAll, XwdFileWrite},
    {"PnmtoxwdHere", kIn, "pnmtoxwd '{pnm}' > '{theirs}'", {"pnmtoxwd"}, kFour, nullptr,
     XwdFileRead, 21, 13},
    // GIF
    {"GifInImageMagick", kOut, "{magick} gif:'{ours}' -depth 8 ppm:'{theirs}'", {}, kAll,
     GifFileWrite},
    {"GifInNetpbm", kOut, "giftopnm '{ours}' | pnmdepth 255 > '{theirs}'",
     {"giftopnm", "pnmdepth"}, kAll, GifFileWrite},
    // Large enough for the code tables to grow and clear.
    {"BigGifInNetpbm", kOut, "giftopnm '{ours}' > '{theirs}'", {"giftopnm"},
     {Kind::Bilevel, Kind::SmallMap, Kind::Map256, Kind::Rgb}, GifFileWrite, nullptr, 211, 97},
    {"PpmtogifHere", kIn, "ppmtogif '{pnm}' > '{theirs}'", {"ppmtogif"}, kMaps, nullptr,
     GifFileRead, 173, 59},
    {"InterlacedPpmtogifHere", kIn, "ppmtogif -interlace '{pnm}' > '{theirs}'", {"ppmtogif"},
     kMaps, nullptr, GifFileRead, 173, 59},
    // PNM
    {"PnmInImageMagick", kOut, "{magick} '{ours}' -depth 8 ppm:'{theirs}'", {}, kAll,
     PnmFileWrite},
    {"PnmInNetpbm", kOut, "pnmtopnm '{ours}' | pnmdepth 255 > '{theirs}'",
     {"pnmtopnm", "pnmdepth"}, kAll, PnmFileWrite},
    {"RawPnmInPnmtopnm", kOut, "pnmtopnm '{ours}' > '{theirs}'", {"pnmtopnm"}, kNoMap,
     PnmFileWrite, nullptr, 91, 17},
    {"PlainPnmInPnmtopnm", kOut, "pnmtopnm '{ours}' > '{theirs}'", {"pnmtopnm"}, kNoMap,
     WritePlainPnm, nullptr, 91, 17},
    {"PnmtoplainpnmHere", kIn, "pnmtoplainpnm '{pnm}' > '{theirs}'", {"pnmtoplainpnm"}, kNoMap,
     nullptr, PnmFileRead, 83, 21},
    // PNG
    {"PngInImageMagick", kOut, "{magick} png:'{ours}' -depth 8 ppm:'{theirs}'", {}, kAll,
     PngFileWrite},
    {"InterlacedPngInImageMagick", kOut, "{magick} png:'{ours}' -depth 8 ppm:'{theirs}'", {},
     kAll, PngFileWriteInterlaced},
    {"PngInNetpbm", kOut, "pngtopnm '{ours}' | pnmdepth 255 > '{theirs}'",
     {"pngtopnm", "pnmdepth"}, kAll, PngFileWrite},
    {"InterlacedPngInNetpbm", kOut, "pngtopnm '{ours}' > '{theirs}'", {"pngtopnm"}, kFour,
     PngFileWriteInterlaced, nullptr, 23, 17},
    {"PnmtopngHere", kIn, "pnmtopng '{pnm}' > '{theirs}'", {"pnmtopng"}, kNoMap, nullptr,
     ReadPNG, 19, 12},
    {"InterlacedPnmtopngHere", kIn, "pnmtopng -interlace '{pnm}' > '{theirs}'", {"pnmtopng"},
     kNoMap, nullptr, ReadPNG, 19, 12},
    // XBM
    {"XbmInImageMagick", kOut, "{magick} xbm:'{ours}' -depth 8 ppm:'{theirs}'", {}, kBits,
     XbmFileWrite},
    {"XbmInNetpbm", kOut, "xbmtopbm '{ours}' | pnmdepth 255 > '{theirs}'",
     {"xbmtopbm", "pnmdepth"}, kBits, XbmFileWrite},
    {"PbmtoxbmHere", kIn, "pbmtoxbm '{pnm}' > '{theirs}'", {"pbmtoxbm"}, kBits, nullptr,
     XbmFileRead, 19, 11},
    {"Pbmtoxbm10Here", kIn, "pbmtoxbm -x10 '{pnm}' > '{theirs}'", {"pbmtoxbm"}, kBits, nullptr,
     XbmFileRead, 19, 11},
    // JPEG: lossy, so within a few levels; the same library decodes it in
    // netpbm, and the two readings agree closely.
    {"JpegInNetpbm", kOut, "jpegtopnm '{ours}' > '{theirs}'", {"jpegtopnm"}, kSmooth,
     JpegFileWrite, nullptr, 40, 24, 4.0},
    {"PnmtojpegHere", kIn, "pnmtojpeg '{pnm}' > '{theirs}'", {"pnmtojpeg", "jpegtopnm"}, kSmooth,
     nullptr, JpegFileRead, 40, 24, 4.0, Decoded::Pnm, "jpegtopnm '{theirs}' > '{ref}'"},
    {"ProgressivePnmtojpegHere", kIn, "pnmtojpeg -progressive '{pnm}' > '{theirs}'",
     {"pnmtojpeg", "jpegtopnm"}, kSmooth, nullptr, JpegFileRead, 40, 24, 4.0, Decoded::Pnm,
     "jpegtopnm '{theirs}' > '{ref}'"},
    {"OptimizedPnmtojpegHere", kIn, "pnmtojpeg -optimize '{pnm}' > '{theirs}'",
     {"pnmtojpeg", "jpegtopnm"}, kSmooth, nullptr, JpegFileRead, 40, 24, 4.0, Decoded::Pnm,
     "jpegtopnm '{theirs}' > '{ref}'"},
    {"Quality95PnmtojpegHere", kIn, "pnmtojpeg -quality=95 '{pnm}' > '{theirs}'",
     {"pnmtojpeg", "jpegtopnm"}, kSmooth, nullptr, JpegFileRead, 40, 24, 4.0, Decoded::Pnm,
     "jpegtopnm '{theirs}' > '{ref}'"},
    {"RestartsPnmtojpegHere", kIn, "pnmtojpeg -restart=2 '{pnm}' > '{theirs}'",
     {"pnmtojpeg", "jpegtopnm"}, kSmooth, nullptr, JpegFileRead, 40, 24, 4.0, Decoded::Pnm,
     "jpegtopnm '{theirs}' > '{ref}'"},
};
// clang-format on

std::string Fill(std::string cmd, const std::vector<std::pair<std::string, std::string>>& keys) {
  for (const auto& [key, value] : keys) {
    // The braces keep program names intact: in "pnmtotiff '{pnm}'" only the quoted part matches
    // the key pnm.
    std::string k = "{" + key + "}";
    // Each search starts again at the front, so repeated placeholders are all replaced. A value
    // must not contain its own placeholder, or the loop would not end. Placeholders without a key
    // stay in the command as they are.
    for (size_t at; (at = cmd.find(k)) != std::string::npos;) cmd.replace(at, k.size(), value);
  }
  return cmd;
}

::testing::AssertionResult Close(const Exchange& e, const RasterImage* want, const RasterImage* got,
                                 double allowed) {
  // Comparing a double with 0 is exact here, since the value comes straight from a literal in the
  // table and is not computed.
  if (allowed == 0) return SamePixels(want, got);
  // Settles differing sizes first, so MeanError only gets pictures of equal size.
  if (want->width != got->width || want->height != got->height)
    return ::testing::AssertionFailure() << "size " << got->width << "x" << got->height;
  double err = MeanError(want, got);
  // The limit itself is excluded: with 4.0 allowed, a mean error of exactly 4.0 fails.
  if (err < allowed) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << e.name << ": mean error " << err;
}

class ForeignRoundTrip : public ::testing::TestWithParam<Exchange> {};

// Runs once per table row and loops over the row's kinds inside. A failed ASSERT leaves the
// function, so the remaining kinds of that row are not tried; a failed EXPECT lets them go on.
TEST_P(ForeignRoundTrip, ThePictureComesBack) {
  const Exchange& e = GetParam();
  // A missing program fails the row instead of skipping it, so a row cannot look passed without
  // having run.
  if (e.command[0] == '{' && !HaveMagick()) FAIL() << "ImageMagick is not installed";
  for (const char* tool : e.tools)
    if (!HaveTool(tool)) FAIL() << tool << " is not installed";
  ScratchDir dir;
  // The exchanged files carry no extension, which is why most ImageMagick commands name the
  // format, as in tiff:'{ours}'.
  std::string ours = dir.file("ours"), theirs = dir.file("theirs"), pnm = dir.file("source.pnm"),
              ref = dir.file("ref.pnm");
  std::string cmd =
      Fill(e.command,
           {{"ours", ours}, {"theirs", theirs}, {"pnm", pnm}, {"ref", ref}, {"magick", kMagick}});
  for (Kind kind : e.kinds) {
    SCOPED_TRACE(KindName(kind));
    // The paths are the same for each kind, so a result left by the previous kind could otherwise
    // pass for this one's. On the first round there is nothing to remove, and the failure is
    // ignored.
    unlink(theirs.c_str());
    RasterImage* im =
        e.meanError ? SmoothPicture(kind, e.width, e.height) : MakeImage(kind, e.width, e.height);
    RasterImage* back = nullptr;
    if (e.direction == Direction::OursInTheirs) {
      ASSERT_EQ(WriteWith(e.write, ours, im), 0) << FormatGetError();
      ASSERT_TRUE(Made(cmd, theirs));
      // What the other program decoded still comes back through our own PNM or TIFF reader, so a
      // failure in such a row can also lie there.
      back =
          e.decoded == Decoded::Tiff ? TiffFileRead(theirs.c_str()) : PnmFileRead(theirs.c_str());
      ASSERT_NE(back, nullptr) << "no picture in what " << cmd << " made";
    } else {
      ASSERT_EQ(WriteWith(PnmFileWrite, pnm, im), 0);
      ASSERT_TRUE(Made(cmd, theirs));
      FormatReader(nullptr);
      back = e.read(theirs.c_str());
      ASSERT_NE(back, nullptr) << FormatGetError();
      EXPECT_TRUE(ImageIndexesValid(back));
      // netpbm's plain files are the only PNM files read here.
      if (e.read == PnmFileRead) {
        // A PNM file starts with P and a digit, 1 to 3 for plain and 4 to 6 for raw. If the tool
        // wrote raw files, the pixels would still match but the plain reader would go untested.
        // The size is checked before b[1] is touched.
        Bytes b = ReadBytes(theirs);
        EXPECT_TRUE(b.size() >= 2 && b[1] >= '1' && b[1] <= '3') << "not a plain file";
      }
      if (e.read == JpegFileRead) {
        // Checked both ways: grey must come back marked as grey, and colour must not. The pixel
        // comparison cannot tell, because equal red, green and blue look the same either way.
        EXPECT_EQ(back->greyMap != 0, kind == Kind::Grey);
      }
    }
    // Compares with the picture in memory, not with the PNM file the other program was given.
    EXPECT_TRUE(Close(e, im, back, e.meanError));
    if (e.agreeWith) {
      std::string decode = Fill(e.agreeWith, {{"theirs", theirs}, {"ref", ref}});
      ASSERT_TRUE(Made(decode, ref));
      RasterImage* other = PnmFileRead(ref.c_str());
      ASSERT_NE(other, nullptr);
      // Much tighter than the row's 4.0, because both pictures are decoded from the same file and
      // the encoder's loss is in both. A mean error of 1 would pass the check against the source
      // and fail here.
      EXPECT_TRUE(Close(e, other, back, 0.5));
      ImageRelease(other);
    }
    ImageRelease(back);
    ImageRelease(im);
  }
}

// The row's name becomes the last part of the test name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Exchanges, ForeignRoundTrip, ::testing::ValuesIn(kExchanges),
                         [](const ::testing::TestParamInfo<Exchange>& i) { return i.param.name; });

}  // namespace
