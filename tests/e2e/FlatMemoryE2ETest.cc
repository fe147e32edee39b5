// A long session of the real release program: random tools, strokes, pots,
// undo and redo, filters, new canvases closed again and dialogs opened and
// closed, while its resident memory is read from /proc. After a warm-up
// (every kind of step at least once) it must stay within 1 MB.
//
// Widgets are found through editres once, before the measured phase; from
// then on the test sends only input, because the toolkit's editres code
// keeps memory for every question it answers. To know that the program has
// handled the input, the test waits until its X connection has nothing left
// to read and its main thread sleeps in poll.
//
// DORV_SESSION_SECONDS sets the measured time (default 75 s) for a longer
// run by hand; the curve goes to standard output.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "XServer.h"

#if defined(__SANITIZE_ADDRESS__)
#define DORV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORV_SANITIZED 1
#endif
#endif

// The sanitizer's quarantine and shadow memory make resident size no
// measure of the program's own use.
#ifndef DORV_SANITIZED

namespace {

using Clock = std::chrono::steady_clock;

// Resident bytes of a process (smaps_rollup's Rss).
long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long kb = -1;
  while (in >> key) {
    if (key == "Rss:") {
      in >> kb;
      break;
    }
    in.ignore(1 << 20, '\n');
  }
  return kb;
}

// The program's own sockets, copied into this process so their unread
// bytes can be asked for.
std::vector<int> SocketsOf(pid_t pid) {
  std::vector<int> fds;
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return fds;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      char target[256];
      std::string link = dir + "/" + e->d_name;
      ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = 0;
      if (std::string(target).rfind("socket:", 0) != 0) continue;
      int fd = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, atoi(e->d_name), 0));
      if (fd >= 0) fds.push_back(fd);
    }
    closedir(d);
  }
  close(pidfd);
  return fds;
}

// The main thread blocks in poll or select with nothing unread: every event
// the server sent so far has been handled.
bool Idle(pid_t pid, const std::vector<int>& sockets) {
  for (int fd : sockets) {
    int unread = 0;
    if (ioctl(fd, FIONREAD, &unread) != 0 || unread != 0) return false;
  }
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long nr = -1;
  if (!(in >> nr)) return false;
  return nr == SYS_poll || nr == SYS_ppoll || nr == SYS_select || nr == SYS_pselect6;
}

struct Sample {
  double seconds;
  long kb;
};

class FlatMemoryRun : public ScratchRun {
 protected:
  void TearDown() override {
    for (int fd : sockets_) close(fd);
    ScratchRun::TearDown();
  }

