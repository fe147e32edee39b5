// The pattern editor window and its commands.
#include "dialogs/PatternEdit.h"

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Box.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Viewport.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/Alert.h"
#include "app/Busy.h"
#include "app/Menu.h"
#include "app/Prompt.h"
#include "app/Util.h"
#include "dialogs/ColorPicker.h"
#include "dialogs/ScreenPick.h"
#include "dialogs/FileBrowser.h"
#include "help/Help.h"
#include "help/HelpBrowser.h"
#include "image/Image.h"
#include "image/ImageX.h"
#include "image/Palette.h"
#include "paint/Colormap.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/PaintList.h"
#include "paint/Region.h"

// Starts zeroed, so an entry that nobody fills in stays null. The code below tests each entry
// before it calls it or adds it as a callback, and a new entry needs the same test.
PatternEditorLink patternEditorLink = {};

namespace {

// One static set of tables serves every editor. Building a bar leaves its widgets in them, so a
// widget read from here belongs to the bar built last, and EditorMenusBind has to run before
// another bar is built. That function also reaches the entries by position: inserting or moving
// one means changing the indices there.
MenuItem fileItems[] = {
    {nullptr, const_cast<char*>("read"), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("save"), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("close"), nullptr, nullptr, 0, 0, nullptr, nullptr},
};
// EditorMenusBind uses positions 0, 2 to 5, 7 and 8; positions 1 and 6 get no callback.
MenuItem editItems[] = {
    {nullptr, const_cast<char*>("undo"), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>(""), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("cut"), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("copy"), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("paste"), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("clear"), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>(""), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("dup"), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("all"), nullptr, nullptr, 0, 0, nullptr, nullptr},
};
constexpr int kSizeFlags = MENU_TOGGLE | MENU_RADIO_0;
// No size is stored beside an entry. It is parsed from the entry's label at each use, so a label
// must keep the form "24x24" for its size to be applied or marked.
MenuItem sizeItemTable[] = {
    {nullptr, const_cast<char*>("16x16"), nullptr, nullptr, kSizeFlags, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("24x24"), nullptr, nullptr, kSizeFlags, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("32x32"), nullptr, nullptr, kSizeFlags, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("48x48"), nullptr, nullptr, kSizeFlags, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("64x64"), nullptr, nullptr, kSizeFlags, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>(""), nullptr, nullptr, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("other"), nullptr, nullptr, kSizeFlags, 0, nullptr, nullptr},
};
MenuItem imageItems[] = {
    {nullptr, const_cast<char*>("grid"), nullptr, nullptr, MENU_TOGGLE, 0, nullptr, nullptr},
};
MenuItem helpItems[] = {
    {nullptr, const_cast<char*>("help"), nullptr, nullptr, 0, 0, nullptr, nullptr},
};
MenuBarEntry patternMenuBar[] = {
    {nullptr, const_cast<char*>("file"), XtNumber(fileItems), fileItems},
    {nullptr, const_cast<char*>("edit"), XtNumber(editItems), editItems},
    {nullptr, const_cast<char*>("size"), XtNumber(sizeItemTable), sizeItemTable},
    {nullptr, const_cast<char*>("image"), XtNumber(imageItems), imageItems},
    {nullptr, const_cast<char*>("help"), XtNumber(helpItems), helpItems},
};
static_assert(XtNumber(sizeItemTable) == 7, "five sizes, a line and \"other\"");
// Maps the six slots of sizeItems to table positions and skips the line at position 5: slot 4 is
// "64x64" and slot 5 is position 6, "other". PatternMarkSize relies on "other" coming last.
const int kSizeItemIndex[6] = {0, 1, 2, 3, 4, 6};

// In order of opening, newest at the back. A record stays listed from PatternEditorOpen until its
// shell's destroy callback frees it, so being listed is the test for a pointer that may still be
// used.
std::vector<PatternEditor*> openEditors;

// Derived from zoomPaint instead of being stored, so it is null until PicturesCreate has made that
// widget.
Widget ShellOf(PatternEditor* e) { return e->zoomPaint ? WidgetShellOf(e->zoomPaint) : nullptr; }

// The label of a menu entry as the user sees it.
String LabelOf(Widget item) {
  // XtNlabel hands back the widget's own string, so the result must be neither freed nor changed.
  // The widget name stands in when there is no label.
  String label = nullptr;
  XtVaGetValues(item, XtNlabel, &label, nullptr);
  return label ? label : XtName(item);
}

// Compares pointers only and never looks into the record, so it may be asked about one that has
// already been freed.
bool IsOpen(PatternEditor* e) {
  return std::find(openEditors.begin(), openEditors.end(), e) != openEditors.end();
}

// Gives null for a null toggle, for a toggle without a pot and when no rack is linked;
// patternOkCallback treats the three alike.
Pot* PotOf(Widget toggle) {
  return toggle && patternEditorLink.potOfToggle ? patternEditorLink.potOfToggle(toggle) : nullptr;
}

// Declared ahead because patternShellDestroyed has to name this callback to remove it.
void patternToggleDestroyed(Widget, XtPointer editor, XtPointer);

// The record goes with the shell, also when the canvas takes the shell with
// it; the rack toggle may go first (its pot removed).
void patternShellDestroyed(Widget, XtPointer editor, XtPointer) {
  PatternEditor* e = static_cast<PatternEditor*>(editor);
  // Without this, a toggle that outlives the editor would later run patternToggleDestroyed on
  // freed memory.
  if (e->rackToggle) XtRemoveCallback(e->rackToggle, XtNdestroyCallback, patternToggleDestroyed, e);
  openEditors.erase(std::remove(openEditors.begin(), openEditors.end(), e), openEditors.end());
  // Pairs with the XtCalloc in PatternEditorOpen. Nothing may use the record after this point.
  XtFree(reinterpret_cast<char*>(e));
}

// Clearing the field does two jobs: no later code tries to remove a callback from a dead widget,
// and patternOkCallback sees that the pot is gone and looks for another place in the rack.
void patternToggleDestroyed(Widget, XtPointer editor, XtPointer) {
  static_cast<PatternEditor*>(editor)->rackToggle = nullptr;
}

// The common end of OK, cancel and a window-manager close. A record that is no longer listed is
// ignored. The owner is copied out first, because destroying the shell can free the record before
// XtDestroyWidget returns; inside an event dispatch Xt puts the destroy callbacks off until the
// dispatch ends.
void EditorDestroy(PatternEditor* e) {
  if (!IsOpen(e)) return;
  Widget shell = ShellOf(e);
  Widget owner = e->owner;
  if (e->rackToggle) XtRemoveCallback(e->rackToggle, XtNdestroyCallback, patternToggleDestroyed, e);
  // Keeps patternShellDestroyed, which runs later, from removing the same callback a second time.
  e->rackToggle = nullptr;
  if (shell) XtDestroyWidget(shell);  // frees the record
  // Ends the busy state that PatternEditorOpen began. It uses the saved owner, since e may be gone
  // by now.
  BusyShell(owner, False);
}

// Adapts the close handler's signature to the callback behind "cancel", so both ways out run the
// same code.
void patternShellClose(Widget, XtPointer editor, XEvent*) {
  patternCloseCallback(nullptr, editor, nullptr);
}

// The call data is the chosen cell as an XColor. Only its pixel is used, as the cell grid shows
// the same colormap the editor draws with.
void patternColormapCallback(Widget, XtPointer editor, XtPointer call) {
  XColor* c = static_cast<XColor*>(call);
  if (c) PatternSetColor(static_cast<PatternEditor*>(editor), c->pixel);
}

void patternPickerChangeCallback(Widget, XtPointer editor, Pixel pixel) {
  PatternSetColor(static_cast<PatternEditor*>(editor), pixel);
}

// Sets both views, so the 1:1 picture keeps the dimensions of the zoomed one.
void SetSize(PatternEditor* e, int width, int height) {
  XtVaSetValues(e->zoomPaint, XtNdrawWidth, width, XtNdrawHeight, height, nullptr);
  XtVaSetValues(e->normPaint, XtNdrawWidth, width, XtNdrawHeight, height, nullptr);
}

}  // namespace

