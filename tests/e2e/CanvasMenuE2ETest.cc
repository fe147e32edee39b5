// The canvas menus through the real program: zoom with and without the 1:1
// "norm" view, the size dialog with its confirmation, autocrop, and the
// scope following strokes both ways.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

using dorvtest::DorvProcess;

namespace {

using dorvtest::IgnoreXError;
using dorvtest::Viewable;
using dorvtest::WaitFor;

const unsigned long kBlack = 0x000000, kWhite = 0xffffff;

class CanvasMenuRun : public ScratchRun {
 protected:
  void Start(bool popped = true) {
    std::vector<std::string> args;
    if (popped) args.push_back("-popped");
    StartDorv(args);
    if (popped) FindCanvas();
  }
  void FindCanvas() {
    canvas_ = dorvtest::WaitForWindow(dpy_, "Dorv");
    ASSERT_NE(canvas_, 0u);
    XMoveWindow(dpy_, canvas_, 300, 0);
    XRaiseWindow(dpy_, canvas_);
    XSync(dpy_, False);
    paint_ = Widget("paintBox.paint");
    ASSERT_NE(paint_, 0u);
  }
  Window Widget(const std::string& names) {
    return dorvtest::EditresWaitForWidget(dpy_, canvas_, names);
  }
  // Opens a menu of `shell` and picks the point `fraction` of its height.
  void ChooseAt(Window shell, const std::string& button, const std::string& menu, double fraction) {
    Window b = dorvtest::EditresWaitForWidget(dpy_, shell, button);
    ASSERT_NE(b, 0u) << button;
    auto rowY = [&](int h) { return static_cast<int>(fraction * h); };
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, shell, b, menu, rowY)) << menu;
  }
  // A widget that may be gone: no waiting.
  Window Find(const std::string& names) {
    return dorvtest::EditresFindWindow(dpy_, canvas_, names, std::chrono::seconds(3));
  }
  // A round trip with the canvas: it has handled every event sent before.
  void Sync() {
    std::vector<dorvtest::EditresWidget> tree;
    ASSERT_TRUE(dorvtest::EditresGetTree(dpy_, canvas_, &tree)) << "the canvas did not answer";
  }
  void Size(Window w, int* width, int* height) {
    XWindowAttributes a;
    XGetWindowAttributes(dpy_, w, &a);
    *width = a.width, *height = a.height;
  }
  bool WaitSize(Window w, int width, int height) {
    return WaitFor([&] {
      int cw, ch;
      Size(w, &cw, &ch);
      return cw == width && ch == height;
    });
  }
  // Row `row` of the menu under `button`, all `rows` rows of equal height.
  void ChooseRow(const std::string& button, const std::string& menu, int row, int rows) {
    Window b = Widget(button);
    ASSERT_NE(b, 0u) << button;
    auto rowY = [&](int h) { return (2 * row + 1) * h / (2 * rows); };
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, canvas_, b, menu, rowY)) << menu;
  }
  // "other" holds fatbits, grid, size, autocrop and zoom.
  void Other(int row) { ChooseRow("menu.other", "otherMenu", row, 5); }
  // Replaces the texts of an open prompt's fields and presses Return.
  void Fill(const std::string& dialog, const std::vector<std::string>& values, Window shell = 0) {
    if (!shell) shell = canvas_;
    Window text = 0;
    ASSERT_TRUE(WaitFor([&] {
      text = dorvtest::EditresFindWindow(dpy_, shell, dialog + ".popup-dialog-form.text",
                                         std::chrono::seconds(2));
      return Viewable(dpy_, text);
    })) << dialog;
    int rx, ry;
    dorvtest::RootPosition(dpy_, text, 5, 5, &rx, &ry);
    dorvtest::MovePointer(dpy_, rx, ry);
    XSync(dpy_, False);
    std::vector<dorvtest::EditresWidget> tree;
    for (const std::string& v : values) {
      for (int i = 0; i < 6; i++) dorvtest::TypeKey(dpy_, "BackSpace");
      dorvtest::TypeText(dpy_, v);
      dorvtest::TypeKey(dpy_, "Return");
      // The next field has the focus once the program has seen the Return.
      ASSERT_TRUE(dorvtest::EditresGetTree(dpy_, shell, &tree)) << dialog;
    }
    if (shell == canvas_) Sync();
  }
  // Presses a button of the alert that is up ("ok" or "cancel"); closes
  // says the answer takes the canvas away, so there is no round trip.
  void Answer(const std::string& button, bool closes = false) {
    Window b = 0;
    ASSERT_TRUE(WaitFor([&] {
      b = dorvtest::EditresFindWindow(dpy_, canvas_, "alert.." + button, std::chrono::seconds(2));
      return Viewable(dpy_, b);
    })) << "an alert with "
        << button;
    dorvtest::ClickIn(dpy_, b, 5, 5);
    if (!closes) Sync();
  }
  void Zoom(int z) {
    Other(4);
    Fill("zoomselect", {std::to_string(z)});
  }
  void Stroke(Window w, int x0, int y0, int x1, int y1) {
    int rx0, ry0, rx1, ry1;
    dorvtest::RootPosition(dpy_, w, x0, y0, &rx0, &ry0);
    dorvtest::RootPosition(dpy_, w, x1, y1, &rx1, &ry1);
    dorvtest::Drag(dpy_, rx0, ry0, rx1, ry1, 1, 12);
    Sync();
  }

  Window canvas_ = 0, paint_ = 0;
};

}  // namespace

