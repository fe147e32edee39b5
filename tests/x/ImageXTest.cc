/*
 * Checks the conversions between RasterImage pictures and X pixmaps, colormaps and bitmaps on
 * servers of depth 8, 15, 16 and 24. A test gets its server from Env, builds a picture or pixmap
 * with known pixels, converts it, and compares the result through XGetImage or by reading it back
 * with ImageFromPixmap. A successful conversion to a pixmap uses up one reference to the picture.
 * Tests that compare afterwards therefore hold a second reference, a copy of the colours or an
 * identical second picture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "PaletteTestEnv.h"
#include "app/PixelStrip.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "image/Palette.h"

using palettetest::Env;
using palettetest::XEnv;

namespace {

// The same size and seed give the same bytes on each run, so a second call can stand in for a
// picture that a conversion has consumed.
RasterImage* RandomRgb(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  RasterImage* im = ImageCreateRgb(w, h);
  for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h) * 3; i++)
    im->pixels[i] = static_cast<unsigned char>(rng());
  return im;
}

// Smooth content with some noise: more colours than a 256-cell map holds.
RasterImage* Gradient(int w, int h) {
  // Width and height must be at least 2, because the ramps divide by w - 1 and h - 1. The fixed
  // seed makes two calls with equal sizes give equal pictures.
  RasterImage* im = ImageCreateRgb(w, h);
  std::mt19937 rng(1);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned char* p =
          im->pixels +
          (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
      // Runs from 0 at the left edge to 255 at the right: with w = 64, x = 63 gives 63 * 255 / 63
      // = 255.
      p[0] = static_cast<unsigned char>(x * 255 / (w - 1));
      p[1] = static_cast<unsigned char>(y * 255 / (h - 1));
      // The noise adds 0 to 8 to x + y. For 64 x 48 the largest value is (63 + 47 + 8) * 127 / 112
      // = 133, so it stays within a byte.
      p[2] = static_cast<unsigned char>((x + y + static_cast<int>(rng() % 9)) * 127 / (w + h));
    }
  return im;
}

// Takes a raw pixel value, not a colour, so what it looks like depends on the visual and colormap.
// The pixmap has the default depth and belongs to the caller, who frees it.
Pixmap FilledPixmap(XEnv& e, int w, int h, unsigned long pixel) {
  Display* d = e.dpy;
  Pixmap pm = XCreatePixmap(d, DefaultRootWindow(d), static_cast<unsigned>(w),
                            static_cast<unsigned>(h), static_cast<unsigned> DefaultDepth(d, 0));
  // A new pixmap has undefined contents until it is filled. The GC is made for the pixmap itself
  // so that their depths match.
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XSetForeground(d, gc, pixel);
  XFillRectangle(d, pm, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(d, gc);
  return pm;
}

void SetPixel(XEnv& e, Pixmap pm, int x, int y, unsigned long pixel) {
  GC gc = XCreateGC(e.dpy, pm, 0, nullptr);
  XSetForeground(e.dpy, gc, pixel);
  XDrawPoint(e.dpy, pm, gc, x, y);
  XFreeGC(e.dpy, gc);
}

}  // namespace

TEST(ImageXTrueColor, RgbRoundTripThroughAPixmap) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  RasterImage* im = RandomRgb(37, 23, 9);
  im->references = 2;  // one for the conversion, one kept here
  Pixmap pm = 0;
  Colormap cm = DefaultColormap(e.dpy, 0);
  ASSERT_TRUE(ImageToColormapPixmap(im, e.shell, &pm, cm));
  ASSERT_NE(pm, 0u);
  // The conversion has dropped its own reference; the one left keeps the pixels alive for the
  // comparisons below.
  EXPECT_EQ(im->references, 1);
  XImage* xi = XGetImage(e.dpy, pm, 0, 0, 37, 23, AllPlanes, ZPixmap);
  for (int y = 0; y < 23; y++)
    for (int x = 0; x < 37; x++) {
      const unsigned char* c =
          im->pixels + (static_cast<size_t>(y) * 37 + static_cast<size_t>(x)) * 3;
      // Red sits in the top byte of the pixel: the bytes 0x12, 0x34, 0x56 must appear as 0x123456.
      ASSERT_EQ(XGetPixel(xi, x, y), static_cast<unsigned long>(c[0]) << 16 |
                                         static_cast<unsigned long>(c[1]) << 8 | c[2])
          << x << "," << y;
    }
  XDestroyImage(xi);

  RasterImage* back = ImageFromPixmap(e.shell, pm, cm);
  ASSERT_NE(back, nullptr);
  // A map size of 0 marks a picture that stores its colours directly, three bytes per pixel.
  EXPECT_EQ(back->mapSize, 0);
  EXPECT_EQ(back->bytesPerPixel, 3);
  EXPECT_EQ(back->fromPixmap, pm);
  EXPECT_EQ(back->fromColormap, cm);
  EXPECT_EQ(memcmp(back->pixels, im->pixels, 37 * 23 * 3), 0);
  ImageRelease(back);
  ImageRelease(im);

  // A mapped picture of more than 256 entries shows every colour exactly.
  RasterImage* big = ImageCreateMapped(30, 20, 600);
  std::mt19937 rng(2);
  for (int i = 0; i < 600 * 3; i++) big->mapColors[i] = static_cast<unsigned char>(rng());
  // The 30 x 20 picture has 600 pixels, one for each entry, so no entry goes unchecked. Indices
  // above 255 do not fit in a byte, hence the accessor instead of a plain write to pixels.
  for (size_t i = 0; i < 600; i++) ImageSetIndexAt(big, i, static_cast<unsigned>(i));
  big->references = 2;
  Pixmap pm2 = 0;
  ASSERT_TRUE(ImageToColormapPixmap(big, e.shell, &pm2, cm));
  xi = XGetImage(e.dpy, pm2, 0, 0, 30, 20, AllPlanes, ZPixmap);
  for (size_t i = 0; i < 600; i++) {
    const unsigned char* c = big->mapColors + ImageIndexAt(big, i) * 3;
    // Pixel i lies at column i % 30 and row i / 30, so the last one, 599, is at 29,19.
    ASSERT_EQ(
        XGetPixel(xi, static_cast<int>(i % 30), static_cast<int>(i / 30)),
        static_cast<unsigned long>(c[0]) << 16 | static_cast<unsigned long>(c[1]) << 8 | c[2]);
  }
  XDestroyImage(xi);
  ImageRelease(big);
  XFreePixmap(e.dpy, pm);
  XFreePixmap(e.dpy, pm2);
}

// One pixmap is changed a pixel at a time and read again after each change. White and black give a
// two-entry map, a middle grey widens that to a 256-entry grey map, and a pixel whose channels
// differ ends in plain RGB.
TEST(ImageXTrueColor, ContentNarrowsToBilevelOrGrey) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  Colormap cm = DefaultColormap(e.dpy, 0);
  Pixmap pm = FilledPixmap(e, 9, 7, 0xFFFFFF);
  SetPixel(e, pm, 3, 2, 0);
  RasterImage* bw = ImageFromPixmap(e.shell, pm, cm);
  ASSERT_NE(bw, nullptr);
  EXPECT_TRUE(bw->bilevelMap);
  EXPECT_FALSE(bw->greyMap);
  EXPECT_EQ(bw->mapSize, 2);
  EXPECT_EQ(bw->bytesPerPixel, 1);
  // Row 2, column 3 is offset 21. In the two-entry map black is index 0 and white is index 1, so
  // byte 3 of the map is the red of white.
  EXPECT_EQ(bw->pixels[2 * 9 + 3], 0);
  EXPECT_EQ(bw->pixels[0], 1);
  EXPECT_EQ(bw->mapColors[3], 255);
  ImageRelease(bw);

  SetPixel(e, pm, 5, 5, 0x808080);
  RasterImage* grey = ImageFromPixmap(e.shell, pm, cm);
  EXPECT_TRUE(grey->greyMap);
  EXPECT_EQ(grey->mapSize, 256);
  // In a grey map the index is the grey level itself, so 0x80 is stored as 0x80 and white as 255.
  EXPECT_EQ(grey->pixels[5 * 9 + 5], 0x80);
  EXPECT_EQ(grey->pixels[0], 255);
  EXPECT_EQ(grey->pixels[2 * 9 + 3], 0);
  ImageRelease(grey);

  // Only the blue channel differs, by a single step, which is the smallest departure from grey.
  SetPixel(e, pm, 8, 6, 0x808081);
  RasterImage* colour = ImageFromPixmap(e.shell, pm, cm);
  EXPECT_EQ(colour->mapSize, 0);
  EXPECT_FALSE(colour->greyMap || colour->bilevelMap);
  // The changed pixel is the last of 63, so its blue byte is offset 188, the final byte of the
  // picture.
  EXPECT_EQ(colour->pixels[(6 * 9 + 8) * 3 + 2], 0x81);
  ImageRelease(colour);
  XFreePixmap(e.dpy, pm);
}

// A big picture is read in strips, each cut among threads: one odd pixel
// decides what it holds wherever it lies.
TEST(ImageXTrueColor, OneOddPixelAnywhereDecidesTheKind) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  Colormap cm = DefaultColormap(e.dpy, 0);
  // The two flags name the kind expected; when both are false the picture is black and white only,
  // as for the case with a black pixel.
  struct Case {
    int x, y;
    unsigned long pixel;
    bool grey, colour;
  };
  // 2000 x 2300: several strips of the shared segment, many pieces each.
  const Case cases[] = {{0, 0, 0x808080, true, false},       {1999, 2299, 0x808080, true, false},
                        {1000, 1300, 0x010203, false, true}, {1999, 2299, 0xFF00FF, false, true},
                        {7, 1100, 0x000000, false, false},   {0, 524, 0x00FF00, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << std::hex << c.pixel);
    // The pixmap is made anew for each case, so an odd pixel from an earlier case cannot decide
    // this one.
    Pixmap pm = FilledPixmap(e, 2000, 2300, 0xFFFFFF);
    SetPixel(e, pm, c.x, c.y, c.pixel);
    RasterImage* im = ImageFromPixmap(e.shell, pm, cm);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->greyMap, c.grey);
    EXPECT_EQ(im->bilevelMap, !c.grey && !c.colour);
    EXPECT_EQ(im->mapSize == 0, c.colour);
    // The offset is in pixels: 1000,1300 gives 1300 * 2000 + 1000 = 2601000, and an RGB picture
    // needs three times that in bytes.
    const size_t at = static_cast<size_t>(c.y) * 2000 + static_cast<size_t>(c.x);
    if (c.colour) {
      EXPECT_EQ(im->pixels[at * 3 + 1], (c.pixel >> 8) & 0xFF);
      // None of the colour cases changes the first pixel, so it must still be white.
      EXPECT_EQ(im->pixels[0], 255);
    }
    ImageRelease(im);
    XFreePixmap(e.dpy, pm);
  }
}

// White has to come back as exactly 255 in each channel. If a five-bit 31 were merely shifted up
// to 248, the white pixels would no longer count as white and the picture would not narrow to two
// entries.
TEST(ImageXTrueColor, SixteenBitWhiteStaysWhiteAndNarrows) {
  XEnv& e = Env(16);
  ASSERT_NE(e.dpy, nullptr);
  Colormap cm = DefaultColormap(e.dpy, 0);
  RasterImage* im = ImageCreateRgb(4, 2);
  // The picture has 4 x 2 pixels of three bytes, 24 in all.
  memset(im->pixels, 255, 24);
  memset(im->pixels, 0, 3);  // one black pixel
  Pixmap pm = 0;
  // No second reference is held: the conversion uses up im, and only the picture read back is
  // looked at.
  ASSERT_TRUE(ImageToColormapPixmap(im, e.shell, &pm, cm));
  RasterImage* back = ImageFromPixmap(e.shell, pm, cm);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->bilevelMap);
  EXPECT_EQ(back->pixels[0], 0);
  EXPECT_EQ(back->pixels[1], 1);
  ImageRelease(back);
  XFreePixmap(e.dpy, pm);
}

TEST(ImageXPseudoColor, MappedPictureShowsItsExactColours) {
  XEnv& e = Env(8);
  ASSERT_NE(e.dpy, nullptr);
  Widget shell = palettetest::ShellOn(e);
  RasterImage* im = ImageCreateMapped(20, 10, 100);
  std::mt19937 rng(4);
  for (int i = 0; i < 300; i++) im->mapColors[i] = static_cast<unsigned char>(rng());
  // The 200 pixels run through the 100 entries twice, so each colour is shown in two places.
  for (int i = 0; i < 200; i++) im->pixels[i] = static_cast<unsigned char>(i % 100);
  unsigned char map[300];
  // The conversion consumes the picture together with its map, so the colours are copied out
  // first.
  memcpy(map, im->mapColors, 300);
  Pixmap pm = 0;
  Colormap cm = 0;
  ASSERT_TRUE(ImageToPrivatePixmap(im, shell, &pm, &cm));
  // The conversion made a private colormap. Its palette is found through the colormap id and freed
  // by the test at the end.
  ColorPalette* p = PaletteForColormap(e.dpy, cm);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->colormap, cm);
  XImage* xi = XGetImage(e.dpy, pm, 0, 0, 20, 10, AllPlanes, ZPixmap);
  for (int i = 0; i < 200; i++) {
    XColor q;
    q.pixel = XGetPixel(xi, i % 20, i / 20);
    // The palette holds one cell back, and no pixel of the picture may use it.
    ASSERT_NE(q.pixel, PaletteReservedPixel(p));
    XQueryColor(e.dpy, cm, &q);
    const unsigned char* want = map + (i % 100) * 3;
    // X gives 16-bit intensities; the high byte is the eight-bit value that was asked for.
    ASSERT_EQ(q.red >> 8, want[0]) << i;
    ASSERT_EQ(q.green >> 8, want[1]) << i;
    ASSERT_EQ(q.blue >> 8, want[2]) << i;
  }
  XDestroyImage(xi);

  // Read back through the palette: a 256-entry map, colours per pixel.
  RasterImage* back = ImageFromPixmap(shell, pm, cm);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->mapSize, 256);
  EXPECT_EQ(back->bytesPerPixel, 1);
  for (int i = 0; i < 200; i++) {
    // Cell numbers in the colormap need not equal the original indices, so the colours are
    // compared and not the index bytes.
    const unsigned char* got = ImagePixelColor(back, i % 20, i / 20);
    ASSERT_EQ(memcmp(got, map + (i % 100) * 3, 3), 0) << i;
  }
  ImageRelease(back);
  XFreePixmap(e.dpy, pm);
  PaletteFree(p);
  XtDestroyWidget(shell);
}

TEST(ImageXPseudoColor, RgbPictureIsReducedToTheMap) {
  XEnv& e = Env(8);
  ASSERT_NE(e.dpy, nullptr);
  Widget shell = palettetest::ShellOn(e);
  RasterImage* im = Gradient(64, 48);
  // An identical picture kept for the comparison, since the conversion uses up the first one.
  RasterImage* keep = Gradient(64, 48);
  Pixmap pm = 0;
  Colormap cm = 0;
  ASSERT_TRUE(ImageToPrivatePixmap(im, shell, &pm, &cm));
  ColorPalette* p = PaletteForColormap(e.dpy, cm);
  XImage* xi = XGetImage(e.dpy, pm, 0, 0, 64, 48, AllPlanes, ZPixmap);
  long err = 0;
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      XColor q;
      q.pixel = XGetPixel(xi, x, y);
      ASSERT_NE(q.pixel, PaletteReservedPixel(p));
      XQueryColor(e.dpy, cm, &q);
      const unsigned char* want =
          keep->pixels + (static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 3;
      // Adds up the absolute differences of the three channels. Over 64 * 48 * 3 = 9216 samples, a
      // mean below 8 allows a total of less than 73728.
      err += labs(static_cast<long>(q.red >> 8) - want[0]) +
             labs(static_cast<long>(q.green >> 8) - want[1]) +
             labs(static_cast<long>(q.blue >> 8) - want[2]);
    }
  XDestroyImage(xi);
  // Mean error per channel of a 253-colour cut of a smooth picture.
  EXPECT_LT(static_cast<double>(err) / (64 * 48 * 3), 8.0);
  ImageRelease(keep);
  XFreePixmap(e.dpy, pm);
  PaletteFree(p);
  XtDestroyWidget(shell);
}

TEST(ImageXPseudoColor, BlackAndWhitePixmapNarrows) {
  XEnv& e = Env(8);
  ASSERT_NE(e.dpy, nullptr);
  Colormap cm = DefaultColormap(e.dpy, 0);
  // On a PseudoColor visual the pixel values of black and white depend on the server, so they are
  // asked for and not written as constants.
  Pixmap pm = FilledPixmap(e, 5, 4, WhitePixel(e.dpy, 0));
  SetPixel(e, pm, 1, 1, BlackPixel(e.dpy, 0));
  RasterImage* im = ImageFromPixmap(e.shell, pm, cm);
  ASSERT_NE(im, nullptr);
  EXPECT_TRUE(im->bilevelMap);
  // Offset 6 is row 1, column 1 of a picture five pixels wide.
  EXPECT_EQ(im->pixels[6], 0);
  EXPECT_EQ(im->pixels[0], 1);
  ImageRelease(im);
  XFreePixmap(e.dpy, pm);
}

TEST(ImageXBitmaps, PlaneAndMaskConversions) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  // A missing plane gives no bitmap, and the result is 0.
  EXPECT_EQ(ImagePlaneToBitmap(e.shell, 4, 4, nullptr, nullptr), 0u);
  // 13 x 5 plane, a diagonal set; read the bitmap back bit by bit.
  unsigned char plane[13 * 5] = {};
  // Sets column 2y in row y, for example offset 4 * 13 + 8 = 60 in the last row. The value 7 shows
  // that any nonzero byte counts as set, not just 1.
  for (int y = 0; y < 5; y++) plane[y * 13 + y * 2] = 7;
  // Sets the last column of the first row. A width of 13 is not a multiple of eight, so this bit
  // falls in the partly used second byte of the row.
  plane[12] = 1;
  Pixmap bm = ImagePlaneToBitmap(e.shell, 13, 5, plane, nullptr);
  ASSERT_NE(bm, 0u);
  XImage* xi = XGetImage(e.dpy, bm, 0, 0, 13, 5, AllPlanes, ZPixmap);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 13; x++)
      ASSERT_EQ(XGetPixel(xi, x, y), plane[y * 13 + x] ? 1u : 0u) << x << "," << y;
  XDestroyImage(xi);

  // A rectangle of the plane.
  XRectangle r = {2, 1, 9, 3};
  // The rectangle starts at column 2, row 1, so bit 0,0 of the result comes from plane offset 1 *
  // 13 + 2 = 15, which is set.
  Pixmap sub = ImagePlaneToBitmap(e.shell, 13, 5, plane, &r);
  xi = XGetImage(e.dpy, sub, 0, 0, 9, 3, AllPlanes, ZPixmap);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 9; x++)
      ASSERT_EQ(XGetPixel(xi, x, y), plane[(y + 1) * 13 + x + 2] ? 1u : 0u);
  XDestroyImage(xi);

  // A mask read from a bitmap smaller than the image is opaque outside it.
  RasterImage* im = ImageCreateRgb(16, 7);
  ImageMaskFromBitmap(e.shell, im, bm);
  EXPECT_EQ(im->fromMaskPixmap, bm);
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 16; x++) {
      // The image is 16 x 7 but the bitmap only 13 x 5, so columns 13 to 15 and rows 5 and 6 have
      // no bits to copy and must read 1.
      unsigned char want = (x < 13 && y < 5) ? (plane[y * 13 + x] ? 1 : 0) : 1;
      ASSERT_EQ(im->mask[y * 16 + x], want) << x << "," << y;
    }
  Pixmap again = ImageMaskToBitmap(e.shell, im);
  xi = XGetImage(e.dpy, again, 0, 0, 16, 7, AllPlanes, ZPixmap);
  // The corner lies outside the first bitmap and so is opaque, while 1,0 was clear in the plane.
  // Together they show both values surviving the way back to a bitmap.
  EXPECT_EQ(XGetPixel(xi, 15, 6), 1u);
  EXPECT_EQ(XGetPixel(xi, 1, 0), 0u);
  XDestroyImage(xi);
  ImageRelease(im);
  XFreePixmap(e.dpy, bm);
  XFreePixmap(e.dpy, sub);
  XFreePixmap(e.dpy, again);
}

TEST(ImageXBitmaps, DepthOnePictureThroughTheBitmapPalette) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  RasterImage* im = ImageCreateRgb(3, 1);
  const unsigned char px[9] = {255, 255, 255, 0, 0, 0, 200, 210, 190};
  memcpy(im->pixels, px, 9);
  Pixmap pm = 0;
  // A colormap of -1 asks for the bitmap palette, which yields a pixmap of depth one in which
  // black is the set bit.
  ASSERT_TRUE(ImageToColormapPixmap(im, e.shell, &pm, (Colormap)-1));
  XImage* xi = XGetImage(e.dpy, pm, 0, 0, 3, 1, AllPlanes, ZPixmap);
  EXPECT_EQ(xi->depth, 1);
  EXPECT_EQ(XGetPixel(xi, 0, 0), 0u);  // white
  EXPECT_EQ(XGetPixel(xi, 1, 0), 1u);  // black
  EXPECT_EQ(XGetPixel(xi, 2, 0), 0u);  // light grey: nearer white
  XDestroyImage(xi);
  XFreePixmap(e.dpy, pm);
}

TEST(ImageXFailures, RefusedPixmapLeavesTheImageToTheCaller) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  // No visual of depth 7 exists: the server refuses the pixmap.
  Widget odd = palettetest::ShellOn(e, nullptr, 7);
  RasterImage* im = RandomRgb(8, 8, 1);
  Pixmap pm = 0;
  Colormap cm = 0;
  EXPECT_FALSE(ImageToPrivatePixmap(im, odd, &pm, &cm));
  EXPECT_EQ(pm, 0u);
  // Unlike a success, a refusal takes no reference, and the zero map size shows that the picture
  // has not been reduced to a map either.
  EXPECT_EQ(im->references, 1);
  EXPECT_EQ(im->mapSize, 0);
  PaletteFree(PaletteForColormap(e.dpy, cm));
  // The connection is still usable.
  Pixmap ok = 0;
  // The same picture is converted again, now successfully, and that uses up its one reference, so
  // there is no release afterwards.
  EXPECT_TRUE(ImageToColormapPixmap(im, e.shell, &ok, DefaultColormap(e.dpy, 0)));
  XFreePixmap(e.dpy, ok);
  XtDestroyWidget(odd);
}

TEST(ImageXDirectColor, ChannelsShowAsThemselves) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  XVisualInfo vi;
  ASSERT_TRUE(XMatchVisualInfo(e.dpy, 0, 24, DirectColor, &vi)) << "Xvfb at depth 24 offers one";
  Widget shell = palettetest::ShellOn(e, vi.visual, 24);
  // On a DirectColor visual each channel of a pixel is looked up in the colormap, so the colours
  // shown depend on the palette and are checked through ReadBack instead of from raw pixel values.
  ColorPalette* p = PaletteNewPrivate(shell);
  EXPECT_FALSE(p->indexedPixels);
  RasterImage* im = RandomRgb(16, 8, 21);
  RasterImage* keep = RandomRgb(16, 8, 21);
  Pixmap pm = 0;
  ASSERT_TRUE(ImageToColormapPixmap(im, shell, &pm, p->colormap));
  // Reads a sample of 19 out of 128 pixels. The step of 7 shares no factor with the width of 16,
  // so the sample still touches each column.
  for (int i = 0; i < 16 * 8; i += 7) {
    unsigned char rgb[3];
    palettetest::ReadBack(e.dpy, pm, p->colormap, i % 16, i / 16, rgb);
    ASSERT_EQ(memcmp(rgb, keep->pixels + i * 3, 3), 0) << i;
  }
  // Read back through the same palette: the picture as it was.
  RasterImage* back = ImageFromPixmap(shell, pm, p->colormap);
  EXPECT_EQ(memcmp(back->pixels, keep->pixels, 16 * 8 * 3), 0);
  ImageRelease(back);
  ImageRelease(keep);
  XFreePixmap(e.dpy, pm);
  PaletteFree(p);
  XtDestroyWidget(shell);
}

// Every path of the conversion (plain and streaming stores on threads, the
// per-pixel put of other layouts, mapped and RGB pictures) against the
// obvious rule, pixel by pixel: TrueColor pixels are what the palette gives
// for the colour, a private PseudoColor map shows the map's colours. The
// tall pictures are larger than the cache and go through the shared
// segment, and at 24 and 16 bits come round its ring of slots more than
// once; an odd width starts its rows at every alignment, so that every
// length of the rows' unaligned heads and tails occurs.
TEST(ImageXFastPaths, EveryPixelAsThePaletteGivesIt) {
  struct Case {
    int depth;
    bool mapped;
    int w, h;
  };
  for (Case c : {Case{24, false, 1001, 300}, Case{24, false, 4001, 700}, Case{24, false, 4002, 700},
                 Case{24, true, 1001, 300}, Case{16, false, 333, 101}, Case{16, true, 333, 101},
                 Case{24, false, 2001, 2000}, Case{16, false, 4001, 1100},
                 Case{16, false, 4001, 2500}, Case{16, true, 2001, 700}, Case{15, false, 2001, 700},
                 Case{15, true, 333, 101}, Case{8, true, 1001, 300}}) {
    SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.mapped ? " mapped " : " rgb ")
                                    << c.w << "x" << c.h);
    XEnv& e = Env(c.depth);
    ASSERT_NE(e.dpy, nullptr);
    if (c.depth == 24 && c.h > 600) {
      // The tall pictures are meant to go through shared memory. Without this check they could
      // pass by another path and leave that one untested.
      ASSERT_TRUE(PixelStripSharedAvailable(e.dpy));
    }
    // An eight-bit colormap has only 256 cells, so 200 entries leave room to show each colour
    // exactly. The 600 entries of the other depths need indices wider than a byte.
    const int entries = c.depth == 8 ? 200 : 600;
    RasterImage* im = c.mapped ? ImageCreateMapped(c.w, c.h, entries) : RandomRgb(c.w, c.h, 5);
    std::mt19937 rng(6);
    const size_t n = static_cast<size_t>(c.w) * static_cast<size_t>(c.h);
    if (c.mapped) {
      for (int i = 0; i < entries * 3; i++) im->mapColors[i] = static_cast<unsigned char>(rng());
      for (size_t i = 0; i < n; i++)
        ImageSetIndexAt(im, i, static_cast<unsigned>(i < static_cast<size_t>(entries)
                                                         ? i
                                                         : rng() % static_cast<unsigned>(entries)));
    }
    // The colour of every pixel, kept: the conversion consumes the picture.
    std::vector<unsigned char> want(n * 3);
    for (size_t i = 0; i < n; i++)
      memcpy(&want[i * 3],
             c.mapped ? im->mapColors + static_cast<size_t>(ImageIndexAt(im, i)) * 3
                      : im->pixels + i * 3,
             3);
    Widget shell = palettetest::ShellOn(e);
    Pixmap pm = 0;
    Colormap cm = DefaultColormap(e.dpy, 0);
    if (c.depth == 8) {
      ASSERT_TRUE(ImageToPrivatePixmap(im, shell, &pm, &cm));
    } else {
      ASSERT_TRUE(ImageToColormapPixmap(im, shell, &pm, cm));
    }
    ColorPalette* p = c.depth == 8 ? PaletteForColormap(e.dpy, cm) : PaletteOfWidget(shell, cm);
    // The default colormap may have no palette registered for this shell; the default map's
    // palette then supplies the expected pixels.
    if (!p) p = PaletteDefaultMap(shell);
    ASSERT_NE(p, nullptr);
    XImage* xi = XGetImage(e.dpy, pm, 0, 0, static_cast<unsigned>(c.w),
                           static_cast<unsigned>(c.h), AllPlanes, ZPixmap);
    ASSERT_NE(xi, nullptr);
    // The whole map in one request.
    XColor cells[256];
    if (c.depth == 8) {
      // XQueryColors looks up the cells named in the pixel fields, so filling them with 0 to 255
      // makes the array index equal to the pixel value.
      for (int i = 0; i < 256; i++) cells[i].pixel = static_cast<unsigned long>(i);
      XQueryColors(e.dpy, cm, cells, 256);
    }
    // Stops after five wrong pixels, since a broken conversion would otherwise report millions of
    // failures.
    int bad = 0;
    for (int y = 0; y < c.h && bad < 5; y++)
      for (int x = 0; x < c.w && bad < 5; x++) {
        const unsigned char* rgb =
            &want[(static_cast<size_t>(y) * static_cast<size_t>(c.w) + static_cast<size_t>(x)) * 3];
        const unsigned long got = XGetPixel(xi, x, y);
        if (c.depth == 8) {
          // The mask keeps the lookup inside the 256 cells whatever XGetPixel returned.
          const XColor& q = cells[got & 255];
          if (q.red >> 8 != rgb[0] || q.green >> 8 != rgb[1] || q.blue >> 8 != rgb[2])
            ADD_FAILURE() << "at " << x << "," << y << " pixel " << got, bad++;
          continue;
        }
        XColor q;
        // Channels go into the high byte, as X intensities have 16 bits: 0x12 becomes 0x1200.
        q.red = static_cast<unsigned short>(rgb[0] << 8);
        q.green = static_cast<unsigned short>(rgb[1] << 8);
        q.blue = static_cast<unsigned short>(rgb[2] << 8);
        q.flags = DoRed | DoGreen | DoBlue;
        const unsigned long expect = PalettePixelOf(p, &q);
        if (got != expect)
          ADD_FAILURE() << "at " << x << "," << y << " pixel " << got << " not " << expect, bad++;
      }
    XDestroyImage(xi);
    XFreePixmap(e.dpy, pm);
    // Only the depth 8 cases made a private palette; the others borrow one that must stay.
    if (c.depth == 8) PaletteFree(p);
    XtDestroyWidget(shell);
  }
}

// The way back, against the palette's colour of every pixel: pixmaps of
// random pixel values, wide and tall enough that the rows of each strip
// are read on several threads while the next strip comes, at an odd
// width; and rows shorter than a group of four pixels and its two after.
TEST(ImageXFastPaths, EveryPixelReadsAsThePaletteNamesIt) {
  struct Size {
    int w, h;
  };
  for (int depth : {15, 16, 24})
    for (const Size size : {Size{2001, 4300}, Size{5, 3}, Size{6, 2}, Size{7, 2}, Size{10, 1}}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << ", " << size.w << " x " << size.h);
      XEnv& e = Env(depth);
      ASSERT_NE(e.dpy, nullptr);
      const int w = size.w, h = size.h;
      // Made without data, so that Xlib works out the row length with its 32-bit padding before
      // the buffer is allocated from it.
      XImage* xi = XCreateImage(e.dpy, DefaultVisual(e.dpy, 0), static_cast<unsigned>(depth),
                                ZPixmap, 0, nullptr, w, h, 32, 0);
      ASSERT_NE(xi, nullptr);
      xi->data = static_cast<char*>(
          malloc(static_cast<size_t>(xi->bytes_per_line) * static_cast<size_t>(h)));
      std::mt19937 rng(8);
      // Keeps the values within the depth: 16 gives 65536, so pixels run from 0 to 65535, and at
      // depth 24 the unused top byte stays clear.
      const unsigned long values = 1ul << depth;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) XPutPixel(xi, x, y, rng() % values);
      Pixmap pm =
          XCreatePixmap(e.dpy, DefaultRootWindow(e.dpy), w, h, static_cast<unsigned>(depth));
      GC gc = XCreateGC(e.dpy, pm, 0, nullptr);
      // The image stays after the upload, because its pixel values are what the comparison below
      // looks up in the palette.
      XPutImage(e.dpy, pm, gc, xi, 0, 0, 0, 0, w, h);
      XFreeGC(e.dpy, gc);
      Widget shell = palettetest::ShellOn(e);
      Colormap cm = DefaultColormap(e.dpy, 0);
      RasterImage* back = ImageFromPixmap(shell, pm, cm);
      ASSERT_NE(back, nullptr);
      // Even the smallest of these random pixmaps must hold real colours: a picture narrowed to a
      // map would have one byte per pixel, and the comparison below reads three.
      ASSERT_EQ(back->mapSize, 0);
      ColorPalette* p = PaletteOfWidget(shell, cm);
      if (!p) p = PaletteDefaultMap(shell);
      ASSERT_NE(p, nullptr);
      int bad = 0;
      for (int y = 0; y < h && bad < 5; y++)
        for (int x = 0; x < w && bad < 5; x++) {
          // The palette's own colour for the pixel is the reference; its 16-bit channels are cut
          // to the high byte to match the stored bytes.
          const XColor* c = PaletteColorOf(p, XGetPixel(xi, x, y));
          const unsigned char* got =
              back->pixels + (static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 3;
          if (got[0] != c->red >> 8 || got[1] != c->green >> 8 || got[2] != c->blue >> 8)
            ADD_FAILURE() << "at " << x << "," << y << " pixel " << XGetPixel(xi, x, y), bad++;
        }
      ImageRelease(back);
      // This frees the malloc'd pixel buffer along with the image structure.
      XDestroyImage(xi);
      XFreePixmap(e.dpy, pm);
      XtDestroyWidget(shell);
    }
}
