// The colour picker's "match" button takes its colour from the screen.
#include "AppFixture.h"
#include "ScreenClicker.h"

#include <X11/Xaw/Form.h>

#include "dialogs/ColorPicker.h"
#include "image/Palette.h"

namespace {

// Runs the picker's "match" callback while scripted input from a second connection clicks on a
// green window, then checks the colour the picker holds. The second connection, ctl, is opened by
// the test and closed in TearDown.
class ScreenPickCallers : public AppFixture {
 protected:
  void TearDown() override {
    if (ctl) XCloseDisplay(ctl);
  }
  Display* ctl = nullptr;
};

TEST_F(ScreenPickCallers, MatchTakesTheColourUnderThePointer) {
  ctl = XOpenDisplay(dorvtest::DefaultServer().name().c_str());
  ASSERT_NE(ctl, nullptr);
  ColorPalette* palette = PaletteDefaultMap(top);
  ASSERT_NE(palette, nullptr);
  Widget outer = XtCreateManagedWidget("form", formWidgetClass, top, nullptr, 0);
  Widget form = ColorPickerCreateOnPalette(outer, palette, nullptr);
  ASSERT_NE(form, nullptr);
  RealizeTop();
  Window root = DefaultRootWindow(dpy);
  XSetWindowAttributes at;
  at.background_pixel = 0x00ff00;  // depth 24 TrueColor
  // Override-redirect keeps a window manager from moving or framing the window, so it covers 700
  // to 739 by 500 to 539 and the click at (720, 520) hits its middle.
  at.override_redirect = True;
  Window green = XCreateWindow(dpy, root, 700, 500, 40, 40, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixel | CWOverrideRedirect, &at);
  XMapRaised(dpy, green);
  XSync(dpy, False);
  Widget match = XtNameToWidget(form, "match");
  ASSERT_NE(match, nullptr);
  // The clicks must come while the pick's own loop runs.
  ScreenClicker clicker(ctl, dpy, 720, 520);
  XtCallCallbacks(match, XtNcallback, nullptr);
  // Move, press and release.
  EXPECT_EQ(clicker.steps(), 3u);
  ColorPicker* p = ColorPickerOf(form);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->red, 0.0f);
  EXPECT_FLOAT_EQ(p->green, 1.0f);
  EXPECT_FLOAT_EQ(p->blue, 0.0f);
  XDestroyWindow(dpy, green);
}

}  // namespace
