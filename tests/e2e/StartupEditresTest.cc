/*
 * Starts the real program on the default X server and inspects its widget tree through the Editres
 * helpers. One test checks the root entry; the other passes two unreadable file names and clicks
 * the resulting alerts away one by one. Both first find the top-level window by its title, because
 * the tree is requested through that window.
 */
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "Editres.h"
#include "XServer.h"

using dorvtest::DorvProcess;

TEST(StartupEditres, TheWidgetTreeNamesTheTopLevelShell) {
  DorvProcess p(dorvtest::DefaultServer().name(), {"-nowarn"});
  Display* dpy = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy, nullptr);
  Window w = dorvtest::WaitForWindow(dpy, " Dorv/2 980606");
  ASSERT_NE(w, 0u);
  std::vector<dorvtest::EditresWidget> tree;
  ASSERT_TRUE(dorvtest::EditresGetTree(dpy, w, &tree));
  ASSERT_FALSE(tree.empty());
  EXPECT_EQ(tree[0].className, "Zembra");  // the application class
  EXPECT_EQ(tree[0].path, "dorv");
  EXPECT_EQ(tree[0].window, w) << dorvtest::EditresDump(tree);
  XCloseDisplay(dpy);
}

namespace {

// Ok buttons of the open alerts, oldest first.
std::vector<Window> AlertOkButtons(Display* dpy, Window shell, std::string* dump) {
  std::vector<dorvtest::EditresWidget> tree;
  std::vector<Window> oks;
  // A failed read returns an empty list and leaves dump as it was.
  if (!dorvtest::EditresGetTree(dpy, shell, &tree)) return oks;
  *dump = dorvtest::EditresDump(tree);
  for (const auto& e : tree) {
    // The tail is matched literally, so the path needs an empty component between "alert" and
    // "ok". Entries whose window value is 2 or less are dropped before any X call uses them.
    const std::string tail = "alert..ok";
    if (e.path.size() >= tail.size() &&
        e.path.compare(e.path.size() - tail.size(), tail.size(), tail) == 0 && e.window > 2) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy, e.window, &a) && a.map_state == IsViewable)
        oks.push_back(e.window);
    }
  }
  return oks;
}

}  // namespace

TEST(StartupEditres, EachUnreadableFileArgumentGetsItsAlert) {
  DorvProcess p(dorvtest::DefaultServer().name(),
                {"-nowarn", "/nonexistent/first.gif", "/nonexistent/second.gif"});
  Display* dpy = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy, nullptr);
  Window w = dorvtest::WaitForWindow(dpy, " Dorv/2 980606");
  ASSERT_NE(w, 0u);
  // The work procedure opens one file per pass, so both alerts come up.
  std::string dump;
  std::vector<Window> oks;
  dorvtest::WaitFor(
      [&] {
        // Each poll replaces the list and the dump, so after the wait they hold the last state
        // seen, also on a timeout.
        oks = AlertOkButtons(dpy, w, &dump);
        return oks.size() >= 2;
      },
      std::chrono::seconds(20));
  ASSERT_EQ(oks.size(), 2u) << dump;
  // The newer alert is on top; OK closes it and leaves the other.
  dorvtest::ClickIn(dpy, oks[1], 3, 3);
  ASSERT_TRUE(dorvtest::WaitForWindowGone(dpy, oks[1])) << dump;
  // Comparing the whole list shows both that the clicked alert is gone and that the older one is
  // still viewable.
  EXPECT_EQ(AlertOkButtons(dpy, w, &dump), std::vector<Window>{oks[0]}) << dump;
  dorvtest::ClickIn(dpy, oks[0], 3, 3);
  ASSERT_TRUE(dorvtest::WaitForWindowGone(dpy, oks[0])) << dump;
  EXPECT_TRUE(AlertOkButtons(dpy, w, &dump).empty()) << dump;
  EXPECT_TRUE(p.running());
  XCloseDisplay(dpy);
}
