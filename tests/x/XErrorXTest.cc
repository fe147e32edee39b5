/*
 * Provokes protocol errors with bogus ids and impossible sizes, and checks whether they end up in
 * the reported count, in a trap or in a foreign handler. Xlib sends requests without waiting, so
 * an error can be checked only after a round trip or once the trap has ended.
 */
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/XError.h"

using XErrorX = AppFixture;

TEST_F(XErrorX, ProtocolErrorIsReportedAndTheProgramGoesOn) {
  unsigned long before = XErrorReportedCount();
  XFreePixmap(dpy, 0x7ffffff);  // no such pixmap
  XSync(dpy, False);
  EXPECT_EQ(XErrorReportedCount(), before + 1);
  // The connection still works.
  EXPECT_NE(XCreatePixmap(dpy, DefaultRootWindow(dpy), 4, 4, 24), static_cast<Pixmap>(0));
}

TEST_F(XErrorX, CheckedPixmapGivesZeroOnFailure) {
  Window root = DefaultRootWindow(dpy);
  unsigned long before = XErrorReportedCount();
  EXPECT_EQ(PixmapCreateChecked(dpy, root, 10, 10, 7), static_cast<Pixmap>(0));  // no such depth
  EXPECT_EQ(PixmapCreateChecked(dpy, root, 0, 10, 24), static_cast<Pixmap>(0));
  EXPECT_EQ(PixmapCreateChecked(dpy, root, 40000, 10, 24), static_cast<Pixmap>(0));
  EXPECT_EQ(XErrorReportedCount(), before);  // trapped, not reported
  Pixmap ok = PixmapCreateChecked(dpy, root, 32, 16, 24);
  ASSERT_NE(ok, static_cast<Pixmap>(0));
  Window r;
  int x, y;
  unsigned w, h, bw, d;
  ASSERT_TRUE(XGetGeometry(dpy, ok, &r, &x, &y, &w, &h, &bw, &d));
  EXPECT_EQ(w, 32u);
  EXPECT_EQ(h, 16u);
}

TEST_F(XErrorX, TrapCollectsTheFirstError) {
  XErrorTrapBegin(dpy);
  XFreePixmap(dpy, 0x7ffffff);
  XFreeColormap(dpy, 0x7fffffe);  // a second, different error
  int code = XErrorTrapEnd(dpy);
  // The colormap error comes second and does not replace the first code. The empty trap that
  // follows gives 0, so no code is carried over.
  EXPECT_EQ(code, BadPixmap);
  XErrorTrapBegin(dpy);
  EXPECT_EQ(XErrorTrapEnd(dpy), 0);
}

TEST(XErrorTrap, WorksWhateverHandlerIsInstalled) {
  Display* dpy = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy, nullptr);
  // A lambda used as a C handler cannot capture, so the counter has to be static.
  static int foreign = 0;
  XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) {
    foreign++;
    return 0;
  });
  EXPECT_EQ(PixmapCreateChecked(dpy, DefaultRootWindow(dpy), 4, 4, 7), static_cast<Pixmap>(0));
  EXPECT_EQ(foreign, 0);
  XErrorTrapBegin(dpy);
  XErrorTrapBegin(dpy);
  XFreePixmap(dpy, 0x7ffffff);
  EXPECT_EQ(XErrorTrapEnd(dpy), BadPixmap);
  XFreeColormap(dpy, 0x7fffffe);
  // The outer trap saw the pixmap error of the inner one first, so the later colormap error does
  // not change its result.
  EXPECT_EQ(XErrorTrapEnd(dpy), BadPixmap);
  XFreePixmap(dpy, 0x7ffffff);  // after the traps: the foreign handler again
  XSync(dpy, False);
  EXPECT_EQ(foreign, 1);
  // Xlib's error handler is process-wide and would otherwise stay in place for later tests.
  XSetErrorHandler(before);
  XCloseDisplay(dpy);
}