TEST_F(CanvasMenuRun, ZoomWithAndWithoutTheNormView) {
  Start();
  ASSERT_TRUE(WaitSize(paint_, 300, 200));
  // 300 x 200 is too large for a 1:1 view.
  Zoom(2);
  ASSERT_TRUE(WaitSize(paint_, 600, 400));
  EXPECT_EQ(Find("paintBox.norm"), 0u);
  Zoom(1);
  ASSERT_TRUE(WaitSize(paint_, 300, 200));

  // Too large a zoom for 16-bit windows is refused and changes nothing.
  Zoom(200);
  Answer("ok");
  EXPECT_TRUE(WaitSize(paint_, 300, 200));
  EXPECT_TRUE(proc_->running());

  // Shrink the picture: the size dialog asks first; cancel keeps it.
  Other(2);
  Fill("sizeselect", {"200", "150"});
  Answer("cancel");
  EXPECT_TRUE(WaitSize(paint_, 300, 200));
  // The current size closes the prompt without a question.
  Other(2);
  Fill("sizeselect", {"300", "200"});
  EXPECT_EQ(Find("alert..ok"), 0u);
  Other(2);
  Fill("sizeselect", {"200", "150"});
  Answer("ok");
  ASSERT_TRUE(WaitSize(paint_, 200, 150));

  // A small picture zoomed gets the 1:1 view; zoom 1 takes it away.
  Zoom(3);
  ASSERT_TRUE(WaitSize(paint_, 600, 450));
  Window norm = 0;
  ASSERT_TRUE(WaitFor([&] {
    norm = Find("paintBox.norm");
    return Viewable(dpy_, norm);
  }));
  EXPECT_TRUE(WaitSize(norm, 200, 150));
  // The grid draws a line after every cell, and goes again.
  ASSERT_TRUE(dorvtest::WaitForPixel(dpy_, paint_, 2, 1, kWhite));
  Other(1);
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint_, 2, 1) == kBlack; }));
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint_, 1, 1), kWhite);
  Other(1);
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint_, 2, 1) == kWhite; }));
  Zoom(1);
  ASSERT_TRUE(WaitSize(paint_, 200, 150));
  EXPECT_TRUE(WaitFor([&] { return Find("paintBox.norm") == 0; }));

  // The resized canvas is dirty: closing it asks.
  ChooseRow("menu.file", "fileMenu", 5, 6);
  Answer("ok", true);
  EXPECT_TRUE(dorvtest::WaitForWindowGone(dpy_, canvas_));
}

TEST_F(CanvasMenuRun, AutocropCutsToTheStroke) {
  Start();
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));
  Stroke(paint_, 50, 40, 100, 70);
  ASSERT_TRUE(dorvtest::WaitForPixel(dpy_, paint_, 50, 40, kBlack));
  // Cancel leaves the picture alone.
  Other(3);
  Answer("cancel");
  EXPECT_TRUE(WaitSize(paint_, 300, 200));
  Other(3);
  Answer("ok");
  ASSERT_TRUE(WaitSize(paint_, 51, 31));
  EXPECT_TRUE(
      dorvtest::WaitForPixels(dpy_, paint_, {{0, 0, kBlack}, {50, 30, kBlack}, {50, 0, kWhite}}));
  // Nothing more to cut: a second autocrop keeps the size.
  Other(3);
  Answer("ok");
  EXPECT_TRUE(WaitSize(paint_, 51, 31));
}

