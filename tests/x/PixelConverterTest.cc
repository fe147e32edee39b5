/*
 * Exercises stringToPixelCallback on two servers: a depth-8 one, where a private palette owns the
 * colormap, and the depth-24 default one with its default colormap. Convert packs the arguments
 * for a direct call, and ServerRgb asks the server what a returned pixel really shows. The first
 * test also goes through Xt's own resource conversion, once the converter is registered. Env keeps
 * its connections between tests, so each test cleans up only the widgets and palettes it makes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "PaletteTestEnv.h"
#include "image/Palette.h"
#include "image/PixelConverter.h"

using palettetest::Env;
using palettetest::XEnv;

namespace {

// Calls the converter as the toolkit does, with (screen, colormap).
Boolean Convert(Display* dpy, Colormap cm, const char* name, Pixel* out) {
  Screen* scr = DefaultScreenOfDisplay(dpy);
  // Each argument holds the address of a value, not the value itself, so scr and cm must stay
  // alive until the call returns.
  XrmValue args[2];
  args[0].addr = reinterpret_cast<XPointer>(&scr);
  args[0].size = sizeof(Screen*);
  args[1].addr = reinterpret_cast<XPointer>(&cm);
  args[1].size = sizeof(Colormap);
  Cardinal n = 2;
  XrmValue from, to;
  from.addr = const_cast<XPointer>(name);
  // String sizes in Xt count the terminating NUL.
  from.size = static_cast<unsigned>(strlen(name)) + 1;
  to.addr = reinterpret_cast<XPointer>(out);
  to.size = sizeof(Pixel);
  return stringToPixelCallback(dpy, args, &n, &from, &to, nullptr);
}

void ServerRgb(Display* dpy, Colormap cm, Pixel px, int rgb[3]) {
  XColor q;
  q.pixel = px;
  XQueryColor(dpy, cm, &q);
  // XColor channels have 16 bits; the shift keeps the high byte, so 0xffff becomes 255.
  rgb[0] = q.red >> 8;
  rgb[1] = q.green >> 8;
  rgb[2] = q.blue >> 8;
}

}  // namespace

TEST(PixelConverter, PaletteColormapsShareThePicturesCells) {
  XEnv& e = Env(8);
  ASSERT_NE(e.dpy, nullptr);
  Widget shell = palettetest::ShellOn(e);
  ColorPalette* p = PaletteNewPrivate(shell);
  // The low bytes differ on purpose: "#123456" parses to 0x1200, 0x3400, 0x5600, so getting the
  // same cell shows that colours are matched by their high bytes.
  XColor used{};
  used.red = 0x12ab;
  used.green = 0x3400;
  used.blue = 0x56ff;
  Pixel cell = PalettePixelOf(p, &used);
  Pixel got = 0;
  ASSERT_TRUE(Convert(e.dpy, p->colormap, "#123456", &got));
  EXPECT_EQ(got, cell);

  int rgb[3];
  ASSERT_TRUE(Convert(e.dpy, p->colormap, "XtDefaultBackground", &got));
  ServerRgb(e.dpy, p->colormap, got, rgb);
  // No channel exceeds 255, so a sum of 765 proves all three are full.
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 255);
  ASSERT_TRUE(Convert(e.dpy, p->colormap, "XtDefaultForeground", &got));
  ServerRgb(e.dpy, p->colormap, got, rgb);
  EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
  // Only the exact names are replaced.
  EXPECT_FALSE(Convert(e.dpy, p->colormap, "xtdefaultbackground", &got));
  EXPECT_FALSE(Convert(e.dpy, p->colormap, "no such colour", &got));

  // A colour resource set on a widget of that colormap goes the same way.
  PixelConverterRegister();
  // Set in a call of its own, because Xt converts a typed argument against the widget's present
  // colormap, before applying that call's values.
  XtVaSetValues(shell, XtNcolormap, p->colormap, nullptr);
  XtVaSetValues(shell, XtVaTypedArg, XtNbackground, XtRString, "#123456", 8, nullptr);
  Pixel bg = 0;
  XtVaGetValues(shell, XtNbackground, &bg, nullptr);
  EXPECT_EQ(bg, cell);
  XtDestroyWidget(shell);
  PaletteFree(p);
}

TEST(PixelConverter, PlainColormapsAllocateDirectly) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  Colormap cm = DefaultColormap(e.dpy, 0);
  Pixel got = 0;
  ASSERT_TRUE(Convert(e.dpy, cm, "red", &got));
  EXPECT_EQ(got, 0xFF0000u);
  ASSERT_TRUE(Convert(e.dpy, cm, "rgb:00/80/ff", &got));
  EXPECT_EQ(got, 0x0080FFu);
  ASSERT_TRUE(Convert(e.dpy, cm, "XtDefaultBackground", &got));
  EXPECT_EQ(got, 0xFFFFFFu);
  EXPECT_FALSE(Convert(e.dpy, cm, "nosuchcolourname", &got));
}

TEST(PixelConverter, ArgumentCountAndDestination) {
  XEnv& e = Env(24);
  ASSERT_NE(e.dpy, nullptr);
  Colormap cm = DefaultColormap(e.dpy, 0);
  Screen* scr = DefaultScreenOfDisplay(e.dpy);
  XrmValue args[2] = {{sizeof(Screen*), reinterpret_cast<XPointer>(&scr)},
                      {sizeof(Colormap), reinterpret_cast<XPointer>(&cm)}};
  XrmValue from = {6, const_cast<char*>("black")};
  // The count alone makes this fail; the array still holds both arguments.
  Cardinal one = 1;
  // A null address asks the converter to supply the storage and fill in address and size.
  XrmValue to = {0, nullptr};
  EXPECT_FALSE(stringToPixelCallback(e.dpy, args, &one, &from, &to, nullptr));

  Cardinal two = 2;
  ASSERT_TRUE(stringToPixelCallback(e.dpy, args, &two, &from, &to, nullptr));
  ASSERT_NE(to.addr, nullptr);
  EXPECT_EQ(to.size, sizeof(Pixel));
  EXPECT_EQ(*reinterpret_cast<Pixel*>(to.addr), 0u);

  // Narrower than a Pixel, so storing one here would overrun it; the 7 must survive the refusal.
  unsigned short small = 7;
  XrmValue tiny = {sizeof small, reinterpret_cast<XPointer>(&small)};
  EXPECT_FALSE(stringToPixelCallback(e.dpy, args, &two, &from, &tiny, nullptr));
  EXPECT_EQ(tiny.size, sizeof small);
  EXPECT_EQ(small, 7);
}
