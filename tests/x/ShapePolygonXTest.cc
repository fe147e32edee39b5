// The polygon tools through real pointer input: outlines, fills and chains
// against plain Xlib drawing, the placed edges and band leaving nothing on
// the window, the vertex limit, finishing at a detach, undo and zoom.
#include <vector>

#include "ShapeFixture.h"
#include "paint/PaintList.h"
#include "tools/Polygon.h"
#include "tools/Toolbox.h"

using namespace shapetest;

namespace {

const ToolPair kPolygon{PolygonToolAttach, PolygonToolDetach};
const ToolPair kFPolygon{FilledPolygonToolAttach, FilledPolygonToolDetach};
const ToolPair kCLine{ConnectedLineToolAttach, ConnectedLineToolDetach};

enum Kind { OUTLINE, FILLED, CHAIN };
const ToolPair& PairOf(Kind k) {
  return k == OUTLINE ? kPolygon : k == FILLED ? kFPolygon : kCLine;
}

struct PolygonTool : ShapeFixture {
  void Place(const std::vector<XPoint>& pts) {
    for (const XPoint& p : pts) Click(p.x, p.y);
  }
  void End(int x = 75, int y = 55) {
    Move(x, y);
    Down(2);
    Up(2);
  }
  void ModelPolygon(Kind k, std::vector<XPoint> pts) {
    if (k == FILLED)
      XFillPolygon(D(), model, Pen(kBlue), pts.data(), static_cast<int>(pts.size()), Complex,
                   CoordModeOrigin);
    if (pts.size() == 1) {
      XDrawLine(D(), model, modelGC, pts[0].x, pts[0].y, pts[0].x, pts[0].y);
      return;
    }
    if (k != CHAIN) pts.push_back(pts[0]);
    XDrawLines(D(), model, modelGC, pts.data(), static_cast<int>(pts.size()), CoordModeOrigin);
  }
};

const std::vector<XPoint> kTriangle = {{10, 10}, {70, 20}, {30, 50}};

TEST_F(PolygonTool, TriangleOfEachTool) {
  for (Kind k : {OUTLINE, FILLED, CHAIN}) {
    for (int lw : {0, 3}) {
      SCOPED_TRACE(testing::Message() << k << " " << lw);
      Make(PairOf(k), 1, lw);
      Place(kTriangle);
      Move(60, 50);
      EXPECT_TRUE(PictureIsStart()) << "nothing reaches the picture before the end";
      EXPECT_GT(WindowDifferences(), 0) << "placed edges and band show";
      End();
      ModelPolygon(k, kTriangle);
      EXPECT_EQ(PictureMismatches(), 0);
      EXPECT_EQ(WindowMismatches(), 0) << "no edge or band left on the window";
      Move(20, 20);
      EXPECT_EQ(WindowMismatches(), 0) << "idle again: no band";
      Undo();
      EXPECT_TRUE(PictureIsStart()) << "one undo step";
      TearDown();
    }
  }
}

TEST_F(PolygonTool, SingleClickLeavesAPoint) {
  for (Kind k : {OUTLINE, FILLED, CHAIN}) {
    SCOPED_TRACE(k);
    Make(PairOf(k));
    Click(30, 20);
    End();
    ModelPolygon(k, {{30, 20}});
    EXPECT_EQ(PictureMismatches(), 0);
    EXPECT_EQ(Count(Picture(), kRed), 1);
    EXPECT_EQ(WindowMismatches(), 0);
    TearDown();
  }
}

TEST_F(PolygonTool, HorizontalEdgeShowsItsBand) {
  Make(kCLine);
  Click(10, 30);
  Move(60, 30);
  EXPECT_GT(WindowDifferences(), 0);
  Move(10, 30);
  EXPECT_EQ(WindowMismatches(), 0) << "the band is gone when the pointer is back on the vertex";
}

// Edges and band are exclusive-or lines that meet at the vertices: each
// vertex must still show while the band runs on from the last one.
TEST_F(PolygonTool, VerticesShowWhileTheBandDoes) {
  for (int zoom : {1, 2}) {
    SCOPED_TRACE(zoom);
    Make(kPolygon, zoom);
    Place(kTriangle);
    Move(40, 5);
    Pixels w = Window(), p = Picture();
    for (const XPoint& v : kTriangle)
      EXPECT_NE(w.at(Wx(v.x), Wy(v.y)), Expected(p, zoom, false, 0, 0, Wx(v.x), Wy(v.y)))
          << v.x << "," << v.y;
    End();
    EXPECT_EQ(WindowMismatches(), 0);
    TearDown();
  }
}

// An undo while vertices are placed takes away the polygon's checkpoint
// (it goes back to the older step): the polygon then gets a step of its
// own, and undoing that keeps the older step.
TEST_F(PolygonTool, UndoWhilePlacingKeepsTheOlderStep) {
  Make(kPolygon);
  Place({{5, 55}});
  End(5, 55);
  Pixels older = Picture();
  Place(kTriangle);
  Move(60, 50);
  Undo();
  EXPECT_EQ(Picture().v, older.v);
  EXPECT_GT(WindowDifferences(), 0) << "the edges still show";
  End();
  ModelPolygon(OUTLINE, {{5, 55}});
  ModelPolygon(OUTLINE, kTriangle);
  EXPECT_EQ(PictureMismatches(), 0) << "the polygon went into the current picture";
  EXPECT_EQ(WindowMismatches(), 0);
  Undo();
  EXPECT_EQ(Picture().v, older.v);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(PolygonTool, VertexLimitAndTheClosingPointFits) {
  Make(kPolygon);
  std::vector<XPoint> pts;
  for (int i = 0; i < POLYGON_MAX_VERTICES + 5; i++)
    pts.push_back(
        {static_cast<short>(5 + (i % 14) * 5), static_cast<short>(5 + (i / 14) * 7 + (i % 2))});
  Place(pts);
  auto* st = static_cast<PolygonState*>(state);
  EXPECT_EQ(st->pointCount, POLYGON_MAX_VERTICES);
  End();
  pts.resize(POLYGON_MAX_VERTICES);
  ModelPolygon(OUTLINE, pts);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(PolygonTool, DetachFinishesThePolygon) {
  Make(kFPolygon);
  Place(kTriangle);
  Move(5, 55);
  Detach();
  ModelPolygon(FILLED, kTriangle);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(PolygonTool, ZoomedEdgesFollowTheWindowAndThePictureGetsTheVertices) {
  Make(kFPolygon, 2);
  Place(kTriangle);
  Move(60, 50);
  EXPECT_GT(WindowDifferences(), 0);
  End();
  ModelPolygon(FILLED, kTriangle);
  EXPECT_EQ(PictureMismatches(), 0);
  EXPECT_EQ(WindowMismatches(), 0);
}

TEST_F(PolygonTool, OtherButtonsPlaceVerticesOnlyButtonTwoEnds) {
  Make(kPolygon);
  Click(10, 10);
  Click(70, 20, 3);
  Click(30, 50, 1);
  End();
  ModelPolygon(OUTLINE, kTriangle);
  EXPECT_EQ(PictureMismatches(), 0);
  Click(40, 40, 3);  // idle: a press of another button starts nothing
  Click(50, 50, 2);
  EXPECT_EQ(PictureMismatches(), 0);
  Undo();
  EXPECT_TRUE(PictureIsStart());
}

}  // namespace

namespace {

// Closing a canvas in the middle of a polygon: the list of paint widgets
// detaches the tool while the widget is being destroyed.
TEST_F(PolygonTool, CanvasDestroyedMidPolygonDetachesCleanly) {
  ToolOps* before = activeToolOps;
  activeToolOps = &fPolygonToolOps;
  Make({nullptr, nullptr});
  testing::internal::CaptureStdout();
  PaintListAdd(s->paint);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "filled POLYGON tool. button 2 to close.\n");
  auto* st = static_cast<PolygonState*>(PaintListToolData(s->paint));
  ASSERT_NE(st, nullptr);
  Place(kTriangle);
  Move(60, 50);
  EXPECT_TRUE(st->active);
  s.reset();  // the destroy detaches through the list
  activeToolOps = before;
}

}  // namespace
