// XPM through the library and the server: pixmaps written and read back,
// "None" colours as the mask, the library's statuses as messages, and
// netpbm's XPM tools in both directions.
#include "../unit/FormatTestUtil.h"
#include "AppFixture.h"
#include "formats/Ppm.h"
#include "formats/Xpm.h"
#include "image/ImageX.h"

namespace {

using namespace fmttest;

// Gives each test a scratch directory and a way to get drawing pixels. GoogleTest builds a new
// fixture object for every test, so `dir` is not shared between them.
class XpmTest : public AppFixture {
 protected:
  ScratchDir dir;

  // Turns 8-bit channels into a pixel of the default colormap. The tests hand that same colormap
  // to ImageFromPixmap, so pixels and colours agree.
  unsigned long Alloc(int r, int g, int b) {
    XColor c;
    // X channels have 16 bits. Multiplying by 257 repeats the byte in both halves: 200 (0xC8)
    // becomes 51400 (0xC8C8), and 255 becomes 65535, full intensity.
    c.red = static_cast<unsigned short>(r * 257), c.green = static_cast<unsigned short>(g * 257),
    c.blue = static_cast<unsigned short>(b * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &c);
    return c.pixel;
  }
};

TEST_F(XpmTest, TesterLooksForTheComment) {
  std::string path = dir.file("t");
  WriteText(path, "/* XPM */\nstatic char * x[] = {\n");
  EXPECT_NE(XpmFileTest(path.c_str()), 0);
  // The comment is complete but starts at offset 38, and the tester is expected to turn it down.
  WriteText(path, std::string(38, ' ') + "/* XPM */");
  EXPECT_EQ(XpmFileTest(path.c_str()), 0);
  // The word XPM alone is not enough when it stands outside the comment.
  WriteText(path, "XPM /* nothing after */");
  EXPECT_EQ(XpmFileTest(path.c_str()), 0);
}

TEST_F(XpmTest, ThreeColoursAndNone) {
  std::string path = dir.file("c.xpm");
  // The header reads width 4, height 2, 4 colours, 1 character per pixel. The dots fall at (3,0)
  // and (0,1), which are mask entries 3 and 4 when rows of 4 follow each other.
  WriteText(path,
            "/* XPM */\nstatic char * c[] = {\n\"4 2 4 1\",\n"
            "\"r c #FF0000\",\n\"g c #00FF00\",\n\"b c #0000FF\",\n\". c None\",\n"
            "\"rgb.\",\n\".bgr\"};\n");
  FormatReader(nullptr);
  RasterImage* im = XpmFileRead(path.c_str());
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_EQ(im->width, 4);
  EXPECT_EQ(im->bytesPerPixel, 1);
  ASSERT_NE(im->mask, nullptr);
  // A zero in the mask marks a see-through pixel, nonzero an opaque one.
  EXPECT_EQ(im->mask[3], 0);
  EXPECT_EQ(im->mask[4], 0);
  EXPECT_NE(im->mask[0], 0);
  // See-through pixels show white, the colour of a new canvas, not the
  // first colour of the table.
  for (int x : {3, 4}) {
    // Turns the mask index back into a position: 3 gives (3,0) and 4 gives (0,1).
    const unsigned char* n = ImagePixelColor(im, x % 4, x / 4);
    EXPECT_EQ(Bytes(n, n + 3), (Bytes{255, 255, 255})) << x;
  }
  const unsigned char* c0 = ImagePixelColor(im, 0, 0);
  const unsigned char* c1 = ImagePixelColor(im, 1, 0);
  const unsigned char* c2 = ImagePixelColor(im, 2, 0);
  EXPECT_EQ(Bytes(c0, c0 + 3), (Bytes{255, 0, 0}));
  EXPECT_EQ(Bytes(c1, c1 + 3), (Bytes{0, 255, 0}));
  EXPECT_EQ(Bytes(c2, c2 + 3), (Bytes{0, 0, 255}));
  // The last character of the second row is "r", so this also shows that the second row is read in
  // order.
  const unsigned char* d = ImagePixelColor(im, 3, 1);
  EXPECT_EQ(Bytes(d, d + 3), (Bytes{255, 0, 0}));
  ImageRelease(im);
}

// Parsing needs no server: numeric colours read without a display too.
TEST_F(XpmTest, NumericColoursNeedNoDisplay) {
  std::string path = dir.file("n.xpm");
  // Two characters make one pixel here, so "aabbcc" is three pixels. The colours come in different
  // widths: #123 widens each digit to 0x11, 0x22, 0x33, and 16-bit channels keep their high byte,
  // so 8000 becomes 0x80. "none" in lower case counts as see-through too.
  WriteText(path,
            "/* XPM */\nstatic char * n[] = {\n\"3 1 3 2\",\n\"aa c #123\",\n"
            "\"bb c #0000FFFF8000\",\n\"cc c none\",\n\"aabbcc\"};\n");
  appGlobals.display = nullptr;
  FormatReader(nullptr);
  RasterImage* im = XpmFileRead(path.c_str());
  // Restored before the first ASSERT, since a failing one returns at once and would leave the
  // shared display null.
  appGlobals.display = dpy;
  ASSERT_NE(im, nullptr) << FormatGetError();
  const Bytes want[] = {{0x11, 0x22, 0x33}, {0, 0xFF, 0x80}, {255, 255, 255}};
  for (int x = 0; x < 3; x++) {
    const unsigned char* c = ImagePixelColor(im, x, 0);
    EXPECT_EQ(Bytes(c, c + 3), want[x]) << x;
  }
  ASSERT_NE(im->mask, nullptr);
  EXPECT_EQ(Bytes(im->mask, im->mask + 3), (Bytes{1, 1, 0}));
  ImageRelease(im);
}

TEST_F(XpmTest, StatusesBecomeMessages) {
  std::string path = dir.file("bad.xpm");
  // Holds the XPM comment but no array, so the failure has to come from parsing the body.
  WriteText(path, "/* XPM */ this is not a pixmap\n");
  FormatReader(nullptr);
  EXPECT_EQ(XpmFileRead(path.c_str()), nullptr);
  EXPECT_STREQ(FormatGetError(), "File Invalid");
  FormatReader(nullptr);
  EXPECT_EQ(XpmFileRead(dir.file("missing.xpm").c_str()), nullptr);
  EXPECT_STREQ(FormatGetError(), "XPM Open Failed");
  // The text is well formed apart from the width of 40000 with a one-pixel row; the read must give
  // no image and leave a message.
  WriteText(path,
            "/* XPM */\nstatic char * c[] = {\n\"40000 1 1 1\",\n\"r c #FF0000\",\n\"r\"};\n");
  FormatReader(nullptr);
  RasterImage* im = XpmFileRead(path.c_str());
  EXPECT_EQ(im, nullptr);
  // In the expected case this passes null. It matters when the EXPECT above fails, because the
  // test goes on and an image would need releasing.
  ImageRelease(im);
  EXPECT_STRNE(FormatGetError(), "");
}

TEST_F(XpmTest, HostileFilesFailOrGiveValidPictures) {
  // No case fixes which outcome is right. A file may be refused or repaired, as long as the result
  // meets the checks in the loop.
  const char* cases[] = {
      // only "None": no colour is allocated
      "/* XPM */\nstatic char * a[] = {\n\"2 1 1 1\",\n\". c None\",\n\"..\"};\n",
      // a pixel of an undefined character
      "/* XPM */\nstatic char * a[] = {\n\"2 1 1 1\",\n\"r c red\",\n\"rq\"};\n",
      // rows shorter than the width
      "/* XPM */\nstatic char * a[] = {\n\"9 2 1 1\",\n\"r c red\",\n\"r\"};\n",
      // an unknown colour name
      "/* XPM */\nstatic char * a[] = {\n\"1 1 1 1\",\n\"r c no-such-colour-name\",\n\"r\"};\n",
      // zero sides
      "/* XPM */\nstatic char * a[] = {\n\"0 0 1 1\",\n\"r c red\"};\n",
      // more colours than the header says
      "/* XPM */\nstatic char * a[] = {\n\"1 1 99999 1\",\n\"r c red\",\n\"r\"};\n",
      // characters per pixel beyond reason
      "/* XPM */\nstatic char * a[] = {\n\"1 1 1 500\",\n\"r c red\",\n\"r\"};\n",
      "/* XPM */",
  };
  std::string path = dir.file("h.xpm");
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    WriteText(path, c);
    FormatReader(nullptr);
    RasterImage* im = XpmFileRead(path.c_str());
    // A returned picture needs a valid size, pixel indexes that fit its colour map and at least
    // one map entry, even when the file defines only "None". A refusal must leave a message.
    if (im) {
      EXPECT_TRUE(ImageSizeValid(im->width, im->height));
      EXPECT_TRUE(ImageIndexesValid(im));
      EXPECT_GE(im->mapSize, 1);
      ImageRelease(im);
    } else {
      EXPECT_STRNE(FormatGetError(), "");
    }
  }
}

