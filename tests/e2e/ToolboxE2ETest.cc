// The tool box and canvases driven through the real program: tool
// switching and its trace lines, pencil strokes read back from the windows,
// undo, and quit with clean and dirty canvases.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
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

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The program with its tool box and (with -popped) one canvas moved clear of
// the tool box, since there is no window manager to place them.
class ToolboxRun : public ScratchRun {
 protected:
  void Start(const std::vector<std::string>& args) { StartDorv(args); }

  // The n-th canvas shell titled "Dorv" (in stacking order), moved to x.
  Window Canvas(int x) {
    Window w = dorvtest::WaitForWindow(dpy_, "Dorv");
    if (w) {
      XMoveWindow(dpy_, w, x, 0);
      XRaiseWindow(dpy_, w);
      EXPECT_TRUE(dorvtest::EditresSync(dpy_, w));
    }
    return w;
  }
  // Moves every canvas shell clear of the tool box; returns how many.
  int MoveCanvasesAway() {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    int found = 0;
    XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n);
    for (unsigned i = 0; i < n; i++) {
      if (dorvtest::WindowName(dpy_, children[i]) != "Dorv") continue;
      XMoveWindow(dpy_, children[i], 400 + 60 * found, 20 * found);
      found++;
    }
    if (children) XFree(children);
    EXPECT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
    return found;
  }
  Window Widget(Window shell, const std::string& names) {
    return dorvtest::EditresWaitForWidget(dpy_, shell, names);
  }
  // Pops up a menu from its button and chooses its first or last entry.
  void ChooseMenuEntry(Window shell, const std::string& button, const std::string& menu,
                       bool last) {
    ChooseMenuRow(shell, button, menu, last ? -1 : 0, 0);
  }
  // Row `row` of a menu of `rows` rows of equal height (no separators);
  // row 0 is the first, -1 the last.
  void ChooseMenuRow(Window shell, const std::string& button, const std::string& menu, int row,
                     int rows) {
    Window b = Widget(shell, button);
    ASSERT_NE(b, 0u) << button;
    auto rowY = [&](int h) {
      return row < 0 ? h - 6 : row == 0 ? 6 : (2 * row + 1) * h / (2 * rows);
    };
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, shell, b, menu, rowY)) << menu;
  }
  void Stroke(Window paint, int x0, int y0, int x1, int y1, unsigned button = 1) {
    int rx0, ry0, rx1, ry1;
    dorvtest::RootPosition(dpy_, paint, x0, y0, &rx0, &ry0);
    dorvtest::RootPosition(dpy_, paint, x1, y1, &rx1, &ry1);
    dorvtest::Drag(dpy_, rx0, ry0, rx1, ry1, button, 12);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
  }
  // The program answers editres requests only from its event loop, so a
  // round trip also means it has handled everything before.
  void Sync(Window shell) {
    std::vector<dorvtest::EditresWidget> tree;
    dorvtest::EditresGetTree(dpy_, shell, &tree);
  }
};

}  // namespace

TEST_F(ToolboxRun, SwitchingToolsPrintsOneActivationPerCanvas) {
  Start({"-popped"});
  Window canvas = Canvas(400);
  ASSERT_NE(canvas, 0u);
  ASSERT_NE(Widget(canvas, "paint"), 0u);

  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));
  ClickTool("dotPencil");
  ASSERT_TRUE(proc_->waitForOut("dot PENCIL tool\n"));
  // The active tool's own toggle changes nothing.
  ClickTool("dotPencil");
  Sync(toolbox_);
  EXPECT_EQ(Count(proc_->out(), "dot PENCIL tool\n"), 1u);
  // Another family in between: it prints its own line, once.
  ClickTool("oval");
  ClickTool("pencil");
  Sync(toolbox_);
  EXPECT_EQ(Count(proc_->out(), "basic PENCIL tool is active\n"), 2u) << proc_->out();

  // A second canvas from the "file" menu's "new" gets the active tool, and
  // the next switch reaches both.
  ChooseMenuEntry(toolbox_, "file", "fileMenu", false);
  ASSERT_TRUE(WaitFor([&] { return Count(proc_->out(), "basic PENCIL tool is active\n") == 3; }))
      << proc_->out();
  ASSERT_TRUE(WaitFor([&] { return MoveCanvasesAway() == 2; }));
  ClickTool("dotPencil");
  ASSERT_TRUE(WaitFor([&] { return Count(proc_->out(), "dot PENCIL tool\n") == 3; }))
      << proc_->out();
  const std::string expected =
      "width of pencil family tools is now 0 pixels\n\n Dorv/2 980606\n"
      "BRUSH tool active\n"  // the start-up tool on the first canvas
      "basic PENCIL tool is active\n"
      "dot PENCIL tool\n"
      "oval tool. hold shift for circles\n"
      "basic PENCIL tool is active\n"
      "basic PENCIL tool is active\n"
      "dot PENCIL tool\n"
      "dot PENCIL tool\n";
  EXPECT_EQ(proc_->out(), expected);
}