PatternEditor* PatternEditorOfShell(Widget shell) {
  // Needed before back(), which is undefined on an empty vector.
  if (openEditors.empty()) return nullptr;
  if (!shell) return openEditors.back();
  for (PatternEditor* e : openEditors)
    if (ShellOf(e) == shell) return e;
  return nullptr;
}

// The one place where the drawing colour changes, whether it comes from the cell grid, the picker,
// a lookup or the opening of the editor. It updates the choosers as well as the canvas, so they
// agree on the colour. Either chooser may be missing, hence the tests; zoomPaint must exist.
void PatternSetColor(PatternEditor* e, Pixel pixel) {
  if (e->colormapWidget) XtVaSetValues(e->colormapWidget, XtNcolor, pixel, nullptr);
  XtVaSetValues(e->zoomPaint, XtNforeground, pixel, XtNlineForeground, pixel, nullptr);
  if (e->pickerForm) ColorPickerSetPixel(e->pickerForm, pixel);
  if (e->palette) PaletteMarkStale(e->palette, pixel);
}

// Marks the first entry whose label parses to the given size. A label without numbers leaves w and
// h at -1 and matches any size, which makes "other" the fallback: 32x32 stops at "32x32", while
// 40x40 passes the five fixed sizes and marks "other". It does not clear the previous mark; a
// caller that changes the size does that first.
void PatternMarkSize(PatternEditor* e, int width, int height) {
  for (Widget item : e->sizeItems) {
    if (!item) continue;
    // Set anew for each entry, because sscanf leaves them untouched when it converts nothing.
    int w = -1, h = -1;
    sscanf(LabelOf(item), "%dx%d", &w, &h);
    if (w <= 0 || h <= 0 || (w == width && h == height)) {
      e->markedItem = item;
      MenuSetMark(item, True);
      return;
    }
  }
}

