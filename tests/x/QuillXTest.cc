// The quill under real pointer input: every nib's stamp and whole strokes
// compared pixel for pixel with a slow model of the same rule, the window
// at zoom 1 and zoomed, undo, and button 2's colour.
#include <memory>
#include <set>
#include <utility>

#include "PaintTestShell.h"
// after gtest, which the X headers' macros would trip
#include <cmath>

#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Undo.h"
#include "tools/DrawSettings.h"
#include "tools/ToolSupport.h"
#include "tools/quillOp.h"

using namespace painttest;

namespace {

// The nibs as steps, written out once more so that a slip in the table shows.
const char* const kNibSteps[QUILL_NIB_COUNT] = {
    nullptr,  // 31 x (0,-1)
    "0,-1 1,-1 0,-1 0,-1 1,0 0,-1 1,-1 0,-1 1,-1 0,-1 1,-1 0,-1 1,-1 0,-1 1,-1 1,-1 0,-1 1,-1 "
    "0,-1 0,-1 1,0 0,-1 1,-1 0,-1 1,-1 0,-1 1,-1 0,-1 1,-1 0,-1 1,-1",
    nullptr,  // 31 x (1,-1)
    "1,0 1,-1 1,0 1,-1 1,0 1,-1 1,0 1,0 1,-1 1,0 1,-1 1,0 1,-1 1,0 1,-1 1,0 1,0 1,-1 1,0 1,-1 "
    "1,0 1,-1 1,0 1,0 1,-1 1,0 1,-1 1,0 1,-1 1,0 1,-1",
    nullptr,  // 31 x (1,0)
    nullptr,  // 31 x (1,1)
    "0,-1 2,-3 0,-1 0,-1 1,0 0,-3 1,-1 0,-1 1,-1 0,-1 1,-1 0,-1 2,-3 0,-1 1,-1 1,-1 0,-1 1,-1 "
    "0,-1 0,-1 1,0 0,-1 1,-1 0,-1 1,-1 0,-1 2,-4 0,-1 1,-1 0,-1 1,-1",
};
// The one step that a nib repeats 31 times, for the nibs whose entry above is null. The {0, 0}
// rows belong to nibs with a written list and are not read. Y grows downwards, so {0, -1} goes up.
const int kRepeated[QUILL_NIB_COUNT][2] = {{0, -1}, {0, 0}, {1, -1}, {0, 0},
                                           {1, 0},  {1, 1}, {0, 0}};

// Takes a nib counted from 0, while QuillSelectNib in the tests below counts from 1; hence the
// "nib - 1" wherever a test calls the model.
std::vector<std::pair<int, int>> NibSteps(int nib) {
  std::vector<std::pair<int, int>> v;
  if (!kNibSteps[nib]) {
    for (int i = 0; i < 31; i++) v.push_back({kRepeated[nib][0], kRepeated[nib][1]});
    return v;
  }
  const char* p = kNibSteps[nib];
  int dx, dy, used;
  // %n stores how many characters were read and does not add to the result, so 2 means a whole
  // pair. %d skips the blank between pairs, and at the end of the string sscanf returns EOF, which
  // ends the loop.
  while (sscanf(p, "%d,%d%n", &dx, &dy, &used) == 2) {
    v.push_back({dx, dy});
    p += used;
  }
  return v;
}

using PixelSet = std::set<std::pair<int, int>>;

// The length counts points, not steps: length 1 is the pressed pixel alone and 32 uses all 31
// steps, so more than 32 would read past the list. Index 4 with length 4 at (10, 10) gives x = 10
// to 13. Being a set, the output takes overlapping stamps without counting them twice.
void ModelStamp(PixelSet* out, int nib, int length, int x, int y) {
  auto steps = NibSteps(nib);
  out->insert({x, y});
  for (int i = 1; i < length; i++) {
    x += steps[static_cast<size_t>(i) - 1].first;
    y += steps[static_cast<size_t>(i) - 1].second;
    out->insert({x, y});
  }
}

// The curve of one motion, each point summed from scratch.
void ModelMotion(PixelSet* out, int nib, int length, long long* p0x, long long* p0y, long long* pmx,
                 long long* pmy, int qx, int qy) {
  // Positions are in 1/256 pixel. d0 runs from the middle of the previous curve to the current
  // point, which is the direction the stroke arrives in; d1 runs from the current point to the new
  // one.
  long long d0x = *p0x - *pmx, d0y = *p0y - *pmy;
  long long d1x = qx * 256LL - *p0x, d1y = qy * 256LL - *p0y;
  // The step count is the smallest power of two above n, at most 512. A motion of (80, 30) has n =
  // 110 * 256 / 253 = 111 and takes 128 steps. With no distance n is 0 and one step still runs.
  long long n = (std::llabs(d1x) + std::llabs(d1y)) / 253;
  int k = 0;
  while ((1LL << k) <= n && k < 9) k++;
  long long N = 1LL << k;
  long long x = *p0x, y = *p0y, midX = *pmx, midY = *pmy;
  for (long long i = 0; i < N; i++) {
    long long ax = 0, bx = 0, ay = 0, by = 0;
    // The terms add up to p0 + 2t(1 - t) d0 + t * t * d1. Step i is already included, so point i
    // stands at t = (i + 1) / N.
    for (long long j = 0; j <= i; j++) {
      // Every term is rounded down before it is added, and dividing the finished sum instead would
      // move pixels. For d0x = 0, d1x = 256 and N = 4 the bx terms are 0, 32, 64 and 96: the last
      // point is 192/256 of a pixel along, so it still stamps the old column.
      ax += (2 * d0x - ((4 * d0x * j) >> k)) >> k;
      bx += ((2 * d1x * j) >> k) >> k;
      ay += (2 * d0y - ((4 * d0y * j) >> k)) >> k;
      by += ((2 * d1y * j) >> k) >> k;
    }
    x = *p0x + ax + bx;
    y = *p0y + ay + by;
    // This point becomes the pm of the next motion. The next motion starts from the exact target
    // q, not from the last summed point, so rounding does not build up along the stroke.
    if (i == N / 2) {
      midX = x;
      midY = y;
    }
    ModelStamp(out, nib, length, static_cast<int>(x >> 8), static_cast<int>(y >> 8));
  }
  *pmx = midX;
  *pmy = midY;
  *p0x = qx * 256LL;
  *p0y = qy * 256LL;
}

// The path must hold at least the press point. The middle starts out equal to that point, which
// makes d0 zero and the first motion a straight line.
PixelSet ModelStroke(int nib, int length, const std::vector<std::pair<int, int>>& path) {
  PixelSet out;
  ModelStamp(&out, nib, length, path[0].first, path[0].second);
  long long px = path[0].first * 256LL, py = path[0].second * 256LL, mx = px, my = py;
  for (size_t i = 1; i < path.size(); i++)
    ModelMotion(&out, nib, length, &px, &py, &mx, &my, path[i].first, path[i].second);
  return out;
}

constexpr unsigned long kInk = 0xff0000, kInk2 = 0x0000ff;

// Make must come first in a test: it builds the widget, and the other methods use it.
struct QuillInput : testing::Test {
  std::unique_ptr<Shell> s;
  Pixmap start = None;
  void* tool = nullptr;

