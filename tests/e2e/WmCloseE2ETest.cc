// Dialogs closed by the window manager, as a window manager does it (a
// WM_DELETE_WINDOW client message), must leave the canvas as their Cancel
// does: its menus and buttons answer real clicks again. The same after the
// polygon tools.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

namespace {

using dorvtest::Viewable;
using dorvtest::WaitFor;

class WmCloseRun : public ScratchRun {
 protected:
  void SetUp() override {
    ScratchRun::SetUp();
    canvas_ = StartWithCanvas(400);
    ASSERT_NE(canvas_, 0u);
  }
  void Sync() { ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_)); }
  void Press(Window shell, const std::string& names) {
    Window b = dorvtest::EditresWaitForWidget(dpy_, shell, names);
    ASSERT_NE(b, 0u) << names;
    XRaiseWindow(dpy_, shell);
    Sync();
    dorvtest::ClickIn(dpy_, b, 5, 5);
    Sync();
  }
  // The canvas takes clicks: its filter menu pulls down (let go above it,
  // choosing nothing) and its pattern button opens the editor.
  void ExpectCanvasAnswers(const std::string& after) {
    SCOPED_TRACE(after);
    XRaiseWindow(dpy_, canvas_);
    Sync();
    Window filter = dorvtest::EditresWaitForWidget(dpy_, canvas_, "menu.filter");
    ASSERT_NE(filter, 0u);
    EXPECT_TRUE(dorvtest::EditresChooseMenu(dpy_, canvas_, filter, "filterMenu",
                                            [](int) { return -30; }))
        << "the filter menu did not pull down";
    Sync();
    Press(canvas_, "addPattern");
    Window editor = dorvtest::WaitForWindow(dpy_, "Pattern Editor", std::chrono::seconds(5));
    EXPECT_NE(editor, 0u) << "the pattern button did not answer";
    if (!editor) return;
    Press(editor, "pattern.form.cancel");
    EXPECT_TRUE(WaitFor([&] { return !Viewable(dpy_, editor); }));
    Sync();
  }
  void CloseByWm(const std::string& title) {
    Window d = dorvtest::WaitForWindow(dpy_, title);
    ASSERT_NE(d, 0u) << title;
    Sync();
    dorvtest::SendDeleteWindow(dpy_, d);
    ASSERT_TRUE(WaitFor([&] { return !Viewable(dpy_, d); })) << title;
    Sync();
  }

  Window canvas_ = 0;
};

// Each way a canvas opens a dialog, closed again by the window manager,
// alone and with the range dialog left open beside it.
TEST_F(WmCloseRun, EveryDialogClosedByTheWindowManagerLeavesTheCanvasAnswering) {
  struct Case {
    const char* what;
    const char* title;
    bool rangeOpen;
    std::function<void()> open;
  };
  auto press = [&](const char* names) { return [this, names] { Press(canvas_, names); }; };
  auto potTwice = [&] {
    Window pot = dorvtest::EditresWaitForWidget(dpy_, canvas_, "solid");
    ASSERT_NE(pot, 0u);
    XRaiseWindow(dpy_, canvas_);
    Sync();
    dorvtest::ClickIn(dpy_, pot, 3, 3);
    dorvtest::ClickIn(dpy_, pot, 3, 3);
    Sync();
  };
  const Case cases[] = {
      {"add colour pot", "Color Selector", false, press("addSolid")},
      {"edit a pot", "Color Selector", false, potTwice},
      {"range button", "Range Selection", false, press("select/fill\ncolor range")},
      {"add pattern pot", "Pattern Editor", false, press("addPattern")},
      {"add colour pot beside the range dialog", "Color Selector", true, press("addSolid")},
      {"edit a pot beside the range dialog", "Color Selector", true, potTwice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window range = 0;
    if (c.rangeOpen) {
      Press(canvas_, "select/fill\ncolor range");
      range = dorvtest::WaitForWindow(dpy_, "Range Selection");
      ASSERT_NE(range, 0u);
    }
    c.open();
    CloseByWm(c.title);
    ExpectCanvasAnswers(c.what);
    if (range) {
      dorvtest::SendDeleteWindow(dpy_, range);
      ASSERT_TRUE(WaitFor([&] { return !Viewable(dpy_, range); }));
    }
    ASSERT_FALSE(HasFatalFailure());
  }
}

// A polygon under way, and one ended with button 2, leave the menus alone.
TEST_F(WmCloseRun, PolygonToolLeavesTheCanvasAnswering) {
  Window tool = dorvtest::EditresWaitForWidget(dpy_, toolbox_, "polygon");
  ASSERT_NE(tool, 0u);
  dorvtest::ClickIn(dpy_, tool, 20, 20);
  Sync();
  Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas_, "paint");
  ASSERT_NE(paint, 0u);
  dorvtest::ClickIn(dpy_, paint, 20, 20);
  dorvtest::ClickIn(dpy_, paint, 80, 20);
  dorvtest::ClickIn(dpy_, paint, 80, 80);
  Sync();
  ExpectCanvasAnswers("polygon under way");
  dorvtest::ClickIn(dpy_, paint, 20, 80, 2);
  Sync();
  ExpectCanvasAnswers("polygon ended");
}

// A dialog closed by the window manager while its pick from the screen
// waits for the click: the pick ends, and the program lives on and answers.
TEST_F(WmCloseRun, DialogClosedWhileItsScreenPickWaits) {
  struct Case {
    const char* opener;
    const char* title;
    const char* pick;
  };
  const Case cases[] = {
      {"addSolid", "Color Selector", "colorPicker.match"},
      {"addPattern", "Pattern Editor", "pattern.form.lookup"},
      {"addPattern", "Pattern Editor", "pattern.form.grab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    Press(canvas_, c.opener);
    Window d = dorvtest::WaitForWindow(dpy_, c.title);
    ASSERT_NE(d, 0u);
    Window pick = dorvtest::EditresWaitForWidget(dpy_, canvas_, c.pick);
    ASSERT_NE(pick, 0u);
    Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas_, "paintBox.paint");
    ASSERT_NE(paint, 0u);
    XRaiseWindow(dpy_, d);
    Sync();
    dorvtest::ClickIn(dpy_, pick, 5, 5);
    dorvtest::SendDeleteWindow(dpy_, d);
    ASSERT_TRUE(WaitFor([&] { return !Viewable(dpy_, d); }));
    // The click a pick still running would take.
    dorvtest::ClickIn(dpy_, paint, 10, 10);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_)) << proc_->err();
    ExpectCanvasAnswers(c.pick);
    ASSERT_TRUE(proc_->running()) << proc_->err();
  }
}

}  // namespace
