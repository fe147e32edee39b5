/*
 * Checks the creation, reference counting and size limits of picture records. Pictures come from
 * the create functions and end with ImageRelease, which drops one reference and, as the counting
 * test expects, leaves the record readable while another remains.
 */
#include <gtest/gtest.h>

#include "image/Image.h"

TEST(ImageRecord, CreateVariants) {
  RasterImage* rgb = ImageCreateMapped(4, 3, 0);
  EXPECT_EQ(rgb->bytesPerPixel, 3);
  EXPECT_EQ(rgb->mapSize, 0);
  EXPECT_EQ(rgb->mapColors, nullptr);
  ImageRelease(rgb);

  RasterImage* empty = ImageCreateRgb(0, 5);
  EXPECT_EQ(empty->pixels, nullptr);
  ImageRelease(empty);

  RasterImage* big = ImageCreateMapped(2, 2, 300);
  EXPECT_EQ(big->bytesPerPixel, 2);
  ImageRelease(big);

  RasterImage* grey = ImageCreateGrey(1, 1);
  EXPECT_TRUE(grey->greyMap);
  EXPECT_EQ(grey->mapColors[200 * 3 + 1], 200);
  ImageRelease(grey);
}

TEST(ImageRecord, ReleaseWithTwoReferencesOnlyDecrements) {
  RasterImage* im = ImageCreateBilevel(2, 2);
  im->references = 2;
  ImageRelease(im);
  EXPECT_EQ(im->references, 1);
  ImageRelease(im);
}

TEST(ImageRecord, BufferSizeOverflowIsRefused) {
  size_t n;
  EXPECT_TRUE(ImageBufferSize(32767, 32767, 3, &n));
  // The product, 3221028867, exceeds a 32-bit signed int, so the cast has to come before the
  // multiplications.
  EXPECT_EQ(n, static_cast<size_t>(32767) * 32767 * 3);
  EXPECT_FALSE(ImageBufferSize(-1, 2, 3, &n));
  EXPECT_FALSE(ImageSizeValid(0, 10));
  EXPECT_FALSE(ImageSizeValid(32768, 10));
  EXPECT_TRUE(ImageSizeValid(32767, 1));
}
