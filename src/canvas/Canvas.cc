// Canvas windows: creation (blank, of a chosen size, from an image), the
// per-window record and its release when the window goes.
#include "canvas/Canvas.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Box.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/Paned.h>
#include <X11/Xaw/Viewport.h>

#include <cstring>

#include "app/Alert.h"
#include "app/App.h"
#include "app/Settings.h"
#include "app/IconWindow.h"
#include "app/Busy.h"
#include "app/Util.h"
#include "canvas/CanvasMenu.h"
#include "canvas/SizeDialog.h"
#include "canvas/PotRack.h"
#include "canvas/Edit.h"
#include "canvas/SaveLoad.h"
#include "canvas/ToolboxLink.h"
#include "dialogs/FileBrowser.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "image/Palette.h"
#include "paint/Paint.h"
#include "paint/PaintList.h"
#include "paint/PaintRender.h"

namespace {

// Gives the window manager's close the same path as the menu item, so unsaved changes are asked
// about either way.
void CloseProc(Widget shell, XtPointer paint, XEvent*) {
  canvasCloseCallback(shell, paint, nullptr);
}

// Shrinks a realized shell to the screen, borders included, and leaves a fitting one alone. With a
// border of 1 on a 1280 x 1024 screen, a 2000 x 600 shell becomes 1278 x 600.
void CanvasFitScreen(Widget shell) {
  // XtVaGetValues stores through these pointers at the size of the resource, so they must be
  // Dimension and not int.
  Dimension width = 0, height = 0, border = 0;
  XtVaGetValues(shell, XtNwidth, &width, XtNheight, &height, XtNborderWidth, &border, nullptr);
  Screen* screen = XtScreen(shell);
  int maxWidth = WidthOfScreen(screen) - 2 * border,
      maxHeight = HeightOfScreen(screen) - 2 * border;
  if (width <= maxWidth && height <= maxHeight) return;
  XtVaSetValues(shell, XtNwidth, width > maxWidth ? maxWidth : width, XtNheight,
                height > maxHeight ? maxHeight : height, nullptr);
}

// The shell's colormap: the one given, or a new one of the window's own.
ColorPalette* CanvasPaletteAttach(Widget shell, Colormap colormap) {
  ColorPalette* palette = colormap ? PaletteOfWidget(shell, colormap) : nullptr;
  if (!palette) palette = PaletteNewPrivate(shell);
  XtVaSetValues(shell, XtNcolormap, palette->colormap, nullptr);
  PaletteAddWidget(palette, shell);
  return palette;
}

void CanvasMenuBarCreate(Widget pane) {
  Widget form1 =
      XtVaCreateManagedWidget("form1", formWidgetClass, pane, XtNdefaultDistance, 0, nullptr);
  MenuBuildBar(form1, CANVAS_MENU_COUNT, canvasMenuBar);
  XtVaSetValues(form1, XtNshowGrip, False, nullptr);
}

// The scrolled view and its "paint" widget, with the 1:1 view of a zoomed
// small picture beside it.
Widget CanvasViewCreate(Widget pane, int width, int height, int zoom, Pixmap pixmap,
                        CanvasWindow* win) {
  Widget viewport =
      XtVaCreateWidget("viewport", viewportWidgetClass, pane, XtNallowVert, True, XtNallowHoriz,
                       True, XtNuseBottom, True, XtNuseRight, True, nullptr);
  // Short and wide: the box asks for the picture and its 1:1 view in one
  // row, and the view's first size is that row. A box that prefers to be
  // narrow asks for the two stacked, gets the pane's width, lays them out
  // side by side and keeps the stacked height: scroll bars then hide the
  // bottom of a picture that fits.
  Widget paintBox =
      XtVaCreateWidget("paintBox", boxWidgetClass, viewport, XtNbackgroundPixmap,
                       BackdropTileGet(viewport), XtNorientation, XtorientHorizontal, nullptr);

  if (pixmap) DrawableGeometry(XtDisplay(pane), pixmap, &width, &height, nullptr);
  if (zoom == -1 && width <= 64 && height <= 64) zoom = 6;

  Arg args[8];
  Cardinal n = 0;
  XtSetArg(args[n], XtNdrawWidth, width), n++;
  XtSetArg(args[n], XtNdrawHeight, height), n++;
  XtSetArg(args[n], XtNzoom, zoom), n++;
  if (pixmap) XtSetArg(args[n], XtNpixmap, pixmap), n++;
  XtSetArg(args[n], XtNcolormap, win->palette->colormap), n++;
  XtSetArg(args[n], XtNallowResize, True), n++;
  XtSetArg(args[n], XtNshowGrip, False), n++;
  XtSetArg(args[n], XtNundoSize, 4), n++;
  Widget paint = XtCreateManagedWidget("paint", paintWidgetClass, paintBox, args, n);
  XtSetKeyboardFocus(pane, paint);
  CanvasNormPreview(paint, zoom);
  win->paint = paint;
  if (toolboxLink.applySettings) toolboxLink.applySettings(paint);
  EditPopupCreate(paint);
  XtManageChild(paintBox);
  XtManageChild(viewport);
  return paint;
}

// The lower panel's three buttons; returns the panel.
Widget CanvasButtonsCreate(Widget pane, CanvasWindow* win) {
  Widget form2 =
      XtVaCreateManagedWidget("form2", formWidgetClass, pane, XtNskipAdjust, True, nullptr);
  Widget addPattern = XtVaCreateManagedWidget("addPattern", commandWidgetClass, form2, XtNleft,
                                              XawChainLeft, XtNright, XawChainLeft, XtNtop,
                                              XawChainTop, XtNbottom, XawChainTop, nullptr);
  XtAddCallback(addPattern, XtNcallback, addPatternCallback, win);
  Widget addSolid = XtVaCreateManagedWidget(
      "addSolid", commandWidgetClass, form2, XtNfromVert, addPattern, XtNleft, XawChainLeft,
      XtNright, XawChainLeft, XtNtop, XawChainTop, XtNbottom, XawChainTop, nullptr);
  XtAddCallback(addSolid, XtNcallback, addSolidCallback, win);
  Widget range = XtVaCreateManagedWidget(
      "select/fill\ncolor range", commandWidgetClass, form2, XtNfromVert, addSolid, XtNleft,
      XawChainLeft, XtNright, XawChainLeft, XtNtop, XawChainTop, XtNbottom, XawChainTop, nullptr);
  XtAddCallback(range, XtNcallback, colorRangeCallback, win);
  return form2;
}

void CanvasRackBuild(Widget form2, CanvasWindow* win) {
  Widget rackForm = nullptr;
  win->rack = CanvasRackCreate(form2, "primary", &rackForm, win);
  win->primaryAnchor = win->secondaryAnchor = nullptr;
  CanvasPotsCreate(win);
  XtManageChild(win->rack);
}

// False, with nothing shown, when the server had no room for the picture,
// which the paint widget makes as it is realized.
bool CanvasShow(Widget shell, Widget paint) {
  ShellOnClose(shell, CloseProc, paint);
  IconWindowInstall(shell);
  // The layout is known only once realized: map it after fitting it into
  // the screen, so that menus and scroll bars stay in reach and the
  // viewport scrolls the rest of a large picture.
  XtVaSetValues(shell, XtNmappedWhenManaged, False, nullptr);
  XtRealizeWidget(shell);
  if (PaintCurrentPicture(paint) == None) return false;
  CanvasFitScreen(shell);
  XtVaSetValues(shell, XtNmappedWhenManaged, True, nullptr);
  XtMapWidget(shell);
  return true;
}

}  // namespace

