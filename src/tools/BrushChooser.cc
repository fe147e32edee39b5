// The brush chooser: one toggle per brush of the table, showing its shape
// in the toggle's colours, and a close button.
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Box.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Toggle.h>

#include "app/Busy.h"
#include "app/Util.h"
#include "tools/Brush.h"
#include "tools/BrushChooser.h"

namespace {

// Builds the chooser window on the first request and afterwards only pops it up and down. Each
// toggle carries its brushTable entry as callback data, so a click passes through
// brushChooserSelectCallback straight to BrushChoose. The close button and the shell's close
// handler both pop the shell down without destroying it, which keeps the toggles and their icons
// for the next opening.
constexpr int CHOOSER_ICON_MIN = 16;

Widget brushChooserShell = nullptr;

void ChooserClose(Widget shell, XtPointer, XEvent*) { XtPopdown(shell); }

}  // namespace

Widget BrushCreateChooser(Widget parent) {
  Widget shell =
      PopupShellCreate(const_cast<String>("brush"), topLevelShellWidgetClass, parent, nullptr, 0);
  Widget form = XtVaCreateManagedWidget("form", formWidgetClass, shell, nullptr);
  Widget box = XtVaCreateManagedWidget("box", boxWidgetClass, form, nullptr);
  Display* dpy = XtDisplay(shell);
  Screen* scr = XtScreen(shell);
  Widget group = nullptr;
  for (int i = 0; i < BRUSH_COUNT; i++) {
    BrushShape* b = &brushTable[i];
    // The shape must exist before it serves as the clip mask below.
    BrushMakeShape(shell, b);
    Widget t = XtVaCreateManagedWidget("icon", toggleWidgetClass, box, XtNradioGroup, group,
                                       XtNradioData, b, nullptr);
    // The first toggle is created with a null group, then becomes the group the later ones join,
    // and starts out set.
    if (!group) {
      group = t;
      XtVaSetValues(t, XtNstate, True, nullptr);
    }
    Pixel fg = BlackPixelOfScreen(scr), bg = WhitePixelOfScreen(scr);
    int depth = 0;
    XtVaGetValues(t, XtNforeground, &fg, XtNbackground, &bg, XtNdepth, &depth, nullptr);
    // Small brushes are centred in a 16-pixel icon: width 5 gives iw 16 and ox 5, width 24 gives
    // iw 24 and ox 0.
    const int iw = b->width > CHOOSER_ICON_MIN ? b->width : CHOOSER_ICON_MIN;
    const int ih = b->height > CHOOSER_ICON_MIN ? b->height : CHOOSER_ICON_MIN;
    Pixmap icon = XCreatePixmap(
        dpy, RootWindowOfScreen(scr), static_cast<unsigned>(iw), static_cast<unsigned>(ih),
        static_cast<unsigned>(depth > 0 ? depth : DefaultDepthOfScreen(scr)));
    GC gc = XCreateGC(dpy, icon, 0, nullptr);
    XSetForeground(dpy, gc, bg);
    XFillRectangle(dpy, icon, gc, 0, 0, static_cast<unsigned>(iw), static_cast<unsigned>(ih));
    const int ox = (iw - b->width) / 2, oy = (ih - b->height) / 2;
    XSetForeground(dpy, gc, fg);
    // The mask has to move with the brush's offset, or it would clip from the icon's corner.
    XSetClipOrigin(dpy, gc, ox, oy);
    XSetClipMask(dpy, gc, b->shape);
    XFillRectangle(dpy, icon, gc, ox, oy, static_cast<unsigned>(b->width),
                   static_cast<unsigned>(b->height));
    XFreeGC(dpy, gc);
    // The pixmap is not freed, because the toggle goes on drawing from it.
    XtVaSetValues(t, XtNbitmap, icon, nullptr);
    XtAddCallback(t, XtNcallback, brushChooserSelectCallback, b);
  }
  Widget close = XtVaCreateManagedWidget("close", commandWidgetClass, form, XtNfromVert, box,
                                         XtNtop, XawChainBottom, nullptr);
  XtAddCallback(close, XtNcallback, brushChooserCloseCallback, shell);
  ShellOnClose(shell, ChooserClose, nullptr);
  return shell;
}

void BrushPopupChooser(Widget w) {
  if (!brushChooserShell) brushChooserShell = BrushCreateChooser(WidgetRootOf(w));
  XtPopup(brushChooserShell, XtGrabNone);
  // XtWindow is meaningful only once the shell is realized. Raising helps when the chooser is
  // already up but covered.
  if (XtIsRealized(brushChooserShell))
    XRaiseWindow(XtDisplay(brushChooserShell), XtWindow(brushChooserShell));
}

void brushChooserSelectCallback(Widget toggle, XtPointer brush, XtPointer) {
  BrushChoose(toggle, static_cast<BrushShape*>(brush));
}

void brushChooserCloseCallback(Widget, XtPointer shell, XtPointer) {
  XtPopdown(static_cast<Widget>(shell));
}
