// The colour picker on real servers: the wheel's pixels at known angles on
// TrueColor and PseudoColor, clicks on the wheel, sliders and fields
// staying in step, and the change procedure.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Scrollbar.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "PaletteTestEnv.h"
#include "dialogs/ColorPicker.h"
#include "dialogs/SliderRow.h"
#include "image/Image.h"
#include "image/Palette.h"

using palettetest::Env;
using palettetest::XEnv;

namespace {

// For a person to look at: DORV_SCREENSHOT_DIR=/some/dir.
void MaybeScreenshot(Display* dpy, Window w, const char* name) {
  if (const char* dir = getenv("DORV_SCREENSHOT_DIR"))
    dorvtest::Screenshot(dpy, w, std::string(dir) + "/" + name + ".png");
}

void PumpEnv(XEnv& e, int rounds = 4) {
  for (int i = 0; i < rounds; i++) {
    XSync(e.dpy, False);
    while (XtAppPending(e.app)) XtAppProcessEvent(e.app, XtIMAll);
  }
}

bool PumpUntil(XEnv& e, const std::function<bool()>& cond) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    PumpEnv(e, 1);
    if (cond()) return true;
    dorvtest::AwaitInput(e.dpy, std::chrono::milliseconds(5));
  }
  return cond();
}

std::string TextOf(Widget text) {
  String s = nullptr;
  XtVaGetValues(text, XtNstring, &s, nullptr);
  return s ? s : "";
}

void Type(Widget text, const char* s) {
  XtVaSetValues(text, XtNstring, s, nullptr);
  XtCallActionProc(text, "color-text-ok", nullptr, nullptr, 0);
}

void Jump(Widget bar, float pos) {
  XawScrollbarSetThumb(bar, pos, -1);
  XtCallCallbacks(bar, XtNjumpProc, &pos);
}

// A picker in a shell of its own on a fresh palette of the environment.
struct PickerShell {
  XEnv& e;
  Widget shell = nullptr;
  ColorPalette* palette = nullptr;
  Widget form = nullptr;
  ColorPicker* p = nullptr;
  bool exposed = false;

  static void OnExpose(Widget, XtPointer self, XEvent* ev, Boolean*) {
    if (ev->type == Expose) static_cast<PickerShell*>(self)->exposed = true;
  }

  PickerShell(XEnv& env, Pixel* pixel = nullptr, int x = 20) : e(env) {
    // Sized by its content: a 10 x 10 shell would clip the wheel.
    shell = XtVaCreatePopupShell("canvas", topLevelShellWidgetClass, e.shell, XtNx, x, XtNy, 20,
                                 nullptr);
    palette = PaletteNewPrivate(shell);
    XtVaSetValues(shell, XtNcolormap, palette->colormap, nullptr);
    Widget outer = XtCreateManagedWidget("form", formWidgetClass, shell, nullptr, 0);
    form = ColorPickerCreateOnPalette(outer, palette, pixel);
    p = ColorPickerOf(form);
    XtAddEventHandler(p->wheel, ExposureMask, False, OnExpose, this);
    XtPopup(shell, XtGrabNone);
    EXPECT_TRUE(PumpUntil(e, [this] { return exposed; }));
    PumpEnv(e);
  }
  ~PickerShell() {
    XtDestroyWidget(shell);
    PumpEnv(e);
    PaletteFree(palette);
  }
  unsigned long WheelRgb(int x, int y) {
    unsigned char rgb[3];
    palettetest::ReadBack(e.dpy, XtWindow(p->wheel), palette->colormap, x, y, rgb);
    return static_cast<unsigned long>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
  }
  void ClickWheel(int x, int y) {
    int rx, ry;
    Window child;
    XTranslateCoordinates(e.dpy, XtWindow(p->wheel), DefaultRootWindow(e.dpy), x, y, &rx, &ry,
                          &child);
    XWarpPointer(e.dpy, None, DefaultRootWindow(e.dpy), 0, 0, 0, 0, rx, ry);
    XButtonEvent b{};
    // Sent straight to the wheel: the test servers have no window manager
    // to keep other windows from covering it.
    b.type = ButtonPress;
    b.display = e.dpy;
    b.window = XtWindow(p->wheel);
    b.x = x, b.y = y, b.x_root = rx, b.y_root = ry;
    b.button = Button1;
    b.same_screen = True;
    XEvent ev;
    ev.xbutton = b;
    XtDispatchEvent(&ev);
    PumpEnv(e);
  }
};

int Dist(unsigned long a, unsigned long b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) {
    int x = static_cast<int>((a >> s) & 255) - static_cast<int>((b >> s) & 255);
    d = std::max(d, x < 0 ? -x : x);
  }
  return d;
}

