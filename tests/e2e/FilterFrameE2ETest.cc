// Filters through the program's own menus: the whole picture changes to
// the exact filtered pixels, undo gives the exact pixels back, and "last"
// repeats the filter applied before.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

namespace {

using dorvtest::IgnoreXError;
using dorvtest::WaitFor;

// Opens a generated picture in the program, picks filter and undo rows from its menus, and
// compares the window's pixels with computed colours. SetUp writes the file that Start hands to
// the program, and Start sets the windows that the menu and pixel helpers need. Colour supplies
// both the file's contents and the expected pixels, so a mismatch count of 0 means an exact
// result.
constexpr int W = 80, H = 40;  // above 64: zoom 1

// Packs 0xRRGGBB, each channel wrapped to 8 bits. At (79, 39) red is 319 & 255 = 63, green 244 and
// blue 3081 & 255 = 9, giving 0x3ff409. Red is 3 modulo 4, so it is never 0 and removing it
// changes every pixel.
unsigned long Colour(int x, int y) {
  return static_cast<unsigned long>((x * 4 + 3) & 0xff) << 16 |
         static_cast<unsigned long>((y * 6 + 10) & 0xff) << 8 |
         static_cast<unsigned long>((x * y) & 0xff);
}

class FilterMenuRun : public ScratchRun {
 protected:
  void SetUp() override {
    ScratchRun::SetUp();
    path_ = dir_ + "/start.ppm";
    std::ofstream out(path_, std::ios::binary);
    out << "P6\n" << W << " " << H << "\n255\n";
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        unsigned long c = Colour(x, y);
        out.put(static_cast<char>(c >> 16))
            .put(static_cast<char>(c >> 8 & 0xff))
            .put(static_cast<char>(c & 0xff));
      }
  }
  void Start() {
    StartDorv({path_});
    canvas_ = dorvtest::WaitForWindow(dpy_, path_);
    ASSERT_NE(canvas_, 0u);
    XMoveWindow(dpy_, canvas_, 400, 0);
    XRaiseWindow(dpy_, canvas_);
    paint_ = dorvtest::EditresWaitForWidget(dpy_, canvas_, "paint");
    ASSERT_NE(paint_, 0u);
  }
  // Row `row` of a menu of `rows` rows of equal height.
  void ChooseMenuRow(const std::string& button, int row, int rows) {
    Window b = dorvtest::EditresWaitForWidget(dpy_, canvas_, button);
    ASSERT_NE(b, 0u) << button;
    // Aims at the middle of a row: row 1 of 3 in a menu 60 pixels high gives 3 * 60 / 6 = 30. Row
    // 0 uses a fixed 6 pixels from the top.
    auto rowY = [&](int h) { return row == 0 ? 6 : (2 * row + 1) * h / (2 * rows); };
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, canvas_, b, button + "Menu", rowY)) << button;
  }
  // Window pixels that differ from want(x, y).
  int Mismatches(const std::function<unsigned long(int, int)>& want) {
    XImage* xi = XGetImage(dpy_, paint_, 0, 0, W, H, AllPlanes, ZPixmap);
    // A failed read gives -1, which Shows does not take for a match, so it keeps polling.
    if (!xi) return -1;
    int bad = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        unsigned long p = XGetPixel(xi, x, y);
        // The shifts put each byte back in its place, so the result compares with Colour only for
        // 8-bit channels at bits 16, 8 and 0.
        unsigned long rgb =
            (p & xi->red_mask) >> 16 << 16 | (p & xi->green_mask) >> 8 << 8 | (p & xi->blue_mask);
        bad += rgb != want(x, y);
      }
    XDestroyImage(xi);
    return bad;
  }
  bool Shows(const std::function<unsigned long(int, int)>& want) {
    return WaitFor([&] { return Mismatches(want) == 0; }, std::chrono::seconds(10));
  }

  std::string path_;
  Window canvas_ = 0, paint_ = 0;
};

unsigned long NoRed(int x, int y) { return Colour(x, y) & 0x00ffff; }

}  // namespace

TEST_F(FilterMenuRun, WholePictureFilterUndoAndLast) {
  Start();
  ASSERT_TRUE(Shows(Colour)) << Mismatches(Colour);

  // "last" does nothing before the first filter.
  ChooseMenuRow("filter", 0, 20);
  EXPECT_TRUE(Shows(Colour));

  ChooseMenuRow("rgb", 0, 9);  // "no red"
  const std::string trace = "No red, courtesy of ImageNoRed in iprocess\n";
  ASSERT_TRUE(proc_->waitForOut(trace)) << proc_->out();
  EXPECT_TRUE(Shows(NoRed)) << Mismatches(NoRed) << " pixels differ\n" << proc_->out();

  ChooseMenuRow("un", 0, 3);  // undo
  EXPECT_TRUE(Shows(Colour)) << "undo gives back the exact pixels: " << Mismatches(Colour);

  ChooseMenuRow("filter", 0, 20);  // "last": no red again
  EXPECT_TRUE(Shows(NoRed)) << Mismatches(NoRed);
  // A redo would show the same pixels, so the trace must also appear twice. The second search
  // starts one past the first hit, in the same copy of the output.
  EXPECT_TRUE(WaitFor([&] {
    std::string out = proc_->out();
    size_t first = out.find(trace);
    return first != std::string::npos && out.find(trace, first + 1) != std::string::npos;
  })) << "the filter ran twice\n"
      << proc_->out();
  ChooseMenuRow("un", 0, 3);
  EXPECT_TRUE(Shows(Colour)) << Mismatches(Colour);
  ChooseMenuRow("un", 1, 3);  // redo
  EXPECT_TRUE(Shows(NoRed)) << Mismatches(NoRed);
}