TEST_F(CanvasMenuRun, ScopeFollowsStrokesBothWays) {
  Start();
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));
  // The press decides where the area starts: 48 cells around it.
  dorvtest::ClickIn(dpy_, paint_, 150, 100);
  Other(0);
  Window scope = dorvtest::WaitForWindow(dpy_, "Scope");
  ASSERT_NE(scope, 0u);
  XMoveWindow(dpy_, scope, 300, 400);
  XSync(dpy_, False);
  Window view = Widget("fatbits.form.fatBox.paint");
  ASSERT_NE(view, 0u);
  Window frame = Widget("paint.fatBox");
  ASSERT_TRUE(Viewable(dpy_, frame));
  int vw, vh;
  Size(view, &vw, &vh);
  EXPECT_EQ(vw, 288);
  EXPECT_EQ(vh, 288);
  XWindowAttributes fa;
  XGetWindowAttributes(dpy_, frame, &fa);
  EXPECT_EQ(fa.x, 126 - 6);
  EXPECT_EQ(fa.y, 76 - 6);

  // A stroke across the canvas, through the area under the frame, shows
  // magnified: canvas (136, 100) is cell (10, 24).
  Stroke(paint_, 100, 100, 200, 100);
  EXPECT_TRUE(WaitFor([&] {
    return dorvtest::ReadPixelRGB(dpy_, view, 10 * 6 + 3, 24 * 6 + 3) == kBlack;
  })) << std::hex
      << dorvtest::ReadPixelRGB(dpy_, view, 10 * 6 + 3, 24 * 6 + 3);
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, view, 10 * 6 + 3, 26 * 6 + 3), kWhite);

  // A stroke in the scope lands on the canvas (seen through the frame).
  Stroke(view, 3, 30 * 6 + 3, 20 * 6 + 3, 30 * 6 + 3);
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint_, 130, 106) == kBlack; }));
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint_, 130, 108), kWhite);

  dorvtest::Screenshot(
      dpy_, canvas_,
      std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/dorv-canvas-scope-canvas.png");
  dorvtest::Screenshot(
      dpy_, scope,
      std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/dorv-canvas-scope-scope.png");

  // Dragging the frame far right stops the area at the picture's edge.
  int rx, ry;
  dorvtest::RootPosition(dpy_, frame, 30, 30, &rx, &ry);
  dorvtest::Drag(dpy_, rx, ry, rx + 400, ry, 1, 10);
  EXPECT_TRUE(WaitFor([&] {
    XGetWindowAttributes(dpy_, frame, &fa);
    return fa.x == 300 - 48 - 6;
  })) << fa.x;

  // "Done" closes the scope and takes the frame off the canvas.
  Window done = Widget("fatbits.form.done");
  dorvtest::ClickIn(dpy_, done, 5, 5);
  EXPECT_TRUE(dorvtest::WaitForWindowGone(dpy_, scope));
  EXPECT_TRUE(WaitFor([&] { return Find("paint.fatBox") == 0; }));
  EXPECT_TRUE(proc_->running());
}

TEST_F(CanvasMenuRun, ScopeKeepsItsSizeThroughZoomsAndFollowsTheCanvasZoom) {
  Start();
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));
  dorvtest::ClickIn(dpy_, paint_, 150, 100);
  Other(0);
  Window scope = dorvtest::WaitForWindow(dpy_, "Scope");
  ASSERT_NE(scope, 0u);
  XMoveWindow(dpy_, scope, 300, 400);
  XSync(dpy_, False);
  Window view = Widget("fatbits.form.fatBox.paint");
  Window frame = Widget("paint.fatBox");
  ASSERT_NE(view, 0u);
  ASSERT_NE(frame, 0u);
  int sw, sh;
  Size(scope, &sw, &sh);

  // 1:16 keeps the centre (150, 100) and the view's size: 18 cells.
  Window x16 = Widget("fatbits.form.zoomButton5");
  dorvtest::ClickIn(dpy_, x16, 5, 5);
  XWindowAttributes fa;
  EXPECT_TRUE(WaitFor([&] {
    XGetWindowAttributes(dpy_, frame, &fa);
    return fa.x == 141 - 6 && fa.y == 91 - 6 && fa.width == 18 + 10;
  })) << fa.x
      << "," << fa.y << " " << fa.width;
  EXPECT_TRUE(WaitSize(view, 288, 288));
  EXPECT_TRUE(WaitSize(scope, sw, sh));

  // Canvas zoom 3: the frame moves and grows threefold, and the canvas
  // scrolls to the magnified area since 900 x 600 does not fit.
  Zoom(3);
  ASSERT_TRUE(WaitSize(paint_, 900, 600));
  EXPECT_TRUE(WaitFor([&] {
    XGetWindowAttributes(dpy_, frame, &fa);
    return fa.x == 141 * 3 - 6 && fa.y == 91 * 3 - 6 && fa.width == 18 * 3 + 10;
  })) << fa.x
      << "," << fa.y << " " << fa.width;
  Window box = Widget("viewport.paintBox");
  XWindowAttributes ba;
  EXPECT_TRUE(WaitFor([&] {
    XGetWindowAttributes(dpy_, box, &ba);
    return ba.x == -141 * 3 && ba.y == -91 * 3;
  })) << ba.x
      << "," << ba.y;
  EXPECT_TRUE(WaitSize(view, 288, 288));
  EXPECT_TRUE(WaitSize(scope, sw, sh));

  // Asking again raises the open scope instead of making a second one.
  Other(0);
  Sync();
  std::vector<dorvtest::EditresWidget> tree;
  ASSERT_TRUE(dorvtest::EditresGetTree(dpy_, canvas_, &tree));
  int scopes = 0;
  for (const auto& w : tree) scopes += w.name == "fatbits" && w.className != "SmeBSB";
  EXPECT_EQ(scopes, 1);

  // Closing the canvas takes the scope with it.
  ChooseRow("menu.file", "fileMenu", 5, 6);
  Answer("ok", true);
  EXPECT_TRUE(dorvtest::WaitForWindowGone(dpy_, scope));
  EXPECT_TRUE(proc_->running());
}