TEST_F(ToolboxRun, PencilStrokeAtZoomOneAndUndo) {
  Start({"-popped"});
  Window canvas = Canvas(400);
  ASSERT_NE(canvas, 0u);
  Window paint = Widget(canvas, "paint");
  ASSERT_NE(paint, 0u);
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));

  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 30, 40), kWhite);
  Stroke(paint, 20, 40, 80, 40);
  for (int x = 20; x <= 80; x += 5)
    EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, x, 40), kBlack) << x;
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 50, 41), kWhite) << "a one-pixel line";
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 90, 40), kWhite);

  // A click without motion changes exactly one pixel.
  int rx, ry;
  dorvtest::RootPosition(dpy_, paint, 120, 100, &rx, &ry);
  dorvtest::Click(dpy_, rx, ry);
  EXPECT_TRUE(dorvtest::WaitForPixels(
      dpy_, paint, {{120, 100, kBlack}, {121, 100, kWhite}, {120, 101, kWhite}}));

  std::string shot = ::testing::TempDir() + "/dorv-canvas-stroke.png";
  dorvtest::Screenshot(dpy_, canvas, shot);

  // "un" -> "undo" takes back the click, then the stroke.
  ChooseMenuEntry(canvas, "un", "unMenu", false);
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint, 120, 100) == kWhite; }));
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 50, 40), kBlack);
  ChooseMenuEntry(canvas, "un", "unMenu", false);
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint, 50, 40) == kWhite; }));
}

TEST_F(ToolboxRun, PencilOnAZoomedCanvasAndItsNormalView) {
  // A blank canvas of 40 x 30 opens at zoom 6 with a 1:1 "norm" view.
  Start({"-size", "40x30", "-popped"});
  Window canvas = Canvas(400);
  ASSERT_NE(canvas, 0u);
  Window paint = Widget(canvas, "paintBox.paint");
  Window norm = Widget(canvas, "norm");
  ASSERT_NE(paint, 0u);
  ASSERT_NE(norm, 0u);
  ClickTool("dotPencil");
  ASSERT_TRUE(proc_->waitForOut("dot PENCIL tool\n"));

  // Press and release in cell (5, 10), no motion: one dot.
  int rx, ry;
  dorvtest::RootPosition(dpy_, paint, 5 * 6 + 2, 10 * 6 + 3, &rx, &ry);
  dorvtest::Click(dpy_, rx, ry);
  ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
  ASSERT_TRUE(WaitFor(
      [&] { return dorvtest::ReadPixelRGB(dpy_, paint, 5 * 6 + 1, 10 * 6 + 1) == kBlack; }));
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 5 * 6 + 4, 10 * 6 + 4), kBlack) << "the whole cell";
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 6 * 6 + 2, 10 * 6 + 2), kWhite) << "the next cell";
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, norm, 5, 10) == kBlack; }));
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, norm, 6, 10), kWhite);

  // The pencil draws a connected line through the cells.
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));
  Stroke(paint, 2 * 6 + 2, 20 * 6 + 2, 30 * 6 + 2, 20 * 6 + 2);
  for (int x = 2; x <= 30; x += 4) {
    EXPECT_TRUE(WaitFor([&] {
      return dorvtest::ReadPixelRGB(dpy_, paint, x * 6 + 2, 20 * 6 + 2) == kBlack;
    })) << x;
    EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, norm, x, 20), kBlack) << x;
  }
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, norm, 20, 21), kWhite);
  std::string shot = ::testing::TempDir() + "/dorv-canvas-zoomed.png";
  dorvtest::Screenshot(dpy_, canvas, shot);
}

TEST_F(ToolboxRun, PoofWithOnlyCleanCanvasesExitsAtOnce) {
  Start({"-popped"});
  ASSERT_NE(Canvas(400), 0u);
  std::string shot = ::testing::TempDir() + "/dorv-toolbox.png";
  dorvtest::Screenshot(dpy_, toolbox_, shot);
  ChooseMenuEntry(toolbox_, "file", "fileMenu", true);
  EXPECT_EQ(proc_->wait(), 0);
}