  // Server first (our input reaches the program's socket), then the
  // program's loop, twice in a row so a timer's wake-up between does not
  // pass for rest.
  void WaitUntilIdle() {
    XSync(dpy_, False);
    int calm = 0;
    bool ok = dorvtest::WaitFor(
        [&] {
          calm = Idle(proc_->pid(), sockets_) ? calm + 1 : 0;
          if (calm == 1) XSync(dpy_, False);
          return calm >= 3;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(ok) << "the program never came to rest";
  }

  // A top-level window of the program by title, viewable, without asking
  // the program.
  Window Shown(const std::string& title) {
    Window w = 0;
    dorvtest::WaitFor([&] {
      XSync(dpy_, False);
      w = dorvtest::FindWindowByName(dpy_, title);
      return w && dorvtest::Viewable(dpy_, w);
    });
    return w;
  }

  // The viewable children of the root, with their attributes.
  std::vector<std::pair<Window, XWindowAttributes>> TopWindows() {
    std::vector<std::pair<Window, XWindowAttributes>> found;
    Window root = DefaultRootWindow(dpy_), parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, root, &root, &parent, &kids, &n)) return found;
    for (unsigned i = 0; i < n; i++) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy_, kids[i], &a) && a.map_state == IsViewable)
        found.emplace_back(kids[i], a);
    }
    if (kids) XFree(kids);
    return found;
  }

  // A pulled-down menu: an override-redirect window on the root.
  Window PoppedMenu() {
    Window found = 0;
    for (const auto& [w, a] : TopWindows())
      if (a.override_redirect) found = w;
    return found;
  }

  // For a failure: a dialog left open takes the input.
  std::string Listing() {
    std::ostringstream out;
    for (const auto& [w, a] : TopWindows())
      out << "  " << w << " \"" << dorvtest::WindowName(dpy_, w) << "\" " << a.width << "x"
          << a.height << "+" << a.x << "+" << a.y << "\n";
    return out.str();
  }

  // Pulls down the menu under a button and lets go at a height of it.
  void Choose(Window button, double at) {
    int rx, ry;
    dorvtest::RootPosition(dpy_, button, 5, 5, &rx, &ry);
    dorvtest::MovePointer(dpy_, rx, ry);
    dorvtest::ButtonDown(dpy_, 1);
    Window m = 0;
    bool up = dorvtest::WaitFor([&] {
      XSync(dpy_, False);
      return (m = PoppedMenu()) != 0;
    });
    if (!up) {
      dorvtest::ButtonUp(dpy_, 1);
      FAIL() << "no menu came up under window " << button << "; windows now:\n" << Listing();
    }
    XWindowAttributes a;
    XGetWindowAttributes(dpy_, m, &a);
    int mx, my;
    dorvtest::RootPosition(dpy_, m, 10, static_cast<int>(at * a.height), &mx, &my);
    dorvtest::MovePointer(dpy_, mx - 2, my);
    dorvtest::MovePointer(dpy_, mx, my);
    WaitUntilIdle();
    dorvtest::ButtonUp(dpy_, 1);
    ASSERT_TRUE(dorvtest::WaitFor([&] {
      XSync(dpy_, False);
      return !dorvtest::Viewable(dpy_, m);
    }));
    WaitUntilIdle();
  }

  // A window that opened, closed again through the window manager.
  void Close(const std::string& title) {
    Window d = Shown(title);
    ASSERT_NE(d, 0u) << title;
    WaitUntilIdle();
    dorvtest::SendDeleteWindow(dpy_, d);
    ASSERT_TRUE(dorvtest::WaitFor([&] {
      XSync(dpy_, False);
      return !dorvtest::Viewable(dpy_, d);
    })) << title;
    WaitUntilIdle();
  }

  std::vector<Window> Canvases() {
    std::vector<Window> found;
    for (const auto& [w, a] : TopWindows())
      if (dorvtest::WindowName(dpy_, w) == "Dorv") found.push_back(w);
    return found;
  }

  Window Widget(Window shell, const std::string& names) {
    Window w = dorvtest::EditresWaitForWidget(dpy_, shell, names);
    EXPECT_NE(w, 0u) << names;
    return w;
  }

  // Everything the measured phase needs, asked for once.
  void Begin() {
    canvas_ = StartWithCanvas(400);
    ASSERT_NE(canvas_, 0u);
    paint_ = Widget(canvas_, "paint");
    filterMenu_ = Widget(canvas_, "menu.filter");
    undoMenu_ = Widget(canvas_, "menu.un");
    otherMenu_ = Widget(canvas_, "menu.other");
    range_ = Widget(canvas_, "select/fill\ncolor range");
    addSolid_ = Widget(canvas_, "addSolid");
    addPattern_ = Widget(canvas_, "addPattern");
    helpMenu_ = Widget(toolbox_, "help");
    ASSERT_FALSE(HasFatalFailure());
    SessionWidgets(canvas_, &tools_, &fileButton_, &pots_);
    ASSERT_FALSE(HasFatalFailure());
    sockets_ = SocketsOf(proc_->pid());
    ASSERT_FALSE(sockets_.empty()) << "cannot see the program's connection";
    WaitUntilIdle();
  }

  // One step of the given kind; the generator picks its details.
  void Step(int kind, std::mt19937& rng) {
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    XRaiseWindow(dpy_, canvas_);
    XRaiseWindow(dpy_, toolbox_);
    switch (kind) {
      case 0: {  // a tool; never the same twice (a double click opens its options)
        Window t = tools_[pick(tools_.size())];
        if (t != lastTool_) dorvtest::ClickIn(dpy_, t, 20, 20);
        lastTool_ = t;
        break;
      }
      case 1: {  // a stroke, or a click, on the picture
        int rx0, ry0, rx1, ry1;
        dorvtest::RootPosition(dpy_, paint_, 5 + static_cast<int>(pick(200)),
                               5 + static_cast<int>(pick(150)), &rx0, &ry0);
        dorvtest::RootPosition(dpy_, paint_, 5 + static_cast<int>(pick(200)),
                               5 + static_cast<int>(pick(150)), &rx1, &ry1);
        dorvtest::Drag(dpy_, rx0, ry0, rx1, ry1, pick(4) == 0 ? 2 : 1, 6);
        break;
      }
      case 2:  // a pot
        dorvtest::ClickIn(dpy_, pots_[pick(pots_.size())], 3, 3);
        lastPot_ = Clock::now();
        break;
      case 3:  // typing, for the text tool
        dorvtest::TypeText(dpy_, "ab\n");
        dorvtest::TypeKey(dpy_, "BackSpace");
        break;
      case 4:  // undo or redo
        Choose(undoMenu_, pick(2) == 0 ? 1.0 / 6 : 3.0 / 6);
        break;
      case 5: {  // a filter without questions: invert, sharpen, to grey
        static const double at[] = {1.5 / 18, 2.5 / 18, 7.5 / 18};
        Choose(filterMenu_, at[pick(3)]);
        break;
      }
      case 6: {  // a new canvas, closed again
        Choose(fileButton_, 0.1);
        if (HasFatalFailure()) return;
        Window extra = 0;
        ASSERT_TRUE(dorvtest::WaitFor([&] {
          XSync(dpy_, False);
          for (Window w : Canvases())
            if (w != canvas_) extra = w;
          return extra != 0;
        }));
        WaitUntilIdle();
        dorvtest::SendDeleteWindow(dpy_, extra);
        ASSERT_TRUE(dorvtest::WaitForWindowGone(dpy_, extra));
        break;
      }
      case 7:  // a dialog, opened and closed
        switch (pick(5)) {
          case 0:
            dorvtest::ClickIn(dpy_, range_, 5, 5);
            Close("Range Selection");
            break;
          case 1:
            dorvtest::ClickIn(dpy_, addSolid_, 5, 5);
            Close("Color Selector");
            break;
          case 2:
            dorvtest::ClickIn(dpy_, addPattern_, 5, 5);
            Close("Pattern Editor");
            break;
          case 3:
            Choose(otherMenu_, 0.1);
            if (!HasFatalFailure()) Close("Scope");
            break;
          case 4:
            Choose(helpMenu_, 0.75);
            if (!HasFatalFailure()) Close("Dorv help browser");
            break;
        }
        break;
    }
    if (HasFatalFailure()) return;
    WaitUntilIdle();
  }
  static constexpr int kKinds = 8;

  // Random steps until the time is up, sampling resident memory after each
  // round of twelve.
  void Rounds(std::mt19937& rng, std::chrono::seconds length, std::vector<Sample>* curve,
              Clock::time_point start) {
    auto end = Clock::now() + length;
    while (Clock::now() < end) {
      for (int i = 0; i < 12; i++) {
        // Two pot clicks close together are a double click, which opens a
        // dialog, whatever lay between them.
        int kind;
        do kind = static_cast<int>(rng() % kKinds);
        while (kind == 2 && Clock::now() - lastPot_ < std::chrono::seconds(1));
        Step(kind, rng);
        ASSERT_FALSE(HasFatalFailure());
      }
      if (lastTool_ != tools_[0]) dorvtest::ClickIn(dpy_, tools_[0], 20, 20);
      lastTool_ = tools_[0];
      WaitUntilIdle();
      ASSERT_FALSE(HasFatalFailure());
      double t = std::chrono::duration<double>(Clock::now() - start).count();
      curve->push_back({t, ResidentKb(proc_->pid())});
      printf("resident %.0f s %ld kB\n", t, curve->back().kb);
      fflush(stdout);
    }
  }

  Window canvas_ = 0, paint_ = 0, fileButton_ = 0, lastTool_ = 0, filterMenu_ = 0, undoMenu_ = 0,
         otherMenu_ = 0, range_ = 0, addSolid_ = 0, addPattern_ = 0, helpMenu_ = 0;
  std::vector<Window> tools_, pots_;
  std::vector<int> sockets_;
  Clock::time_point lastPot_;
};