struct WheelCase {
  int x, y;
  unsigned long rgb;
};
// Window points of the 120 x 120 wheel: the disc of radius 50 about
// (60, 60), red up, hue growing counter-clockwise.
const WheelCase wheelCases[] = {
    {60, 11, 0xFF0000},   // up, near the rim: hue 0
    {11, 60, 0x80FF00},   // left: hue 90
    {60, 109, 0x00FFFF},  // down: hue 180
    {109, 60, 0x7F00FF},  // right: hue 270
    {15, 15, 0xFFFFFF},   // outside the disc: the background (white)
    {3, 60, 0xFFFFFF},    // the ring around the square
};

TEST(ColorPickerX, TrueColorWheelShowsHuesAtKnownAngles) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  PickerShell s(e);
  ASSERT_FALSE(s.palette->indexedPixels);
  for (const WheelCase& c : wheelCases)
    EXPECT_LE(Dist(s.WheelRgb(c.x, c.y), c.rgb), 6)
        << c.x << "," << c.y << " 0x" << std::hex << s.WheelRgb(c.x, c.y);
  s.ClickWheel(30, 40);
  MaybeScreenshot(e.dpy, XtWindow(s.shell), "colorpicker");
  s.ClickWheel(60, 60);
  // The starting cursor (white, saturation 0) is drawn black at the centre.
  EXPECT_EQ(s.WheelRgb(57, 60), 0x000000u);
}

TEST(ColorPickerX, PseudoColorWheelUsesTheSharedSixtyFourColours) {
  XEnv& e = Env(8);
  ASSERT_NE(e.dpy, nullptr);
  PickerShell s(e);
  ASSERT_TRUE(s.palette->indexedPixels);
  ASSERT_NE(colorWheelImage, nullptr);
  EXPECT_LE(colorWheelImage->mapSize, COLOR_WHEEL_COLORS);
  RasterImage* cached = colorWheelImage;
  // Reduced colours: near, not exact.
  for (const WheelCase& c : wheelCases)
    EXPECT_LE(Dist(s.WheelRgb(c.x, c.y), c.rgb), 48)
        << c.x << "," << c.y << " 0x" << std::hex << s.WheelRgb(c.x, c.y);
  PickerShell second(e, nullptr, 150);
  EXPECT_EQ(colorWheelImage, cached);
  EXPECT_EQ(second.WheelRgb(60, 11), s.WheelRgb(60, 11));
}

TEST(ColorPickerX, ClicksOnTheWheelSetHueSaturationAndCursor) {
  XEnv& e = Env(24);
  PickerShell s(e);
  ColorPicker* p = s.p;
  // 80 pixels left of the centre: beyond the rim, held on it.
  s.ClickWheel(60 - 80, 60);
  EXPECT_NEAR(p->hue, 90, 1e-3);
  EXPECT_FLOAT_EQ(p->saturation, 1);
  EXPECT_EQ(p->cursorDx, 50);
  EXPECT_EQ(p->cursorDy, 0);
  EXPECT_EQ(TextOf(p->redEntry), "127");
  EXPECT_EQ(TextOf(p->greenEntry), "255");
  EXPECT_EQ(TextOf(p->blueEntry), "0");
  EXPECT_EQ(TextOf(p->valueEntry), "1.000");
  // The cursor sits on the rim now, not at the centre.
  EXPECT_EQ(s.WheelRgb(10 - 3, 60), 0x000000u);
  EXPECT_NE(s.WheelRgb(57, 60), 0x000000u);
  // Straight down, half way out.
  s.ClickWheel(60, 85);
  EXPECT_NEAR(p->hue, 180, 1e-3);
  EXPECT_NEAR(p->saturation, 0.5, 1e-6);
  EXPECT_EQ(p->cursorDy, -25);
  EXPECT_EQ(TextOf(p->redEntry), "127");
  EXPECT_EQ(TextOf(p->greenEntry), "255");
  EXPECT_EQ(TextOf(p->blueEntry), "255");
  // The centre: grey of the current value.
  Jump(p->valueScroll, 0.5f);
  s.ClickWheel(60, 60);
  EXPECT_EQ(p->hue, 0);
  EXPECT_EQ(p->saturation, 0);
  EXPECT_EQ(p->cursorDx, 0);
  EXPECT_EQ(p->cursorDy, 0);
  EXPECT_EQ(TextOf(p->redEntry), "127");
  EXPECT_EQ(TextOf(p->blueEntry), "127");
}

