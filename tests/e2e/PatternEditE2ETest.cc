// The pattern editor in the real program: "addPattern" opens it beside the
// canvas, and its OK adds a pattern pot to that canvas's rack.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

namespace {

// Counts the widgets named "dualToggle" in the canvas's tree. A tree that can't be fetched gives
// -1, which no real count can equal, so a caller that polls simply tries again.
int CountPots(Display* dpy, Window canvas) {
  std::vector<dorvtest::EditresWidget> tree;
  if (!dorvtest::EditresGetTree(dpy, canvas, &tree)) return -1;
  int n = 0;
  for (const auto& w : tree) n += w.name == "dualToggle";
  return n;
}

class PatternEditRun : public ScratchRun {};

TEST_F(PatternEditRun, AddPatternOpensTheEditorAndOkAddsAPot) {
  StartDorv({"-popped"});
  Display* dpy = dpy_;
  Window canvas = dorvtest::WaitForWindow(dpy, "Dorv");
  ASSERT_NE(canvas, 0u);
  XMoveWindow(dpy, canvas, 300, 0);
  XRaiseWindow(dpy, canvas);
  ASSERT_TRUE(dorvtest::EditresSync(dpy, canvas));
  int before = CountPots(dpy, canvas);
  // Also turns away the -1 of a failed query: with before at -1, the final check would wait for a
  // count of 0.
  ASSERT_GT(before, 0);

  Window add = dorvtest::EditresWaitForWidget(dpy, canvas, "addPattern");
  ASSERT_NE(add, 0u);
  dorvtest::ClickIn(dpy, add, 5, 5);
  Window editor = dorvtest::WaitForWindow(dpy, "Pattern Editor");
  ASSERT_NE(editor, 0u);
  // Waits until the program answers for the editor, so that the screenshot and the search for "ok"
  // don't run ahead of it.
  ASSERT_TRUE(dorvtest::EditresSync(dpy, editor));
  if (const char* shot = getenv("DORV_PATTERN_E2E_SHOT")) dorvtest::Screenshot(dpy, editor, shot);
  Window ok = dorvtest::EditresWaitForWidget(dpy, editor, "ok");
  ASSERT_NE(ok, 0u);
  dorvtest::ClickIn(dpy, ok, 5, 5);
  EXPECT_TRUE(dorvtest::WaitForWindowGone(dpy, editor));
  // The pot may appear after the editor's window has gone, so the tree is asked again for up to
  // ten seconds. Exactly one more pot is wanted: two would fail as none would.
  EXPECT_TRUE(dorvtest::WaitFor([&] { return CountPots(dpy, canvas) == before + 1; },
                                std::chrono::seconds(10)));
}

}  // namespace
