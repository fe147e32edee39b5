/*
 * Checks how colours become pixels and pixels become colours on X displays of 8, 16 and 24 bits,
 * and how colormap cells are handed out, stored and released. On TrueColor a pixel is computed
 * from the channel masks; on an 8-bit private map a new colour takes a free cell until freeCells
 * reaches 0, after which the nearest cell answers. The default map and the two-cell bitmap palette
 * have tests of their own. Several tests also query the server, so that the palette's own records
 * are compared with the real cells. Palettes are freed before the shell they were made on, and a
 * colormap is released only after its palette.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "PaletteTestEnv.h"
#include "image/Palette.h"

using palettetest::Env;
using palettetest::XEnv;

namespace {

// Channels are 16 bits wide, as X has them, with the 8-bit value in the high byte. The flags mark
// all three channels as valid, which storing a colour needs, and the pixel starts at 0.
XColor Rgb16(unsigned r, unsigned g, unsigned b) {
  XColor c{};
  c.red = static_cast<unsigned short>(r);
  c.green = static_cast<unsigned short>(g);
  c.blue = static_cast<unsigned short>(b);
  c.flags = DoRed | DoGreen | DoBlue;
  return c;
}

// The colour the server holds in a cell, 8 bits per channel.
void ServerColor(ColorPalette* p, Pixel pixel, int rgb[3]) {
  XColor q;
  // XQueryColor takes the pixel as input and fills in the channels.
  q.pixel = pixel;
  XQueryColor(p->display, p->colormap, &q);
  rgb[0] = q.red >> 8;
  rgb[1] = q.green >> 8;
  rgb[2] = q.blue >> 8;
}

// Gives each test a fresh private palette on the 8-bit display, so that cell counts start from the
// same state. Tests may use up or overwrite cells without affecting one another.
class PseudoColorPalette : public testing::Test {
 protected:
  void SetUp() override {
    XEnv& e = Env(8);
    ASSERT_NE(e.dpy, nullptr);
    ASSERT_EQ(DefaultVisual(e.dpy, 0)->c_class, PseudoColor);
    shell = palettetest::ShellOn(e);
    p = PaletteNewPrivate(shell);
  }
  void TearDown() override {
    // TearDown runs even when an assertion in SetUp failed, so either pointer may still be null.
    // The palette goes before the shell it was created on.
    if (p) PaletteFree(p);
    if (shell) XtDestroyWidget(shell);
  }
  Widget shell = nullptr;
  ColorPalette* p = nullptr;
};

}  // namespace

TEST(TrueColorPalette, PixelsAreComputedFromTheChannelMasks) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  ColorPalette* p = PaletteNewPrivate(e.shell);
  EXPECT_FALSE(p->indexedPixels);
  EXPECT_TRUE(p->fixedCells);
  EXPECT_EQ(p->redShift, 16);
  EXPECT_EQ(p->redRange, 256);
  XColor c = Rgb16(0x80ff, 0x4012, 0xffff);
  c.pixel = 12345;
  // Each channel gives its high byte: 0x80ff becomes 0x80, 0x4012 becomes 0x40 and 0xffff becomes
  // 0xFF, together 0x8040FF.
  EXPECT_EQ(PalettePixelOf(p, &c), 0x8040FFu);
  EXPECT_EQ(c.pixel, 12345u);  // not written on TrueColor
  XColor* back = PaletteColorOf(p, 0xFF8000);
  // The low byte comes back as zero, so full red reads 0xFF00 and not 0xFFFF.
  EXPECT_EQ(back->red, 0xFF00);
  EXPECT_EQ(back->green, 0x8000);
  EXPECT_EQ(back->blue, 0);
  Pixel out = 0;
  EXPECT_TRUE(PaletteMatchColor(p, &c, &out));
  EXPECT_EQ(out, 0x8040FFu);
  XColor batch[2] = {Rgb16(0, 0, 0), Rgb16(0xffff, 0xffff, 0xffff)};
  Pixel px[2];
  PaletteAllocPixels(p, batch, 2, px);
  EXPECT_EQ(px[0], 0u);
  EXPECT_EQ(px[1], 0xFFFFFFu);
  EXPECT_FALSE(PaletteStoreColor(p, 1, &c));
  EXPECT_EQ(PaletteForColormap(e.dpy, p->colormap), p);
  // Kept in a local because p cannot be read after PaletteFree.
  Colormap cm = p->colormap;
  PaletteFree(p);
  EXPECT_EQ(PaletteForColormap(e.dpy, cm), nullptr);
}

// The toolkit caches converted colour resources per colormap for good: a
// closed canvas's read-only colormap serves the next canvas, so opening and
// closing canvases does not grow that cache. A writable one is freed.
namespace {

// A canvas's palette closed as a canvas closes it; returns its colormap.
Colormap CloseLikeACanvas(XEnv& e, ColorPalette* p) {
  // The colormap and visual are read out first, since the release needs them after the palette
  // holding them is gone.
  Colormap c = p->colormap;
  Visual* visual = p->visual;
  PaletteFree(p);
  PaletteColormapRelease(e.dpy, visual, c);
  return c;
}

}  // namespace

TEST(TrueColorPalette, AClosedCanvasColormapServesTheNext) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  Colormap used = CloseLikeACanvas(e, PaletteNewPrivate(e.shell));
  ColorPalette* second = PaletteNewPrivate(e.shell);
  EXPECT_EQ(second->colormap, used);
  // The second palette is still open and holds the reused colormap, so the third must get another.
  ColorPalette* third = PaletteNewPrivate(e.shell);
  EXPECT_NE(third->colormap, used);
  for (ColorPalette* p : {second, third}) CloseLikeACanvas(e, p);
  // Waits for the server, so that an error from the release requests surfaces within this test.
  XSync(e.dpy, False);
}

TEST_F(PseudoColorPalette, AClosedCanvasWritableColormapIsFreed) {
  XEnv& e = Env(8);
  ASSERT_NE(e.dpy, nullptr);
  Colormap used = CloseLikeACanvas(e, PaletteNewPrivate(e.shell));
  ColorPalette* second = PaletteNewPrivate(e.shell);
  // Xlib gives out new ids in sequence, so a freed colormap's id does not come straight back; an
  // equal id would mean the old map had been kept.
  EXPECT_NE(second->colormap, used);
  CloseLikeACanvas(e, second);
  XSync(e.dpy, False);
}

TEST(TrueColorPalette, SixteenBitFullScaleStaysFullScale) {
  XEnv& e = Env(16);
  ASSERT_NE(e.dpy, nullptr);
  ColorPalette* p = PaletteNewPrivate(e.shell);
  ASSERT_EQ(p->redRange, 32);
  ASSERT_EQ(p->greenRange, 64);
  // 0xff in 8 bits becomes level 31 of 32 and must read back as 255. Merely shifting 31 up by
  // three bits would give 248, and white would darken.
  XColor white = Rgb16(0xff00, 0xff00, 0xff00);
  Pixel wp = PalettePixelOf(p, &white);
  EXPECT_EQ(wp, 0xFFFFu);
  XColor* c = PaletteColorOf(p, wp);
  EXPECT_EQ(c->red >> 8, 255);
  EXPECT_EQ(c->green >> 8, 255);
  EXPECT_EQ(c->blue >> 8, 255);
  // Every 5-bit level survives the round trip through its 8-bit value.
  for (unsigned v = 0; v < 32; v++) {
    // Red occupies the top five bits of a 5-6-5 pixel, so v << 11 sets red alone.
    XColor* back = PaletteColorOf(p, v << 11);
    XColor again = Rgb16(back->red, 0, 0);
    EXPECT_EQ(PalettePixelOf(p, &again), v << 11) << v;
  }
  PaletteFree(p);
}

TEST_F(PseudoColorPalette, PrivateMapKeepsBlackWhiteAndReservedAside) {
  EXPECT_TRUE(p->indexedPixels);
  EXPECT_FALSE(p->fixedCells);
  EXPECT_FALSE(p->defaultMap);
  ASSERT_EQ(p->cellCount, 256);
  // 256 cells less black, white and the reserved one.
  EXPECT_EQ(p->freeCells, 253);
  Screen* scr = XtScreen(shell);
  std::set<Pixel> aside = {BlackPixelOfScreen(scr), WhitePixelOfScreen(scr),
                           PaletteReservedPixel(p)};
  // A set drops duplicates, so a size of 3 proves that the three pixels differ.
  EXPECT_EQ(aside.size(), 3u);
  // The private map starts as a copy of the default map.
  for (Pixel i : {0ul, 1ul, 17ul, 255ul}) {
    XColor a, b;
    a.pixel = b.pixel = i;
    XQueryColor(p->display, DefaultColormapOfScreen(scr), &a);
    XQueryColor(p->display, p->colormap, &b);
    EXPECT_EQ(a.red >> 8, b.red >> 8);
    EXPECT_EQ(a.blue >> 8, b.blue >> 8);
  }

  // New colours go to free cells, never to the three set aside, and the
  // server holds them.
  std::mt19937 rng(5);
  std::set<Pixel> given;
  for (int i = 0; i < 253; i++) {
    // The 0x11 in red's low byte is noise that must not matter: only the high bytes are compared
    // with the server.
    XColor c = Rgb16((rng() & 0xff) << 8 | 0x11, (rng() & 0xff) << 8, (rng() & 0xff) << 8);
    Pixel px = PalettePixelOf(p, &c);
    EXPECT_EQ(aside.count(px), 0u);
    int rgb[3];
    ServerColor(p, px, rgb);
    EXPECT_EQ(rgb[0], c.red >> 8);
    EXPECT_EQ(rgb[2], c.blue >> 8);
    given.insert(px);
    // The same colour with other low bytes finds the same cell.
    XColor again = Rgb16(c.red | 0xff, c.green | 0x7f, c.blue);
    EXPECT_EQ(PalettePixelOf(p, &again), px);
  }
  // 253 colours for 253 free cells: had two of them shared a cell, one would be left over. The
  // fixed seed makes the run repeatable.
  EXPECT_EQ(p->freeCells, 0);
}

TEST_F(PseudoColorPalette, ReservedCellIsNeverHandedOut) {
  Pixel reserved = PaletteReservedPixel(p);
  XColor* rc = PaletteColorOf(p, reserved);
  ASSERT_NE(rc, nullptr);
  // The reserved cell's own colour is the hardest case, as that cell would be an exact match. The
  // single lookup, the batch and the match are each tried with it.
  XColor same = Rgb16(rc->red, rc->green, rc->blue);
  EXPECT_NE(PalettePixelOf(p, &same), reserved);
  XColor batch[1] = {Rgb16(rc->red, rc->green, rc->blue)};
  Pixel px[1];
  PaletteAllocPixels(p, batch, 1, px);
  EXPECT_NE(px[0], reserved);
  Pixel out;
  // Finding another cell of this colour and finding none are both accepted; only the reserved
  // pixel is refused.
  if (PaletteMatchColor(p, &same, &out)) {
    EXPECT_NE(out, reserved);
  }
  EXPECT_EQ(PaletteReservedPixel(p), reserved);

  // Live editing of the reserved cell: the palette re-reads it.
  XColor edit = Rgb16(0x1234, 0x5678, 0x9abc);
  EXPECT_TRUE(PaletteStoreColor(p, reserved, &edit));
  XColor* now = PaletteColorOf(p, reserved);
  // Only the high byte survives the re-read, so 0x1234 comes back as 0x1200.
  EXPECT_EQ(now->red, 0x1200);
  EXPECT_EQ(now->green, 0x5600);
  EXPECT_EQ(now->blue, 0x9a00);
  XColor edited = Rgb16(0x1200, 0x5600, 0x9a00);
  EXPECT_NE(PalettePixelOf(p, &edited), reserved);
}

TEST_F(PseudoColorPalette, FullMapAnswersWithTheNearestCell) {
  std::mt19937 rng(11);
  for (int i = 0; i < 253; i++) {
    XColor c = Rgb16((rng() & 0xff) << 8, (rng() & 0xff) << 8, (rng() & 0xff) << 8);
    // The returned pixel is ignored; the call is made to use up a free cell.
    PalettePixelOf(p, &c);
  }
  // With a free cell left, an unknown colour would be given that cell instead of the nearest one,
  // and the comparison below would not apply.
  ASSERT_EQ(p->freeCells, 0);
  Pixel reserved = PaletteReservedPixel(p);
  // Slow rule: smallest squared 8-bit distance, lowest pixel on ties,
  // never the reserved cell; repeated questions (cached) answer the same.
  for (int round = 0; round < 2; round++) {
    // Seeded anew in each round, so the second round repeats the same 400 questions.
    std::mt19937 ask(3);
    for (int i = 0; i < 400; i++) {
      int r = static_cast<int>(ask() & 0xff), g = static_cast<int>(ask() & 0xff),
          b = static_cast<int>(ask() & 0xff);
      long best = -1;
      Pixel want = 0;
      for (int j = 0; j < 256; j++) {
        if (static_cast<Pixel>(j) == reserved) continue;
        XColor* c = PaletteColorOf(p, static_cast<Pixel>(j));
        long dr = (c->red >> 8) - r, dg = (c->green >> 8) - g, db = (c->blue >> 8) - b;
        long d = dr * dr + dg * dg + db * db;
        // A negative best means no candidate yet. The strict comparison keeps the earlier cell on
        // a tie, hence the lowest pixel. For example, 13,4,0 against a cell of 10,0,0 gives 9 + 16
        // = 25.
        if (best < 0 || d < best) best = d, want = static_cast<Pixel>(j);
      }
      XColor c = Rgb16(static_cast<unsigned>(r) << 8, static_cast<unsigned>(g) << 8,
                       static_cast<unsigned>(b) << 8);
      ASSERT_EQ(PalettePixelOf(p, &c), want) << r << "," << g << "," << b;
    }
  }
  // Approximate answers take no cells.
  EXPECT_EQ(p->freeCells, 0);
}

TEST_F(PseudoColorPalette, BatchGivesSeededCellsToTheirColoursFirst) {
  // Find a free seeded cell and its colour.
  int seeded = -1;
  for (int i = 0; i < p->cellCount; i++)
    if (!p->cells[i].used) {
      seeded = i;
      break;
    }
  ASSERT_GE(seeded, 0);
  // A copy, because the allocation below may change the cell.
  XColor held = p->cells[seeded].color;
  // The new colour comes first: were it served first it would take the
  // seeded cell, the first free one.
  XColor batch[2] = {Rgb16(0x0100, 0x0200, 0x0300), Rgb16(held.red, held.green, held.blue)};
  // Make sure the new colour is really new.
  Pixel dummy;
  // Only looks the colour up; the final count confirms that it takes no cell.
  ASSERT_FALSE(PaletteMatchColor(p, &batch[0], &dummy));
  Pixel px[2];
  PaletteAllocPixels(p, batch, 2, px);
  EXPECT_EQ(px[1], static_cast<Pixel>(seeded));
  EXPECT_NE(px[0], static_cast<Pixel>(seeded));
  // On an indexed palette the pixel is also written back into the caller's colour, unlike on
  // TrueColor.
  EXPECT_EQ(batch[0].pixel, px[0]);
  int rgb[3];
  ServerColor(p, px[0], rgb);
  EXPECT_EQ(rgb[0], 1);
  EXPECT_EQ(rgb[1], 2);
  EXPECT_EQ(rgb[2], 3);
  // 253 less the two colours of the batch.
  EXPECT_EQ(p->freeCells, 251);
}

TEST_F(PseudoColorPalette, StoreMarksStaleAndColorOfRereads) {
  Pixel reserved = PaletteReservedPixel(p);
  // Takes cell 5, or 6 should 5 be the reserved one, so that an ordinary cell is tested.
  Pixel target = reserved == 5 ? 6 : 5;
  XColor c = Rgb16(0xabcd, 0x1234, 0x00ff);
  EXPECT_TRUE(PaletteStoreColor(p, target, &c));
  EXPECT_EQ(c.pixel, target);
  XColor* back = PaletteColorOf(p, target);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->red, 0xab00);
  EXPECT_EQ(back->green, 0x1200);
  // Blue was stored as 0x00ff, whose high byte is 0.
  EXPECT_EQ(back->blue, 0x0000);
  // Found by its new colour afterwards.
  Pixel out;
  XColor key = Rgb16(0xab00, 0x1200, 0);
  EXPECT_TRUE(PaletteMatchColor(p, &key, &out));
  EXPECT_EQ(out, target);
}

TEST(DefaultMapPalette, PseudoColorDefaultMapSharesCells) {
  XEnv& e = Env(8);
  ASSERT_NE(e.dpy, nullptr);
  ColorPalette* d = PaletteDefaultMap(e.shell);
  EXPECT_EQ(PaletteDefaultMap(e.shell), d);
  EXPECT_TRUE(d->defaultMap);
  EXPECT_EQ(d->colormap, DefaultColormap(e.dpy, 0));
  // Unlike in a private map, no cells are subtracted for black, white or a reserved pixel.
  EXPECT_EQ(d->freeCells, d->cellCount);
  // Storing into the shared default map is refused outright, so the test can pass a null colour.
  EXPECT_FALSE(PaletteStoreColor(d, 3, nullptr));
  // Black is in the default map.
  XColor black = Rgb16(0, 0, 0);
  EXPECT_EQ(PalettePixelOf(d, &black), BlackPixel(e.dpy, 0));
  // A colour the map lacks becomes a shared cell holding it.
  XColor odd = Rgb16(0x3300, 0x7700, 0xbb00);
  Pixel px = PalettePixelOf(d, &odd);
  XColor q;
  q.pixel = px;
  XQueryColor(e.dpy, d->colormap, &q);
  EXPECT_EQ(q.red >> 8, 0x33);
  EXPECT_EQ(q.green >> 8, 0x77);
  EXPECT_EQ(q.blue >> 8, 0xbb);
  XColor odd2 = Rgb16(0x3300, 0x7700, 0xbb00);
  // Asking again for the same colour gives the same cell.
  EXPECT_EQ(PalettePixelOf(d, &odd2), px);
}

TEST(BitmapPalette, TwoCellsWhiteZeroBlackOne) {
  ColorPalette* b = PaletteBitmap();
  EXPECT_EQ(PaletteBitmap(), b);
  XEnv& e = Env(24);
  // The bitmap palette belongs to no server colormap and is found under the id -1 instead; an
  // unknown id such as 12345 gives null.
  EXPECT_EQ(PaletteForColormap(e.dpy, (Colormap)-1), b);
  EXPECT_EQ(PaletteForColormap(e.dpy, 12345), nullptr);
  XColor white = Rgb16(0xffff, 0xffff, 0xffff), black = Rgb16(0, 0, 0),
         light = Rgb16(0xc000, 0xc000, 0xa000), dark = Rgb16(0x2000, 0x3000, 0x1000);
  EXPECT_EQ(PalettePixelOf(b, &white), 0u);
  EXPECT_EQ(PalettePixelOf(b, &black), 1u);
  // Colours between the two extremes go to the nearer cell: the light one to white at 0, the dark
  // one to black at 1.
  EXPECT_EQ(PalettePixelOf(b, &light), 0u);
  EXPECT_EQ(PalettePixelOf(b, &dark), 1u);
  EXPECT_EQ(PaletteColorOf(b, 0)->red, 0xFFFF);
  EXPECT_EQ(PaletteColorOf(b, 1)->blue, 0);
  EXPECT_FALSE(PaletteStoreColor(b, 0, &white));
  PaletteMarkStale(b, 0);
  // Marking has no effect here, as this palette has no server cell to read again.
  EXPECT_FALSE(b->cells[0].stale);
  EXPECT_EQ(b->freeCells, 0);
}

TEST(PaletteUsers, DestroyedWidgetsLeaveTheListAndFreeUnbinds) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  Widget s = palettetest::ShellOn(e);
  ColorPalette* p = PaletteNewPrivate(s);
  Widget a = palettetest::ShellOn(e), b = palettetest::ShellOn(e);
  PaletteAddWidget(p, a);
  PaletteAddWidget(p, b);
  // The same widget is added twice on purpose: each call makes its own entry, which the count of 2
  // below confirms.
  PaletteAddWidget(p, b);
  // Outside event dispatch Xt destroys the widget at once, so its entry is already gone when the
  // list is walked.
  XtDestroyWidget(a);
  int n = 0;
  for (PaletteUser* u = p->users; u; u = u->next) {
    EXPECT_EQ(u->widget, b);
    n++;
  }
  EXPECT_EQ(n, 2);
  Colormap cm = p->colormap;
  // Freed while b is still alive and listed twice, so the palette must remove its destroy
  // callbacks from b before b itself goes.
  PaletteFree(p);
  EXPECT_EQ(PaletteForColormap(e.dpy, cm), nullptr);
  XtDestroyWidget(b);  // no callback into the freed palette
  XtDestroyWidget(s);
}
