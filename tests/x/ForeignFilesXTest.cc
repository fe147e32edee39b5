// Files written by other programs: each fixture is made here by ImageMagick,
// netpbm, libtiff's tools or the test X server's own dumps, or by hand, and
// must open with the pixels the test states: the picture the file was made
// from, or rows that follow the reader's own rule where the file is unusual.
// No other program's reading of a file is the reference. XPM files open on a
// 24-bit screen and on an 8-bit one whose colormap is full.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <ostream>
#include <cstring>
#include <string>
#include <vector>

#include "../unit/FormatTestUtil.h"
#include "XServer.h"
#include "app/App.h"
#include "formats/Format.h"
#include "formats/GifRead.h"
#include "formats/Ppm.h"
#include "formats/Tiff.h"
#include "formats/Xpm.h"
#include "formats/Xwd.h"

namespace {

using namespace fmttest;

// Replaces every {key} of a command.
std::string Fill(std::string cmd, const std::vector<std::pair<std::string, std::string>>& keys) {
  for (const auto& [key, value] : keys) {
    std::string k = "{" + key + "}";
    for (size_t at; (at = cmd.find(k)) != std::string::npos;) cmd.replace(at, k.size(), value);
  }
  return cmd;
}

// A picture of 31 colours, the size of a tool icon's table.
RasterImage* ThirtyOneColours() {
  RasterImage* im = ImageCreateMapped(31, 5, 31);
  for (int i = 0; i < 31; i++) {
    im->mapColors[3 * i] = static_cast<unsigned char>(i * 8);
    im->mapColors[3 * i + 1] = static_cast<unsigned char>(255 - i * 8);
    im->mapColors[3 * i + 2] = static_cast<unsigned char>((i * 37) & 0xFF);
  }
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 31; x++) im->pixels[y * 31 + x] = static_cast<unsigned char>((x + y) % 31);
  return im;
}

// The root of a small server painted with bars of colours every depth can
// show, white among them.
void PaintRoot(Display* dpy) {
  const unsigned short rgb[][3] = {
      {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0}, {0, 0x8000, 0},           {0, 0, 0xFFFF},
      {0x1234, 0xABCD, 0x7777}, {0, 0, 0},      {0x8080, 0x8080, 0x8080}, {0xF000, 0x0800, 0x00F0},
  };
  Window root = DefaultRootWindow(dpy);
  Colormap cmap = DefaultColormap(dpy, DefaultScreen(dpy));
  GC gc = XCreateGC(dpy, root, 0, nullptr);
  int n = static_cast<int>(sizeof rgb / sizeof rgb[0]);
  for (int i = 0; i < n; i++) {
    XColor c;
    c.red = rgb[i][0], c.green = rgb[i][1], c.blue = rgb[i][2];
    c.flags = DoRed | DoGreen | DoBlue;
    ASSERT_TRUE(XAllocColor(dpy, cmap, &c));
    XSetForeground(dpy, gc, c.pixel);
    XFillRectangle(dpy, root, gc, i * 5, 0, 5, 24);
    XFillRectangle(dpy, root, gc, 0, 24 + i, 48, 1);
  }
  XFreeGC(dpy, gc);
  XSync(dpy, False);
}

// The pictures a fixture is made from, and the server it was dumped from.
struct Sources {
  const RasterImage* src;   // 37x23 RGB of at most 200 colours
  const RasterImage* map;   // 37x23 of five colours
  const RasterImage* icon;  // 31x5 of 31 colours
  Display* server;          // the case's own server, or null
};

struct ForeignCase {
  const char* name;
  // Writes {in} from {src}, {map} or {icon} (PPM files of the pictures
  // above, {srctif} is {src} as TIFF); {display} is the case's server.
  const char* make;
  // The pixels the file must open with.
  std::function<RasterImage*(const Sources&)> expect;
  ImageReadProc read;
  int serverDepth = 0;                     // 0: no server of its own
  std::function<Bytes()> bytes = nullptr;  // a hand-made file instead of make
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const ::testing::TestParamInfo<ForeignCase>& info) { return info.param.name; }

