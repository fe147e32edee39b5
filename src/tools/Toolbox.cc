// The tool box window, the switch of the active tool and quit.
#include "tools/Toolbox.h"

#include <X11/StringDefs.h>
#include <X11/Xaw/Box.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Toggle.h>
#include <X11/Xaw/Viewport.h>
#include <X11/xpm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Alert.h"
#include "app/Busy.h"
#include "app/Util.h"
#include "canvas/Canvas.h"
#include "canvas/Clipboard.h"
#include "canvas/ToolboxLink.h"
#include "dialogs/Chroma.h"
#include "dialogs/FileBrowser.h"
#include "help/Help.h"
#include "help/HelpBrowser.h"
#include "paint/Paint.h"
#include "paint/PaintList.h"
#include "tools/Brush.h"
#include "tools/BrushCursor.h"
#include "tools/DrawSettings.h"
#include "tools/ToolTable.h"

// Holds the first toggle created. Xaw accepts any member as the name of a radio group, so this one
// widget stands for the whole group; it is null until ToolboxCreate runs.
Widget toolRadioGroup = nullptr;

namespace {

// The two zeros leave these rows without flags: they are plain commands with no mark.
MenuItem Row(const char* name, XtCallbackProc proc, long closure) {
  return MenuItem{
      nullptr, const_cast<String>(name), proc, reinterpret_cast<XtPointer>(closure), 0, 0, nullptr,
      nullptr};
}

// Named "file" with a "quit" row, as the fallback labels address them.
MenuItem canvasMenu[] = {
    Row("new", canvasNewCallback, 0),
    Row("new-size", canvasNewCallback, 2),
    Row("open", canvasNewCallback, 1),
    Row("load-clip", loadClipCallback, 0),
    Row("", nullptr, 0),
    Row("quit", quitCallback, 0),
};
// Rows "about" and "help", likewise: "Whence Dorv..." and "Help...".
MenuItem helpMenu[] = {
    MenuItem{nullptr, const_cast<String>("about"), helpMenuCallback, const_cast<char*>("about"), 0,
             0, nullptr, nullptr},
    Row("", nullptr, 0),
    MenuItem{nullptr, const_cast<String>("help"), helpMenuCallback,
             const_cast<char*>("toolbox.toolbox"), 0, 0, nullptr, nullptr},
};

// Closing the window takes the same path as the "quit" row, so unsaved changes are asked about
// there too.
void toolboxCloseProc(Widget w, XtPointer, XEvent*) { quitCallback(w, nullptr, nullptr); }

// Canvases and the colour-range dialog live below the tool box and reach
// it through their links.
[[maybe_unused]] const bool linkedBelow = [] {
  toolboxLink.selectTool = ToolboxSelectTool;
  toolboxLink.brushToolActive = BrushToolActive;
  toolboxLink.brushOutlineEnable = BrushOutlineEnable;
  toolboxLink.brushOutlineDisable = BrushOutlineDisable;
  // A function rather than a stored widget, because toolRadioGroup is still null when this
  // initializer runs. It is read at each call.
  chromaLink.home = [] { return toolRadioGroup; };
  return true;
}();

// Gives the row count and then the array, as a MenuBarEntry expects; canvasMenu yields 6.
#define ROWS(m) static_cast<int>(sizeof(m) / sizeof((m)[0])), (m)

}  // namespace

MenuBarEntry toolboxMenuBar[TOOLBOX_MENU_COUNT] = {
    {nullptr, const_cast<String>("file"), ROWS(canvasMenu)},
    {nullptr, const_cast<String>("Fn"), FN_MENU_COUNT, fnMenu},
    {nullptr, const_cast<String>("line"), LINE_MENU_COUNT, lineMenu},
    {nullptr, const_cast<String>("font"), FONT_MENU_COUNT, fontMenu},
    {nullptr, const_cast<String>("help"), ROWS(helpMenu)},
};

// ------------------------------------------------------------------ switching

