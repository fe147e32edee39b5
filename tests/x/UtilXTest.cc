/*
 * Drives the application's X helpers against a live display: shell and root lookups, shared tile
 * and GC, client images, cursors and popup shells. Widgets hang from the fixture's `top` or from a
 * separate canvas shell, and the tests that read pixels realize `top` first. Results are judged by
 * what can be read back: pixels, geometry, resource values and the count of reported X errors. The
 * popup tests also depend on the shared appGlobals.visualInfo, which decides whose popups get a
 * visual of their own.
 */
#include <gtest/gtest.h>

#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>

#include "AppFixture.h"
#include "app/Util.h"

using UtilX = AppFixture;

TEST_F(UtilX, ShellAndRootLookups) {
  Widget form = XtCreateManagedWidget("form", formWidgetClass, top, nullptr, 0);
  Widget label = XtCreateManagedWidget("label", labelWidgetClass, form, nullptr, 0);
  // The count of 0 passed with this array means no arguments, so its unset entries carry no
  // meaning.
  Arg args[2];
  Widget popup =
      PopupShellCreate(const_cast<char*>("pop"), transientShellWidgetClass, label, args, 0);
  Widget inner = XtCreateManagedWidget("inner", labelWidgetClass, popup, nullptr, 0);
  EXPECT_EQ(WidgetShellOf(label), top);
  EXPECT_EQ(WidgetShellOf(top), top);
  // The shell lookup stops at the nearest shell, the popup, while the root lookup goes on through
  // label and form to `top`. A shell given as the start counts as its own answer.
  EXPECT_EQ(WidgetShellOf(inner), popup);
  EXPECT_EQ(WidgetRootOf(inner), top);
  EXPECT_EQ(WidgetRootOf(top), top);
  EXPECT_EQ(WidgetRootOf(nullptr), nullptr);
}

TEST_F(UtilX, CachesGiveTheSameObjectPerDepth) {
  Widget form = XtCreateManagedWidget("form", formWidgetClass, top, nullptr, 0);
  Widget label = XtCreateManagedWidget("label", labelWidgetClass, form, nullptr, 0);
  RealizeTop();
  // Two different widgets of one depth must get the identical pixmap id, so a tile per widget
  // would fail here.
  Pixmap t1 = BackdropTileGet(label);
  Pixmap t2 = BackdropTileGet(form);
  EXPECT_NE(t1, static_cast<Pixmap>(None));
  EXPECT_EQ(t1, t2);
  int w, h, d;
  DrawableGeometry(dpy, t1, &w, &h, &d);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(d, 24);
  GC g1 = RubberBandGcGet(label);
  EXPECT_EQ(g1, RubberBandGcGet(top));
  XGCValues v;
  ASSERT_TRUE(XGetGCValues(dpy, g1, GCFunction | GCForeground, &v));
  EXPECT_EQ(v.function, GXxor);

  // XOR twice restores the window's pixels.
  Window win = XtWindow(label);
  // The sampled point (5,5) lies inside the 20x20 fill. A pixel p becomes p ^ f and then p ^ f ^ f
  // = p; the check between the fills rules out f = 0, which would change nothing.
  unsigned long before = dorvtest::ReadPixelRGB(dpy, win, 5, 5);
  XFillRectangle(dpy, win, g1, 0, 0, 20, 20);
  XSync(dpy, False);
  EXPECT_NE(dorvtest::ReadPixelRGB(dpy, win, 5, 5), before);
  XFillRectangle(dpy, win, g1, 0, 0, 20, 20);
  XSync(dpy, False);
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy, win, 5, 5), before);
}

TEST_F(UtilX, BackdropTileHasTheDotGrid) {
  // Fixed black and white make the expected pixels known: 0xffffff for a set bit, 0 for a clear
  // one.
  Widget label =
      XtVaCreateManagedWidget("label", labelWidgetClass, top, XtNforeground, BlackPixel(dpy, 0),
                              XtNbackground, WhitePixel(dpy, 0), nullptr);
  RealizeTop();
  Pixmap tile = BackdropTileGet(label);
  // Set bits take the background, clear ones the foreground; far right
  // column of the tile is free of the easel.
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy, tile, 60, 60), 0xffffffUL);
  // The neighbours to the right and below are clear, so the dot at (60,60) does not spread either
  // way.
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy, tile, 61, 60), 0x000000UL);
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy, tile, 60, 61), 0x000000UL);
}

TEST_F(UtilX, ClientImageHasItsOwnBuffer) {
  Visual* vis = DefaultVisual(dpy, 0);
  XImage* im = ClientImageCreate(dpy, vis, 24, 33, 7);
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->bitmap_pad, 32);
  ASSERT_NE(im->data, nullptr);
  // This is the last pixel of the last row in a 33x7 image, so the buffer has to cover the full
  // size.
  XPutPixel(im, 32, 6, 0x123456);
  EXPECT_EQ(XGetPixel(im, 32, 6), 0x123456UL);
  // XDestroyImage frees the pixel data along with the structure, so the data is not freed
  // separately.
  XDestroyImage(im);
  XImage* small = ClientImageCreate(dpy, vis, 8, 3, 3);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->bitmap_pad, 8);
  XDestroyImage(small);
  EXPECT_EQ(ClientImageCreate(dpy, vis, 24, 0, 5), nullptr);
  EXPECT_EQ(ClientImageCreate(dpy, vis, 24, 40000, 5), nullptr);
}

