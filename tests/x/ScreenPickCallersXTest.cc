// The colour picker's "match" button takes its colour from the screen.
#include "AppFixture.h"

#include <X11/Xaw/Form.h>

#include "dialogs/ColorPicker.h"
#include "image/Palette.h"

namespace {

// Moves onto 720,520 and clicks there, one step per timer.
struct Clicker {
  Display* ctl;
  XtAppContext app;
  int step;
  XtIntervalId id;
  static void Run(XtPointer c, XtIntervalId*) {
    Clicker* k = static_cast<Clicker*>(c);
    k->id = 0;
    switch (k->step++) {
      case 0:
        dorvtest::MovePointer(k->ctl, 720, 520);
        break;
      case 1:
        dorvtest::ButtonDown(k->ctl, 1);
        break;
      default:
        dorvtest::ButtonUp(k->ctl, 1);
        return;
    }
    k->id = XtAppAddTimeOut(k->app, 80, Run, c);
  }
};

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
  at.override_redirect = True;
  Window green = XCreateWindow(dpy, root, 700, 500, 40, 40, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixel | CWOverrideRedirect, &at);
  XMapRaised(dpy, green);
  XSync(dpy, False);
  Widget match = XtNameToWidget(form, "match");
  ASSERT_NE(match, nullptr);
  // The clicks must come while the pick's own loop runs.
  Clicker clicker{ctl, app, 0, 0};
  clicker.id = XtAppAddTimeOut(app, 80, Clicker::Run, &clicker);
  XtCallCallbacks(match, XtNcallback, nullptr);
  if (clicker.id) XtRemoveTimeOut(clicker.id);
  EXPECT_EQ(clicker.step, 3);
  ColorPicker* p = ColorPickerOf(form);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->red, 0.0f);
  EXPECT_FLOAT_EQ(p->green, 1.0f);
  EXPECT_FLOAT_EQ(p->blue, 0.0f);
  XDestroyWindow(dpy, green);
}

}  // namespace
