// The pot rack of a canvas in the real program: the pots come from the
// "-rcFile" file, and clicking a pot sets the colour the pencil draws.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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

// The two toggle windows of one pot, as Pots() finds them in the widget tree. A window left at 0
// means that no such child was listed.
struct PotWindows {
  Window primary = 0, secondary = 0;
  std::string kind;  // "solid" or "pattern"
};

class PotRackRun : public ScratchRun {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before a program is started on it.
    std::ofstream(path) << text;
    return path;
  }
  void Start(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-popped"};
    args.insert(args.end(), extra.begin(), extra.end());
    StartDorv(args);
    // A fatal assertion inside StartDorv leaves only StartDorv, so its failure has to be looked
    // for here before dpy_ is used.
    if (HasFatalFailure()) return;
    canvas_ = dorvtest::WaitForWindow(dpy_, "Dorv");
    ASSERT_NE(canvas_, 0u);
    XMoveWindow(dpy_, canvas_, 400, 0);
    XRaiseWindow(dpy_, canvas_);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  }
  // The pots in rack order, each with its two toggle windows.
  std::vector<PotWindows> Pots() {
    std::vector<dorvtest::EditresWidget> tree;
    std::vector<PotWindows> pots;
    if (!dorvtest::EditresGetTree(dpy_, canvas_, &tree)) return pots;
    for (size_t i = 0; i < tree.size(); i++) {
      const auto& w = tree[i];
      if (w.name != "dualToggle") continue;
      PotWindows p;
      for (size_t j = i + 1; j < tree.size(); j++) {
        const auto& t = tree[j];
        // A widget's ids run from the top of the tree down to itself, so a direct child has one id
        // more and the pot's own id just before its last. For a pot with ids 1, 5, 9, the widget
        // 1, 5, 9, 12 is a child; 1, 5, 9, 12, 3 is too deep and 1, 5, 8, 12 belongs to another
        // parent.
        if (t.ids.size() != w.ids.size() + 1 || t.ids[w.ids.size() - 1] != w.ids.back()) continue;
        // The first child listed becomes the primary toggle and the next the secondary, so the
        // result rests on the order of the tree. The kind is taken from the children's name.
        p.kind = t.name;
        (p.primary ? p.secondary : p.primary) = t.window;
      }
      pots.push_back(p);
    }
    return pots;
  }
  // A point of the primary toggle that the secondary one does not cover.
  bool PrimaryPoint(const PotWindows& p, int* rx, int* ry) {
    Window root;
    int px, py, sx, sy;
    unsigned pw, ph, pb, sw, sh, sb, d;
    XGetGeometry(dpy_, p.primary, &root, &px, &py, &pw, &ph, &pb, &d);
    XGetGeometry(dpy_, p.secondary, &root, &sx, &sy, &sw, &sh, &sb, &d);
    for (int y = static_cast<int>(ph) - 1; y >= 0; y--)
      for (int x = static_cast<int>(pw) - 1; x >= 0; x--) {
        // XGetGeometry gives the outer corner of a window relative to its parent, so the border is
        // added to reach the inside. A primary at 2 with border 1 has its column 19 at 22; a
        // secondary at 10, 10 wide with border 1, covers 10 to 21 and leaves that column free.
        int ax = px + static_cast<int>(pb) + x, ay = py + static_cast<int>(pb) + y;
        bool covered = ax >= sx && ax < sx + static_cast<int>(sw + 2 * sb) && ay >= sy &&
                       ay < sy + static_cast<int>(sh + 2 * sb);
        if (!covered) {
          dorvtest::RootPosition(dpy_, p.primary, x, y, rx, ry);
          return true;
        }
      }
    return false;
  }
  // The middle of a toggle shows its swatch once it has been drawn.
  bool SwatchIs(Window toggle, unsigned long rgb) {
    return WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, toggle, 8, 8) == rgb; },
                   std::chrono::seconds(5));
  }
  // The file menu: save, saveas, saveregion, saveconfig, loadconfig, close.
  void FileMenu(int row) {
    Window b = dorvtest::EditresWaitForWidget(dpy_, canvas_, "file");
    ASSERT_NE(b, 0u);
    // The menu has six rows of equal height, counted from 0, and this is the middle of one. Row 3
    // of a menu 120 high gives 7 * 120 / 12 = 70, halfway between 60 and 80.
    auto rowY = [&](int h) { return (2 * row + 1) * h / 12; };
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, canvas_, b, "fileMenu", rowY));
  }
  // Replaces the file browser's initial name with path and confirms.
  void BrowseTo(const std::string& path, size_t initialLength) {
    Window name = 0;
    // One browser per type: the one showing is the one just opened.
    const std::string tail = "filebrowser.form.broswer.name";
    // Several browsers can share this path ending, so the window must be viewable too. The tree is
    // fetched anew on each try, because the browser may not be up yet.
    ASSERT_TRUE(WaitFor([&] {
      std::vector<dorvtest::EditresWidget> tree;
      dorvtest::EditresGetTree(dpy_, canvas_, &tree);
      for (const auto& w : tree)
        if (w.path.size() >= tail.size() &&
            w.path.compare(w.path.size() - tail.size(), tail.size(), tail) == 0 &&
            dorvtest::Viewable(dpy_, w.window))
          name = w.window;
      return name != 0;
    }));
    // The click far to the right puts the caret behind the initial name, so that the BackSpaces
    // remove it. initialLength must cover the whole name, or its first letters would stay in front
    // of path.
    dorvtest::ClickIn(dpy_, name, 240, 5);
    for (size_t i = 0; i < initialLength; i++) dorvtest::TypeKey(dpy_, "BackSpace");
    dorvtest::TypeText(dpy_, path + "\n");
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  }
  void Stroke(Window paint, int x0, int y0, int x1, int y1) {
    int rx0, ry0, rx1, ry1;
    dorvtest::RootPosition(dpy_, paint, x0, y0, &rx0, &ry0);
    dorvtest::RootPosition(dpy_, paint, x1, y1, &rx1, &ry1);
    dorvtest::Drag(dpy_, rx0, ry0, rx1, ry1, 1, 12);
    // Returns once the program has answered, so a later click on a pot can't overtake the stroke.
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
  }

  Window canvas_ = 0;
};

}  // namespace

