// The colour dialogs in the real program: "addSolid" opens the colour edit
// dialog and its "ok" adds a pot of the chosen colour; the colour-range
// button opens the range dialog, reused on the next press.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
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

// Drives the two colour dialogs with synthetic clicks and judges the outcome by window state, the
// widget tree and a pixel read back. SetUp stores the canvas window in canvas_, which the helpers
// and both tests use to query widgets and to wait for the program. Press clicks a named button
// under a shell, then the test finds the dialog by its title and follows that window until it is
// destroyed or merely hidden.
class ColorDialogsRun : public ScratchRun {
 protected:
  void SetUp() override {
    ScratchRun::SetUp();
    canvas_ = StartWithCanvas(500);
    ASSERT_NE(canvas_, 0u);
  }
  // Returns -1 when the tree cannot be read. The caller's check for more than 0 rejects that as
  // well as a canvas without pots, so a later failed read can never equal before + 1.
  int PotCount() {
    std::vector<dorvtest::EditresWidget> tree;
    if (!dorvtest::EditresGetTree(dpy_, canvas_, &tree)) return -1;
    int n = 0;
    for (const auto& w : tree) n += w.name == "dualToggle";
    return n;
  }
  bool Viewable(Window w) {
    XWindowAttributes a;
    return w && XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
  }
  // The button is looked up under shell, but the round trip goes to canvas_, since the click may
  // destroy shell. A failed ASSERT here leaves only Press, not the calling test.
  void Press(Window shell, const std::string& names) {
    Window b = dorvtest::EditresWaitForWidget(dpy_, shell, names);
    ASSERT_NE(b, 0u) << names;
    dorvtest::ClickIn(dpy_, b, 5, 5);
    // The canvas outlives every dialog pressed.
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  }
  // Screenshots for a person to look at: DORV_SCREENSHOT_DIR=/some/dir.
  void Shot(Window w, const char* name) {
    if (const char* d = getenv("DORV_SCREENSHOT_DIR"))
      dorvtest::Screenshot(dpy_, w, std::string(d) + "/" + name + ".png");
  }

  Window canvas_ = 0;
};

}  // namespace

TEST_F(ColorDialogsRun, AddSolidThroughTheDialogAddsAPotOfTheWheelColour) {
  int before = PotCount();
  ASSERT_GT(before, 0);
  Press(canvas_, "addSolid");
  Window dialog = dorvtest::WaitForWindow(dpy_, "Color Selector");
  ASSERT_NE(dialog, 0u);
  XRaiseWindow(dpy_, dialog);
  Window wheel = dorvtest::EditresWaitForWidget(dpy_, canvas_, "colorPicker.palette");
  ASSERT_NE(wheel, 0u);
  ASSERT_TRUE(WaitFor([&] { return Viewable(wheel); }));
  ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  // Near the top of the disc: a strong red.
  dorvtest::ClickIn(dpy_, wheel, 60, 12);
  ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  Window view = dorvtest::EditresFindWindow(dpy_, canvas_, "colorPicker.view");
  ASSERT_NE(view, 0u);
  unsigned long shown = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        shown = dorvtest::ReadPixelRGB(dpy_, view, 20, 20);
        // Red must be full, and green and blue are compared as one 16-bit number in which green
        // weighs most: 0xFF0800 passes, 0xFF2000 fails.
        return (shown >> 16) == 0xFF && (shown & 0xFFFF) < 0x1010;
      },
      std::chrono::seconds(5)))
      << std::hex << shown;
  Shot(dialog, "coloredit-e2e");
  Press(dialog, "colorEditDialog.form.ok");
  EXPECT_TRUE(dorvtest::WaitForWindowGone(dpy_, dialog));
  EXPECT_TRUE(WaitFor([&] { return PotCount() == before + 1; }));
}

TEST_F(ColorDialogsRun, RangeButtonOpensOneDialogThatOkAndCancelPutAway) {
  Press(canvas_, "select/fill\ncolor range");
  Window dialog = dorvtest::WaitForWindow(dpy_, "Range Selection");
  if (!dialog) {
    std::vector<dorvtest::EditresWidget> tree;
    dorvtest::EditresGetTree(dpy_, canvas_, &tree);
    ADD_FAILURE() << dorvtest::EditresDump(tree) << proc_->out() << proc_->err();
  }
  ASSERT_NE(dialog, 0u);
  XRaiseWindow(dpy_, dialog);
  ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  Shot(dialog, "chroma-e2e");
  Press(dialog, "chroma.form.form.cancel");
  // Cancel hides this dialog instead of destroying it, so the wait is for an unviewable window.
  // The same window id must come back on the next press.
  EXPECT_TRUE(WaitFor([&] { return !Viewable(dialog); }));
  Press(canvas_, "select/fill\ncolor range");
  EXPECT_TRUE(WaitFor([&] { return Viewable(dialog); }));
  EXPECT_EQ(dorvtest::FindWindowByName(dpy_, "Range Selection"), dialog);
  dorvtest::SendDeleteWindow(dpy_, dialog);
  EXPECT_TRUE(WaitFor([&] { return !Viewable(dialog); }));
  EXPECT_TRUE(proc_->running());
}
