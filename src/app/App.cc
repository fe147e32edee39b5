/*
 * Holds the application's globals and settings, turns the size setting into canvas dimensions and
 * gives shells their icon windows. SettingsDefaultSize uses the same parser as a caller checking
 * the setting, but ignores its verdict and takes the defaults it leaves. The icon pixmap is made
 * on the first install and reused by later ones.
 */
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/xpm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/App.h"
#include "app/Util.h"
#include "resources/ProgramIcon.h"

AppGlobals appGlobals;
AppSettings appSettings;
const char versionText[] = "Dorv/2 980606";

namespace {

constexpr int DEFAULT_CANVAS_WIDTH = 300;
constexpr int DEFAULT_CANVAS_HEIGHT = 200;

// Made once and shared by every window's icon.
Pixmap programIconPixmap = None;
// Not zero, because X refuses a window without size and the first icon window exists before the
// pixmap is measured.
int iconWidth = 1, iconHeight = 1;

}  // namespace

// Parses a size setting; false when a given part cannot be made.
bool SettingsSizeParse(const char* text, int* width, int* height) {
  *width = DEFAULT_CANVAS_WIDTH;
  *height = DEFAULT_CANVAS_HEIGHT;
  if (!text) return true;
  int x, y;
  unsigned w = 0, h = 0;
  // The flags tell which parts were given: "400" yields 400 x 200, while "0x50" yields 300 x 50
  // and false. Offsets are parsed but unused.
  int flags = XParseGeometry(text, &x, &y, &w, &h);
  bool ok = true;
  if (flags & WidthValue) {
    if (w >= 1 && w <= IMAGE_MAX_SIDE)
      *width = static_cast<int>(w);
    else
      ok = false;
  }
  if (flags & HeightValue) {
    if (h >= 1 && h <= IMAGE_MAX_SIDE)
      *height = static_cast<int>(h);
    else
      ok = false;
  }
  return ok;
}

// Either pointer may be null when the caller wants one side only.
void SettingsDefaultSize(int* width, int* height) {
  int w, h;
  SettingsSizeParse(appSettings.size, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

String SettingsRcFile() { return appSettings.rcFile; }

void IconWindowInstall(Widget shell) {
  Display* dpy = XtDisplay(shell);
  Screen* scr = XtScreen(shell);
  Window win = XCreateSimpleWindow(
      dpy, RootWindowOfScreen(scr), 0, 0, static_cast<unsigned>(iconWidth),
      static_cast<unsigned>(iconHeight), 0, BlackPixelOfScreen(scr), BlackPixelOfScreen(scr));
  if (programIconPixmap == None) {
    XpmAttributes attrs;
    memset(&attrs, 0, sizeof attrs);
    attrs.valuemask = XpmCloseness;
    // The widest tolerance lets XPM take a near colour when the colormap is full.
    attrs.closeness = 65535;
    Pixmap pix = None;
    int rc = XpmCreatePixmapFromData(dpy, win, const_cast<char**>(programIconXpm), &pix, nullptr,
                                     &attrs);
    if (rc != XpmSuccess || pix == None) {
      fprintf(stderr, "Cannot install XPM icon\n");
      exit(1);
    }
    XpmFreeAttributes(&attrs);
    programIconPixmap = pix;
    DrawableGeometry(dpy, pix, &iconWidth, &iconHeight, nullptr);
    XResizeWindow(dpy, win, static_cast<unsigned>(iconWidth), static_cast<unsigned>(iconHeight));
  }
  XSetWindowBackgroundPixmap(dpy, win, programIconPixmap);
  XtVaSetValues(shell, XtNiconWindow, win, nullptr);
}