TEST_F(PotRackRun, PotsComeFromTheRcFileAndSetThePencilColour) {
  // Red three times over gives one pot; the 1 x 1 pattern becomes a solid.
  std::string rc = Write("palette",
                         "reset\n"
                         "solid red\n"
                         "solid #0000ff\n"
                         "solid red\n"
                         "solid #ff0000\n"
                         "solid no-such-colour-name\n"
                         "pattern BeginData\nP1\n2 2\n1 0\n0 1\nEndData\n"
                         "pattern BeginData\nP3\n1 1\n255\n0 255 0\nEndData\n");
  Start({"-rcFile", rc});
  std::vector<PotWindows> pots;
  ASSERT_TRUE(WaitFor([&] {
    pots = Pots();
    // Eight lines follow the reset and four pots remain: red, blue, the 2 x 2 pattern and green.
    // The two repeats of red and the unknown colour name add nothing.
    return pots.size() == 4;
  })) << pots.size()
      << " pots";
  EXPECT_EQ(pots[0].kind, "solid");
  EXPECT_EQ(pots[1].kind, "solid");
  EXPECT_EQ(pots[2].kind, "pattern");
  EXPECT_EQ(pots[3].kind, "solid");
  for (const auto& p : pots) {
    EXPECT_NE(p.primary, 0u);
    EXPECT_NE(p.secondary, 0u);
  }
  EXPECT_TRUE(SwatchIs(pots[0].primary, 0xff0000))
      << std::hex << dorvtest::ReadPixelRGB(dpy_, pots[0].primary, 8, 8);
  EXPECT_TRUE(SwatchIs(pots[1].primary, 0x0000ff))
      << std::hex << dorvtest::ReadPixelRGB(dpy_, pots[1].primary, 8, 8);
  EXPECT_TRUE(SwatchIs(pots[3].primary, 0x00ff00))
      << std::hex << dorvtest::ReadPixelRGB(dpy_, pots[3].primary, 8, 8);

  Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas_, "paint");
  ASSERT_NE(paint, 0u);
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));

  // The first pot is current from the start.
  Stroke(paint, 20, 40, 80, 40);
  // The point lies midway along the stroke from 20 to 80, away from its ends.
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint, 50, 40) == 0xff0000; }));

  int rx, ry;
  // The secondary toggle may lie over part of the primary, and a click there would reach the wrong
  // one, so a free point is looked up first.
  ASSERT_TRUE(PrimaryPoint(pots[1], &rx, &ry));
  dorvtest::Click(dpy_, rx, ry);
  // The pot's click must be dealt with before the stroke starts, or the line could still be drawn
  // in the old colour.
  ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  Stroke(paint, 20, 60, 80, 60);
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint, 50, 60) == 0x0000ff; }));
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 50, 40), 0xff0000u) << "the first stroke stays";

  ASSERT_TRUE(PrimaryPoint(pots[3], &rx, &ry));
  dorvtest::Click(dpy_, rx, ry);
  ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas_));
  Stroke(paint, 20, 80, 80, 80);
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint, 50, 80) == 0x00ff00; }));

  const char* shots = getenv("DORV_SCREENSHOT_DIR");
  dorvtest::Screenshot(dpy_, canvas_,
                       (shots ? std::string(shots) : ::testing::TempDir()) + "/rack-pencil.png");
}

