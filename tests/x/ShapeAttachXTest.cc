// Attaching each shape tool: its one activation line, the "compress"
// setting it leaves on the widget, and a clean detach.
#include "ShapeFixture.h"
#include "paint/Paint.h"
#include "paint/PaintList.h"
#include "tools/Arc.h"
#include "tools/Box.h"
#include "tools/Freehand.h"
#include "tools/Line.h"
#include "tools/Oval.h"
#include "tools/Polygon.h"
#include "tools/Toolbox.h"

using namespace shapetest;

namespace {

// Attaches each tool in a table to one shared paint widget and checks the text it prints and the
// compress resource it leaves behind. Each tool is detached with the state its attach returned
// before the next is attached, so no two are active on the widget at once.
struct AttachCase {
  ToolOps* ops;
  const char* line;
  Boolean compress;
};

const AttachCase kCases[] = {
    {&lineToolOps, "basic LINE tool is active.\n", True},
    {&rayToolOps, "RAYS tool. button 2 to end a cluster.\n", True},
    {&arcToolOps, "arc line tool active\n", True},
    {&boxToolOps, "open BOX tool. Uses line width. Hold shift for squares.\n", True},
    {&fBoxToolOps, "filled BOX tool. secondary palette selection is fill pattern\n", False},
    {&ovalToolOps, "oval tool. hold shift for circles\n", True},
    {&fOvalToolOps, "filled oval. primary palette selection is outline\n", True},
    {&polygonToolOps, "outline POLYGON tool. button 2 to close.\n", True},
    {&fPolygonToolOps, "filled POLYGON tool. button 2 to close.\n", True},
    {&cLineToolOps, "connected LINE segments tool. button 2 to finish.\n", True},
    {&freehandToolOps, "outline closing freehand shape tool is active\n", False},
    {&fFreehandToolOps, "filled freehand closing shape tool is active\n", True},
};

TEST(ShapeAttach, OneActivationLineAndTheCompressSetting) {
  Shell sh;
  sh.Realize();
  for (const AttachCase& c : kCases) {
    ASSERT_NE(c.ops->attach, nullptr) << c.line;
    // Start from the opposite setting so that the attach must set it.
    XtVaSetValues(sh.paint, XtNcompress, !c.compress, nullptr);
    // Only the attach is captured, and the comparison is exact, so an extra line or a lost newline
    // fails while output from the detach does not count.
    testing::internal::CaptureStdout();
    void* st = c.ops->attach(sh.paint);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.line);
    // Seeded with the wrong answer, so a query that stores nothing cannot pass. For the filled box
    // the widget starts at True and must read back False.
    Boolean compress = !c.compress;
    XtVaGetValues(sh.paint, XtNcompress, &compress, nullptr);
    EXPECT_EQ(compress, c.compress) << c.line;
    c.ops->detach(sh.paint, st);
    Pump();
  }
}

}  // namespace
