// A long session of the real program under the leak checker: the same
// random mix of tools, strokes, pots, text and new canvases again and
// again, and the dialogs, a filter and the help browser opened and closed;
// then a quit through the menu: nothing our code allocated may be
// left unreachable. Resident memory is no measure here: each editres
// question the test asks costs the toolkit's editres code memory it never
// gives back. The sanitizer build alone carries the leak checker.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

#if defined(__SANITIZE_ADDRESS__)
#define DORV_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORV_LEAK_CHECK 1
#endif
#endif

#ifdef DORV_LEAK_CHECK

namespace {


// The leak reports of a LeakSanitizer run whose allocation was made by our
// own code: the first frame past the allocator is in src/. Allocations the
// X libraries make for themselves (caches, per-display records) are theirs.
std::vector<std::string> OwnLeaks(const std::string& err) {
  std::vector<std::string> own;
  std::istringstream in(err);
  std::string line, report;
  bool inReport = false, decided = false, ours = false;
  auto finish = [&] {
    if (inReport && ours) own.push_back(report);
    inReport = decided = ours = false;
    report.clear();
  };
  static const char* const allocators[] = {"malloc",        "calloc",      "realloc",
                                           "operator new",  "XtMalloc",    "XtCalloc",
                                           "XtRealloc",     "strdup",      "__interceptor",
                                           "XtNewString",   "__strdup",    "MallocChecked"};
  while (std::getline(in, line)) {
    if (line.find("leak of") != std::string::npos &&
        (line.rfind("Direct", 0) == 0 || line.rfind("Indirect", 0) == 0)) {
      finish();
      inReport = true;
      report = line + "\n";
      continue;
    }
    if (!inReport) continue;
    if (line.empty()) {
      finish();
      continue;
    }
    report += line + "\n";
    if (decided || line.find(" in ") == std::string::npos) continue;
    bool allocator = false;
    for (const char* a : allocators)
      if (line.find(std::string(" in ") + a) != std::string::npos) allocator = true;
    // MallocChecked is ours but only wraps malloc: its caller decides.
    if (allocator) continue;
    decided = true;
    ours = line.find("/src/") != std::string::npos;
  }
  finish();
  return own;
}

class LongSessionRun : public ScratchRun {
 protected:
  void Sync() { ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_)); }
  // One round: the random generator picks every step.
  void Round(std::mt19937& rng) {
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    for (int step = 0; step < 12; step++) {
      // Dialogs and tool options may lie over the two windows.
      XRaiseWindow(dpy_, canvas_);
      XRaiseWindow(dpy_, toolbox_);
      Sync();
      switch (pick(6)) {
        case 0: {  // a tool; never the last one again (a double click opens its options)
          Window t = tools_[pick(tools_.size())];
          if (t != lastTool_) dorvtest::ClickIn(dpy_, t, 20, 20);
          lastTool_ = t;
          break;
        }
        case 1:
        case 2: {  // a stroke, or a click, on the picture
          int x0 = 5 + static_cast<int>(pick(200)), y0 = 5 + static_cast<int>(pick(150));
          int x1 = 5 + static_cast<int>(pick(200)), y1 = 5 + static_cast<int>(pick(150));
          int rx0, ry0, rx1, ry1;
          dorvtest::RootPosition(dpy_, paint_, x0, y0, &rx0, &ry0);
          dorvtest::RootPosition(dpy_, paint_, x1, y1, &rx1, &ry1);
          dorvtest::Drag(dpy_, rx0, ry0, rx1, ry1, pick(4) == 0 ? 2 : 1, 6);
          break;
        }
        case 3: {  // a pot
          Window p = pots_[pick(pots_.size())];
          dorvtest::ClickIn(dpy_, p, 3, 3);
          break;
        }
        case 4:  // typing, for the text tool
          dorvtest::TypeText(dpy_, "ab\n");
          dorvtest::TypeKey(dpy_, "BackSpace");
          break;
        case 5: {  // a new canvas, closed again
          ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, toolbox_, fileButton_, "fileMenu",
                                                  [](int h) { return h / 10; }));
          Window extra = 0;
          ASSERT_TRUE(dorvtest::WaitFor([&] {
            for (Window w : Canvases())
              if (w != canvas_) extra = w;
            return extra != 0;
          }));
          Sync();
          dorvtest::SendDeleteWindow(dpy_, extra);
          ASSERT_TRUE(dorvtest::WaitForWindowGone(dpy_, extra));
          break;
        }
      }
      Sync();
      if (HasFatalFailure()) return;
    }
    // The next round starts from the same tool.
    if (lastTool_ != tools_[0]) dorvtest::ClickIn(dpy_, tools_[0], 20, 20);
    lastTool_ = tools_[0];
    Sync();
  }
  void Press(Window shell, const std::string& names) {
    Window b = dorvtest::EditresWaitForWidget(dpy_, shell, names);
    ASSERT_NE(b, 0u) << names;
    dorvtest::ClickIn(dpy_, b, 5, 5);
  }
  void Choose(Window shell, const std::string& button, const std::string& menu, double at) {
    Window b = dorvtest::EditresWaitForWidget(dpy_, shell, button);
    ASSERT_NE(b, 0u) << button;
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, shell, b, menu,
                                            [&](int h) { return static_cast<int>(at * h); }))
        << menu;
  }
  // A window that opened, closed again through the window manager.
  void OpenAndClose(const std::string& title) {
    Window d = dorvtest::WaitForWindow(dpy_, title);
    ASSERT_NE(d, 0u) << title;
    Sync();
    dorvtest::SendDeleteWindow(dpy_, d);
    ASSERT_TRUE(dorvtest::WaitFor([&] { return !dorvtest::Viewable(dpy_, d); })) << title;
    Sync();
  }
  // Top-level canvas windows now.
  std::vector<Window> Canvases() {
    std::vector<Window> found;
    Window root = DefaultRootWindow(dpy_), parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, root, &root, &parent, &kids, &n)) return found;
    for (unsigned i = 0; i < n; i++)
      if (dorvtest::WindowName(dpy_, kids[i]) == "Dorv" && dorvtest::Viewable(dpy_, kids[i]))
        found.push_back(kids[i]);
    if (kids) XFree(kids);
    return found;
  }
  void Begin(const std::vector<std::string>& env) {
    canvas_ = StartWithCanvas(400, env);
    ASSERT_NE(canvas_, 0u);
    paint_ = dorvtest::EditresWaitForWidget(dpy_, canvas_, "paint");
    ASSERT_NE(paint_, 0u);
    SessionWidgets(canvas_, &tools_, &fileButton_, &pots_);
  }
  // Quits through the tool box's menu, confirming the unsaved changes.
  void Quit() {
    XRaiseWindow(dpy_, toolbox_);
    Sync();
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, toolbox_, fileButton_, "fileMenu",
                                            [](int h) { return h - 6; }));
    Window alert = dorvtest::WaitForWindow(dpy_, "Alert", std::chrono::seconds(5));
    if (alert) {
      Window ok = dorvtest::EditresWaitForWidget(dpy_, alert, "ok");
      ASSERT_NE(ok, 0u);
      dorvtest::ClickIn(dpy_, ok, 5, 5);
    }
    EXPECT_EQ(proc_->wait(std::chrono::seconds(60)), 0) << proc_->err();
  }

  Window canvas_ = 0, paint_ = 0, fileButton_ = 0, lastTool_ = 0;
  std::vector<Window> tools_, pots_;
};

