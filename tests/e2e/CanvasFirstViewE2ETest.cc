// A new canvas shows the whole of a picture that fits on the screen: the
// zoomed picture and its 1:1 view, without scroll bars. Read back from the
// server where the canvas window shows them, so a scroll bar or the pane's
// edge over the last row shows as the wrong colour.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

namespace {

const unsigned long kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// Red, with a blue bottom row that ends in one green pixel.
std::string BottomRowXpm(int w, int h) {
  std::string s = "/* XPM */\nstatic char * p[] = {\n\"" + std::to_string(w) + " " +
                  std::to_string(h) + " 3 1\",\n\"r c #FF0000\",\n\"b c #0000FF\",\n" +
                  "\"g c #00FF00\",\n";
  for (int y = 0; y < h; y++) {
    std::string row = y + 1 < h ? std::string(w, 'r') : std::string(w - 1, 'b') + "g";
    s += "\"" + row + (y + 1 < h ? "\",\n" : "\"};\n");
  }
  return s;
}

class CanvasFirstView : public ScratchRun {
 protected:
  // Colour that the canvas window shows at a point of one of its widgets.
  unsigned long Shown(Window canvas, Window widget, int x, int y) {
    int cx = 0, cy = 0;
    Window child;
    XTranslateCoordinates(dpy_, widget, canvas, x, y, &cx, &cy, &child);
    return dorvtest::ReadPixelRGB(dpy_, canvas, cx, cy);
  }
};

TEST_F(CanvasFirstView, SmallPictureShowsItsBottomRowWithoutScrollBars) {
  struct Case {
    int w, h;
  } cases[] = {{32, 32}, {5, 3}, {64, 64}, {1, 1}, {64, 2}};
  std::vector<std::string> args;
  for (const Case& c : cases) {
    std::string path = dir_ + "/p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".xpm";
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(BottomRowXpm(c.w, c.h).c_str(), f);
    fclose(f);
    args.push_back(path);
  }
  StartDorv(args);
  for (size_t i = 0; i < args.size(); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(args[i]);
    Window canvas = dorvtest::WaitForWindow(dpy_, args[i]);
    ASSERT_NE(canvas, 0u) << proc_->err();
    XRaiseWindow(dpy_, canvas);
    Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas, "paintBox.paint");
    Window norm = dorvtest::EditresWaitForWidget(dpy_, canvas, "paintBox.norm");
    ASSERT_NE(paint, 0u);
    ASSERT_NE(norm, 0u);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas));
    // Zoom 6: the centres of the last row's first and last cells; the 1:1
    // view's last row.
    const int z = 6, bottom = (c.h - 1) * z + z / 2;
    const int lastCell = (c.w - 1) * z + z / 2;
    bool shown = dorvtest::WaitFor([&] {
      XRaiseWindow(dpy_, canvas);
      XSync(dpy_, False);
      return Shown(canvas, paint, lastCell, bottom) == kGreen &&
             Shown(canvas, norm, c.w - 1, c.h - 1) == kGreen &&
             (c.w == 1 || (Shown(canvas, paint, z / 2, bottom) == kBlue &&
                           Shown(canvas, norm, 0, c.h - 1) == kBlue)) &&
             (c.h == 1 || Shown(canvas, paint, z / 2, z / 2) == kRed);
    });
    EXPECT_TRUE(shown) << std::hex << "last cell " << Shown(canvas, paint, lastCell, bottom)
                       << ", first cell of the last row " << Shown(canvas, paint, z / 2, bottom)
                       << ", 1:1 view's last pixel " << Shown(canvas, norm, c.w - 1, c.h - 1);
    std::vector<dorvtest::EditresWidget> tree;
    ASSERT_TRUE(dorvtest::EditresGetTree(dpy_, canvas, &tree));
    for (const auto& w : tree)
      EXPECT_TRUE(w.path.find("viewport.horizontal") == std::string::npos &&
                  w.path.find("viewport.vertical") == std::string::npos)
          << w.path;
    if (const char* d = getenv("DORV_SCREENSHOT_DIR"))
      dorvtest::Screenshot(dpy_, canvas,
                           std::string(d) + "/first-view-" + std::to_string(c.w) + "x" +
                               std::to_string(c.h) + ".png");
    XUnmapWindow(dpy_, canvas);  // out of the way of the next one
  }
}

}  // namespace
