// Files written by other programs: each fixture is made here by ImageMagick,
// netpbm, libtiff's tools or the test X server's own dumps, and must open
// with exactly the pixels that ImageMagick or netpbm decode from it. XPM
// files open on a 24-bit screen and on an 8-bit one whose colormap is full.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../unit/FormatTestUtil.h"
#include "XServer.h"
#include "app/App.h"
#include "formats/Format.h"
#include "formats/Gif.h"
#include "formats/Ppm.h"
#include "formats/Tiff.h"
#include "formats/Xpm.h"
#include "formats/Xwd.h"

namespace {

using namespace fmttest;

// ImageMagick proper, not a stand-in earlier on the path.
const char kConvert[] = "/usr/bin/convert";

bool HaveConvert() { return access(kConvert, X_OK) == 0; }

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

struct ForeignCase {
  const char* name;
  // Writes {in}. {src} is a 37x23 RGB picture of at most 200 colours,
  // {map} one of five colours and {icon} one of 31, all as PPM; {display}
  // is a server of the case's depth.
  const char* make;
  const char* decode;  // writes {ref}, a PPM of 8-bit samples, from {in}
  ImageReadProc read;
  int serverDepth = 0;                     // 0: no server of its own
  std::function<Bytes()> bytes = nullptr;  // a hand-made file instead of make
};

std::string CaseName(const ::testing::TestParamInfo<ForeignCase>& info) { return info.param.name; }

const char kMagickRef[] = "/usr/bin/convert '{in}' -depth 8 ppm:'{ref}'";
// Dumps carry no signature ImageMagick knows: name the format.
const char kMagickXwdRef[] = "/usr/bin/convert xwd:'{in}' -depth 8 ppm:'{ref}'";
// Bottom-up TIFF rows are turned the right way up.
const char kMagickUpright[] = "/usr/bin/convert '{in}' -auto-orient -depth 8 ppm:'{ref}'";
const char kMagickOnWhite[] =
    "/usr/bin/convert '{in}' -background white -flatten -depth 8 ppm:'{ref}'";

// A GIF whose second pixel indexes one entry past its two-entry table.
Bytes GifIndexPastTable() {
  GifLayout s;
  s.width = 3;
  s.pixels = {1, 2, 0, 0, 1, 1};
  return BuildGif(s);
}

const ForeignCase kCases[] = {
    // TIFF planes, several rows a strip, in the three usual compressions.
    {"TiffSeparatePlainStrips", "tiffcp -p separate -r 4 -c none '{srctif}' '{in}'",
     "tifftopnm '{in}' > '{ref}'", TiffFileRead},
    {"TiffSeparateLzwStrips", "tiffcp -p separate -r 5 -c lzw '{srctif}' '{in}'",
     "tifftopnm '{in}' > '{ref}'", TiffFileRead},
    {"TiffSeparateOneDeflateStrip", "tiffcp -p separate -r 1000 -c zip '{srctif}' '{in}'",
     kMagickRef, TiffFileRead},
    {"TiffSeparateBottomUp",
     "tiffcp -p separate -r 3 -c none '{srctif}' '{in}' && tiffset -s 274 4 '{in}'", kMagickUpright,
     TiffFileRead},
    {"TiffPaletteFromImageMagick", "/usr/bin/convert ppm:'{map}' -type palette tiff:'{in}'",
     "tifftopnm '{in}' > '{ref}'", TiffFileRead},
    // XWD: ImageMagick's 24 bits in 32-bit units, and the server's dumps.
    {"XwdImageMagick24In32", "/usr/bin/convert ppm:'{src}' xwd:'{in}'", kMagickXwdRef, XwdFileRead},
    {"XwdServerDepth8", "xwd -display '{display}' -root -silent -out '{in}'",
     "xwdtopnm '{in}' | pnmdepth 255 > '{ref}'", XwdFileRead, 8},
    {"XwdServerDepth16", "xwd -display '{display}' -root -silent -out '{in}'", kMagickXwdRef,
     XwdFileRead, 16},
    {"XwdServerDepth24", "xwd -display '{display}' -root -silent -out '{in}'",
     "xwdtopnm '{in}' > '{ref}'", XwdFileRead, 24},
    // XPM: numbers, names, "None" on white, and a tool icon's 31 colours.
    {"XpmFromImageMagick", "/usr/bin/convert ppm:'{map}' xpm:'{in}'", kMagickRef, XpmFileRead},
    {"XpmNamedColoursFromNetpbm",
     "/usr/bin/convert -size 12x8 xc:white -fill red -draw 'rectangle 0 0 5 3' -fill navy "
     "-draw 'point 7 7' ppm:- | ppmtoxpm > '{in}'",
     kMagickRef, XpmFileRead},  // netpbm's own colour names differ from X's
    {"XpmNoneShowsWhite",
     "/usr/bin/convert -size 10x6 xc:none -fill '#3050A0' -draw 'rectangle 2 1 6 4' xpm:'{in}'",
     kMagickOnWhite, XpmFileRead},
    {"XpmThirtyOneColours", "ppmtoxpm '{icon}' > '{in}'", "xpmtoppm '{in}' > '{ref}'", XpmFileRead},
    {"GifIndexPastTable", "", kMagickRef, GifFileRead, 0, GifIndexPastTable},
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
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    for (const char* tool : {"tiffcp", "tiffset", "tifftopnm", "xwdtopnm", "xpmtoppm", "xwd"})
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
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

TEST_P(ForeignFiles, OpenWithThePixelsOtherProgramsDecode) {
  const ForeignCase& c = GetParam();
  std::string src = dir.file("src.ppm"), map = dir.file("map.ppm"), icon = dir.file("icon.ppm");
  std::string srctif = dir.file("src.tif"), in = dir.file("in"), ref = dir.file("ref.ppm");
  RasterImage* pictures[3] = {MakeImage(Kind::Rgb, 37, 23), MakeImage(Kind::SmallMap, 37, 23),
                              ThirtyOneColours()};
  const std::string* names[3] = {&src, &map, &icon};
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(WriteWith(PnmFileWrite, *names[i], pictures[i]), 0);
    ImageRelease(pictures[i]);
  }
  RunCommand("pnmtotiff -truecolor '" + src + "' > '" + srctif + "' 2>/dev/null");

  std::unique_ptr<dorvtest::XvfbServer> server;
  std::string display;
  if (c.serverDepth) {
    server = std::make_unique<dorvtest::XvfbServer>(c.serverDepth, 48, 32);
    ASSERT_TRUE(server->ok());
    Display* dpy = server->open();
    ASSERT_NE(dpy, nullptr);
    ASSERT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), c.serverDepth);
    PaintRoot(dpy);
    XCloseDisplay(dpy);
    display = server->name();
  }
  std::vector<std::pair<std::string, std::string>> keys = {
      {"src", src}, {"map", map}, {"icon", icon},      {"srctif", srctif},
      {"in", in},   {"ref", ref}, {"display", display}};
  if (c.bytes)
    WriteBytes(in, c.bytes());
  else
    RunCommand(Fill(c.make, keys) + " 2>/dev/null");
  ASSERT_FALSE(ReadBytes(in).empty()) << "no fixture from: " << c.make;
  RunCommand(Fill(c.decode, keys) + " 2>/dev/null");
  RasterImage* reference = PnmFileRead(ref.c_str());
  ASSERT_NE(reference, nullptr) << "no reference from: " << c.decode;

  {
    SCOPED_TRACE("24-bit screen");
    ExpectOpens(c, screen24_, in, reference);
  }
  if (c.read == XpmFileRead) {
    SCOPED_TRACE("8-bit screen, colormap full");
    ASSERT_NE(full8_->display(), nullptr);
    ExpectOpens(c, full8_->display(), in, reference);
  }
  ImageRelease(reference);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ForeignFiles, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