// On a 256-cell PseudoColor colormap the colours a read allocates are given
// back: reading three pictures of 120 colours each still succeeds.
TEST(XpmPseudoColor, ReadsGiveTheirColoursBack) {
  // This test runs its own 8-bit server, so it uses TEST instead of the fixture and points
  // appGlobals.display at the new connection for the reads.
  dorvtest::XvfbServer server(8);
  ASSERT_TRUE(server.ok());
  Display* dpy = server.open();
  ASSERT_NE(dpy, nullptr);
  Display* saved = appGlobals.display;
  appGlobals.display = dpy;
  ScratchDir dir;
  // Builds a file of one row with 120 pixels, each in a colour of its own. `base` shifts the red
  // channel, which makes the colours of one picture differ from those of the next.
  auto picture = [](int base) {
    std::string x = "/* XPM */\nstatic char * p[] = {\n\"120 1 120 2\",\n";
    for (int i = 0; i < 120; i++) {
      char line[64];
      // The key counts in base 26: 0 is "Aa", 27 is "Bb", 119 is "Ep". With base 37, entry 119 has
      // red 156, green 357 & 0xFF = 101 and blue 77, written as #9C654D.
      snprintf(line, sizeof line, "\"%c%c c #%02X%02X%02X\",\n", 'A' + i / 26, 'a' + i % 26,
               (base + i) & 0xFF, (i * 3) & 0xFF, 77);
      x += line;
    }
    x += "\"";
    // The keys follow in table order, so the pixel in column x has colour x, which the checks
    // below rely on.
    for (int i = 0; i < 120; i++) {
      x += static_cast<char>('A' + i / 26);
      x += static_cast<char>('a' + i % 26);
    }
    return x + "\"};\n";
  };
  // The three pictures need 360 distinct colours together, more than the 256 cells. Two fit at
  // 240, so the third can only succeed if earlier cells were returned.
  for (int base : {0, 37, 90}) {
    SCOPED_TRACE(base);
    std::string path = dir.file("p.xpm");
    WriteText(path, picture(base));
    FormatReader(nullptr);
    RasterImage* im = XpmFileRead(path.c_str());
    ASSERT_NE(im, nullptr) << FormatGetError();
    EXPECT_EQ(im->mapSize, 120);
    // Steps of 17 sample eight columns from 0 to 119, so both the first and the last colour are
    // checked.
    for (int x = 0; x < 120; x += 17) {
      const unsigned char* c = ImagePixelColor(im, x, 0);
      EXPECT_EQ(c[0], (base + x) & 0xFF);
      EXPECT_EQ(c[1], (x * 3) & 0xFF);
      EXPECT_EQ(c[2], 77);
    }
    ImageRelease(im);
  }
  // The global is put back before the connection closes, so it does not point at a closed display.
  appGlobals.display = saved;
  XCloseDisplay(dpy);
}