// Returns an unrealized shell. CanvasCreate still has to set its colormap and realize it.
Widget CanvasShellCreate(Widget w) {
  Widget root = WidgetRootOf(w);
  Arg args[4];
  Cardinal n = 0;
  // XtSetArg is a macro that evaluates its first argument twice, so n is advanced in a separate
  // expression.
  XtSetArg(args[n], XtNtitle, "Dorv"), n++;
  XtSetArg(args[n], XtNiconName, "Dorv"), n++;
  // Visual and depth go together: a window whose depth does not suit its visual is refused with
  // BadMatch.
  if (appGlobals.visualInfo.visual) {
    XtSetArg(args[n], XtNvisual, appGlobals.visualInfo.visual), n++;
    XtSetArg(args[n], XtNdepth, appGlobals.visualInfo.depth), n++;
  }
  // An application shell: only it carries its own class, which resources
  // and the window manager (WM_CLASS) see; a top-level shell reports
  // "TopLevelShell" whatever it is given.
  return XtAppCreateShell("Canvas", "Canvas", applicationShellWidgetClass, XtDisplay(root), args,
                          n);
}

Widget CanvasCreate(Widget shell, int width, int height, int zoom, Pixmap pixmap,
                    Colormap colormap) {
  CanvasWindow* win = reinterpret_cast<CanvasWindow*>(XtCalloc(1, sizeof(CanvasWindow)));
  win->palette = CanvasPaletteAttach(shell, colormap);
  Widget pane = XtVaCreateManagedWidget("pane", panedWidgetClass, shell, nullptr);
  CanvasMenuBarCreate(pane);
  Widget paint = CanvasViewCreate(pane, width, height, zoom, pixmap, win);
  CanvasMenusBind(paint, win);
  Widget form2 = CanvasButtonsCreate(pane, win);
  XtAddCallback(paint, XtNdestroyCallback, canvasDestroyCallback, win);
  CanvasRackBuild(form2, win);
  if (!CanvasShow(shell, paint)) {
    int w = 0, h = 0;
    XtVaGetValues(paint, XtNdrawWidth, &w, XtNdrawHeight, &h, nullptr);
    MemoryFailureNote(w, h);
    XtDestroyWidget(shell);
    return nullptr;
  }
  win->next = canvasWindows;
  canvasWindows = win;
  PaintListAdd(paint);
  return paint;
}

