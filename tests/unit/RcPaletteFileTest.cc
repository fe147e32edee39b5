/*
 * Saves palettes with PaletteFileWrite, reads them back with RcLoadFile and checks that a second
 * save gives the same bytes. EntriesOf is the link between the two, turning a loaded record into
 * the entries the writer takes. Failed writes are checked for leftovers, and the last test covers
 * the limits on the swatch size read from X resources. The RcWorld fixture supplies the
 * directories that the files go to.
 */
#include <gtest/gtest.h>

#include <X11/Xresource.h>

#include <string>
#include <vector>

#include "RcFixture.h"
#include "XServer.h"
#include "image/Image.h"
#include "rc/PaletteFile.h"
#include "rc/Rc.h"
#include "rc/RcCurrent.h"

using rctest::RcWorld;

namespace {

// A bilevel picture, the kind the palette file stores as P1. GreyRamp and Colours below supply the
// P2 and P3 kinds.
RasterImage* Checker() {
  RasterImage* im = ImageCreateBilevel(2, 2);
  const unsigned char idx[] = {0, 1, 1, 0};
  for (int i = 0; i < 4; i++) ImageSetIndexAt(im, i, idx[i]);
  return im;
}

RasterImage* GreyRamp() {
  RasterImage* im = ImageCreateGrey(3, 1);
  const unsigned char idx[] = {0, 128, 255};
  for (int i = 0; i < 3; i++) ImageSetIndexAt(im, i, idx[i]);
  return im;
}

// Pure red, green and blue reveal swapped channels, and the fourth pixel has three different
// values that are neither 0 nor 255.
RasterImage* Colours() {
  RasterImage* im = ImageCreateRgb(2, 2);
  const unsigned char px[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 12, 34, 56};
  memcpy(im->pixels, px, sizeof(px));
  return im;
}

// A null image marks the entry as a plain colour. Entries for patterns carry the image and leave
// the three channels at 0.
PaletteEntry Solid(unsigned short r, unsigned short g, unsigned short b) {
  return PaletteEntry{nullptr, r, g, b};
}

// Puts the two digits into the high byte of a 16-bit channel, so "12" gives 0x1200. The low byte
// stays 0, which is enough because the file only holds the high byte.
unsigned short Channel(const std::string& hex) {
  return static_cast<unsigned short>(std::stoi(hex, nullptr, 16) << 8);
}

// The pots a loaded configuration gives: its colours, then its patterns.
std::vector<PaletteEntry> EntriesOf(const RcContents* rc) {
  // The entries borrow the record's images, so the record must not be disposed of while they are
  // in use.
  std::vector<PaletteEntry> out;
  for (int i = 0; i < rc->solidCount; i++) {
    std::string s = rc->solidNames[i];
    // Only names of the form #rrggbb can be taken apart here. A colour word such as red would not
    // do.
    EXPECT_EQ(s.size(), 7u);
    out.push_back(Solid(Channel(s.substr(1, 2)), Channel(s.substr(3, 2)), Channel(s.substr(5, 2))));
  }
  for (int i = 0; i < rc->patternCount; i++)
    out.push_back(PaletteEntry{rc->patternImages[i], 0, 0, 0});
  return out;
}

// Compares the colours and not the indices, so two pictures whose colour maps are arranged
// differently can still be equal.
bool SamePixels(const RasterImage* a, const RasterImage* b) {
  if (a->width != b->width || a->height != b->height) return false;
  for (int y = 0; y < a->height; y++)
    for (int x = 0; x < a->width; x++)
      if (memcmp(ImagePixelColor(a, x, y), ImagePixelColor(b, x, y), 3) != 0) return false;
  return true;
}

}  // namespace

