/*
 * Builds small pictures by hand, passes them to the functions that compact colour maps, reduce to
 * a palette, create pictures and check indexes, and compares the record afterwards. Compaction
 * works in place, so its tests read the same pointer before and after, while palette reduction
 * hands back a result that is released alone. The expected indexes rest on a renumbering that
 * keeps the entries' order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/Image.h"
#include "image/ImageX.h"
#include "image/ImageCompact.h"
#include "image/Palette.h"

TEST(ImageCompact, SixteenBitMapKeepsWidthOrNarrows) {
  struct Case {
    int used;
    int bytesAfter;
  } cases[] = {{290, 2}, {200, 1}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    RasterImage* im = ImageCreateMapped(30, 20, 300);
    for (int i = 0; i < 300; i++) memset(im->mapColors + i * 3, i & 255, 3);
    // Greys repeat after 256 entries, so entry 299 would equal entry 43; the odd 77 marks it and
    // shows that the last colour moves with its index.
    im->mapColors[299 * 3] = 77;
    // Pixels use the entries 10..299 (or the last c.used of them), backwards.
    const int first = 300 - c.used;
    for (int i = 0; i < 600; i++)
      ImageSetIndexAt(im, static_cast<size_t>(i), static_cast<unsigned>(299 - i % c.used));
    // 290 entries still need two-byte indexes, while 200 and 3 fit in one byte. With 290 used,
    // first is 10 and pixel 0 goes from 299 to 289.
    ImageCompactMap(im);
    EXPECT_EQ(im->mapSize, c.used);
    EXPECT_EQ(im->bytesPerPixel, c.bytesAfter);
    EXPECT_TRUE(im->mapCompact);
    for (int i = 0; i < 600; i++)
      ASSERT_EQ(ImageIndexAt(im, static_cast<size_t>(i)),
                static_cast<unsigned>(299 - i % c.used - first));
    EXPECT_EQ(im->mapColors[(c.used - 1) * 3], 77);
    EXPECT_EQ(im->mapColors[0], static_cast<unsigned char>(first & 255));
    ImageRelease(im);
  }
}

TEST(ImageCompact, LeavesSmallCompactAndFullMapsAlone) {
  RasterImage* bi = ImageCreateBilevel(2, 2);
  memset(bi->pixels, 0, 4);
  ImageCompactMap(bi);
  EXPECT_EQ(bi->mapSize, 2);
  EXPECT_FALSE(bi->mapCompact);
  ImageRelease(bi);

  RasterImage* flagged = ImageCreateMapped(2, 2, 10);
  memset(flagged->pixels, 0, 4);
  // One entry of ten is in use, so a size that stays 10 shows that the flag alone stops the work.
  flagged->mapCompact = 1;
  ImageCompactMap(flagged);
  EXPECT_EQ(flagged->mapSize, 10);
  ImageRelease(flagged);

  RasterImage* full = ImageCreateMapped(2, 2, 4);
  for (int i = 0; i < 4; i++) full->pixels[i] = static_cast<unsigned char>(3 - i);
  ImageCompactMap(full);
  EXPECT_EQ(full->mapSize, 4);
  EXPECT_TRUE(full->mapCompact);
  EXPECT_EQ(full->pixels[0], 3);
  ImageRelease(full);

  // A grey ramp that loses entries is no longer the ramp.
  RasterImage* grey = ImageCreateGrey(2, 1);
  grey->pixels[0] = 9;
  grey->pixels[1] = 200;
  // Indexes 9 and 200 become 0 and 1, and mapColors[3], the first byte of entry 1, holds the old
  // grey 200.
  ImageCompactMap(grey);
  EXPECT_EQ(grey->mapSize, 2);
  EXPECT_FALSE(grey->greyMap);
  EXPECT_EQ(grey->pixels[1], 1);
  EXPECT_EQ(grey->mapColors[3], 200);
  ImageRelease(grey);
}

TEST(ImageReduceToPalette, GreyPaletteRampAndLevels) {
  ColorPalette grey;
  memset(&grey, 0, sizeof grey);
  grey.greyVisual = 1;
  grey.indexedPixels = 1;
  grey.cellCount = 16;
  RasterImage* in = ImageCreateRgb(3, 1);
  const unsigned char px[9] = {255, 255, 255, 0, 0, 0, 200, 100, 50};
  memcpy(in->pixels, px, 9);
  unsigned char* mask = ImageAllocMask(in);
  RasterImage* out = ImageReduceToPalette(in, &grey);
  ASSERT_EQ(out->mapSize, 16);
  for (int j = 0; j < 16; j++) EXPECT_EQ(out->mapColors[j * 3], j * 17);
  EXPECT_EQ(out->pixels[0], 15);
  EXPECT_EQ(out->pixels[1], 0);
  // The weights add up to 32, hence the shift by 5: 4050 >> 5 is 126, and 126 * 16 / 256 gives
  // level 7.
  unsigned g = (11 * 200 + 16 * 100 + 5 * 50) >> 5;
  EXPECT_EQ(out->pixels[2], g * 16 / 256);
  EXPECT_EQ(out->mask, mask);
  ImageRelease(out);
}

TEST(ImageRecord, RefusesSidesBeyondTheProtocolLimit) {
  EXPECT_EQ(ImageCreateRgb(32768, 1), nullptr);
  EXPECT_EQ(ImageCreateMapped(1, -1, 2), nullptr);
  // Two-byte indexes end at 65535, so 65536 colours is the largest map.
  EXPECT_EQ(ImageCreateMapped(1, 1, 65537), nullptr);
  EXPECT_EQ(ImageCreateGrey(40000, 40000), nullptr);
  RasterImage* edge = ImageCreateMapped(32767, 1, 65536);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->bytesPerPixel, 2);
  ImageRelease(edge);
}

TEST(ImageRecord, IndexesValidCatchesIndexAtMapSize) {
  RasterImage* im = ImageCreateMapped(3, 1, 5);
  im->pixels[0] = 4;
  im->pixels[1] = 0;
  im->pixels[2] = 1;
  EXPECT_TRUE(ImageIndexesValid(im));
  im->pixels[2] = 5;
  EXPECT_FALSE(ImageIndexesValid(im));
  ImageRelease(im);
}