// Builds the labelled header with the lookup button and a scrolled Box under it. Returns the Box
// unmanaged, for the caller to fill and manage; rackForm may be NULL.
Widget CanvasRackCreate(Widget parent, const char* labelName, Widget* rackForm, CanvasWindow* win) {
  Widget form = XtVaCreateManagedWidget("patternRackForm", formWidgetClass, parent, XtNborderWidth,
                                        0, XtNdefaultDistance, 0, XtNhorizDistance, 110, XtNleft,
                                        XawChainLeft, nullptr);
  if (rackForm) *rackForm = form;
  // The header keeps its natural size when the pane squeezes the form;
  // only the rack's viewport gives way.
  Widget label = XtVaCreateManagedWidget(labelName, labelWidgetClass, form, XtNborderWidth, 0,
                                         XtNleft, XawChainLeft, XtNright, XawChainLeft, XtNtop,
                                         XawChainTop, XtNbottom, XawChainTop, nullptr);
  Widget lookup =
      XtVaCreateManagedWidget("lookup", commandWidgetClass, form, XtNfromHoriz, label, nullptr);
  XtAddCallback(lookup, XtNcallback, lookupCallback, win);
  // Below whichever of the two is taller (their fonts differ).
  auto outerHeight = [](Widget w) {
    Dimension h = 0, b = 0;
    XtVaGetValues(w, XtNheight, &h, XtNborderWidth, &b, nullptr);
    return h + 2 * b;
  };
  // A label 17 high without border equals a button 15 high with border 1 (15 + 2 = 17); on such a
  // tie the button is taken.
  Widget above = outerHeight(label) > outerHeight(lookup) ? label : lookup;
  // Scrolling is vertical only, so the Box is held to the viewport's width and wraps its children
  // into rows.
  Widget vp = XtVaCreateManagedWidget(
      "viewport2", viewportWidgetClass, form, XtNfromVert, above, XtNallowVert, True, XtNuseBottom,
      True, XtNuseRight, True, XtNforceBars, True, XtNallowHoriz, False, XtNtop, XawChainTop,
      XtNbottom, XawChainBottom, XtNleft, XawChainLeft, XtNright, XawChainRight, nullptr);
  return XtVaCreateWidget("patternRack", boxWidgetClass, vp, nullptr);
}

