// A long palette file opens in time that grows with its length, not with
// its square: the real program with palettes of 20, 2,000 and 20,000
// distinct colours, each timed until its canvas shows and answers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

namespace {

using Clock = std::chrono::steady_clock;

class PaletteScaleRun : public ScratchRun {
 protected:
  // "solid #rrggbb" lines of count distinct colours (or one colour count
  // times), spread over the cube so that no two share a pixel.
  std::string WritePalette(const std::string& name, int count, bool distinct) {
    std::string path = dir_ + "/" + name;
    std::ofstream out(path);
    out << "reset\n";
    for (int i = 0; i < count; i++) {
      unsigned v = distinct ? static_cast<unsigned>(i) * 797u % (1u << 24) : 0x123456u;
      char line[32];
      snprintf(line, sizeof line, "solid #%06x\n", v);
      out << line;
    }
    return path;
  }
  // Seconds from the start until the canvas shows and the program answers
  // real input: a click on a tool of the tool box prints the tool's trace.
  // No editres question is asked meanwhile: its answer lists every widget,
  // the pots too, and would cost more than the pots themselves.
  double OpenSeconds(const std::string& palette) {
    proc_.reset();
    // The last run's windows go with its connection; wait, so that its
    // canvas is not taken for the new one.
    if (dpy_ && canvas_) {
      EXPECT_TRUE(dorvtest::WaitForWindowGone(dpy_, canvas_));
    }
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    canvas_ = 0;
    Clock::time_point start = Clock::now();
    proc_ = std::make_unique<dorvtest::DorvProcess>(
        dorvtest::DefaultServer().name(),
        std::vector<std::string>{"-nowarn", "-popped", "-rcFile", palette});
    dpy_ = dorvtest::DefaultServer().open();
    EXPECT_NE(dpy_, nullptr);
    if (!dpy_) return -1;
    XSetErrorHandler(dorvtest::IgnoreXError);
    Window toolbox = 0;
    bool shown = dorvtest::WaitFor(
        [&] {
          toolbox = dorvtest::FindWindowByName(dpy_, " Dorv/2 980606");
          canvas_ = dorvtest::FindWindowByName(dpy_, "Dorv");
          return toolbox && canvas_ && dorvtest::Viewable(dpy_, toolbox) &&
                 dorvtest::Viewable(dpy_, canvas_);
        },
        std::chrono::seconds(120));
    EXPECT_TRUE(shown);
    if (!shown) return -1;
    XMoveWindow(dpy_, canvas_, 400, 0);
    XRaiseWindow(dpy_, toolbox);
    size_t before = proc_->out().size();
    dorvtest::ClickIn(dpy_, toolbox, toolX_, toolY_);
    bool answered = dorvtest::WaitFor([&] { return proc_->out().size() > before; },
                                      std::chrono::seconds(120));
    EXPECT_TRUE(answered) << "no trace after the click on the tool";
    if (!answered) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  // Where in the tool box the line tool lies, asked once of a small run.
  void FindTool(const std::string& palette) {
    StartDorv({"-popped", "-rcFile", palette});
    ASSERT_FALSE(HasFatalFailure());
    Window canvas = dorvtest::WaitForWindow(dpy_, "Dorv");
    ASSERT_NE(canvas, 0u);
    XMoveWindow(dpy_, canvas, 400, 0);
    Window tool = dorvtest::EditresWaitForWidget(dpy_, toolbox_, "box.line");
    ASSERT_NE(tool, 0u);
    Window child;
    ASSERT_TRUE(XTranslateCoordinates(dpy_, tool, toolbox_, 20, 20, &toolX_, &toolY_, &child));
  }

  int toolX_ = 0, toolY_ = 0;
  Window canvas_ = 0;
};

TEST_F(PaletteScaleRun, TwentyThousandColoursOpenInLinearTime) {
  const std::string small = WritePalette("p20", 20, true);
  const std::string mid = WritePalette("p2000", 2000, true);
  const std::string large = WritePalette("p20000", 20000, true);
  const std::string same = WritePalette("same20000", 20000, false);
  FindTool(small);
  ASSERT_FALSE(HasFatalFailure());
  canvas_ = dorvtest::FindWindowByName(dpy_, "Dorv");
  double t20 = OpenSeconds(small);
  double t2000 = OpenSeconds(mid);
  double t20000 = OpenSeconds(large);
  double tSame = OpenSeconds(same);
  ASSERT_GT(t20, 0);
  ASSERT_GT(t2000, 0);
  ASSERT_GT(t20000, 0);
  ASSERT_GT(tSame, 0);
  char times[160];
  snprintf(times, sizeof times, "20 colours %.2f s, 2,000 %.2f s, 20,000 %.2f s, 20,000 of one %.2f s",
           t20, t2000, t20000, tSame);
  RecordProperty("times", times);
  // Each pot costs the same whatever came before it: ten times the pots,
  // about ten times the work above the fixed start-up (a square law gives
  // a hundred).
  double perPotMid = t2000 - t20, perPotLarge = t20000 - t20;
  EXPECT_LT(perPotLarge, 20 * perPotMid) << times;
  // And a pot costs no server round trip per colour resource of its
  // widgets: with those, 20,000 pots took 15 s on an idle Xvfb and over 30 s on
  // slower displays.
  EXPECT_LT(t20000, 10.0) << times;
  // Twenty thousand lines that make one pot cost about one pot.
  EXPECT_LT(tSame - t20, perPotMid) << times;
}

}  // namespace