TEST_F(PotRackRun, ADefaultPaletteFillsTheRack) {
  // A missing rc file means the built-in palette (and the empty home).
  Start({"-rcFile", dir_ + "/missing"});
  std::vector<PotWindows> pots;
  ASSERT_TRUE(WaitFor([&] {
    pots = Pots();
    // 19 solid pots and 41 patterns; the solids are counted apart below, so a shift between the
    // two kinds fails even when the sum is right.
    return pots.size() == 19 + 41;
  })) << pots.size()
      << " pots";
  int solids = 0;
  for (const auto& p : pots) solids += p.kind == "solid";
  EXPECT_EQ(solids, 19);
  EXPECT_TRUE(SwatchIs(pots[0].primary, 0x000000))
      << std::hex << dorvtest::ReadPixelRGB(dpy_, pots[0].primary, 8, 8);
  EXPECT_TRUE(SwatchIs(pots[2].primary, 0xff0000))
      << std::hex << dorvtest::ReadPixelRGB(dpy_, pots[2].primary, 8, 8);
  const char* shots = getenv("DORV_SCREENSHOT_DIR");
  dorvtest::Screenshot(dpy_, canvas_,
                       (shots ? std::string(shots) : ::testing::TempDir()) + "/rack-default.png");
}

TEST_F(PotRackRun, PaletteSaveThenLoadRoundTripsByteForByte) {
  std::string rc = Write("palette",
                         "solid #ff0000\nsolid #0000ff\nsolid #123456\n"
                         "pattern BeginData\nP1\n2 2\n1 0\n0 1\nEndData\n"
                         "pattern BeginData\nP3\n3 1\n255\n255 0 0 0 255 0 0 0 255\nEndData\n");
  Start({"-rcFile", rc});
  ASSERT_TRUE(WaitFor([&] { return Pots().size() == 5; }));

  const std::string saved = dir_ + "/saved";
  FileMenu(3);
  // sizeof counts the closing null of the literal, hence the -1: nine BackSpaces for "mypalette".
  BrowseTo(saved, sizeof "mypalette" - 1);
  std::string text;
  // The program writes the file in its own time, so the test reads until there is something in it
  // and keeps that text for the comparison at the end.
  ASSERT_TRUE(WaitFor([&] { return !(text = dorvtest::ReadFile(saved)).empty(); }))
      << proc_->out() << proc_->err();
  // rfind from position 0 can match only at the very start, so this checks the beginning of the
  // file and leaves the pattern data open.
  EXPECT_EQ(text.rfind("reset\n\nsolid #ff0000\nsolid #0000ff\nsolid #123456\n"
                       "pattern BeginData\n",
                       0),
            0u)
      << text;

  // Loading adds the file's pots after those in the rack.
  FileMenu(4);
  BrowseTo(saved, sizeof ".Dorvrc" - 1);
  std::vector<PotWindows> pots;
  // Five pots were there and five are loaded. The saved file starts with "reset" and repeats the
  // colours of the rack, yet the old pots are expected to stay and the repeats to get pots of
  // their own.
  ASSERT_TRUE(WaitFor([&] { return (pots = Pots()).size() == 10; })) << pots.size();

  // The saved file as the palette of a new run saves to the same bytes.
  XCloseDisplay(dpy_);
  // Start opens a new connection for the second run; until then no pointer to the closed one is
  // left behind.
  dpy_ = nullptr;
  proc_.reset();
  Start({"-rcFile", saved});
  ASSERT_TRUE(WaitFor([&] { return Pots().size() == 5; }));
  const std::string again = dir_ + "/again";
  FileMenu(3);
  BrowseTo(again, sizeof "mypalette" - 1);
  std::string second;
  ASSERT_TRUE(WaitFor([&] { return !(second = dorvtest::ReadFile(again)).empty(); }));
  // The first palette was written by hand, so only a save of the saved file can be compared byte
  // for byte.
  EXPECT_EQ(second, text);
}

TEST_F(PotRackRun, SwatchSizeComesFromTheResource) {
  std::string rc = Write("palette", "reset\nsolid red\n");
  struct Case {
    const char* value;
    unsigned swatch;
  };
  // Only 16 is taken as given. 3, 65 and the malformed "16x" are each expected to fall back to a
  // swatch of 12.
  for (Case c : {Case{"3", 12}, Case{"16", 16}, Case{"65", 12}, Case{"16x", 12}}) {
    SCOPED_TRACE(c.value);
    // The resource is handed over on the command line, so each value needs a program of its own,
    // and the previous run is ended first.
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    proc_.reset();
    Start({"-rcFile", rc, "-xrm", std::string("Zembra.patternsize: ") + c.value});
    std::vector<PotWindows> pots;
    ASSERT_TRUE(WaitFor([&] { return (pots = Pots()).size() == 1; }));
    // The primary toggle is 4 wider than the swatch.
    Window root;
    int x, y;
    unsigned w, h, b, d;
    XGetGeometry(dpy_, pots[0].primary, &root, &x, &y, &w, &h, &b, &d);
    // The width from XGetGeometry leaves out the border: 16 + 4 = 20 for the accepted value, 12 +
    // 4 = 16 for the others.
    EXPECT_EQ(w, c.swatch + 4);
  }
}