void patternSizeOkProc(Widget, XtPointer editor, XtPointer call) {
  PatternEditor* e = static_cast<PatternEditor*>(editor);
  PromptInfo* info = static_cast<PromptInfo*>(call);
  if (!info || info->fieldCount < 2) return;
  // atoi gives 0 for text that is not a number, so an empty or mistyped field ends in the "greater
  // than 0" alert. Accepted values run from 1 to 128.
  int width = atoi(info->fields[0].result), height = atoi(info->fields[1].result);
  if (width <= 0 || height <= 0) {
    AlertShow(e->zoomPaint, "Invalid width or height,\nmust be greater than 0", nullptr, nullptr,
              nullptr);
    return;
  }
  if (width > 128 || height > 128) {
    AlertShow(e->zoomPaint, "Invalid width or height,\nmust be less than 129", nullptr, nullptr,
              nullptr);
    return;
  }
  XtVaSetValues(e->zoomPaint, XtNdrawWidth, width, XtNdrawHeight, height, nullptr);
  // The old mark is cleared before PatternMarkSize overwrites markedItem. Going from 24x24 to
  // 40x40 clears "24x24" and marks "other"; typing 32 and 32 marks "32x32" as if it had been
  // picked from the menu.
  if (e->markedItem) MenuSetMark(e->markedItem, False);
  PatternMarkSize(e, width, height);
}

void patternSizeItemCallback(Widget item, XtPointer editor, XtPointer) {
  PatternEditor* e = static_cast<PatternEditor*>(editor);
  // Choosing the entry that is already marked changes nothing.
  if (item == e->markedItem) return;
  // With -1 as the start value, a label that does not parse fails the range test below and leaves
  // size and mark as they were.
  int w = -1, h = -1;
  sscanf(LabelOf(item), "%dx%d", &w, &h);
  if (w < 1 || w > 255 || h < 1 || h > 255) {
    AlertShow(e->zoomPaint, "Invalid width/height specification must be between 0..256", nullptr,
              nullptr, nullptr);
    return;
  }
  e->markedItem = item;
  MenuSetMark(item, True);
  SetSize(e, w, h);
}

void patternSizeOtherCallback(Widget, XtPointer editor, XtPointer) {
  PatternEditor* e = static_cast<PatternEditor*>(editor);
  // Static, so that texts, fields and info stay valid after this function returns and the prompt
  // is still up. One set is shared by all editors and refilled at each call.
  static char widthText[16], heightText[16];
  static PromptField fields[2];
  static PromptInfo info;
  int width = 0, height = 0;
  // The prompt starts from the present size, so pressing OK straight away keeps it.
  XtVaGetValues(e->zoomPaint, XtNdrawWidth, &width, XtNdrawHeight, &height, nullptr);
  snprintf(widthText, sizeof widthText, "%d", width);
  snprintf(heightText, sizeof heightText, "%d", height);
  fields[0] = {const_cast<char*>("Width:"), 4, widthText, nullptr, nullptr};
  fields[1] = {const_cast<char*>("Height:"), 4, heightText, nullptr, nullptr};
  info = {const_cast<char*>("Enter the desired pattern size:"), 2, fields};
  PromptOpen(ShellOf(e), "sizeselect", &info, patternSizeOkProc, nullptr, e);
}