void toolToggleCallback(Widget, XtPointer closure, XtPointer) {
  ToolOps* ops = static_cast<ToolOps*>(closure);
  // When a radio toggle is set, Xaw also notifies the one being switched off, whose closure is the
  // tool still active. This test ignores that call, so only the newly set toggle causes a switch.
  if (ops == activeToolOps) return;
  // There is nothing to detach on the first call, when activeToolOps is still null. It is updated
  // after the switch, so code run by the switch still sees the old tool there.
  PaintListSwitchTool(activeToolOps ? activeToolOps->detach : nullptr, ops ? ops->attach : nullptr);
  activeToolOps = ops;
}

// The order of the table decides, not the order of names: for "line" and "brush" the brush is
// chosen, as its row comes first. Null names are skipped, and without a match nothing changes.
void ToolboxSelectTool(String* names, int count) {
  ToolEntry* match = nullptr;
  for (ToolEntry& row : toolTable) {
    for (int i = 0; i < count; i++) {
      if (names[i] && strcmp(row.name, names[i]) == 0) {
        // The search goes on after a match because an active tool further down takes precedence.
        // With "pencil" and "line" given and line active, pencil matches first, but the line row
        // then ends the search without a switch.
        if (row.ops == activeToolOps) return;
        if (!match) match = &row;
      }
    }
  }
  // Xaw compares radio data by pointer, so the table's own name string must be passed; an equal
  // string from the caller would find no toggle. The toggle's callback then does the actual
  // switch.
  if (match && toolRadioGroup) XawToggleSetCurrent(toolRadioGroup, match->name);
}

// ------------------------------------------------------------------ the window

void ToolboxCreate(Widget top) {
  // Parsed once and shared by the toggles. It uses set() instead of toggle(), so clicking the
  // active tool cannot leave the box with no tool selected.
  static XtTranslations toggleTranslations = nullptr;
  if (!toggleTranslations)
    toggleTranslations = XtParseTranslationTable("<BtnDown>,<BtnUp>: set() notify()\n");

  Widget form = XtVaCreateManagedWidget("toolbox", formWidgetClass, top, XtNborderWidth, 0,
                                        XtNwidth, 300, nullptr);
  // Xt binds action names when a widget is realized, so the actions used by the tools'
  // translations have to be registered by then.
  XtAppAddActions(XtWidgetToApplicationContext(top), toolboxActions, TOOLBOX_ACTION_COUNT);
  // Must come before the lineMenuCallback and fontMenuCallback calls at the end, which use the
  // widgets of the menu rows.
  Widget bar = MenuBuildBar(form, TOOLBOX_MENU_COUNT, toolboxMenuBar);
  Widget vport = XtVaCreateManagedWidget("vport", viewportWidgetClass, form, XtNallowVert, True,
                                         XtNuseRight, True, XtNfromVert, bar, nullptr);
  Widget box = XtVaCreateManagedWidget("box", boxWidgetClass, vport, XtNwidth, 256, XtNtop,
                                       XawChainTop, nullptr);

  Display* dpy = XtDisplay(box);
  Widget group = nullptr;
  for (ToolEntry& row : toolTable) {
    // The first toggle is created with a null group; the later ones join by naming it.
    Widget toggle = XtVaCreateManagedWidget(row.name, toggleWidgetClass, box, XtNtranslations,
                                            toggleTranslations, XtNradioGroup, group, XtNradioData,
                                            row.name, nullptr);
    Pixmap pixmap = None;
    if (row.iconXpm) {
      XpmAttributes attributes;
      memset(&attributes, 0, sizeof attributes);
      attributes.valuemask = XpmCloseness;
      // Lets Xpm settle for a similar colour when the colormap has no room for the exact one.
      attributes.closeness = 40000;
      Pixmap mask = None;
      if (XpmCreatePixmapFromData(dpy, DefaultRootWindow(dpy), const_cast<char**>(row.iconXpm),
                                  &pixmap, &mask, &attributes) != XpmSuccess)
        pixmap = None;
      // The toggle shows only the pixmap, so the shape mask is released at once.
      if (mask != None) XFreePixmap(dpy, mask);
      XpmFreeAttributes(&attributes);
    }
    // A row without icon data ends up here as well as a failed Xpm call, and both end the program.
    if (pixmap == None) {
      printf("Unable to allocate sufficient color entries.\n");
      printf("Try exiting other color intensive applications.\n");
      fflush(stdout);
      exit(1);
    }
    row.iconPixmap = pixmap;
    XtVaSetValues(toggle, XtNbitmap, pixmap, nullptr);
    // Augmenting keeps the existing bindings where the two conflict, so select-on-click survives.
    if (row.translations) XtAugmentTranslations(toggle, XtParseTranslationTable(row.translations));
    if (!group) {
      // Setting the state resource does not run callbacks, so the first tool is activated by a
      // direct call.
      XtVaSetValues(toggle, XtNstate, True, nullptr);
      toolToggleCallback(toggle, row.ops, nullptr);
      group = toggle;
      toolRadioGroup = toggle;
    }
    XtAddCallback(toggle, XtNcallback, toolToggleCallback, row.ops);
    if (row.menuItems && row.menuItemCount)
      MenuAttachPopup(toggle, row.menuItemCount, row.menuItems);
  }

  // Applies the starting line and font choices by calling the callbacks as if those rows had been
  // picked.
  lineMenuCallback(lineMenu[0].widget, nullptr, nullptr);
  fontMenuCallback(fontMenu[1].widget, fontMenu[1].closure, nullptr);
  ShellOnClose(top, toolboxCloseProc, nullptr);
}

