// Shape tools on an unzoomed widget that shows its picture panned: what
// each tool draws straight onto the window lands where the window shows
// the picture.
#include <vector>

#include "ShapeFixture.h"
#include "tools/Arc.h"
#include "tools/Box.h"
#include "tools/Freehand.h"
#include "tools/Line.h"
#include "tools/Oval.h"
#include "tools/Polygon.h"

using namespace shapetest;

namespace {

struct PanCase {
  const char* name;
  ToolPair tool;
  bool clicks;  // vertices placed by clicks and ended with button 2
};

const PanCase kPanCases[] = {
    {"line", {LineToolAttach, LineToolDetach}, false},
    {"arc", {ArcToolAttach, ArcToolDetach}, false},
    {"fBox", {FilledBoxToolAttach, FilledBoxToolDetach}, false},
    {"fOval", {FilledOvalToolAttach, FilledOvalToolDetach}, false},
    {"freehand", {FreehandToolAttach, FreehandToolDetach}, false},
    {"fFreehand", {FilledFreehandToolAttach, FilledFreehandToolDetach}, false},
    {"fPolygon", {FilledPolygonToolAttach, FilledPolygonToolDetach}, true},
};

struct PanFixture : ShapeFixture {};

TEST_F(PanFixture, WindowShowsWhatThePictureGot) {
  for (const PanCase& c : kPanCases) {
    SCOPED_TRACE(c.name);
    Make(c.tool, 1, 0, false, true);
    // Inside the shown part: x 20..59, y 15..44.
    if (c.clicks) {
      Click(24, 18);
      Click(55, 22);
      Click(35, 40);
      Move(50, 40);
      Down(2);
      Up(2);
    } else {
      Move(24, 18);
      Down();
      Move(40, 25);
      Move(55, 40);
      Move(30, 42);
      Up();
    }
    EXPECT_FALSE(PictureIsStart());
    EXPECT_EQ(WindowMismatches(), 0);
    TearDown();
  }
}

}  // namespace