RasterImage* Copy(const RasterImage* im) {
  RasterImage* out = ImageCreateRgb(im->width, im->height);
  for (int y = 0; y < im->height; y++)
    for (int x = 0; x < im->width; x++) {
      const unsigned char* p = ImagePixelColor(im, x, y);
      for (int c = 0; c < 3; c++) out->pixels[(y * im->width + x) * 3 + c] = p[c];
    }
  return out;
}

RasterImage* Src(const Sources& s) { return Copy(s.src); }
RasterImage* Map(const Sources& s) { return Copy(s.map); }
RasterImage* Icon(const Sources& s) { return Copy(s.icon); }

// Orientation 4 names the last file row as the top one.
RasterImage* SrcUpsideDown(const Sources& s) {
  RasterImage* out = ImageCreateRgb(s.src->width, s.src->height);
  for (int y = 0; y < s.src->height; y++)
    for (int x = 0; x < s.src->width; x++) {
      const unsigned char* p = ImagePixelColor(s.src, x, s.src->height - 1 - y);
      for (int c = 0; c < 3; c++) out->pixels[(y * s.src->width + x) * 3 + c] = p[c];
    }
  return out;
}

// A channel of n bits widened to 8 by repeating its bits downwards, one
// bit at a time: full scale stays full, 0 stays 0.
unsigned char Widen(unsigned long v, int n) {
  if (n >= 8) return static_cast<unsigned char>(v >> (n - 8));
  unsigned out = 0;
  for (int i = 0; i < 8; i++) out = (out << 1) | ((v >> (n - 1 - i % n)) & 1);
  return static_cast<unsigned char>(out);
}

// What the case's server shows on its root: the colormap's colours of each
// pixel, or on a TrueColor screen the channels its masks give.
RasterImage* ServerRoot(const Sources& s) {
  Display* dpy = s.server;
  Window root = DefaultRootWindow(dpy);
  int w = DisplayWidth(dpy, DefaultScreen(dpy)), h = DisplayHeight(dpy, DefaultScreen(dpy));
  XImage* xi = XGetImage(dpy, root, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                         AllPlanes, ZPixmap);
  if (!xi) return nullptr;
  Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
  RasterImage* out = ImageCreateRgb(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      unsigned long p = XGetPixel(xi, x, y);
      unsigned char* q = out->pixels + (y * w + x) * 3;
      if (v->c_class == TrueColor) {
        unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
        for (int c = 0; c < 3; c++) {
          unsigned long m = masks[c], val = p & m;
          while (!(m & 1)) m >>= 1, val >>= 1;
          int bits = 0;
          while (m) m >>= 1, bits++;
          q[c] = Widen(val, bits);
        }
      } else {
        XColor col;
        col.pixel = p;
        XQueryColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &col);
        q[0] = static_cast<unsigned char>(col.red >> 8);
        q[1] = static_cast<unsigned char>(col.green >> 8);
        q[2] = static_cast<unsigned char>(col.blue >> 8);
      }
    }
  XDestroyImage(xi);
  return out;
}

// A GIF whose second pixel indexes one entry past its two-entry table:
// such a pixel takes entry 0.
Bytes GifIndexPastTable() {
  GifLayout s;
  s.width = 3;
  s.pixels = {1, 2, 0, 0, 1, 1};
  return BuildGif(s);
}
RasterImage* GifIndexPastTableRows(const Sources&) {
  const unsigned long e0 = 0x00FF00, e1 = 0x0AFE01;  // global entries (i*10, 255-i, i)
  return RgbRows(3, 2, {e1, e0, e0, e0, e1, e1});
}

// Colour names are the X server's; numbers of 1 to 4 digits keep their
// top byte, one digit counts 17 a step; the colour key wins over "m".
Bytes XpmNamedColours() {
  const char* text =
      "/* XPM */\n"
      "static char *n[] = {\n"
      "\"4 2 6 1\",\n"
      "\"r c red\",\n"
      "\"n c NavyBlue\",\n"
      "\"w c White\",\n"
      "\"h c #08f\",\n"
      "\"l c #123456789abc\",\n"
      "\"g m black c #00FF00\",\n"
      "\"rnwh\",\n"
      "\"lgrr\"};\n";
  return Bytes(text, text + strlen(text));
}
RasterImage* XpmNamedColoursRows(const Sources&) {
  return RgbRows(4, 2,
                 {0xFF0000, 0x000080, 0xFFFFFF, 0x0088FF, 0x12569A, 0x00FF00, 0xFF0000, 0xFF0000});
}

