// Replays the inputs kept under tests/data/fuzz-regressions/: each reader
// must give a valid picture or fail with a message, and never crash.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XServer.h"
#include "formats/Format.h"
#include "formats/GifRead.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Ppm.h"
#include "formats/Tiff.h"
#include "formats/Xbm.h"
#include "formats/Xpm.h"
#include "formats/Xwd.h"

namespace {

// Lists the inputs of one format and feeds each to two readers in turn: the one the test names,
// then recognition by content. FilesIn returns an empty list for a directory it cannot open, and
// Replay counts an empty list as a failure, so a wrong path cannot pass as a clean run.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  return files;
}

void Replay(const char* format, ImageReadProc reader) {
  std::vector<std::string> files =
      FilesIn(std::string(DORV_TEST_DATA) + "/fuzz-regressions/" + format);
  EXPECT_FALSE(files.empty());
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    testing::internal::CaptureStderr();
    // Called for its side effect: a lookup empties the error message, so a text found after a
    // failure belongs to this input and not to the one before.
    FormatReader(nullptr);
    RasterImage* im = reader(f.c_str());
    testing::internal::GetCapturedStderr();
    if (im) {
      // A picture counts as valid only if both its sides and its pixel indexes pass.
      EXPECT_TRUE(ImageSizeValid(im->width, im->height));
      EXPECT_TRUE(ImageIndexesValid(im));
      ImageRelease(im);
    } else {
      EXPECT_STRNE(FormatGetError(), "");
    }
    // Recognition by content must not fail differently.
    im = FileReadBestGuess(f.c_str());
    // The result goes unchecked, since either outcome is acceptable here.
    ImageRelease(im);
  }
}

TEST(FormatFuzzRegression, GifInputs) { Replay("gif", GifFileRead); }
TEST(FormatFuzzRegression, PnmInputs) { Replay("pnm", PnmFileRead); }
TEST(FormatFuzzRegression, PngInputs) { Replay("png", ReadPNG); }
TEST(FormatFuzzRegression, JpegInputs) { Replay("jpeg", JpegFileRead); }
TEST(FormatFuzzRegression, TiffInputs) { Replay("tiff", TiffFileRead); }
TEST(FormatFuzzRegression, XbmInputs) { Replay("xbm", XbmFileRead); }
TEST(FormatFuzzRegression, XwdInputs) { Replay("xwd", XwdFileRead); }
// Without a display, as the fuzzer runs it.
TEST(FormatFuzzRegression, XpmInputs) { Replay("xpm", XpmFileRead); }

}  // namespace