TEST_F(LongSessionRun, NothingOfOursLeaksAtExit) {
  Begin({"ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=0:fast_unwind_on_malloc=0"});
  ASSERT_FALSE(HasFatalFailure());
  std::mt19937 rng(23);
  for (int round = 0; round < 8; round++) {
    Round(rng);
    ASSERT_FALSE(HasFatalFailure()) << "round " << round;
  }
  Quit();
  std::string err = proc_->err();
  std::vector<std::string> own = OwnLeaks(err);
  std::string all;
  for (const auto& r : own) all += r + "\n";
  EXPECT_TRUE(own.empty()) << own.size() << " leaks of ours:\n" << all;
}

TEST_F(LongSessionRun, DialogsAndFiltersLeaveNothingOfOursAtExit) {
  Begin({"ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=0:fast_unwind_on_malloc=0"});
  ASSERT_FALSE(HasFatalFailure());
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    Press(canvas_, "select/fill\ncolor range");
    OpenAndClose("Range Selection");
    Press(canvas_, "addSolid");
    OpenAndClose("Color Selector");
    Press(canvas_, "addPattern");
    OpenAndClose("Pattern Editor");
    Choose(canvas_, "menu.other", "otherMenu", 0.1);
    OpenAndClose("Scope");
    // "filters": last, a thin line, invert.
    Choose(canvas_, "menu.filter", "filterMenu", 1.5 / 18);
    Sync();
    // The tool box's "??": "Whence Dorv...", "Help...".
    Choose(toolbox_, "help", "helpMenu", 0.75);
    OpenAndClose("Dorv help browser");
    ASSERT_FALSE(HasFatalFailure());
  }
  Quit();
  std::vector<std::string> own = OwnLeaks(proc_->err());
  std::string all;
  for (const auto& r : own) all += r + "\n";
  EXPECT_TRUE(own.empty()) << own.size() << " leaks of ours:\n" << all;
}

}  // namespace

#endif