TEST_F(ToolboxRun, WindowManagerCloseAsksAboutADirtyCanvas) {
  Start({"-popped"});
  Window canvas = Canvas(400);
  ASSERT_NE(canvas, 0u);
  Window paint = Widget(canvas, "paint");
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));
  Stroke(paint, 10, 10, 40, 30);

  // Cancel keeps the program, its canvas and its picture.
  dorvtest::SendDeleteWindow(dpy_, toolbox_);
  Window cancel = Widget(toolbox_, "alert..cancel");
  ASSERT_NE(cancel, 0u);
  ASSERT_TRUE(WaitFor([&] { return Viewable(dpy_, cancel); }));
  dorvtest::ClickIn(dpy_, cancel, 5, 5);
  ASSERT_TRUE(WaitFor([&] { return !Viewable(dpy_, cancel); }));
  Sync(toolbox_);
  EXPECT_TRUE(proc_->running());
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 10, 10), kBlack);

  // OK ends it with status 0.
  dorvtest::SendDeleteWindow(dpy_, toolbox_);
  Window ok = 0;
  ASSERT_TRUE(WaitFor([&] {
    ok = dorvtest::EditresFindWindow(dpy_, toolbox_, "alert..ok", std::chrono::seconds(2));
    return Viewable(dpy_, ok);
  }));
  dorvtest::ClickIn(dpy_, ok, 5, 5);
  EXPECT_EQ(proc_->wait(), 0);
}

TEST_F(ToolboxRun, PoofWithADirtyCanvasAsksFirst) {
  Start({"-popped"});
  Window canvas = Canvas(400);
  ASSERT_NE(canvas, 0u);
  Window paint = Widget(canvas, "paint");
  ClickTool("dotPencil");
  ASSERT_TRUE(proc_->waitForOut("dot PENCIL tool\n"));
  Stroke(paint, 30, 30, 60, 50);
  ChooseMenuEntry(toolbox_, "file", "fileMenu", true);
  Window ok = 0;
  ASSERT_TRUE(WaitFor([&] {
    ok = dorvtest::EditresFindWindow(dpy_, toolbox_, "alert..ok", std::chrono::seconds(2));
    return Viewable(dpy_, ok);
  }));
  EXPECT_TRUE(proc_->running());
  dorvtest::ClickIn(dpy_, ok, 5, 5);
  EXPECT_EQ(proc_->wait(), 0);
}

TEST_F(ToolboxRun, WindowManagerCloseWithCleanCanvasExits) {
  Start({"-popped"});
  ASSERT_NE(Canvas(400), 0u);
  dorvtest::SendDeleteWindow(dpy_, toolbox_);
  EXPECT_EQ(proc_->wait(), 0);
}

TEST_F(ToolboxRun, RasterOperationAndLineWidthMenus) {
  Start({"-popped"});
  Window canvas = Canvas(400);
  ASSERT_NE(canvas, 0u);
  Window paint = Widget(canvas, "paint");
  ASSERT_NE(paint, 0u);
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));

  // "Invert" (row 9 of the 16 rows of "Fn"): a stroke drawn twice vanishes.
  ChooseMenuRow(toolbox_, "Fn", "FnMenu", 9, 16);
  ASSERT_TRUE(
      proc_->waitForOut("global graphics function change to  Invert  function, minterm  10\n"));
  Stroke(paint, 20, 50, 90, 50);
  // (x = 55 is a joint of two segments, inverted twice)
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 52, 50), kBlack);
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 55, 50), kWhite);
  Stroke(paint, 20, 50, 90, 50);
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 52, 50), kWhite);
  ChooseMenuRow(toolbox_, "Fn", "FnMenu", 0, 16);
  ASSERT_TRUE(proc_->waitForOut("global graphics function change to NORMAL COPY function 3\n"));

  // Line width "8" (row 4 of 6) reaches the canvas: a click makes a round dot.
  ChooseMenuRow(toolbox_, "line", "lineMenu", 4, 6);
  ASSERT_TRUE(proc_->waitForOut("width of pencil family tools is now 8 pixels\n"));
  int rx, ry;
  dorvtest::RootPosition(dpy_, paint, 150, 120, &rx, &ry);
  dorvtest::Click(dpy_, rx, ry);
  EXPECT_TRUE(dorvtest::WaitForPixels(
      dpy_, paint,
      {{150, 120, kBlack}, {153, 120, kBlack}, {150, 117, kBlack}, {156, 120, kWhite}}));

  // The dot pencil stays one pixel wide whatever the line width.
  ClickTool("dotPencil");
  ASSERT_TRUE(proc_->waitForOut("dot PENCIL tool\n"));
  dorvtest::RootPosition(dpy_, paint, 200, 60, &rx, &ry);
  dorvtest::Click(dpy_, rx, ry);
  EXPECT_TRUE(dorvtest::WaitForPixels(dpy_, paint,
                                      {{200, 60, kBlack}, {201, 60, kWhite}, {200, 61, kWhite}}));
}