TEST(ColorPickerX, SlidersAndFieldsStayInStep) {
  XEnv& e = Env(24);
  PickerShell s(e);
  ColorPicker* p = s.p;
  auto thumb = [](Widget bar) { return SliderShownValue(bar); };
  // Red slider to the middle: red 127, the rest derived from RGB.
  Jump(p->redScroll, 0.5f);
  EXPECT_EQ(TextOf(p->redEntry), "127");
  EXPECT_EQ(TextOf(p->greenEntry), "255");
  EXPECT_TRUE(p->rgbChanged);
  EXPECT_NEAR(p->hue, 180, 1e-3);
  EXPECT_NEAR(p->saturation, 0.5, 1e-6);
  EXPECT_EQ(p->cursorDy, -25);  // the cursor follows RGB changes
  // Value slider: RGB from HSV, cursor unchanged.
  Jump(p->valueScroll, 0.25f);
  EXPECT_FALSE(p->rgbChanged);
  EXPECT_EQ(TextOf(p->valueEntry), "0.250");
  EXPECT_EQ(TextOf(p->greenEntry), "63");
  EXPECT_NEAR(thumb(p->greenScroll), 0.25, 1e-6);
  EXPECT_EQ(p->cursorDy, -25);

  // Typed channels: clamped and rewritten.
  Type(p->redEntry, "300");
  EXPECT_EQ(TextOf(p->redEntry), "255");
  EXPECT_FLOAT_EQ(p->red, 1);
  EXPECT_NEAR(thumb(p->redScroll), 1, 1e-6);
  Type(p->redEntry, "-4");
  EXPECT_EQ(TextOf(p->redEntry), "0");
  EXPECT_FLOAT_EQ(p->red, 0);
  // Something that is no number puts the field back.
  Type(p->greenEntry, "abc");
  EXPECT_EQ(TextOf(p->greenEntry), "63");
  EXPECT_NEAR(p->green, 0.25, 1e-6);
  Type(p->blueEntry, "99999999999999999999");
  EXPECT_EQ(TextOf(p->blueEntry), "255");

  // Typed value on white: grey 0.5 everywhere.
  Type(p->redEntry, "255");
  Type(p->greenEntry, "255");
  EXPECT_EQ(TextOf(p->valueEntry), "1.000");
  Type(p->valueEntry, "0.5");
  EXPECT_FLOAT_EQ(p->red, 0.5f);
  EXPECT_FLOAT_EQ(p->green, 0.5f);
  EXPECT_FLOAT_EQ(p->blue, 0.5f);
  EXPECT_EQ(TextOf(p->redEntry), "127");
  EXPECT_EQ(TextOf(p->greenEntry), "127");
  EXPECT_EQ(TextOf(p->blueEntry), "127");
  EXPECT_NEAR(thumb(p->valueScroll), 0.5, 1e-6);
  // A value beyond 1 is held at 1 (no channel above full scale).
  Type(p->valueEntry, "7");
  EXPECT_EQ(TextOf(p->valueEntry), "1.000");
  EXPECT_FLOAT_EQ(p->red, 1);
  Type(p->valueEntry, "nan");
  EXPECT_EQ(TextOf(p->valueEntry), "1.000");
}

