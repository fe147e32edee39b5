/*
 * Checks the filters that work on one pixel's colour at a time, plus the luma histogram and the
 * contrast stretch that depends on grey levels. Each test builds a picture, runs a function on it
 * and compares the values, and often the printed trace, with numbers worked out by hand. Tests
 * that assign filter settings hold a ParamGuard, because those settings are globals shared with
 * other tests.
 */
#include "FilterTestSupport.h"

using namespace filtertest;

namespace {

struct ChannelCase {
  ImageFilterProc filter;
  std::vector<int> expected;  // for the pixel (255, 31, 200)
  const char* trace;
};

}  // namespace

// Shaved values fit v * 31 / 32 cut to an integer: 255 gives 247, 31 gives 30 and 200 gives 193.
// Subtracting v / 32 in integers instead would leave 31 unchanged.
TEST(FilterPoint, ChannelFiltersChangeOneChannel) {
  const ChannelCase cases[] = {
      {ImageNoRed, {0, 31, 200}, "No red, courtesy of ImageNoRed in iprocess\n"},
      {ImageHalveRed, {127, 31, 200}, "red /2 . >> 1 actually.\n"},
      {ImageShaveRed, {247, 31, 200}, "Red shaved by about 3 percent, integers permitting\n"},
      {ImageNoGreen, {255, 0, 200}, "No green looks like this.\n"},
      {ImageHalveGreen, {255, 15, 200}, "green /2 . >> 1 actually.\n"},
      {ImageShaveGreen, {255, 30, 200}, "Green shaved by about 3 percent, integers permitting.\n"},
      {ImageNoBlue, {255, 31, 0}, "No blue, courtesy of ImageNoRed in iprocess\n"},
      {ImageHalveBlue, {255, 31, 100}, "blue / 2 . >> 1 actually.\n"},
      {ImageShaveBlue, {255, 31, 193}, "Blue shaved by about 3 percent, integers permitting\n"},
  };
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.trace);
    RasterImage* in = Rgb(1, 1, {255, 31, 200});
    RasterImage* out;
    EXPECT_EQ(Traced(c.filter, in, &out), c.trace);
    EXPECT_EQ(Pixels(out), c.expected);
    EXPECT_EQ(Pixels(in), (std::vector<int>{255, 31, 200}));
    Done(in, out);
  }
}

TEST(FilterPoint, InvertAndSolarizeValues) {
  ParamGuard guard;
  RasterImage* in = Grey(5, 1, {0, 127, 128, 200, 255});
  RasterImage* out;
  EXPECT_EQ(Traced(ImageInvertColors, in, &out), "inverting colors...\n");
  EXPECT_EQ(Channel(out, 1), (std::vector<int>{255, 128, 127, 55, 0}));
  // 255 - (255 - v) is v, so a second pass must restore the input exactly.
  RasterImage* twice;
  Traced(ImageInvertColors, out, &twice);
  EXPECT_EQ(Pixels(twice), Pixels(in));
  ImageRelease(twice);
  ImageRelease(out);

  // The setting is a percentage of 255, and only levels above the result are inverted: 127 stays,
  // 128 becomes 127 and 200 becomes 55.
  solarizeThreshold = 50;  // threshold 127
  EXPECT_EQ(Traced(ImageSolarizeAbove, in, &out), "solarize\n");
  EXPECT_EQ(Channel(out, 0), (std::vector<int>{0, 127, 127, 55, 0}));
  ImageRelease(out);
  solarizeThreshold = 99;  // 252
  Traced(ImageSolarizeAbove, in, &out);
  EXPECT_EQ(Channel(out, 2), (std::vector<int>{0, 127, 128, 200, 0}));
  Done(in, out);
}

TEST(FilterPoint, MappedImagesKeepIndexesAndChangeTheMap) {
  // An index into 300 entries does not fit one byte, so the two sizes cover narrow and wide
  // indexes.
  for (int mapSize : {3, 300}) {
    SCOPED_TRACE(mapSize);
    RasterImage* in = ImageCreateMapped(3, 1, mapSize);
    // Gives the entries past the third a known value; the last-entry check below relies on it, 255
    // - 7 = 248.
    memset(in->mapColors, 7, static_cast<size_t>(mapSize) * 3);
    const unsigned char first[9] = {0, 10, 20, 100, 128, 255, 1, 2, 3};
    memcpy(in->mapColors, first, 9);
    // Set beforehand so that the 0 expected below proves the filter cleared it.
    in->greyMap = 1;
    for (int i = 0; i < 3; i++) ImageSetIndexAt(in, i, 2 - i);
    for (ImageFilterProc f :
         {ImageInvertColors, ImageSolarizeAbove, ImageNoGreen, ImageShaveBlue}) {
      RasterImage* out;
      Traced(f, in, &out);
      // Fatal, because going on with out equal to in would release the input while later filters
      // still need it.
      ASSERT_NE(out, in);
      EXPECT_EQ(out->mapSize, mapSize);
      EXPECT_EQ(out->bytesPerPixel, in->bytesPerPixel);
      EXPECT_EQ(out->greyMap, 0);
      for (int i = 0; i < 3; i++) EXPECT_EQ(ImageIndexAt(out, i), static_cast<unsigned>(2 - i));
      if (f == ImageInvertColors) {
        EXPECT_EQ(std::vector<int>(out->mapColors, out->mapColors + 9),
                  (std::vector<int>{255, 245, 235, 155, 127, 0, 254, 253, 252}));
        if (mapSize > 3) {
          EXPECT_EQ(out->mapColors[3 * (mapSize - 1)], 248);
        }
      }
      ImageRelease(out);
    }
    ImageRelease(in);
  }
}