TEST_F(ToolboxRun, LineWidthPromptRefusesTextThatIsNoNumber) {
  Start({"-popped"});
  ASSERT_NE(Canvas(400), 0u);
  // "select", the last row of "line", opens the prompt.
  ChooseMenuEntry(toolbox_, "line", "lineMenu", true);
  Window text = 0;
  ASSERT_TRUE(WaitFor([&] {
    text = dorvtest::EditresFindWindow(dpy_, toolbox_, "linewidth.popup-dialog-form.text",
                                       std::chrono::seconds(2));
    return Viewable(dpy_, text);
  })) <<
      [&] {
        std::vector<dorvtest::EditresWidget> tree;
        dorvtest::EditresGetTree(dpy_, toolbox_, &tree);
        return dorvtest::EditresDump(tree);
      }();
  int rx, ry;
  dorvtest::RootPosition(dpy_, text, 5, 5, &rx, &ry);
  dorvtest::MovePointer(dpy_, rx, ry);
  ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
  dorvtest::TypeKey(dpy_, "BackSpace");
  dorvtest::TypeText(dpy_, "7x");
  dorvtest::TypeKey(dpy_, "Return");
  Window ok = 0;
  ASSERT_TRUE(WaitFor([&] {
    ok = dorvtest::EditresFindWindow(dpy_, toolbox_, "alert..ok", std::chrono::seconds(2));
    return Viewable(dpy_, ok);
  })) << "\"7x\" is refused with the width alert";
  dorvtest::ClickIn(dpy_, ok, 5, 5);
  Sync(toolbox_);
  EXPECT_EQ(proc_->out().find("is now 7"), std::string::npos);
  EXPECT_TRUE(proc_->running());
}

class CanvasE2E : public ScratchRun {};

TEST_F(CanvasE2E, ImageArgumentOpensTitledCanvas) {
  const std::string path = dir_ + "/halves.ppm";
  {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fprintf(f, "P6\n100 70\n255\n");
    for (int y = 0; y < 70; y++)
      for (int x = 0; x < 100; x++) {
        const unsigned char red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
        fwrite(x < 50 ? red : blue, 1, 3, f);
      }
    fclose(f);
  }
  StartDorv({path});
  Window canvas = dorvtest::WaitForWindow(dpy_, path);
  ASSERT_NE(canvas, 0u) << proc_->out() << proc_->err();
  char* icon = nullptr;
  ASSERT_TRUE(XGetIconName(dpy_, canvas, &icon));
  EXPECT_STREQ(icon, "halves.ppm");
  XFree(icon);
  Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas, "paint");
  ASSERT_NE(paint, 0u);
  EXPECT_TRUE(dorvtest::WaitForPixels(dpy_, paint, {{10, 10, 0xff0000}, {90, 60, 0x0000ff}}));
}

TEST_F(ToolboxRun, OptionMenuOnTheRightButtonAndDoubleClickPrompt) {
  Start({});
  // Button 3 on a toggle pops up its option menu.
  Window pencil = Widget(toolbox_, "box.pencil");
  ASSERT_NE(pencil, 0u);
  int rx, ry;
  dorvtest::RootPosition(dpy_, pencil, 20, 20, &rx, &ry);
  dorvtest::MovePointer(dpy_, rx, ry);
  dorvtest::ButtonDown(dpy_, 3);
  Window menu = 0;
  EXPECT_TRUE(WaitFor([&] {
    menu =
        dorvtest::EditresFindWindow(dpy_, toolbox_, "pencil.popup-menu", std::chrono::seconds(2));
    return Viewable(dpy_, menu);
  }));
  dorvtest::ButtonUp(dpy_, 3);
  EXPECT_TRUE(WaitFor([&] { return !Viewable(dpy_, menu); }));

  // A double click on the gradient fill's toggle opens its parameters.
  Window tfill = Widget(toolbox_, "box.tfill");
  ASSERT_NE(tfill, 0u);
  dorvtest::RootPosition(dpy_, tfill, 20, 20, &rx, &ry);
  dorvtest::MovePointer(dpy_, rx, ry);
  dorvtest::ButtonDown(dpy_, 1);
  dorvtest::ButtonUp(dpy_, 1);
  dorvtest::ButtonDown(dpy_, 1);
  dorvtest::ButtonUp(dpy_, 1);
  Window prompt = 0;
  EXPECT_TRUE(WaitFor([&] {
    prompt = dorvtest::EditresFindWindow(dpy_, toolbox_, "tfillparams", std::chrono::seconds(2));
    return Viewable(dpy_, prompt);
  }));
}
