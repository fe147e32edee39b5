// The program opens pictures of the newer rows from its command line: each
// file gets a canvas titled with its name that shows the file's pixels.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../unit/FormatTestUtil.h"
#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"
#include "formats/Jpeg.h"
#include "formats/Png.h"
#include "formats/Tiff.h"
#include "formats/Xbm.h"
#include "formats/Xwd.h"

namespace {

using namespace fmttest;

// Left half red, right half dark blue; big enough for zoom 1.
RasterImage* TwoColours() {
  RasterImage* im = ImageCreateRgb(80, 40);
  for (int i = 0; i < 80 * 40; i++) {
    bool left = i % 80 < 40;
    im->pixels[3 * i] = left ? 220 : 10;
    im->pixels[3 * i + 1] = left ? 30 : 20;
    im->pixels[3 * i + 2] = left ? 40 : 160;
  }
  return im;
}

class NewFormatsOpen : public ScratchRun {
 protected:
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
};

TEST_F(NewFormatsOpen, EachFileArgumentShowsItsPixels) {
  RasterImage* im = TwoColours();
  struct File {
    std::string name;
    ImageWriteProc writer;
    unsigned long left, right;
    int tolerance;
  };
  std::vector<File> files = {
      {"a.png", PngFileWrite, 0xDC1E28, 0x0A14A0, 0},
      {"b.tif", TiffFileWrite, 0xDC1E28, 0x0A14A0, 0},
      {"c.xwd", XwdFileWrite, 0xDC1E28, 0x0A14A0, 0},
      {"d.jpg", JpegFileWrite, 0xDC1E28, 0x0A14A0, 12},
      {"e.xbm", XbmFileWrite, 0x000000, 0x000000, 0},
  };
  std::vector<std::string> args;
  for (File& f : files) {
    f.name = Path(f.name);
    ASSERT_EQ(WriteWith(f.writer, f.name, im), 0) << f.name;
    args.push_back(f.name);
  }
  ImageRelease(im);
  // XPM is read through the program's own display connection.
  std::string xpm =
      "/* XPM */\nstatic char * f[] = {\n\"80 40 2 1\",\n\"r c #DC1E28\",\n"
      "\"b c #0A14A0\",\n";
  for (int y = 0; y < 40; y++) xpm += "\"" + std::string(40, 'r') + std::string(40, 'b') + "\",\n";
  xpm += "};\n";
  files.push_back({Path("f.xpm"), nullptr, 0xDC1E28, 0x0A14A0, 0});
  WriteText(files.back().name, xpm);
  args.push_back(files.back().name);
  StartDorv(args);
  Display* dpy = dpy_;
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    Window canvas = dorvtest::WaitForWindow(dpy, f.name);
    ASSERT_NE(canvas, 0u);
    XRaiseWindow(dpy, canvas);
    Window paint = dorvtest::EditresWaitForWidget(dpy, canvas, "paint");
    ASSERT_NE(paint, 0u);
    auto near = [&](unsigned long got, unsigned long want) {
      for (int s = 0; s < 24; s += 8) {
        int a = static_cast<int>(got >> s & 0xFF), b = static_cast<int>(want >> s & 0xFF);
        if (std::abs(a - b) > f.tolerance) return false;
      }
      return true;
    };
    // Later canvases may still be mapping over this one: wait until it is
    // on top and drawn.
    unsigned long left = 0, right = 0;
    dorvtest::WaitFor([&] {
      XRaiseWindow(dpy, canvas);
      XSync(dpy, False);
      left = dorvtest::ReadPixelRGB(dpy, paint, 10, 20);
      right = dorvtest::ReadPixelRGB(dpy, paint, 70, 20);
      return near(left, f.left) && near(right, f.right);
    });
    EXPECT_TRUE(near(left, f.left)) << std::hex << left;
    EXPECT_TRUE(near(right, f.right)) << std::hex << right;
  }
}

}  // namespace
