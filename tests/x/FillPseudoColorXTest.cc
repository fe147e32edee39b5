// The fills on a depth-8 PseudoColor server, where the picture is read as
// bytes: contiguous and all-of-colour fills against the obvious versions.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "PictureIo.h"
#include "PseudoColorCanvas.h"
#include "paint/PaintOp.h"
#include "paint/PaintP.h"
#include "paint/Undo.h"
#include "tools/Fill.h"

namespace {

// Presses the plain fill tool on a random two-valued picture and compares the pixels read back
// with an answer worked out separately. SetUp keeps the picture in before and builds the canvas
// from it, Press runs one attach, press and detach, and Get reads the result. The fill range mode
// is a global, so TearDown puts it back for the next test.
constexpr int W = 110, H = 90;
constexpr unsigned long kFillIndex = 5;

struct FillPseudoColor : PseudoColorCanvas {
  std::vector<unsigned long> before;

  void SetUp() override {
    std::mt19937 rng(2026);
    before.resize(static_cast<size_t>(W) * H);
    // The values are 20 or 21, so the fill index 5 never occurs beforehand and a filled pixel
    // always differs from its old value.
    for (auto& v : before) v = 20 + rng() % 2;
    for (int k = 0; k < W * H / 3; k++) {
      // The remainder is at most 9898, which keeps i + 1 inside the 9900 entries. Copies run on in
      // row order, so i = 109 sets the first pixel of row 1.
      int i = static_cast<int>(rng() % static_cast<unsigned>(W * H - 1));
      before[static_cast<size_t>(i) + 1] = before[static_cast<size_t>(i)];
    }
    MakeCanvas(W, H, [this](int x, int y) { return before[static_cast<size_t>(y) * W + x]; });
    PaintPart& p = reinterpret_cast<PaintWidget>(paint)->paint;
    XSetForeground(dpy, p.primaryGC, kFillIndex);
    XSetFillStyle(dpy, p.primaryGC, FillSolid);
    XSetFunction(dpy, p.primaryGC, GXcopy);
  }
  void TearDown() override {
    fillRangeMode = FILL_MODE_CONTIGUOUS;
    PseudoColorCanvas::TearDown();
  }
  void Press(int x, int y) {
    void* s = fillToolOps.attach(paint);
    OpContext c = PictureContext(paint, x, y);
    XEvent e{};
    e.xbutton.type = ButtonPress;
    e.xbutton.button = Button1;
    e.xbutton.x = x;
    e.xbutton.y = y;
    FillToolPress(paint, s, &e, &c);
    fillToolOps.detach(paint, s);
    XSync(dpy, False);
  }
  std::vector<unsigned long> Get() { return GetPicture(paint, W, H, ~0ul); }
};

}  // namespace

TEST_F(FillPseudoColor, ContiguousByteFillMatchesBreadthFirst) {
  // An inner point, then the bottom left and top right corners. All three share one canvas, so the
  // undo at the end of a round must bring back the picture for the next.
  for (auto [x, y] : {std::pair{55, 45}, std::pair{0, 89}, std::pair{109, 0}}) {
    SCOPED_TRACE(x);
    std::vector<char> in(static_cast<size_t>(W) * H, 0);
    unsigned long seed = before[static_cast<size_t>(y) * W + x];
    std::deque<std::pair<int, int>> q{{x, y}};
    in[static_cast<size_t>(y) * W + x] = 1;
    while (!q.empty()) {
      auto [cx, cy] = q.front();
      q.pop_front();
      const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (auto& o : d) {
        int nx = cx + o[0], ny = cy + o[1];
        if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
        size_t i = static_cast<size_t>(ny) * W + nx;
        if (!in[i] && before[i] == seed) {
          // Marked when queued, not when taken out, so no pixel enters the queue twice.
          in[i] = 1;
          q.push_back({nx, ny});
        }
      }
    }
    Press(x, y);
    std::vector<unsigned long> after = Get();
    int bad = 0;
    for (size_t i = 0; i < after.size(); i++) bad += after[i] != (in[i] ? kFillIndex : before[i]);
    EXPECT_EQ(bad, 0);
    UndoRevert(paint);
    EXPECT_EQ(Get(), before);
  }
}

TEST_F(FillPseudoColor, AllOfColourReadsTheCachedBytes) {
  fillRangeMode = FILL_MODE_ALL_OF_COLOR;
  Press(3, 4);
  // The seed comes from before, because the press has already overwritten that pixel on the
  // canvas.
  unsigned long seed = before[static_cast<size_t>(4) * W + 3];
  std::vector<unsigned long> after = Get();
  int bad = 0;
  for (size_t i = 0; i < after.size(); i++)
    bad += after[i] != (before[i] == seed ? kFillIndex : before[i]);
  EXPECT_EQ(bad, 0);
}