void canvasDestroyCallback(Widget paint, XtPointer closure, XtPointer) {
  CanvasWindow* win = static_cast<CanvasWindow*>(closure);
  for (CanvasWindow** p = &canvasWindows; *p; p = &(*p)->next) {
    if (*p == win) {
      *p = win->next;
      break;
    }
  }
  Colormap cmap = 0;
  XtVaGetValues(paint, XtNcolormap, &cmap, nullptr);
  ColorPalette* palette = PaletteOfWidget(paint, cmap);
  Display* dpy = XtDisplay(paint);
  // The colormap was made for this window alone (never the default one).
  bool own = palette && !palette->defaultMap && cmap != DefaultColormapOfScreen(XtScreen(paint));
  Visual* visual = palette ? palette->visual : nullptr;
  if (palette) PaletteFree(palette);
  if (own && cmap) {
    if (visual)
      PaletteColormapRelease(dpy, visual, cmap);
    else
      XFreeColormap(dpy, cmap);
  }
  XtFree(win->fileName);
  XtFree(reinterpret_cast<char*>(win));
}

Widget CanvasOpenImage(Widget parent, const char* fileName, RasterImage* image, int zoom) {
  Widget shell = CanvasShellCreate(parent);
  CanvasShellNode* node = reinterpret_cast<CanvasShellNode*>(XtMalloc(sizeof(CanvasShellNode)));
  node->shell = shell;
  node->saveFormat = SaveFormatForNewCanvas();
  node->next = canvasShellList;
  canvasShellList = node;
  XtAddCallback(shell, XtNdestroyCallback, canvasShellDestroyCallback, node);

  Pixmap pixmap = 0;
  Colormap colormap = 0;
  if (!ImageToPrivatePixmap(image, shell, &pixmap, &colormap)) {
    // A failed conversion does not consume the image.
    ImageRelease(image);
    if (const char* memory = MemoryFailureText())
      AlertPrintf(parent, "%s", memory);
    else
      AlertPrintf(parent, "Unable to create paint window with image");
    XtDestroyWidget(shell);
    return nullptr;
  }
  Widget paint = CanvasCreate(shell, 0, 0, zoom, pixmap, colormap);
  if (!paint) {
    XFreePixmap(XtDisplay(parent), pixmap);
    AlertPrintf(parent, "%s", MemoryFailureText());
    return nullptr;
  }
  const char* slash = strrchr(fileName, '/');
  XtVaSetValues(shell, XtNtitle, fileName, XtNiconName, slash ? slash + 1 : fileName, nullptr);
  if (CanvasWindow* win = CanvasOfPaint(paint)) win->fileName = XtNewString(fileName);
  return paint;
}

void canvasOpenFileCallback(Widget w, String fileName, RasterImage* image) {
  CanvasOpenImage(w, fileName, image, -1);
}

namespace {

// A new canvas, or the alert of why there is none.
void CanvasNew(Widget w, int width, int height, int zoom) {
  if (!CanvasCreate(CanvasShellCreate(w), width, height, zoom, 0, 0))
    AlertPrintf(w, "%s", MemoryFailureText());
}

}  // namespace

void canvasNewSizeCallback(Widget w, int width, int height, int zoom) {
  CanvasNew(w, width, height, zoom);
}

void canvasNewCallback(Widget w, XtPointer what, XtPointer) {
  switch (reinterpret_cast<long>(what)) {
    case 0: {
      int width = 300, height = 200;
      SettingsDefaultSize(&width, &height);
      CanvasNew(w, width, height, -1);
      break;
    }
    case 1:
      FileBrowserPopup(WidgetRootOf(w), FILE_BROWSER_OPEN_IMAGE, nullptr, canvasOpenFileCallback,
                       nullptr);
      break;
    case 2:
      SizeDialogOpen(w, nullptr, canvasNewSizeCallback);
      break;
    default:
      break;
  }
}

// Frees the node alone; saveFormat belongs to the format table.
void canvasShellDestroyCallback(Widget, XtPointer closure, XtPointer) {
  CanvasShellNode* node = static_cast<CanvasShellNode*>(closure);
  for (CanvasShellNode** p = &canvasShellList; *p; p = &(*p)->next) {
    if (*p == node) {
      *p = node->next;
      break;
    }
  }
  XtFree(reinterpret_cast<char*>(node));
}