void patternGridCallback(Widget item, XtPointer editor, XtPointer) {
  PatternEditor* e = static_cast<PatternEditor*>(editor);
  Boolean grid = False;
  // The widget's own resource is the state that gets toggled, and the menu mark is then set from
  // the same value, so the two cannot drift apart.
  XtVaGetValues(e->zoomPaint, XtNgrid, &grid, nullptr);
  grid = !grid;
  XtVaSetValues(e->zoomPaint, XtNgrid, grid, nullptr);
  MenuSetMark(item, grid);
}

namespace {

// The browser's owner is zoomPaint; the image is ours.
void patternReadOkProc(Widget paint, char*, RasterImage* image) {
  // No image means there is nothing to paste; the picture stays as it is.
  if (!image) return;
  Pixmap pixmap = None;
  Colormap colormap = None;
  if (!ImageToPrivatePixmap(image, paint, &pixmap, &colormap)) {
    ImageRelease(image);
    return;
  }
  // The pixmap's pixel values were made for this colormap, so the canvas gets it before the paste.
  XtVaSetValues(paint, XtNcolormap, colormap, nullptr);
  PaintPastePixmap(paint, pixmap);
  XFreePixmap(XtDisplay(paint), pixmap);
}

void patternReadCallback(Widget, XtPointer editor, XtPointer) {
  PatternEditor* e = static_cast<PatternEditor*>(editor);
  FileBrowserPopup(e->zoomPaint, FILE_BROWSER_OPEN_IMAGE, nullptr, patternReadOkProc, nullptr);
}

}  // namespace

void patternGrabCallback(Widget, XtPointer editor, XtPointer) {
  PatternEditor* e = static_cast<PatternEditor*>(editor);
  // The grab takes the pattern's own size, which also sets the rubber-band box the user moves over
  // the screen.
  int width = 0, height = 0;
  XtVaGetValues(e->zoomPaint, XtNdrawWidth, &width, XtNdrawHeight, &height, nullptr);
  // Waits in a nested event loop until the user clicks. Null covers a pick that was ended, a grab
  // refused by the server and an area that could not be read.
  RasterImage* image = ScreenGrabArea(e->zoomPaint, width, height);
  if (!image) return;
  Colormap colormap = None;
  // The image is converted to the canvas's colormap, since the finished pattern is meant for that
  // canvas and not for the window it was grabbed from.
  XtVaGetValues(e->owner, XtNcolormap, &colormap, nullptr);
  Pixmap pixmap = None;
  if (!ImageToColormapPixmap(image, e->zoomPaint, &pixmap, colormap)) {
    ImageRelease(image);
    return;
  }
  PaintPastePixmap(e->zoomPaint, pixmap);
  XFreePixmap(XtDisplay(e->zoomPaint), pixmap);
}

void patternLookupCallback(Widget button, XtPointer editor, XtPointer) {
  PatternEditor* e = static_cast<PatternEditor*>(editor);
  Pixel pixel = 0;
  Colormap colormap = None;
  if (!ScreenPickPixel(e->zoomPaint, &pixel, &colormap) || !e->palette) return;
  // With the same colormap the pixel value means the same colour here and can be taken over
  // directly.
  if (colormap == e->palette->colormap) {
    PatternSetColor(e, pixel);
    return;
  }
  // Pixel values of another colormap mean nothing here: value 5 may be red there and blue in this
  // one. The value is turned into RGB through its own colormap, and the palette is then searched
  // for a matching colour.
  XColor color;
  color.pixel = pixel;
  color.flags = DoRed | DoGreen | DoBlue;
  XQueryColor(XtDisplay(e->zoomPaint), colormap, &color);
  Pixel found = 0;
  if (PaletteMatchColor(e->palette, &color, &found))
    PatternSetColor(e, found);
  else
    AlertShow(button ? WidgetShellOf(button) : ShellOf(e),
              "Selected color is from a different colormap,\nwith no matching color on this "
              "colormap",
              nullptr, nullptr, nullptr);
}

