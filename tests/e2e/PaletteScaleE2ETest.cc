// A long palette file opens in time that grows with its length, not with
// its square: the real program with palettes of 20, 2,000 and 20,000
// distinct colours, each timed until its canvas shows and answers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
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
  // Seconds from the start until the canvas is shown and the program has
  // handled an editres round trip (queued behind the rack's exposures).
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
    StartDorv({"-popped", "-rcFile", palette});
    if (HasFatalFailure()) return -1;
    canvas_ = dorvtest::WaitForWindow(dpy_, "Dorv", std::chrono::seconds(120));
    EXPECT_NE(canvas_, 0u);
    if (!canvas_) return -1;
    // The tool box shares the event loop; its widget tree stays small
    // enough for the editres protocol whatever the rack holds.
    EXPECT_TRUE(dorvtest::EditresSync(dpy_, toolbox_, std::chrono::seconds(120)));
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  Window canvas_ = 0;
};

TEST_F(PaletteScaleRun, TwentyThousandColoursOpenInLinearTime) {
  const std::string small = WritePalette("p20", 20, true);
  const std::string mid = WritePalette("p2000", 2000, true);
  const std::string large = WritePalette("p20000", 20000, true);
  const std::string same = WritePalette("same20000", 20000, false);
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
  EXPECT_LT(t20000, 8.0) << times;
  // Twenty thousand lines that make one pot cost about one pot.
  EXPECT_LT(tSame - t20, perPotMid) << times;
}

}  // namespace