TEST_F(FlatMemoryRun, ResidentMemoryStaysFlatAfterWarmUp) {
  Begin();
  ASSERT_FALSE(HasFatalFailure());
  std::mt19937 rng(7);
  auto start = Clock::now();
  // Every kind of step and every dialog once, so first-use costs (menus,
  // dialogs, fonts, the pages of code) fall before the measure.
  for (int round = 0; round < 2; round++)
    for (int kind = 0; kind < kKinds; kind++)
      for (int i = 0; i < (kind == 7 ? 5 : 1); i++) {
        Step(kind, rng);
        ASSERT_FALSE(HasFatalFailure()) << "warm-up step " << kind;
      }
  std::vector<Sample> warm, curve;
  Rounds(rng, std::chrono::seconds(25), &warm, start);
  ASSERT_FALSE(HasFatalFailure());
  long seconds = 75;
  if (const char* s = getenv("DORV_SESSION_SECONDS")) seconds = std::max(1L, atol(s));
  long base = ResidentKb(proc_->pid());
  printf("resident after warm-up %ld kB\n", base);
  Rounds(rng, std::chrono::seconds(seconds), &curve, start);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(curve.empty());
  long most = base;
  std::ostringstream all;
  for (const Sample& s : curve) {
    most = std::max(most, s.kb);
    all << static_cast<int>(s.seconds) << " s: " << s.kb << " kB\n";
  }
  EXPECT_LE(most - base, 1024) << "after warm-up at " << base << " kB:\n" << all.str();
}

}  // namespace

#endif