// "None" shows white, the colour of a new canvas.
RasterImage* XpmNoneRows(const Sources&) {
  std::vector<unsigned long> rows(10 * 6, 0xFFFFFF);
  for (int y = 1; y <= 4; y++)
    for (int x = 2; x <= 6; x++) rows[y * 10 + x] = 0x3050A0;
  return RgbRows(10, 6, rows);
}

const ForeignCase kCases[] = {
    // TIFF planes, several rows a strip, in the three usual compressions.
    {"TiffSeparatePlainStrips", "tiffcp -p separate -r 4 -c none '{srctif}' '{in}'", Src,
     TiffFileRead},
    {"TiffSeparateLzwStrips", "tiffcp -p separate -r 5 -c lzw '{srctif}' '{in}'", Src,
     TiffFileRead},
    {"TiffSeparateOneDeflateStrip", "tiffcp -p separate -r 1000 -c zip '{srctif}' '{in}'", Src,
     TiffFileRead},
    {"TiffSeparateBottomUp",
     "tiffcp -p separate -r 3 -c none '{srctif}' '{in}' && tiffset -s 274 4 '{in}'", SrcUpsideDown,
     TiffFileRead},
    {"TiffPaletteFromImageMagick", "{magick} ppm:'{map}' -type palette tiff:'{in}'", Map,
     TiffFileRead},
    // XWD: ImageMagick's 24 bits in 32-bit units, and the server's dumps.
    {"XwdImageMagick24In32", "{magick} ppm:'{src}' xwd:'{in}'", Src, XwdFileRead},
    {"XwdServerDepth8", "xwd -display '{display}' -root -silent -out '{in}'", ServerRoot,
     XwdFileRead, 8},
    {"XwdServerDepth16", "xwd -display '{display}' -root -silent -out '{in}'", ServerRoot,
     XwdFileRead, 16},
    {"XwdServerDepth24", "xwd -display '{display}' -root -silent -out '{in}'", ServerRoot,
     XwdFileRead, 24},
    // XPM: numbers, names, "None" on white, and a tool icon's 31 colours.
    {"XpmFromImageMagick", "{magick} ppm:'{map}' xpm:'{in}'", Map, XpmFileRead},
    {"XpmNamedColours", "", XpmNamedColoursRows, XpmFileRead, 0, XpmNamedColours},
    {"XpmNoneShowsWhite",
     "{magick} -size 10x6 xc:none -fill '#3050A0' -draw 'rectangle 2 1 6 4' xpm:'{in}'",
     XpmNoneRows, XpmFileRead},
    {"XpmThirtyOneColours", "ppmtoxpm -hexonly '{icon}' > '{in}'", Icon, XpmFileRead},
    {"GifIndexPastTable", "", GifIndexPastTableRows, GifFileRead, 0, GifIndexPastTable},
};

// An 8-bit PseudoColor server whose default colormap has no free cell left,
// as after the tool icons took theirs.
class FullPseudoColor {
 public:
  FullPseudoColor() : server_(8, 64, 64) {
    if (!server_.ok()) return;
    dpy_ = server_.open();
    if (!dpy_) return;
    Colormap cmap = DefaultColormap(dpy_, DefaultScreen(dpy_));
    unsigned long pixel;
    while (XAllocColorCells(dpy_, cmap, False, nullptr, 0, &pixel, 1)) {
      XColor c;
      c.pixel = pixel;
      c.red = c.green = c.blue = static_cast<unsigned short>(pixel * 97);
      c.flags = DoRed | DoGreen | DoBlue;
      XStoreColor(dpy_, cmap, &c);
    }
    XSync(dpy_, False);
  }
  ~FullPseudoColor() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Display* display() const { return dpy_; }

 private:
  dorvtest::XvfbServer server_;
  Display* dpy_ = nullptr;
};