  void Make(int w, int h, int zoom = 1) {
    start = MakePixmap(w, h, [](int, int) { return kWhite; });
    s = std::make_unique<Shell>(std::vector<Arg>{A(XtNpixmap, static_cast<XtArgVal>(start)),
                                                 A(XtNundoSize, 4), A(XtNzoom, zoom)});
    s->Realize();
    // The ink is set straight on the widget's own GCs; button 1 is expected to draw with the
    // primary one and button 2 with the secondary.
    PaintPart& p = s->pw()->paint;
    XSetForeground(D(), p.primaryGC, kInk);
    XSetFillStyle(D(), p.primaryGC, FillSolid);
    XSetForeground(D(), p.secondaryGC, kInk2);
    XSetFillStyle(D(), p.secondaryGC, FillSolid);
    gcFunction = GXcopy;
    tool = quillToolOps.attach(s->paint);
  }
  void TearDown() override {
    // The tool is detached while its widget still exists, then the shell goes, then the pixmap it
    // was given. Nib, size and raster operation are not tied to a widget, so they are put back for
    // the next test.
    if (tool) quillToolOps.detach(s->paint, tool);
    s.reset();
    if (start) XFreePixmap(D(), start);
    QuillSelectNib(2);
    QuillSelectNibSize(4);
    gcFunction = GXcopy;
  }
  Display* D() { return TheApp().dpy; }
  int Zoom() { return PaintEffectiveZoom(s->paint); }
  // Window position of the centre of picture pixel (x, y).
  void Move(int x, int y) {
    int z = Zoom();
    int rx, ry;
    // At zoom 4 picture pixel 10 covers window pixels 40 to 43 and the pointer goes to 42; at zoom
    // 1 the offset is 0.
    dorvtest::RootPosition(D(), s->window(), x * z + z / 2, y * z + z / 2, &rx, &ry);
    dorvtest::MovePointer(D(), rx, ry);
    Pump();
  }
  void Stroke(const std::vector<std::pair<int, int>>& path, unsigned button = 1) {
    // The pointer is in place before the press, so the stroke starts at path[0]. Every move is
    // pumped by itself: motions handled together could merge, and the curve would then have fewer
    // pieces than the model.
    Move(path[0].first, path[0].second);
    dorvtest::ButtonDown(D(), button);
    Pump();
    for (size_t i = 1; i < path.size(); i++) Move(path[i].first, path[i].second);
    dorvtest::ButtonUp(D(), button);
    Pump();
  }
  Pixels Picture() {
    return Read(PaintCurrentPicture(s->paint), 0, 0, s->pw()->paint.drawWidth,
                s->pw()->paint.drawHeight);
  }
  // Pixels that differ from the model (ink on white); reports the first.
  int Differences(const Pixels& pic, const PixelSet& ink, unsigned long colour = kInk) {
    // Counts all wrong pixels but reports one, to keep a failed stroke readable. Model points
    // outside the picture are not looked at; a sharp reversal near an edge can swing the curve out
    // there.
    int bad = 0;
    for (int y = 0; y < pic.height; y++)
      for (int x = 0; x < pic.width; x++) {
        unsigned long want = ink.count({x, y}) ? colour : kWhite;
        if (pic.at(x, y) != want && bad++ == 0)
          ADD_FAILURE() << "(" << x << ", " << y << ") is 0x" << std::hex << pic.at(x, y)
                        << ", want 0x" << want;
      }
    return bad;
  }
};

}  // namespace

