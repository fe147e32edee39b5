/*
 * Gives a shell an icon window whose background is the program icon. The first call decodes the
 * pixmap and stores it with its size; later calls reuse both and create only a window.
 */
#include "app/IconWindow.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/xpm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Util.h"
#include "resources/ProgramIcon.h"

namespace {

// Made once and shared by every window's icon.
Pixmap programIconPixmap = None;
int iconWidth = 1, iconHeight = 1;

}  // namespace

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
    // The widest closeness lets a full colormap substitute a near colour rather than fail.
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
    // This first window was made 1 x 1, before the icon's size was known; later ones are created
    // at full size.
    XResizeWindow(dpy, win, static_cast<unsigned>(iconWidth), static_cast<unsigned>(iconHeight));
  }
  XSetWindowBackgroundPixmap(dpy, win, programIconPixmap);
  XtVaSetValues(shell, XtNiconWindow, win, nullptr);
}
