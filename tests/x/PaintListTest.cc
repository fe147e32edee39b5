// The list of paint widgets: attach at first map, tool switches, detach at
// destroy, visiting order.
#include <memory>
#include <string>
#include <vector>

#include "PaintTestShell.h"

#include "paint/Paint.h"
#include "paint/PaintList.h"

using namespace painttest;

namespace {

struct Log {
  std::vector<std::string> lines;
};
// The tool functions are plain pointers with no user argument, so they reach the current test's
// log through this global.
Log* theLog;
// Counting starts at 1 so that no state is null, which PaintListToolData returns for a widget with
// nothing attached.
int nextState = 1;

// Logs the number it is about to return, so a later detach line can be matched to its attach.
void* AttachA(Widget) {
  theLog->lines.push_back("attachA " + std::to_string(nextState));
  return (void*)static_cast<intptr_t>(nextState++);
}
void DetachA(Widget, void* state) {
  theLog->lines.push_back("detachA " + std::to_string((intptr_t)state));
}
void* AttachB(Widget) {
  theLog->lines.push_back("attachB " + std::to_string(nextState));
  return (void*)static_cast<intptr_t>(nextState++);
}
void DetachB(Widget, void* state) {
  theLog->lines.push_back("detachB " + std::to_string((intptr_t)state));
}
ToolOps toolA = {AttachA, DetachA};
ToolOps toolB = {AttachB, DetachB};

struct ListFixture : testing::Test {
  Log log;
  void SetUp() override {
    // Must be set before a widget is added, since attaching writes to the log at once.
    theLog = &log;
    nextState = 1;
    activeToolOps = &toolA;
  }
  void TearDown() override { activeToolOps = nullptr; }
  std::vector<Widget> Visited() {
    std::vector<Widget> v;
    // The lambda captures nothing, so it converts to a C callback; the vector travels through the
    // closure pointer.
    PaintListForEach(
        [](Widget w, XtPointer l) { static_cast<std::vector<Widget>*>(l)->push_back(w); }, &v);
    return v;
  }
};

TEST_F(ListFixture, AttachesAtFirstMapNotBefore) {
  Shell s({A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  // The shell is not realized yet, so adding only registers the widget. It is neither visited nor
  // given a tool until it is mapped.
  PaintListAdd(s.paint);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(Visited().empty());
  EXPECT_EQ(PaintListToolData(s.paint), nullptr);
  s.Realize();
  ASSERT_EQ(log.lines, std::vector<std::string>{"attachA 1"});
  EXPECT_EQ(Visited(), std::vector<Widget>{s.paint});
  EXPECT_EQ((intptr_t)PaintListToolData(s.paint), 1);
  // Mapping again attaches nothing more.
  XtUnmapWidget(s.top);
  XtMapWidget(s.top);
  Pump();
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(ListFixture, SwitchBeforeMapGivesTheNewToolOnce) {
  Shell s({A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  PaintListAdd(s.paint);
  // Nothing is attached yet, so the switch calls neither function. The first map then uses the
  // tool in activeToolOps.
  PaintListSwitchTool(DetachA, AttachB);
  activeToolOps = &toolB;
  EXPECT_TRUE(log.lines.empty());
  s.Realize();
  EXPECT_EQ(log.lines, std::vector<std::string>{"attachB 1"});
}

TEST_F(ListFixture, RealizedWidgetGetsTheToolAtOnceAndLosesItAtDestroy) {
  auto s = std::make_unique<Shell>(std::vector<Arg>{A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  s->Realize();
  PaintListAdd(s->paint);
  EXPECT_EQ(log.lines, std::vector<std::string>{"attachA 1"});
  PaintListSwitchTool(DetachA, AttachB);
  activeToolOps = &toolB;
  // The old tool is detached with its own state before the new one attaches and receives the next
  // number.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"attachA 1", "detachA 1", "attachB 2"}));
  Widget gone = s->paint;
  s.reset();
  // The switch was given only AttachB, so DetachB has to come from activeToolOps, which must name
  // the new tool by now.
  EXPECT_EQ(log.lines.back(), "detachB 2") << "detach gets the state attach returned";
  EXPECT_EQ(PaintListToolData(gone), nullptr);
}

TEST_F(ListFixture, VisitsTheNewestFirst) {
  std::vector<std::unique_ptr<Shell>> shells;
  for (int i = 0; i < 3; i++) {
    shells.push_back(
        std::make_unique<Shell>(std::vector<Arg>{A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)}));
    shells.back()->Realize();
    PaintListAdd(shells.back()->paint);
  }
  EXPECT_EQ(Visited(), (std::vector<Widget>{shells[2]->paint, shells[1]->paint, shells[0]->paint}));
  // Removing the middle widget must keep the order of the remaining two.
  shells[1].reset();
  EXPECT_EQ(Visited(), (std::vector<Widget>{shells[2]->paint, shells[0]->paint}));
}

TEST_F(ListFixture, UnmappedWidgetDestroyedDetachesNothing) {
  auto s = std::make_unique<Shell>(std::vector<Arg>{A(XtNdrawWidth, 10), A(XtNdrawHeight, 10)});
  PaintListAdd(s->paint);
  // No attach ever ran, so there is no state to hand to a detach function.
  s.reset();
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