TEST_F(RcWorld, PaletteFileRoundTripsByteForByte) {
  RasterImage* images[] = {Checker(), GreyRamp(), Colours()};
  // The third colour shows that the low byte is cut off and not rounded: 0x12ab, 0x80ff and 0xfe00
  // become 12, 80 and fe. Scaling 0x12ab to the nearest value would give 13.
  std::vector<PaletteEntry> pots = {Solid(0xffff, 0xffff, 0xffff), Solid(0, 0, 0),
                                    Solid(0x12ab, 0x80ff, 0xfe00)};
  for (RasterImage* im : images) pots.push_back(PaletteEntry{im, 0, 0, 0});
  std::string first = root_ + "/first.rc", second = root_ + "/second.rc";
  ASSERT_EQ(PaletteFileWrite(first.c_str(), pots.data(), static_cast<int>(pots.size())), 0);
  std::string text = dorvtest::ReadFile(first);
  // Searching backwards from position 0 can only match at the very start, so this tests the
  // beginning of the file.
  EXPECT_EQ(
      text.rfind("reset\n\nsolid #ffffff\nsolid #000000\nsolid #1280fe\npattern BeginData\nP1", 0),
      0u)
      << text;
  EXPECT_NE(text.find("\nEndData\npattern BeginData\nP2"), std::string::npos);
  EXPECT_NE(text.find("\nEndData\npattern BeginData\nP3"), std::string::npos);
  // Nine is the length of the expected ending: seven letters and two newlines.
  EXPECT_EQ(text.substr(text.size() - 9), "\nEndData\n");

  RcContents* loaded = RcLoadFile(first.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(rctest::SolidNames(loaded),
            (std::vector<std::string>{"#ffffff", "#000000", "#1280fe"}));
  ASSERT_EQ(loaded->patternCount, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(SamePixels(loaded->patternImages[i], images[i])) << i;
    // The kind of picture must survive too, not just its colours, or the second file could store
    // it under another of the P1, P2 and P3 headers.
    EXPECT_EQ(loaded->patternImages[i]->bilevelMap, images[i]->bilevelMap) << i;
    EXPECT_EQ(loaded->patternImages[i]->greyMap, images[i]->greyMap) << i;
  }
  std::vector<PaletteEntry> again = EntriesOf(loaded);
  ASSERT_EQ(PaletteFileWrite(second.c_str(), again.data(), static_cast<int>(again.size())), 0);
  // The first save cuts each channel to 8 bits. After that nothing more may be lost, so saving
  // what was loaded has to repeat the file exactly.
  EXPECT_EQ(dorvtest::ReadFile(second), text);
  RcDispose(loaded);
  for (RasterImage* im : images) {
    EXPECT_EQ(im->references, 1);  // the writer leaves references alone
    ImageRelease(im);
  }
  EXPECT_TRUE(rctest::FilesIn(tmp_).empty());
}

TEST_F(RcWorld, DefaultPaletteSurvivesSaveAndLoad) {
  // This record belongs to RcCurrent's cache and is not disposed of here, unlike the loaded one.
  RcContents* rc = RcCurrent();
  std::vector<PaletteEntry> pots = EntriesOf(rc);
  std::string first = root_ + "/default.rc", second = root_ + "/again.rc";
  ASSERT_EQ(PaletteFileWrite(first.c_str(), pots.data(), static_cast<int>(pots.size())), 0);
  RcContents* loaded = RcLoadFile(first.c_str());
  ASSERT_NE(loaded, nullptr);
  // The names can match exactly because the built-in solids are already written as lower-case
  // #rrggbb, the form the writer produces.
  EXPECT_EQ(rctest::SolidNames(loaded), rctest::SolidNames(rc));
  ASSERT_EQ(loaded->patternCount, rc->patternCount);
  for (int i = 0; i < rc->patternCount; i++)
    EXPECT_TRUE(SamePixels(loaded->patternImages[i], rc->patternImages[i])) << i;
  std::vector<PaletteEntry> again = EntriesOf(loaded);
  ASSERT_EQ(PaletteFileWrite(second.c_str(), again.data(), static_cast<int>(again.size())), 0);
  EXPECT_EQ(dorvtest::ReadFile(second), dorvtest::ReadFile(first));
  RcDispose(loaded);
}

TEST_F(RcWorld, FailedPaletteWriteLeavesNothingBehind) {
  PaletteEntry red = Solid(0xffff, 0, 0);
  EXPECT_NE(PaletteFileWrite((root_ + "/no/such/dir.rc").c_str(), &red, 1), 0);
  // A directory in the way: the rename fails and the temporary file goes.
  std::string dir = root_ + "/taken";
  std::filesystem::create_directory(dir);
  rctest::WriteText(dir + "/inside", "x");
  // Taken after the directory is made, so the listing must come out the same after the failed
  // write. A temporary file left beside the target would add a name.
  auto before = rctest::FilesIn(root_);
  EXPECT_NE(PaletteFileWrite(dir.c_str(), &red, 1), 0);
  EXPECT_EQ(rctest::FilesIn(root_), before);
  EXPECT_EQ(dorvtest::ReadFile(dir + "/inside"), "x");
}

TEST(PotSwatchSize, ReadsTheResourceWithinBounds) {
  // Sizes from 4 to 64 are taken, both ends included, and everything else gives 12. The whole
  // value must be a number: blanks after 20 are accepted, but the x in 16x spoils it.
  struct Case {
    const char* resources;
    int size;
  } cases[] = {
      {"", 12},
      {"Zembra.patternsize: 16\n", 16},
      {"Zembra.patternsize: 4\n", 4},
      {"Zembra.patternsize: 64\n", 64},
      {"Zembra.patternsize: 3\n", 12},
      {"Zembra.patternsize: 65\n", 12},
      {"Zembra.patternsize: -20\n", 12},
      {"Zembra.patternsize: abc\n", 12},
      {"Zembra.patternsize: 16x\n", 12},
      {"Zembra.patternsize: 99999999999999999999\n", 12},
      {"Zembra.patternsize: 20  \n", 20},
      {"Zembra.Patternsize: 30\n", 30},  // by class
      {"*patternsize: 24\n", 24},
      {"Zembra.patternsize: 16\nZembra.Patternsize: 30\n", 16},  // the name binds tighter
      {"Other.patternsize: 16\n", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resources);
    // Xlib requires this call before any other resource manager function.
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(c.resources);
    EXPECT_EQ(PotSwatchSizeRead(db), c.size);
    if (db) XrmDestroyDatabase(db);
  }
  // No database at all counts the same as one without the resource.
  EXPECT_EQ(PotSwatchSizeRead(nullptr), 12);
}