TEST_F(CanvasMenuRun, NewSizeOfASmallPictureOpensZoomedWithItsNormView) {
  Start(false);
  // "New With Size..." is the second row of the tool box's first menu.
  ChooseAt(toolbox_, "file", "fileMenu", 0.3);
  Fill("sizeselect", {"32", "32", "-1"}, toolbox_);
  FindCanvas();
  EXPECT_TRUE(WaitSize(paint_, 192, 192));
  Window norm = 0;
  ASSERT_TRUE(WaitFor([&] {
    norm = Find("paintBox.norm");
    return Viewable(dpy_, norm);
  }));
  EXPECT_TRUE(WaitSize(norm, 32, 32));

  // A zoom past 16-bit windows is refused for a new canvas.
  ChooseAt(toolbox_, "file", "fileMenu", 0.3);
  Fill("sizeselect", {"3000", "20", "20"}, toolbox_);
  Window ok = 0;
  ASSERT_TRUE(WaitFor([&] {
    ok = dorvtest::EditresFindWindow(dpy_, toolbox_, "alert..ok", std::chrono::seconds(2));
    return Viewable(dpy_, ok);
  }));
  dorvtest::ClickIn(dpy_, ok, 5, 5);
  EXPECT_TRUE(proc_->running());
}

TEST_F(CanvasMenuRun, PromptsOfTwoCanvasesKeepTheirOwnFields) {
  Start();
  Window first = canvas_;
  ChooseAt(toolbox_, "file", "fileMenu", 0.05);
  Window second = 0;
  ASSERT_TRUE(WaitFor([&] {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n);
    for (unsigned i = 0; i < n; i++)
      if (children[i] != first && dorvtest::WindowName(dpy_, children[i]) == "Dorv" &&
          Viewable(dpy_, children[i]))
        second = children[i];
    if (children) XFree(children);
    return second != 0;
  }));
  XMoveWindow(dpy_, second, 300, 450);
  XSync(dpy_, False);

  // The snap-spacing prompt open on both canvases at once.
  ChooseRow("menu.snap", "snapMenu", 1, 2);
  canvas_ = second;
  ChooseRow("menu.snap", "snapMenu", 1, 2);
  Window cancel = 0;
  ASSERT_TRUE(WaitFor([&] {
    cancel = dorvtest::EditresFindWindow(dpy_, second, "linewidth.popup-dialog-form.cancel",
                                         std::chrono::seconds(2));
    return Viewable(dpy_, cancel);
  }));
  // The second one goes; the first still reads its own field.
  dorvtest::ClickIn(dpy_, cancel, 5, 5);
  ASSERT_TRUE(WaitFor([&] { return !Viewable(dpy_, cancel); }));
  canvas_ = first;
  Fill("linewidth", {"20"});
  Sync();
  EXPECT_EQ(Find("alert..ok"), 0u) << "20 is a good spacing";
  EXPECT_TRUE(proc_->running());
}