// A file name that is no C identifier still names the array with one, so
// the file reads back here, in netpbm and in ImageMagick.
TEST_F(XpmTest, ANameThatIsNoIdentifierBecomesOne) {
  ASSERT_TRUE(HaveTool("xpmtoppm")) << "netpbm is needed for the reference";
  ASSERT_TRUE(HaveTool("/usr/bin/convert")) << "ImageMagick is needed for the reference";
  Window root = DefaultRootWindow(dpy);
  Pixmap pm = XCreatePixmap(dpy, root, 9, 4, static_cast<unsigned>(DefaultDepth(dpy, 0)));
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  XSetForeground(dpy, gc, Alloc(10, 200, 30));
  XFillRectangle(dpy, pm, gc, 0, 0, 9, 4);
  XSetForeground(dpy, gc, Alloc(250, 250, 0));
  // The second colour covers columns 2 to 5 of 9, off centre, so a mirrored or shifted row would
  // not compare equal.
  XFillRectangle(dpy, pm, gc, 2, 1, 4, 2);
  XSync(dpy, False);
  RasterImage* im = ImageFromPixmap(top, pm, DefaultColormap(dpy, DefaultScreen(dpy)));
  ASSERT_NE(im, nullptr);
  // Characters that cannot stand in an identifier become underscores, and a leading digit gets one
  // in front: "2024.xpm" gives "_2024_xpm". The two UTF-8 bytes of the umlaut give a single
  // underscore. That literal is split in two because "b" and "e" are hex digits and would
  // otherwise extend the \x9c escape.
  const struct {
    const char* file;
    const char* name;
  } cases[] = {
      {"My Picture.xpm", "My_Picture_xpm"},
      {"2024.xpm", "_2024_xpm"},
      {"\xc3\x9c" "ber (1).xpm", "_ber__1__xpm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file), ppm = dir.file("ref.ppm");
    ASSERT_EQ(WriteWith(XpmFileWrite, path, im), 0) << FormatGetError();
    Bytes b = ReadBytes(path);
    std::string text(b.begin(), b.end());
    EXPECT_NE(text.find(std::string("static char * ") + c.name + "[] = {"), std::string::npos)
        << text;
    RasterImage* back = XpmFileRead(path.c_str());
    ASSERT_NE(back, nullptr) << FormatGetError();
    EXPECT_TRUE(SamePixels(im, back));
    ImageRelease(back);
    // The paths are quoted for the shell because these file names contain spaces and parentheses.
    for (const std::string& command :
         {"xpmtoppm '" + path + "' > '" + ppm + "'",
          "/usr/bin/convert xpm:'" + path + "' -depth 8 ppm:'" + ppm + "'"}) {
      SCOPED_TRACE(command);
      // Removes the result of the previous command, so a command that fails cannot pass on an old
      // picture.
      unlink(ppm.c_str());
      RunCommand(command + " 2>/dev/null");
      // The command's own result is not looked at; a failure shows up here as a picture that
      // cannot be read.
      back = PnmFileRead(ppm.c_str());
      ASSERT_NE(back, nullptr) << "no picture";
      EXPECT_TRUE(SamePixels(im, back));
      ImageRelease(back);
    }
  }
  ImageRelease(im);
  XFreeGC(dpy, gc);
  // The pixmap is freed last, after the image made from it has been written and released.
  XFreePixmap(dpy, pm);
}

TEST_F(XpmTest, WritesThePixmapTheImageCameFrom) {
  Window root = DefaultRootWindow(dpy);
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  Pixmap pm = XCreatePixmap(dpy, root, 7, 5, static_cast<unsigned>(depth));
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  XSetForeground(dpy, gc, Alloc(255, 255, 255));
  XFillRectangle(dpy, pm, gc, 0, 0, 7, 5);
  XSetForeground(dpy, gc, Alloc(200, 10, 30));
  XFillRectangle(dpy, pm, gc, 1, 1, 3, 2);
  XSetForeground(dpy, gc, Alloc(0, 0, 0));
  // A single pixel in the bottom right corner shows that the last column and the last row are
  // written.
  XDrawPoint(dpy, pm, gc, 6, 4);
  XSync(dpy, False);
  RasterImage* im = ImageFromPixmap(top, pm, DefaultColormap(dpy, DefaultScreen(dpy)));
  ASSERT_NE(im, nullptr);
  std::string path = dir.file("out-put.xpm");
  ASSERT_EQ(WriteWith(XpmFileWrite, path, im), 0) << FormatGetError();
  Bytes b = ReadBytes(path);
  std::string text(b.begin(), b.end());
  // The extension is part of the array name, and both the hyphen and the dot turn into
  // underscores.
  EXPECT_NE(text.find("static char * out_put_xpm[]"), std::string::npos) << text;
  RasterImage* back = XpmFileRead(path.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_TRUE(SamePixels(im, back));
  // The pixmap has no see-through pixels, so a mask after reading back would mean that the writer
  // had produced a "None" colour.
  EXPECT_EQ(back->mask, nullptr);
  ImageRelease(back);
  ImageRelease(im);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, pm);

  // Unlike the image above, this one is not made by ImageFromPixmap. Writing it must return 1 and
  // leave a message.
  RasterImage* plain = MakeImage(Kind::Rgb, 3, 3);
  FormatWriter(FormatFindByName("XPM Format"));
  EXPECT_EQ(WriteWith(XpmFileWrite, dir.file("none.xpm"), plain), 1);
  EXPECT_STRNE(FormatGetError(), "");
  ImageRelease(plain);
}

TEST_F(XpmTest, NetpbmBothDirections) {
  if (!HaveTool("ppmtoxpm") || !HaveTool("xpmtoppm")) FAIL() << "netpbm is not installed";
  RasterImage* im = MakeImage(Kind::SmallMap, 13, 9);
  std::string ppm = dir.file("a.ppm"), xpm = dir.file("a.xpm"), back = dir.file("b.ppm");
  // PPM is the bridge to netpbm: our writer makes the file, ppmtoxpm converts it, and our XPM
  // reader must get the same pixels back.
  ASSERT_EQ(WriteWith(PnmFileWrite, ppm, im), 0);
  // Colours as numbers: names are the X server's to resolve (XpmNamedColours).
  ASSERT_TRUE(Made("ppmtoxpm -hexonly " + ppm + " > " + xpm, xpm));
  RasterImage* read = XpmFileRead(xpm.c_str());
  ASSERT_NE(read, nullptr) << FormatGetError();
  EXPECT_TRUE(SamePixels(im, read));
  ImageRelease(read);
  ImageRelease(im);

  // Ours, from a pixmap, into xpmtoppm.
  int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  Pixmap pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), 4, 4, static_cast<unsigned>(depth));
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  XSetForeground(dpy, gc, Alloc(10, 20, 30));
  XFillRectangle(dpy, pm, gc, 0, 0, 4, 4);
  // Recolours the left two of four columns, so the picture holds two colours side by side.
  XSetForeground(dpy, gc, Alloc(250, 128, 0));
  XFillRectangle(dpy, pm, gc, 0, 0, 2, 4);
  XSync(dpy, False);
  RasterImage* shot = ImageFromPixmap(top, pm, DefaultColormap(dpy, DefaultScreen(dpy)));
  ASSERT_NE(shot, nullptr);
  // Reuses the path of netpbm's file, which has already been read and compared by now.
  ASSERT_EQ(WriteWith(XpmFileWrite, xpm, shot), 0);
  ASSERT_TRUE(Made("xpmtoppm " + xpm + " > " + back, back));
  // Here netpbm decodes our XPM, so an error shared by our own XPM writer and reader would still
  // show.
  RasterImage* viaNetpbm = PnmFileRead(back.c_str());
  ASSERT_NE(viaNetpbm, nullptr);
  EXPECT_TRUE(SamePixels(shot, viaNetpbm));
  ImageRelease(viaNetpbm);
  ImageRelease(shot);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, pm);
}

}  // namespace