TEST(ColorPickerX, ThumbsStayInsideTheTroughAtEitherEnd) {
  XEnv& e = Env(24);
  PickerShell s(e);  // white: all four sliders at full scale
  ColorPicker* p = s.p;
  struct Row {
    Widget bar, text;
    const char *empty, *full;
  };
  const Row rows[] = {{p->valueScroll, p->valueEntry, "0.000", "1.000"},
                      {p->redScroll, p->redEntry, "0", "255"},
                      {p->greenScroll, p->greenEntry, "0", "255"},
                      {p->blueScroll, p->blueEntry, "0", "255"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(XtName(XtParent(XtParent(r.bar))) + std::string(" ") + TextOf(r.text));
    Dimension width = 0;
    XtVaGetValues(r.bar, XtNwidth, &width, nullptr);
    int first = -1, last = -1;
    ASSERT_TRUE(palettetest::ThumbColumns(e.dpy, r.bar, &first, &last)) << "no thumb on white";
    EXPECT_GE(last, width - 3) << "the thumb ends at the trough's end";
    EXPECT_GT(first, width / 2);

    // Button 2 at either end of the bar, with the real pointer.
    palettetest::JumpWithPointer(e.dpy, r.bar, 0);
    ASSERT_TRUE(PumpUntil(e, [&] { return TextOf(r.text) == r.empty; })) << TextOf(r.text);
    ASSERT_TRUE(palettetest::ThumbColumns(e.dpy, r.bar, &first, &last));
    EXPECT_LE(first, 2);
    // Dragged past the end, as a user pulls it to the top of the scale.
    palettetest::JumpWithPointer(e.dpy, r.bar, width - 5, 40);
    ASSERT_TRUE(PumpUntil(e, [&] { return TextOf(r.text) == r.full; })) << TextOf(r.text);
    ASSERT_TRUE(palettetest::ThumbColumns(e.dpy, r.bar, &first, &last)) << "no thumb at 1.0";
    EXPECT_GE(last, width - 3);
    EXPECT_LT(last, static_cast<int>(width));
  }
  MaybeScreenshot(e.dpy, XtWindow(s.shell), "colorpicker-full");
}

struct ChangeLog {
  int calls = 0;
  Pixel last = 0;
  Widget form = nullptr;
  bool reenter = false;
};

void LogChange(Widget form, XtPointer client, Pixel pixel) {
  ChangeLog* log = static_cast<ChangeLog*>(client);
  log->calls++;
  log->last = pixel;
  if (log->reenter) {
    XColor black{};
    ColorPickerSetColor(form, &black);  // ignored while the procedure runs
    ColorPickerSetPixel(form, 0);
  }
}

TEST(ColorPickerX, ChangeProcedureSeesEveryChangeButNotRepeats) {
  XEnv& e = Env(24);
  Pixel own = 0x123456;
  PickerShell s(e, &own);
  ColorPicker* p = s.p;
  ChangeLog log;
  log.reenter = true;
  ColorPickerSetChangeProc(s.form, LogChange, &log);
  ColorPickerSetChangeProc(s.shell, nullptr, nullptr);  // not a picker: ignored
  EXPECT_EQ(p->changeProc, LogChange);

  Type(p->valueEntry, "1.000");  // the value shown: nothing happens
  EXPECT_EQ(log.calls, 0);
  Type(p->redEntry, "255");
  EXPECT_EQ(log.calls, 0);

  XColor c{};
  c.red = 0x8000, c.green = 0x4000, c.blue = 0xFF00;
  ColorPickerSetColor(s.form, &c);
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.last, 0x8040FFu);  // the re-entrant calls changed nothing
  EXPECT_EQ(TextOf(p->redEntry), "128");
  Pixel view = 0;
  XtVaGetValues(p->view, XtNbackground, &view, nullptr);
  EXPECT_EQ(view, 0x8040FFu);

  // The own pixel is the given one, not the preview's.
  EXPECT_EQ(ColorPickerGetPixel(s.form), own);
  XColor* got = ColorPickerGetColor(s.form);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->pixel, own);
  EXPECT_EQ(got->red, static_cast<unsigned short>(128 / 255.0f * 65535));
  EXPECT_EQ(got->blue, 0xFFFF);
  EXPECT_EQ(ColorPickerGetColor(s.shell), nullptr);
  EXPECT_EQ(ColorPickerGetPixel(s.shell), 0u);

  // A pixel of the colormap: its colour, and it becomes the own pixel.
  ColorPickerSetPixel(s.form, 0x00FF00);
  EXPECT_EQ(log.calls, 2);
  EXPECT_EQ(ColorPickerGetPixel(s.form), 0x00FF00u);
  EXPECT_EQ(TextOf(p->greenEntry), "255");
  EXPECT_EQ(TextOf(p->redEntry), "0");
  EXPECT_NEAR(p->hue, 120, 1e-3);
}

TEST(ColorPickerX, PrivateCellIsWhiteAndFreedWithTheForm) {
  XEnv& e = Env(8);
  ASSERT_NE(e.dpy, nullptr);
  // The default colormap has free cells; the picker takes one.
  Widget shell = palettetest::ShellOn(e);
  ColorPalette* palette = PaletteDefaultMap(shell);
  Widget outer = XtCreateManagedWidget("form", formWidgetClass, shell, nullptr, 0);
  Widget form = ColorPickerCreateOnPalette(outer, palette, nullptr);
  ColorPicker* p = ColorPickerOf(form);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->ownsCell);
  XColor q;
  q.pixel = p->pixel;
  XQueryColor(e.dpy, palette->colormap, &q);
  EXPECT_EQ(q.red, 0xFFFF);
  EXPECT_EQ(q.blue, 0xFFFF);
  XtDestroyWidget(shell);
  PumpEnv(e);
  EXPECT_EQ(ColorPickerOf(form), nullptr);
  // The freed cell can be had again.
  unsigned long planes;
  Pixel cells[256];
  int got = 0;
  while (got < 256 && XAllocColorCells(e.dpy, palette->colormap, False, &planes, 0, &cells[got], 1))
    got++;
  bool found = false;
  for (int i = 0; i < got; i++) found = found || cells[i] == q.pixel;
  EXPECT_TRUE(found);
  XFreeColors(e.dpy, palette->colormap, cells, got, 0);
}

}  // namespace
