/*
 * Looks at the running program through its widget tree, which the Editres protocol delivers for
 * the tool box's shell. One test checks the root of that tree; the other starts the program with
 * files that cannot be opened and follows the resulting alerts as they are closed one by one. The
 * alerts are found anew from a fresh tree after each click, so the checks reflect what is on
 * screen at that moment.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

class StartupEditres : public ScratchRun {};

TEST_F(StartupEditres, TheWidgetTreeNamesTheTopLevelShell) {
  StartDorv({});
  Display* dpy = dpy_;
  Window w = toolbox_;
  std::vector<dorvtest::EditresWidget> tree;
  ASSERT_TRUE(dorvtest::EditresGetTree(dpy, w, &tree));
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree[0].className, "Zembra");  // the application class
  EXPECT_EQ(tree[0].path, "dorv");
  // The root's window must be the one found by title, so the tree belongs to the tool box and not
  // to another shell.
  EXPECT_EQ(tree[0].window, w) << dorvtest::EditresDump(tree);
}

namespace {

// Ok buttons of the open alerts, oldest first.
std::vector<Window> AlertOkButtons(Display* dpy, Window shell, std::string* dump) {
  std::vector<dorvtest::EditresWidget> tree;
  std::vector<Window> oks;
  // Without a tree the list is empty and dump keeps its former text; a polling caller simply tries
  // again.
  if (!dorvtest::EditresGetTree(dpy, shell, &tree)) return oks;
  *dump = dorvtest::EditresDump(tree);
  for (const auto& e : tree) {
    const std::string tail = "alert..ok";
    // Only the end of the path is compared, whatever stands before the alert. The length test
    // comes first because the unsigned subtraction would wrap for a shorter path.
    if (e.path.size() >= tail.size() &&
        e.path.compare(e.path.size() - tail.size(), tail.size(), tail) == 0 && e.window > 2) {
      XWindowAttributes a;
      // A widget can stay in the tree while its window is unmapped. IsViewable also requires all
      // ancestors to be mapped, so buttons of a hidden alert are not counted.
      if (XGetWindowAttributes(dpy, e.window, &a) && a.map_state == IsViewable)
        oks.push_back(e.window);
    }
  }
  return oks;
}

}  // namespace

TEST_F(StartupEditres, EachUnreadableFileArgumentGetsItsAlert) {
  StartDorv({"/nonexistent/first.gif", "/nonexistent/second.gif"});
  Display* dpy = dpy_;
  Window w = toolbox_;
  // The work procedure opens one file per pass, so both alerts come up.
  std::string dump;
  std::vector<Window> oks;
  dorvtest::WaitFor(
      [&] {
        oks = AlertOkButtons(dpy, w, &dump);
        return oks.size() >= 2;
      },
      std::chrono::seconds(20));
  // The wait ends at two or more buttons; this insists on exactly two, one for each file.
  ASSERT_EQ(oks.size(), 2u) << dump;
  // The newer alert is on top; OK closes it and leaves the other.
  dorvtest::ClickIn(dpy, oks[1], 3, 3);
  ASSERT_TRUE(dorvtest::WaitForWindowGone(dpy, oks[1])) << dump;
  EXPECT_EQ(AlertOkButtons(dpy, w, &dump), std::vector<Window>{oks[0]}) << dump;
  dorvtest::ClickIn(dpy, oks[0], 3, 3);
  ASSERT_TRUE(dorvtest::WaitForWindowGone(dpy, oks[0])) << dump;
  EXPECT_TRUE(AlertOkButtons(dpy, w, &dump).empty()) << dump;
  EXPECT_TRUE(proc_->running());
}
