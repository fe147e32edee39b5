// The colour-range dialog's three sliders in the real program take their
// length from the resources: the built-in fallbacks, a user's own value,
// or the row's own length when no resource names one.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Editres.h"
#include "XServer.h"

namespace {

// Runs the program once per resource setup, opens its colour-range dialog by a real click and
// measures the slider windows on the X server. The fixture owns a scratch directory, the running
// program and a display connection. The directory lasts for the whole test, while the program and
// connection are replaced for each case.
class RangeSliderRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/dorv-range-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    Stop();
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }
  // Tolerates members that are still null, so it can run before the first launch and again from
  // TearDown.
  void Stop() {
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    proc_.reset();
  }

  std::string dir_;
  std::unique_ptr<dorvtest::DorvProcess> proc_;
  Display* dpy_ = nullptr;
};

TEST_F(RangeSliderRun, SliderLengthComesFromTheResources) {
  // An application resource file replaces the fallbacks altogether; this
  // one names the dialog's title only.
  const std::string appDefaults = dir_ + "/Zembra";
  // The temporary stream closes at the end of this statement, so the file is complete before any
  // launch reads it.
  std::ofstream(appDefaults) << "Zembra*chroma.title: Range Selection\n";
  struct Case {
    const char* name;
    std::vector<std::string> args, env;
    unsigned length;
  } cases[] = {
      {"the built-in fallbacks", {}, {}, 170},
      {"a user's resource", {"-xrm", "Zembra*chroma*varianceBar.length: 90"}, {}, 90},
      {"no resource names it", {}, {"XFILESEARCHPATH=" + appDefaults}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stop();
    std::vector<std::string> args = {"-nowarn", "-popped", "-rcFile",
                                     dorvtest::WriteDefaultPalette(dir_)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    proc_ = std::make_unique<dorvtest::DorvProcess>(dorvtest::DefaultServer().name(), args, true,
                                                    c.env);
    dpy_ = dorvtest::DefaultServer().open();
    ASSERT_NE(dpy_, nullptr);
    // Xlib's default handler would exit the test process on an error such as a vanished window.
    XSetErrorHandler(dorvtest::IgnoreXError);
    Window canvas = dorvtest::WaitForWindow(dpy_, "Dorv");
    ASSERT_NE(canvas, 0u);
    XMoveWindow(dpy_, canvas, 500, 0);
    XRaiseWindow(dpy_, canvas);
    Window button = dorvtest::EditresWaitForWidget(dpy_, canvas, "select/fill\ncolor range");
    ASSERT_NE(button, 0u);
    dorvtest::ClickIn(dpy_, button, 5, 5);
    Window dialog = dorvtest::WaitForWindow(dpy_, "Range Selection");
    ASSERT_NE(dialog, 0u);

    std::vector<dorvtest::EditresWidget> tree;
    ASSERT_TRUE(dorvtest::EditresGetTree(dpy_, dialog, &tree));
    std::vector<Window> bars;
    // Editres reports 0 for an unrealized widget and 2 for a windowless object, neither of which
    // XGetGeometry could measure.
    for (const auto& w : tree)
      if (w.name == "varianceBar" && w.window > 2) bars.push_back(w.window);
    ASSERT_EQ(bars.size(), 3u) << dorvtest::EditresDump(tree);
    for (Window bar : bars) {
      Window root;
      int x, y;
      unsigned width, height, border, depth;
      ASSERT_TRUE(XGetGeometry(dpy_, bar, &root, &x, &y, &width, &height, &border, &depth));
      // XGetGeometry's width leaves out the border, so it compares directly with the length
      // resource.
      EXPECT_EQ(width, c.length);
      EXPECT_LT(height, width) << "a horizontal bar";
    }
    // The length keeps the shots apart, as in range-sliders-170.png and range-sliders-90.png.
    if (const char* d = getenv("DORV_SCREENSHOT_DIR"))
      dorvtest::Screenshot(dpy_, dialog,
                           std::string(d) + "/range-sliders-" + std::to_string(c.length) + ".png");
  }
}

}  // namespace