TEST_F(UtilX, NamedCursorsAreSet) {
  Widget label = XtCreateManagedWidget("label", labelWidgetClass, top, nullptr, 0);
  CursorSetCrosshair(label);
  Cursor c = None;
  XtVaGetValues(label, XtNcursor, &c, nullptr);
  EXPECT_NE(c, static_cast<Cursor>(None));
  CursorSetText(label);
  Cursor c2 = None;
  XtVaGetValues(label, XtNcursor, &c2, nullptr);
  EXPECT_NE(c2, c);
}

TEST_F(UtilX, PopupShellFollowsTheChosenVisualOnlyForItsShells) {
  // The chosen visual is the default one here, so a shell that names it
  // explicitly gets its popups on it, one that leaves it unset does not.
  Arg args[4];
  Cardinal n = 0;
  Widget plain =
      PopupShellCreate(const_cast<char*>("plain"), transientShellWidgetClass, top, nullptr, n);
  Visual* v = nullptr;
  XtVaGetValues(plain, XtNvisual, &v, nullptr);
  // An unset shell visual reads as null, the value of CopyFromParent.
  EXPECT_EQ(v, nullptr);
  Widget canvasShell = XtVaAppCreateShell("canvas", "Canvas", topLevelShellWidgetClass, dpy,
                                          XtNvisual, appGlobals.visualInfo.visual, nullptr);
  XtSetArg(args[0], XtNx, 17);
  Widget pop =
      PopupShellCreate(const_cast<char*>("pop"), transientShellWidgetClass, canvasShell, args, 1);
  XtVaGetValues(pop, XtNvisual, &v, nullptr);
  EXPECT_EQ(v, appGlobals.visualInfo.visual);
  // XtVaGetValues stores a resource in its own size, so this must be a Position and not an int.
  Position x = 0;
  XtVaGetValues(pop, XtNx, &x, nullptr);
  EXPECT_EQ(x, 17);  // the caller's arguments are kept
}

TEST_F(UtilX, PopupOfACanvasOnAnotherVisualRealizesCleanly) {
  XVisualInfo tmpl;
  tmpl.screen = DefaultScreen(dpy);
  tmpl.c_class = DirectColor;
  int n = 0;
  XVisualInfo* list = XGetVisualInfo(dpy, VisualScreenMask | VisualClassMask, &tmpl, &n);
  ASSERT_NE(list, nullptr) << "Xvfb at depth 24 offers a DirectColor visual";
  // The struct is copied before the list is freed. The Visual it points to belongs to the display
  // and stays valid.
  appGlobals.visualInfo = list[0];
  XFree(list);
  Visual* vis = appGlobals.visualInfo.visual;
  // A window whose visual differs from its parent's needs a matching colormap and depth, or the
  // server answers BadMatch; hence the three are set together on the shell.
  Colormap cmap = XCreateColormap(dpy, DefaultRootWindow(dpy), vis, AllocNone);
  Widget canvasShell = XtVaAppCreateShell("canvas", "Canvas", topLevelShellWidgetClass, dpy,
                                          XtNvisual, vis, XtNdepth, appGlobals.visualInfo.depth,
                                          XtNcolormap, cmap, XtNwidth, 40, XtNheight, 40, nullptr);
  XtRealizeWidget(canvasShell);
  Widget pop = PopupShellCreate(const_cast<char*>("pop"), transientShellWidgetClass, canvasShell,
                                nullptr, 0);
  XtVaCreateManagedWidget("label", labelWidgetClass, pop, XtNbackground, 0UL, XtNforeground, 0UL,
                          nullptr);
  // Counted after the canvas is realized, so only errors from the popup matter. X errors arrive
  // late, and the XSync below brings them in before the comparison.
  unsigned long before = XErrorReportedCount();
  XtPopup(pop, XtGrabNone);
  XSync(dpy, False);
  EXPECT_EQ(XErrorReportedCount(), before);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy, XtWindow(pop), &a));
  EXPECT_EQ(XVisualIDFromVisual(a.visual), appGlobals.visualInfo.visualid);
  // A popup of the tool box stays on the default visual.
  Widget plain =
      PopupShellCreate(const_cast<char*>("plain"), transientShellWidgetClass, top, nullptr, 0);
  XtVaCreateManagedWidget("label", labelWidgetClass, plain, nullptr);
  XtPopup(plain, XtGrabNone);
  XSync(dpy, False);
  // appGlobals.visualInfo still names the DirectColor visual here, so it is the parent shell that
  // keeps this popup on the default one.
  ASSERT_TRUE(XGetWindowAttributes(dpy, XtWindow(plain), &a));
  EXPECT_EQ(a.visual, DefaultVisual(dpy, DefaultScreen(dpy)));
}