void patternOkCallback(Widget, XtPointer editor, XtPointer) {
  PatternEditor* e = static_cast<PatternEditor*>(editor);
  // Guards against a call for an editor that is already gone; every line below reads the record.
  if (!IsOpen(e)) return;
  // Has to come before the copy, which takes the picture as the widget holds it at that moment.
  RegionCommit(e->zoomPaint, True);
  Pixmap pixmap = None;
  int width = 0, height = 0;
  PaintCopyPicture(e->zoomPaint, &pixmap, &width, &height);
  // When the pot went while the editor was open, the pattern becomes a new
  // pot rather than being lost.
  const PatternEditorLink& rack = patternEditorLink;
  Pot* pot = PotOf(e->rackToggle);
  // The window was remembered at opening for this case. Setting isNew makes the pattern a new pot
  // beside the primary anchor's pot; without it, that unrelated pot would have its pattern
  // replaced.
  if (!pot && e->window && rack.primaryAnchorOf) {
    if (Widget anchor = rack.primaryAnchorOf(e->window)) {
      pot = PotOf(anchor);
      e->isNew = True;
    }
  }
  if (pixmap != None) {
    // The pixmap is freed here only when no rack function receives it. In the other two branches
    // it is handed over and must not be freed.
    if (!pot || !rack.potCreateBeside || !rack.potReplacePattern)
      XFreePixmap(XtDisplay(e->zoomPaint), pixmap);
    else if (e->isNew)
      rack.potCreateBeside(pot, pixmap, 0);
    else
      rack.potReplacePattern(pot, pixmap);
  }
  // Comes last, because e may be freed by it.
  EditorDestroy(e);
}

void patternCloseCallback(Widget, XtPointer editor, XtPointer) {
  EditorDestroy(static_cast<PatternEditor*>(editor));
}

