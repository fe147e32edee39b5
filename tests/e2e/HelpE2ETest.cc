// The help browser opened from the tool box's "??" menu of the real program,
// closed by the window manager and opened again.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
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
using dorvtest::Viewable;
using dorvtest::WaitFor;

const std::string kHelpTitle = "Dorv help browser";

class HelpRun : public ScratchRun {
 protected:
  void SetUp() override {
    ScratchRun::SetUp();
    StartDorv({});
  }

  // Pops up the "??" menu and picks its first entry or its last one.
  void ChooseHelpEntry(bool last) {
    Window b = dorvtest::EditresWaitForWidget(dpy_, toolbox_, "menu.help");
    ASSERT_NE(b, 0u);
    auto rowY = [&](int h) { return last ? h - 6 : 6; };
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, toolbox_, b, "help.helpMenu", rowY));
  }
};

}  // namespace

TEST_F(HelpRun, HelpMenuOpensTheBrowserAndTheWindowManagerClosesIt) {
  ChooseHelpEntry(false);  // "Whence Dorv..."
  Window help = dorvtest::WaitForWindow(dpy_, kHelpTitle);
  ASSERT_NE(help, 0u) << proc_->err();
  // Its widgets are there, named as the resources address them.
  for (const char* name :
       {"helpDialog.form.topicPort.topic", "helpDialog.form.textText", "helpDialog.form.textTitle",
        "form.next", "form.prev", "form.done", "form.up", "form.down"})
    EXPECT_NE(dorvtest::EditresWaitForWidget(dpy_, toolbox_, name), 0u) << name;

  if (const char* shots = getenv("DORV_SHOTS"))
    dorvtest::Screenshot(dpy_, help, std::string(shots) + "/help-e2e.png");

  dorvtest::SendDeleteWindow(dpy_, help);
  EXPECT_TRUE(WaitFor([&] { return !Viewable(dpy_, help); }));
  EXPECT_TRUE(proc_->running());

  // The "Help..." entry names no topic of its own; the same shell comes back.
  ChooseHelpEntry(true);
  EXPECT_TRUE(WaitFor([&] { return Viewable(dpy_, help); }));
  EXPECT_EQ(dorvtest::FindWindowByName(dpy_, kHelpTitle), help);
  EXPECT_EQ(proc_->err().find("Help called"), std::string::npos);

  // Quitting from the tool box still ends the program normally.
  dorvtest::SendDeleteWindow(dpy_, toolbox_);
  EXPECT_EQ(proc_->wait(), 0) << proc_->err();
}