// ------------------------------------------------------------------ quit

void ToolboxCountDirty(Widget paint, XtPointer count) {
  // Has to be a Boolean, not a bool or int: XtVaGetValues writes as many bytes as the resource
  // has.
  Boolean dirty = False;
  XtVaGetValues(paint, XtNdirty, &dirty, nullptr);
  if (dirty) ++*static_cast<int*>(count);
}

namespace {
// Paint widgets that are not canvases (views, pattern editors) and are on
// the list of paint widgets: the canvases are counted from their own list,
// mapped or not.
void CountDirtyNonCanvas(Widget paint, XtPointer count) {
  // A canvas can be on both lists, so it is skipped here to keep it from being counted twice.
  if (!CanvasOfPaint(paint)) ToolboxCountDirty(paint, count);
}
void CountDirtyCanvas(Widget paint, XtPointer count) { ToolboxCountDirty(paint, count); }
}  // namespace

// A dirty canvas that is on both lists counts once, and a dirty pattern editor on the paint list
// adds one more, giving 2.
int ToolboxDirtyCanvasCount() {
  int count = 0;
  CanvasForEach(CountDirtyCanvas, &count);
  PaintListForEach(CountDirtyNonCanvas, &count);
  return count;
}

void quitCallback(Widget w, XtPointer, XtPointer) {
  // With nothing unsaved the program ends without a question. Otherwise the decision is left to
  // the two alert callbacks.
  if (ToolboxDirtyCanvasCount() == 0) exit(0);
  AlertShow(w, "There are unsaved changes,\nare you sure you wish to quit?", quitConfirmedCallback,
            quitCancelledCallback, nullptr);
}

void quitConfirmedCallback(Widget, XtPointer, XtPointer) { exit(0); }
// Empty because quitCallback changes nothing before it asks.
void quitCancelledCallback(Widget, XtPointer, XtPointer) {}

// ------------------------------------------------------------------ load-clip

void loadClipCallback(Widget w, XtPointer, XtPointer) {
  // The chosen image arrives later in loadClipImageCallback.
  FileBrowserPopup(WidgetShellOf(w), FILE_BROWSER_OPEN_IMAGE, nullptr, loadClipImageCallback,
                   nullptr);
}

void loadClipImageCallback(Widget owner, String, RasterImage* image) {
  ClipboardSetImage(owner, image);
}