TEST_F(CanvasMenuRun, ScopeOfAPictureSmallerThanItsArea) {
  Start();
  Other(2);
  Fill("sizeselect", {"20", "20"});
  Answer("ok");
  ASSERT_TRUE(WaitSize(paint_, 20, 20));
  Other(0);
  Window scope = dorvtest::WaitForWindow(dpy_, "Scope");
  ASSERT_NE(scope, 0u);
  XMoveWindow(dpy_, scope, 300, 400);
  XSync(dpy_, False);
  Window view = Widget("fatbits.form.fatBox.paint");
  Window frame = Widget("paint.fatBox");
  // 20 cells at zoom 6, and a frame around all of the picture.
  EXPECT_TRUE(WaitSize(view, 120, 120));
  EXPECT_TRUE(WaitSize(frame, 30, 30));
  XWindowAttributes fa;
  XGetWindowAttributes(dpy_, frame, &fa);
  EXPECT_EQ(fa.x, -6);
  // Dragging it changes nothing.
  int rx, ry;
  dorvtest::RootPosition(dpy_, frame, 20, 20, &rx, &ry);
  dorvtest::Drag(dpy_, rx, ry, rx + 40, ry + 40, 1, 8);
  Sync();
  XGetWindowAttributes(dpy_, frame, &fa);
  EXPECT_EQ(fa.x, -6);
  EXPECT_EQ(fa.y, -6);

  // The window manager's close works like "Done".
  dorvtest::SendDeleteWindow(dpy_, scope);
  EXPECT_TRUE(dorvtest::WaitForWindowGone(dpy_, scope));
  EXPECT_TRUE(WaitFor([&] { return Find("paint.fatBox") == 0; }));
  // And it opens again.
  Other(0);
  EXPECT_NE(dorvtest::WaitForWindow(dpy_, "Scope"), 0u);
  EXPECT_TRUE(proc_->running());
}

TEST_F(CanvasMenuRun, FilterMenuInvertRepeatAndAPromptRefusal) {
  Start();
  ASSERT_TRUE(dorvtest::WaitForPixel(dpy_, paint_, 10, 10, kWhite));
  // "filters": last, a thin line, invert, ... (18 rows and two lines).
  ChooseAt(canvas_, "menu.filter", "filterMenu", 1.5 / 18);
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint_, 10, 10) == kBlack; }))
      << proc_->out() << proc_->err();
  // "repeat prev." became sensitive and inverts again.
  ChooseAt(canvas_, "menu.filter", "filterMenu", 0.5 / 18);
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint_, 10, 10) == kWhite; }));

  // "oil" takes odd masks of 3 or more.
  ChooseAt(canvas_, "menu.filter", "filterMenu", 11.5 / 18);
  Fill("mask", {"4"});
  Answer("ok");
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint_, 10, 10), kWhite);
  EXPECT_TRUE(proc_->running());
}

TEST_F(CanvasMenuRun, RotatePromptTurnsTheRegionAndRemembersTheAngle) {
  Start();
  // "Move": all of all, a thin line, flipX, flipY, rotateTo, rotate, ...
  ChooseAt(canvas_, "menu.region", "regionMenu", 0.5 / 8);
  Window region = 0;
  ASSERT_TRUE(WaitFor([&] {
    region = Find("paint.region");
    return Viewable(dpy_, region);
  }));
  ASSERT_TRUE(WaitSize(region, 300, 200));
  ChooseAt(canvas_, "menu.region", "regionMenu", 4.5 / 8);
  Fill("rotation", {"90"});
  EXPECT_TRUE(WaitSize(region, 200, 300));

  // The prompt now starts at 90: OK as it stands turns it on to 180.
  ChooseAt(canvas_, "menu.region", "regionMenu", 4.5 / 8);
  Window text = 0;
  ASSERT_TRUE(WaitFor([&] {
    text = dorvtest::EditresFindWindow(dpy_, canvas_, "rotation.popup-dialog-form.text",
                                       std::chrono::seconds(2));
    return Viewable(dpy_, text);
  }));
  int rx, ry;
  dorvtest::RootPosition(dpy_, text, 5, 5, &rx, &ry);
  dorvtest::MovePointer(dpy_, rx, ry);
  XSync(dpy_, False);
  dorvtest::TypeKey(dpy_, "Return");
  EXPECT_TRUE(WaitSize(region, 300, 200));
  EXPECT_TRUE(proc_->running());
}