TEST(QuillNibTable, MatchesTheStepsWrittenOut) {
  for (int nib = 0; nib < QUILL_NIB_COUNT; nib++) {
    auto steps = NibSteps(nib);
    ASSERT_EQ(steps.size(), 31u) << "nib " << nib + 1;
    // Entry i of the table is the step that leads to point i, so it pairs with steps[i - 1]; entry
    // 0 has no step to compare.
    for (int i = 1; i < QUILL_NIB_POINTS; i++) {
      EXPECT_EQ(quillNibTable[nib][i].x, steps[static_cast<size_t>(i) - 1].first)
          << nib + 1 << ":" << i;
      EXPECT_EQ(quillNibTable[nib][i].y, steps[static_cast<size_t>(i) - 1].second)
          << nib + 1 << ":" << i;
    }
  }
}

TEST(QuillCurve, FollowsTheQuadraticAndStartsInTheOldDirection) {
  struct Case {
    long p0x, p0y, pmx, pmy, qx, qy;
  } cases[] = {
      {10, 10, 10, 10, 90, 40},        // straight after a press
      {50, 50, 30, 50, 50, 90},        // sharp turn: leaves heading right
      {200, 100, 100, 100, 0, 100},    // full reversal
      {5, 5, 5, 5, 5, 6},              // one pixel
      {30000, 30000, 0, 30000, 0, 0},  // long, far out: no overflow
  };
  for (const Case& c : cases) {
    // The cases are in whole pixels; the curve takes 1/256 pixel and returns whole pixels.
    long mx = 0, my = 0;
    auto pts = QuillCurve(c.p0x * 256, c.p0y * 256, c.pmx * 256, c.pmy * 256, c.qx * 256,
                          c.qy * 256, &mx, &my);
    ASSERT_GE(pts.size(), 2u);
    size_t n = pts.size() - 1;
    // A power of two has a single bit set, so n & (n - 1) is 0.
    EXPECT_TRUE(n >= 1 && n <= 512 && (n & (n - 1)) == 0) << n;
    EXPECT_EQ(pts[n].x, pts[n - 1].x) << "the last point is stamped again";
    const double d0x = c.p0x - c.pmx, d0y = c.p0y - c.pmy, d1x = c.qx - c.p0x, d1y = c.qy - c.p0y;
    for (size_t i = 0; i < n; i++) {
      double t = static_cast<double>(i + 1) / static_cast<double>(n);
      // The same curve in floating point: at t = 1 it is exactly q, and near t = 0 the d0 term
      // outweighs the d1 term, which keeps the old heading.
      double ex = c.p0x + 2 * t * (1 - t) * d0x + t * t * d1x;
      double ey = c.p0y + 2 * t * (1 - t) * d0y + t * t * d1y;
      // the sums run a step ahead and truncate; a few pixels on long curves
      double tol = 2.0 + (std::fabs(d0x) + std::fabs(d0y) + std::fabs(d1x) + std::fabs(d1y)) / n;
      EXPECT_NEAR(pts[i].x, ex, tol) << i;
      EXPECT_NEAR(pts[i].y, ey, tol) << i;
    }
  }
  // After a sharp turn the first steps still go right, not straight down.
  long mx, my;
  auto turn = QuillCurve(50 * 256, 50 * 256, 30 * 256, 50 * 256, 50 * 256, 90 * 256, &mx, &my);
  // A quarter of the way along, x should be near 50 + 2 * 0.25 * 0.75 * 20 = 57, while a straight
  // line down would stay at 50.
  EXPECT_GT(turn[turn.size() / 4].x, 52);
}