namespace {

// The editor's window, on the canvas's colormap, 24 pixels below and right
// of the canvas; its colormap goes in *colormap.
Widget EditorShellCreate(PatternEditor* e, Colormap* colormap) {
  Widget canvasShell = WidgetShellOf(e->owner);
  Position x = 0, y = 0;
  XtVaGetValues(canvasShell, XtNcolormap, colormap, XtNx, &x, XtNy, &y, nullptr);
  // The palette is looked up by the owner's widget and the shell's colormap together; the choosers
  // and the colour lookup work from it afterwards.
  e->palette = PaletteOfWidget(e->owner, *colormap);
  if (!e->palette) e->palette = PaletteDefaultMap(e->owner);  // a canvas always has one bound

  Arg args[3];
  XtSetArg(args[0], XtNcolormap, *colormap);
  XtSetArg(args[1], XtNx, x + 24);
  XtSetArg(args[2], XtNy, y + 24);
  Widget shell = PopupShellCreate(const_cast<char*>("pattern"), transientShellWidgetClass,
                                  canvasShell, args, 3);
  // The two hooks differ: the close hook only asks for the end and goes through EditorDestroy,
  // while the destroy callback frees the record however the shell comes to its end.
  ShellOnClose(shell, patternShellClose, e);
  XtAddCallback(shell, XtNdestroyCallback, patternShellDestroyed, e);
  // The toggle belongs to the rack and can be destroyed at any time while the editor is open, so
  // its end is watched too.
  if (e->rackToggle) XtAddCallback(e->rackToggle, XtNdestroyCallback, patternToggleDestroyed, e);
  if (e->palette) PaletteAddWidget(e->palette, shell);
  return shell;
}

// The zoomed picture of the pattern and its 1:1 view, in a viewport under
// the menu bar; returns the viewport.
Widget PicturesCreate(PatternEditor* e, Widget box, Widget bar, Pixmap pattern) {
  Widget viewport =
      XtVaCreateManagedWidget("viewport", viewportWidgetClass, box, XtNfromVert, bar, XtNallowVert,
                              True, XtNallowHoriz, True, XtNuseBottom, True, XtNuseRight, True,
                              XtNleft, XawChainLeft, XtNright, XawChainRight, nullptr);
  Widget patternBox = XtVaCreateManagedWidget("patternBox", boxWidgetClass, viewport,
                                              XtNbackgroundPixmap, BackdropTileGet(viewport),
                                              XtNorientation, XtorientHorizontal, nullptr);
  // A new pattern starts at 24x24, which is also one of the menu sizes. An existing one passes its
  // pixmap and no size, and EditorMenusBind reads the resulting size back from the widget.
  if (pattern == None)
    e->zoomPaint = XtVaCreateManagedWidget("paint", paintWidgetClass, patternBox, XtNdrawWidth, 24,
                                           XtNdrawHeight, 24, XtNfillRule, 0, nullptr);
  else
    e->zoomPaint = XtVaCreateManagedWidget("paint", paintWidgetClass, patternBox, XtNpixmap,
                                           pattern, XtNfillRule, 0, nullptr);
  // Created after zoomPaint because it refers to it through XtNpaint. Zoom 1 shows each pattern
  // pixel as one screen pixel.
  e->normPaint = XtVaCreateManagedWidget("norm", paintWidgetClass, patternBox, XtNpaint,
                                         e->zoomPaint, XtNfillRule, 0, XtNzoom, 1, nullptr);
  const PatternEditorLink& canvas = patternEditorLink;
  if (canvas.applySettings) canvas.applySettings(e->zoomPaint);
  if (canvas.editPopupCreate) canvas.editPopupCreate(e->zoomPaint);
  return viewport;
}

// The colour choosers the visual calls for, right of the pictures: the
// cell grid on indexed palettes, the picker unless the palette is a fixed
// one of at most 256 cells.
void ChoosersCreate(PatternEditor* e, Widget box, Widget viewport, Colormap colormap) {
  // The cases: an indexed palette with 256 fixed cells gets the grid alone, an indexed one with
  // changeable cells gets grid and picker, one that is not indexed gets the picker alone, and no
  // palette gets neither. The pointers left null are what PatternSetColor tests.
  if (e->palette && e->palette->indexedPixels) {
    e->colormapWidget = XtVaCreateManagedWidget(
        "cedit", colormapWidgetClass, box, XtNwidth, 256, XtNheight, 256, XtNcolormap, colormap,
        XtNfromHoriz, viewport, XtNleft, XawChainRight, XtNright, XawChainRight, nullptr);
    XtAddCallback(e->colormapWidget, XtNcallback, patternColormapCallback, e);
  }
  if (!e->palette ||
      (e->palette->indexedPixels && e->palette->fixedCells && e->palette->cellCount <= 256))
    return;
  Pixel white = WhitePixelOfScreen(XtScreen(box));
  e->pickerForm = ColorPickerCreateOnPalette(box, e->palette, &white);
  // The picker goes right of the grid when there is one, and otherwise takes its place beside the
  // pictures.
  if (e->colormapWidget)
    XtVaSetValues(e->pickerForm, XtNfromHoriz, e->colormapWidget, XtNleft, XawChainRight, nullptr);
  else
    XtVaSetValues(e->pickerForm, XtNfromHoriz, viewport, XtNleft, XawChainRight, XtNright,
                  XawChainRight, nullptr);
  // With an indexed palette the drawing colour is chosen in "cedit".
  if (!e->palette->indexedPixels)
    ColorPickerSetChangeProc(e->pickerForm, patternPickerChangeCallback, e);
}

// "ok", "cancel", "grab" and "lookup" in a row under the pictures.
void EditorButtonsCreate(PatternEditor* e, Widget form, Widget box) {
  const struct {
    const char* name;
    XtCallbackProc proc;
  } buttons[] = {{"ok", patternOkCallback},
                 {"cancel", patternCloseCallback},
                 {"grab", patternGrabCallback},
                 {"lookup", patternLookupCallback}};
  // Null for the first button, which puts it at the form's left edge; each later one is placed
  // right of the one before. Chaining top and bottom to the form's bottom keeps the row there, at
  // its height, when the window is resized.
  Widget left = nullptr;
  for (const auto& b : buttons) {
    Widget button =
        XtVaCreateManagedWidget(b.name, commandWidgetClass, form, XtNfromVert, box, XtNfromHoriz,
                                left, XtNtop, XawChainBottom, XtNbottom, XawChainBottom, XtNleft,
                                XawChainLeft, XtNright, XawChainLeft, nullptr);
    XtAddCallback(button, XtNcallback, b.proc, e);
    left = button;
  }
}

// The menu items of the bar built last: the edit items and "save" as on a
// canvas, the editor's own file, size, grid and help items; the item of
// the pattern's size is marked.
void EditorMenusBind(PatternEditor* e) {
  const PatternEditorLink& canvas = patternEditorLink;
  // Pairs each link function with its entry so that a single loop can skip the missing ones. The
  // closure for these, "all" and "save" is the Paint widget, whereas the editor's own callbacks
  // take the record; mixing them up would cast the wrong pointer.
  const std::pair<void (*)(Widget, Widget), Widget> binds[] = {
      {canvas.bindUndo, editItems[0].widget},  {canvas.bindCut, editItems[2].widget},
      {canvas.bindCopy, editItems[3].widget},  {canvas.bindPaste, editItems[4].widget},
      {canvas.bindClear, editItems[5].widget}, {canvas.bindDup, editItems[7].widget}};
  for (const auto& [bind, item] : binds)
    if (bind) bind(item, e->zoomPaint);
  if (canvas.selectAll)
    XtAddCallback(editItems[8].widget, XtNcallback, canvas.selectAll, e->zoomPaint);
  XtAddCallback(fileItems[2].widget, XtNcallback, patternCloseCallback, e);
  if (canvas.save) XtAddCallback(fileItems[1].widget, XtNcallback, canvas.save, e->zoomPaint);
  XtAddCallback(fileItems[0].widget, XtNcallback, patternReadCallback, e);
  for (int i = 0; i < 5; i++)
    XtAddCallback(sizeItemTable[i].widget, XtNcallback, patternSizeItemCallback, e);
  XtAddCallback(sizeItemTable[6].widget, XtNcallback, patternSizeOtherCallback, e);
  XtAddCallback(imageItems[0].widget, XtNcallback, patternGridCallback, e);
  XtAddCallback(helpItems[0].widget, XtNcallback, helpMenuCallback,
                const_cast<char*>("canvas.patBox.pattern"));

  // Copied into the record, because the tables are overwritten when the next editor builds its
  // bar.
  for (int i = 0; i < 6; i++) e->sizeItems[i] = sizeItemTable[kSizeItemIndex[i]].widget;
  int width = 0, height = 0;
  XtVaGetValues(e->zoomPaint, XtNdrawWidth, &width, XtNdrawHeight, &height, nullptr);
  PatternMarkSize(e, width, height);
}

}  // namespace