// The weights 11, 16 and 5 sum to 32, so the shift by 5 divides by their total and white stays
// 255.
TEST(FilterPoint, GreyscaleWeightsAndMappedInput) {
  RasterImage* in = Rgb(2, 1, {255, 0, 0, 10, 200, 90});
  RasterImage* out;
  EXPECT_EQ(Traced(ImageToGreyscale, in, &out), "make a greyscale image\n");
  // 11 * 255 >> 5 = 87; (110 + 3200 + 450) >> 5 = 117.
  EXPECT_EQ(Pixels(out), (std::vector<int>{87, 87, 87, 117, 117, 117}));
  RasterImage* mapped = MappedCopy(in, 2);
  RasterImage* fromMap;
  Traced(ImageToGreyscale, mapped, &fromMap);
  EXPECT_EQ(fromMap->mapSize, 0);
  EXPECT_EQ(Pixels(fromMap), Pixels(out));
  ImageRelease(fromMap);
  ImageRelease(mapped);
  Done(in, out);
}

// Equal channels keep their level, 100 * 32 >> 5 = 100. Slot 256 is read as well, so the array
// needs at least 257 entries; the caller releases it with free.
TEST(FilterPoint, LumaHistogramCountsLevels) {
  RasterImage* in = Rgb(3, 1, {255, 255, 255, 0, 0, 0, 100, 100, 100});
  int* h = ImageLumaHistogram(in);
  EXPECT_EQ(h[255], 1);
  EXPECT_EQ(h[0], 1);
  EXPECT_EQ(h[100], 1);
  EXPECT_EQ(h[256], 0);
  free(h);
  ImageRelease(in);
}

TEST(FilterPoint, ContrastSpreadsEvenLevels) {
  ParamGuard guard;
  contrastBlackLevel = 5;
  contrastWhiteLevel = 99;
  // 161 levels 40..200, 100 pixels each: lo = 48, hi = 199, top 200.
  std::vector<int> v;
  // Of 16100 pixels 5 percent is 805: levels 40 to 47 hold 800 and level 48 passes the mark. 99
  // percent is 15939, first passed at level 199 with 16000.
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 161; x++) v.push_back(40 + x);
  RasterImage* in = Grey(161, 100, v);
  RasterImage* out;
  EXPECT_EQ(Traced(ImageStretchContrast, in, &out), "normalizing, or re-scaling, contrast\n");
  // Row 0 holds level 40 + x at column x, so this works for 40 to 200 only. The target is the top
  // level plus one, 201.
  auto at = [&](int level) { return static_cast<int>(out->pixels[3 * (level - 40)]); };
  EXPECT_EQ(at(40), 0);
  EXPECT_EQ(at(48), 0);
  EXPECT_EQ(at(49), 1);    // 1 * 201 / 151
  EXPECT_EQ(at(100), 69);  // 52 * 201 / 151
  EXPECT_EQ(at(199), 201);
  EXPECT_EQ(at(200), 201);
  Done(in, out);

  // A level of 255 at the top caps the target at 255.
  in = Grey(4, 1, {0, 10, 128, 255});
  Traced(ImageStretchContrast, in, &out);
  EXPECT_EQ(Channel(out, 0).back(), 255);
  Done(in, out);
}

// A single occupied level leaves no span between the low and high bounds to divide by. Channels
// above 101 go to the target, 102, and the rest to 0.
TEST(FilterPoint, ContrastOfFlatPictureHasNoDivision) {
  // Level of (120, 90, 100) is 101: 120 -> 102, 90 and 100 -> 0.
  RasterImage* in = Flat(3, 2, 120, 90, 100);
  RasterImage* out;
  Traced(ImageStretchContrast, in, &out);
  EXPECT_EQ(Pixels(out),
            (std::vector<int>{102, 0, 0, 102, 0, 0, 102, 0, 0, 102, 0, 0, 102, 0, 0, 102, 0, 0}));
  Done(in, out);

  RasterImage* mapped = MappedCopy(Flat(2, 2, 120, 90, 100), 1);
  Traced(ImageStretchContrast, mapped, &out);
  EXPECT_EQ(out->mapSize, 0);
  EXPECT_EQ(Channel(out, 0), (std::vector<int>{102, 102, 102, 102}));
  Done(mapped, out);
}

TEST(FilterPoint, ContrastPercentagesDoNotOverflowOnLargePictures) {
  // 4700 x 4600 pixels times 100 exceeds a 32-bit int. A black level of
  // 100 percent puts every level below the low bound: all black.
  ParamGuard guard;
  contrastBlackLevel = 100;
  contrastWhiteLevel = 0;
  RasterImage* in = Flat(4700, 4600, 200, 150, 100);
  RasterImage* out;
  Traced(ImageStretchContrast, in, &out);
  size_t n = static_cast<size_t>(4700) * 4600 * 3;
  size_t nonzero = 0;
  // A step of 997 keeps the scan short and, not being a multiple of 3, still lands on all three
  // channels.
  for (size_t i = 0; i < n; i += 997) nonzero += out->pixels[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  Done(in, out);
}