TEST_F(QuillInput, PressAloneStampsOneNibOfEveryShapeAndLength) {
  Make(80, 80);
  for (int nib = 1; nib <= QUILL_NIB_COUNT; nib++)
    for (int length : {1, 4, 32}) {
      SCOPED_TRACE(testing::Message() << "nib " << nib << " length " << length);
      QuillSelectNib(nib);
      QuillSelectNibSize(length);
      Stroke({{30, 50}});
      PixelSet ink;
      ModelStamp(&ink, nib - 1, length, 30, 50);
      EXPECT_EQ(Differences(Picture(), ink), 0);
      Pixels win = Read(s->window(), 0, 0, 80, 80);
      EXPECT_EQ(Mismatches(win, Picture(), 1, false), 0) << "the window shows it at once";
      // Goes back to a white picture, or the next nib would be compared with this one's ink still
      // there.
      UndoRevert(s->paint);
      Pump();
    }
  QuillSelectNib(5);
  QuillSelectNibSize(4);
  // Checked against plain numbers, without the model: nib 5 steps (1, 0), so length 4 covers x =
  // 10 to 13 and neither neighbour.
  Stroke({{10, 10}});
  Pixels pic = Picture();
  for (int x = 10; x <= 13; x++) EXPECT_EQ(pic.at(x, 10), kInk);
  EXPECT_EQ(pic.at(14, 10), kWhite);
  EXPECT_EQ(pic.at(9, 10), kWhite);
}