class ForeignFiles : public ::testing::TestWithParam<ForeignCase> {
 protected:
  static void SetUpTestSuite() {
    screen24_ = XOpenDisplay(dorvtest::DefaultServer().name().c_str());
    full8_ = new FullPseudoColor();
  }
  static void TearDownTestSuite() {
    if (screen24_) XCloseDisplay(screen24_);
    delete full8_;
    full8_ = nullptr;
  }

  void SetUp() override {
    if (!HaveMagick()) FAIL() << "ImageMagick is not installed";
    for (const char* tool : {"tiffcp", "tiffset", "pnmtotiff", "ppmtoxpm", "xwd"})
      if (!HaveTool(tool)) FAIL() << tool << " is not installed";
    saved_ = appGlobals.display;
  }
  void TearDown() override { appGlobals.display = saved_; }

  // Reads the file on a screen and compares with the reference.
  void ExpectOpens(const ForeignCase& c, Display* screen, const std::string& in,
                   const RasterImage* ref) {
    appGlobals.display = screen;
    FormatReader(nullptr);
    RasterImage* im = c.read(in.c_str());
    ASSERT_NE(im, nullptr) << FormatGetError();
    EXPECT_TRUE(ImageIndexesValid(im));
    EXPECT_TRUE(SamePixels(ref, im));
    ImageRelease(im);
  }

  static Display* screen24_;
  static FullPseudoColor* full8_;
  Display* saved_ = nullptr;
  ScratchDir dir;
};

Display* ForeignFiles::screen24_ = nullptr;
FullPseudoColor* ForeignFiles::full8_ = nullptr;

TEST_P(ForeignFiles, OpenWithTheirOwnPixels) {
  const ForeignCase& c = GetParam();
  std::string src = dir.file("src.ppm"), map = dir.file("map.ppm"), icon = dir.file("icon.ppm");
  std::string srctif = dir.file("src.tif"), in = dir.file("in");
  RasterImage* pictures[3] = {MakeImage(Kind::Rgb, 37, 23), MakeImage(Kind::SmallMap, 37, 23),
                              ThirtyOneColours()};
  const std::string* names[3] = {&src, &map, &icon};
  for (int i = 0; i < 3; i++) ASSERT_EQ(WriteWith(PnmFileWrite, *names[i], pictures[i]), 0);
  struct Release {
    RasterImage** p;
    ~Release() {
      for (int i = 0; i < 3; i++) ImageRelease(p[i]);
    }
  } release{pictures};
  ASSERT_TRUE(Made("pnmtotiff -truecolor '" + src + "' > '" + srctif + "'", srctif));

  std::unique_ptr<dorvtest::XvfbServer> server;
  Display* serverDpy = nullptr;
  std::string display;
  if (c.serverDepth) {
    server = std::make_unique<dorvtest::XvfbServer>(c.serverDepth, 48, 32);
    ASSERT_TRUE(server->ok());
    serverDpy = server->open();
    ASSERT_NE(serverDpy, nullptr);
    ASSERT_EQ(DefaultDepth(serverDpy, DefaultScreen(serverDpy)), c.serverDepth);
    PaintRoot(serverDpy);
    display = server->name();
  }
  std::vector<std::pair<std::string, std::string>> keys = {
      {"src", src}, {"map", map},         {"icon", icon},     {"srctif", srctif},
      {"in", in},   {"display", display}, {"magick", kMagick}};
  if (c.bytes)
    WriteBytes(in, c.bytes());
  else
    ASSERT_TRUE(Made(Fill(c.make, keys), in));
  RasterImage* expected = c.expect(Sources{pictures[0], pictures[1], pictures[2], serverDpy});
  if (serverDpy) XCloseDisplay(serverDpy);
  ASSERT_NE(expected, nullptr);

  {
    SCOPED_TRACE("24-bit screen");
    ExpectOpens(c, screen24_, in, expected);
  }
  if (c.read == XpmFileRead) {
    SCOPED_TRACE("8-bit screen, colormap full");
    ASSERT_NE(full8_->display(), nullptr);
    ExpectOpens(c, full8_->display(), in, expected);
  }
  ImageRelease(expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ForeignFiles, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
