/*
 * Opens connections to the default server and to an 8-bit one, checking the depth of the first and
 * the visual class of the second.
 */
#include <gtest/gtest.h>

#include "XServer.h"

TEST(XServer, DefaultServerAnswers) {
  Display* dpy = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy, nullptr);
  EXPECT_EQ(DefaultDepth(dpy, DefaultScreen(dpy)), 24);
  XCloseDisplay(dpy);
}

TEST(XServer, PseudoColorServer) {
  dorvtest::XvfbServer s8(8, 640, 480);
  ASSERT_TRUE(s8.ok());
  Display* dpy = s8.open();
  ASSERT_NE(dpy, nullptr);
  EXPECT_EQ(DefaultVisual(dpy, DefaultScreen(dpy))->c_class, PseudoColor);
  XCloseDisplay(dpy);
}