TEST_F(QuillInput, StrokesMatchTheSlowModel) {
  Make(120, 100);
  struct Case {
    int nib, length;
    std::vector<std::pair<int, int>> path;
  } cases[] = {
      {2, 4, {{10, 60}, {30, 62}, {50, 64}, {70, 66}, {90, 68}}},    // straight band
      {5, 8, {{20, 20}, {60, 20}, {60, 70}}},                        // sharp turn
      {7, 16, {{30, 90}, {35, 60}, {80, 55}, {100, 90}, {40, 80}}},  // skippy, gaps
      {1, 32, {{60, 90}, {61, 91}, {61, 91}, {115, 40}}},            // tiny, repeat, long
      {6, 2, {{5, 5}, {110, 95}, {5, 95}, {110, 5}}},                // reversals
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nib " << c.nib << " length " << c.length);
    QuillSelectNib(c.nib);
    QuillSelectNibSize(c.length);
    Stroke(c.path);
    // The model gets the same path as the pointer, with the press as its first point.
    PixelSet ink = ModelStroke(c.nib - 1, c.length, c.path);
    Pixels pic = Picture();
    EXPECT_EQ(Differences(pic, ink), 0);
    EXPECT_EQ(Mismatches(Read(s->window(), 0, 0, 120, 100), pic, 1, false), 0);
    UndoRevert(s->paint);
    Pump();
    EXPECT_EQ(Differences(Picture(), {}), 0) << "undo takes the whole stroke back";
  }
}

TEST_F(QuillInput, ButtonTwoDrawsTheSecondaryColourWithTheRasterOperation) {
  Make(60, 60);
  QuillSelectNib(3);
  QuillSelectNibSize(8);
  std::vector<std::pair<int, int>> path = {{10, 40}, {30, 45}, {50, 30}};
  Stroke(path, 2);
  // Index 2 is nib 3; the secondary ink is expected in place of the default.
  EXPECT_EQ(Differences(Picture(), ModelStroke(2, 8, path), kInk2), 0);
  UndoRevert(s->paint);
  // A press while another button is down neither restarts the stroke nor
  // changes its colour.
  Move(20, 20);
  dorvtest::ButtonDown(D(), 1);
  Pump();
  Move(25, 22);
  dorvtest::ButtonDown(D(), 2);
  Pump();
  Move(40, 20);
  // Button 2 goes up while button 1 still holds the stroke, and the model below is one stroke
  // through all three points in the primary ink.
  dorvtest::ButtonUp(D(), 2);
  dorvtest::ButtonUp(D(), 1);
  Pump();
  EXPECT_EQ(Differences(Picture(), ModelStroke(2, 8, {{20, 20}, {25, 22}, {40, 20}})), 0);
  UndoRevert(s->paint);
  // The quill sets the current raster operation on its GC: xor twice is white.
  gcFunction = GXxor;
  // Xor with white ^ ink turns white into ink, and a second time turns it back to white. A click
  // is used because its stamp visits no pixel twice.
  XSetForeground(D(), s->pw()->paint.primaryGC, kWhite ^ kInk);
  Stroke({{30, 30}});
  Stroke({{30, 30}});
  EXPECT_EQ(Differences(Picture(), {}), 0);
}

TEST_F(QuillInput, ZoomedViewShowsTheWholeNib) {
  Make(40, 40, 4);
  // An upward nib reaches above and right of the press point.
  QuillSelectNib(1);
  QuillSelectNibSize(32);
  // With 31 steps up from y = 35 the nib ends at y = 4, far from the pointer, so a refresh of the
  // area near the press would miss most of it.
  Stroke({{8, 35}});
  QuillSelectNib(4);
  Stroke({{2, 20}, {10, 20}, {10, 36}});
  Pump();
  Pixels pic = Picture();
  PixelSet ink;
  ModelStamp(&ink, 0, 32, 8, 35);
  // Nothing is undone between the two strokes, so the expected ink is their union. Nib 4 goes one
  // right at every step: from x = 10 it would reach 41, past the last column, 39.
  for (auto& p : ModelStroke(3, 32, {{2, 20}, {10, 20}, {10, 36}})) ink.insert(p);
  EXPECT_EQ(Differences(pic, ink), 0);
  Pixels win = Read(s->window(), 0, 0, 160, 160);
  EXPECT_EQ(Mismatches(win, pic, 4, false), 0) << "the refresh covers every nib pixel";
  // For a person to look at: DORV_QUILL_SHOT names the PNG to write.
  if (const char* shot = getenv("DORV_QUILL_SHOT")) dorvtest::Screenshot(D(), s->window(), shot);
}