void PatternEditorOpen(Widget owner, Pixmap pattern, Widget rackToggle) {
  // Zero-filled, so each widget field reads as null until its widget exists. XtFree in
  // patternShellDestroyed releases it.
  PatternEditor* e = reinterpret_cast<PatternEditor*>(XtCalloc(1, sizeof(PatternEditor)));
  e->owner = owner;
  e->isNew = pattern == None;
  e->rackToggle = rackToggle;
  openEditors.push_back(e);
  // Taken now, while the toggle surely has its pot; once the pot is gone there is no way from the
  // toggle to the window.
  if (Pot* pot = PotOf(rackToggle))
    e->window = patternEditorLink.windowOfPot ? patternEditorLink.windowOfPot(pot) : nullptr;
  BusyShell(owner, True);

  Colormap colormap = None;
  // The order of these steps matters. The shell step finds the palette that the choosers need, the
  // bar and box give the pictures their place, and binding the menus needs both the bar's widgets
  // and zoomPaint.
  Widget shell = EditorShellCreate(e, &colormap);
  Widget form = XtVaCreateManagedWidget("form", formWidgetClass, shell, nullptr);
  Widget bar = MenuBuildBar(form, XtNumber(patternMenuBar), patternMenuBar);
  Widget box = XtVaCreateManagedWidget("box", formWidgetClass, form, XtNfromVert, bar, XtNtop,
                                       XawChainTop, XtNbottom, XawChainBottom, nullptr);
  Widget viewport = PicturesCreate(e, box, bar, pattern);
  ChoosersCreate(e, box, viewport, colormap);
  EditorButtonsCreate(e, form, box);
  EditorMenusBind(e);

  XtPopup(shell, XtGrabNone);
  // After ChoosersCreate, so that the choosers start on pixel 0 together with the canvas.
  PatternSetColor(e, 0);
  PaintListAdd(e->zoomPaint);
  PaintListAdd(e->normPaint);
}
