/*
 * Checks the built-in XPM icon first as plain text and then as a pixmap made by libXpm on a
 * TrueColor and on an 8-bit server. The colour table parsed from the text is the reference for the
 * pixels read back from the server. Each server test opens its own connection and has to free the
 * pixmap and the attributes before closing it.
 */
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/xpm.h>
#include <stdlib.h>

#include <cstring>
#include <map>
#include <string>

#include "XServer.h"
#include "resources/ProgramIcon.h"

namespace {

// The colour table as 0xRRGGBB from the high bytes of its channels.
std::map<char, unsigned long> ColorTable() {
  std::map<char, unsigned long> table;
  for (int i = 1; i <= PROGRAM_ICON_COLORS; ++i) {
    const char* line = programIconXpm[i];
    // Takes the last '#', because the pixel character in the first column could be one too.
    const char* hex = strrchr(line, '#');
    EXPECT_NE(hex, nullptr) << line;
    if (!hex) continue;
    EXPECT_EQ(strlen(hex), 13u) << line;
    // A colour is '#' and three groups of four digits, of which the first two are the high byte.
    // For "#FFFF80800000" the groups give FF, 80 and 00, so the entry is 0xff8000.
    auto channel = [&](int k) { return std::stoul(std::string(hex + 1 + 4 * k, 2), nullptr, 16); };
    table[line[0]] = channel(0) << 16 | channel(1) << 8 | channel(2);
  }
  return table;
}

// The caller owns what is in here: the pixmap goes back with XFreePixmap, and what libXpm
// allocated inside the attributes with XpmFreeAttributes.
struct Icon {
  Pixmap pixmap = None;
  XpmAttributes attributes{};
  int status = XpmSuccess;
};

Icon MakeIcon(Display* dpy) {
  Icon icon;
  icon.attributes.valuemask = XpmCloseness;
  // The widest closeness lets libXpm settle for a near colour when the colormap has no free cell,
  // which matters on the 8-bit server. It is ignored unless its bit is set in valuemask.
  icon.attributes.closeness = 65535;
  icon.status =
      XpmCreatePixmapFromData(dpy, DefaultRootWindow(dpy), const_cast<char**>(programIconXpm),
                              &icon.pixmap, nullptr, &icon.attributes);
  return icon;
}

}  // namespace

TEST(ProgramIcon, DataShape) {
  EXPECT_STREQ(programIconXpm[0], "58 50 17 1");
  std::map<char, unsigned long> table = ColorTable();
  // Two lines with the same character would fall into one entry, so the full count also proves the
  // characters distinct.
  EXPECT_EQ(table.size(), 17u);
  EXPECT_EQ(table.at(' '), 0x000000u);  // the background is black
  EXPECT_EQ(table.at('o'), 0xffffffu);
  for (int y = 0; y < PROGRAM_ICON_HEIGHT; ++y) {
    // The rows come after the header and the colour lines: with 17 colours, row 0 is string 18.
    const char* row = programIconXpm[1 + PROGRAM_ICON_COLORS + y];
    ASSERT_EQ(strlen(row), static_cast<size_t>(PROGRAM_ICON_WIDTH)) << y;
    for (const char* p = row; *p; ++p)
      EXPECT_TRUE(table.count(*p)) << "row " << y << " '" << *p << "'";
  }
}

TEST(ProgramIcon, MakesAPixmapOfTheIconSizeWithItsColours) {
  Display* dpy = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy, nullptr);
  Icon icon = MakeIcon(dpy);
  ASSERT_EQ(icon.status, XpmSuccess);
  EXPECT_EQ(icon.attributes.width, 58u);
  EXPECT_EQ(icon.attributes.height, 50u);
  Window root;
  int x, y;
  unsigned w, h, border, depth;
  ASSERT_TRUE(XGetGeometry(dpy, icon.pixmap, &root, &x, &y, &w, &h, &border, &depth));
  EXPECT_EQ(w, 58u);
  EXPECT_EQ(h, 50u);
  EXPECT_EQ(depth, static_cast<unsigned>(DefaultDepth(dpy, DefaultScreen(dpy))));

  // Every pixel on the TrueColor server is its table colour.
  std::map<char, unsigned long> table = ColorTable();
  XImage* image = XGetImage(dpy, icon.pixmap, 0, 0, w, h, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  int wrong = 0;
  for (int py = 0; py < PROGRAM_ICON_HEIGHT; ++py)
    for (int px = 0; px < PROGRAM_ICON_WIDTH; ++px) {
      char ch = programIconXpm[1 + PROGRAM_ICON_COLORS + py][px];
      // Comparing a pixel value with 0xRRGGBB works only where the visual lays its channels out
      // that way; the mask drops the bits above them.
      wrong += (XGetPixel(image, px, py) & 0xffffff) != table.at(ch);
    }
  EXPECT_EQ(wrong, 0);
  XDestroyImage(image);

  // A window showing it, for a person to look at.
  Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, 0, 0);
  XSetWindowBackgroundPixmap(dpy, win, icon.pixmap);
  XMapRaised(dpy, win);
  // Makes sure that the server has handled the map request before the window is captured.
  XSync(dpy, False);
  char dir[] = "/tmp/dorviconXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string shot = dorvtest::Screenshot(dpy, win, std::string(dir) + "/program-icon.png");
  if (!shot.empty()) printf("program icon: %s\n", shot.c_str());
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy, win, 0, 0),
            table.at(programIconXpm[1 + PROGRAM_ICON_COLORS][0]));

  XDestroyWindow(dpy, win);
  XFreePixmap(dpy, icon.pixmap);
  XpmFreeAttributes(&icon.attributes);
  XCloseDisplay(dpy);
}

// Checks just success and size, since pixel values here are colormap indexes and not colours. The
// server object is declared first, so it outlives the connection.
TEST(ProgramIcon, MakesAPixmapOnAPseudoColorServer) {
  dorvtest::XvfbServer s8(8, 640, 480);
  ASSERT_TRUE(s8.ok());
  Display* dpy = s8.open();
  ASSERT_NE(dpy, nullptr);
  Icon icon = MakeIcon(dpy);
  ASSERT_EQ(icon.status, XpmSuccess);
  EXPECT_EQ(icon.attributes.width, 58u);
  EXPECT_EQ(icon.attributes.height, 50u);
  XFreePixmap(dpy, icon.pixmap);
  XpmFreeAttributes(&icon.attributes);
  XCloseDisplay(dpy);
}
