/*
 * Opens a colour picker in a transient shell beside the owner's window and reports the outcome to
 * the caller's procedure. Ok passes a copy of the chosen colour and cancel passes null, and both
 * go through ColorEditClose, which tears the dialog down before it reports. An in-place edit
 * remembers the pixel's starting colour so that cancel can store it again. The heap record belongs
 * to the dialog and is freed either on closing or by the shell's destroy callback.
 */
#include "dialogs/ColorEdit.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>

#include <cstring>

#include "app/Busy.h"
#include "app/Util.h"
#include "dialogs/ColorPicker.h"
#include "image/Palette.h"

namespace {

void colorEditShellDestroyCallback(Widget, XtPointer client, XtPointer);

// What the report needs is copied out before d is freed. The destroy callback is removed first, or
// it would free d a second time. color must not point into d, since it is read after the free. The
// report comes last, so the procedure may open another dialog.
void ColorEditClose(ColorEditDialog* d, XColor* color) {
  ColorEditDoneProc done = d->done;
  XtPointer client = d->client;
  Widget owner = d->owner;
  XtRemoveCallback(d->shell, XtNdestroyCallback, colorEditShellDestroyCallback, d);
  XtDestroyWidget(d->shell);
  XtFree(reinterpret_cast<char*>(d));
  if (done) done(owner, client, color);
}

void colorEditOkCallback(Widget, XtPointer client, XtPointer) {
  ColorEditDialog* d = static_cast<ColorEditDialog*>(client);
  XColor copy{};
  // Copied because the picker returns a static that the next ColorPickerGetColor call on any
  // picker overwrites.
  if (XColor* c = ColorPickerGetColor(d->pickerForm)) copy = *c;
  copy.flags = DoRed | DoGreen | DoBlue;
  ColorEditClose(d, &copy);
}

void colorEditCancelCallback(Widget, XtPointer client, XtPointer) {
  ColorEditDialog* d = static_cast<ColorEditDialog*>(client);
  if (d->inPlace && d->palette) {
    XColor saved = d->savedColor;
    // Needs the living picker to name its pixel, so it runs before ColorEditClose.
    PaletteStoreColor(d->palette, ColorPickerGetPixel(d->pickerForm), &saved);
  }
  ColorEditClose(d, nullptr);
}

void colorEditWmCloseCallback(Widget w, XtPointer client, XEvent*) {
  colorEditCancelCallback(w, client, nullptr);
}

// The owner's window went first and took the dialog with it: nobody is
// left to report to.
void colorEditShellDestroyCallback(Widget, XtPointer client, XtPointer) {
  XtFree(static_cast<char*>(client));
}

}  // namespace

void ColorEditDialogOpen(Widget owner, Pixel pixel, ColorPalette* palette, Boolean inPlace,
                         ColorEditDoneProc done, XtPointer client) {
  // Without an owner or palette the caller is answered at once, just as on cancel.
  if (!owner || !palette) {
    if (done) done(owner, client, nullptr);
    return;
  }
  ColorEditDialog* d = reinterpret_cast<ColorEditDialog*>(XtMalloc(sizeof(ColorEditDialog)));
  memset(d, 0, sizeof *d);
  d->done = done;
  d->client = client;
  d->owner = owner;
  d->inPlace = inPlace;

  Widget ownerShell = WidgetShellOf(owner);
  Position x = 0, y = 0;
  XtVaGetValues(ownerShell, XtNx, &x, XtNy, &y, nullptr);
  Arg args[3];
  Cardinal n = 0;
  XtSetArg(args[n], XtNcolormap, palette->colormap), n++;
  // Set off by 24 pixels each way so that the owner's corner stays visible.
  XtSetArg(args[n], XtNx, x + 24), n++;
  XtSetArg(args[n], XtNy, y + 24), n++;
  Widget shell = PopupShellCreate(const_cast<String>("colorEditDialog"), transientShellWidgetClass,
                                  ownerShell, args, n);
  XtAddCallback(shell, XtNdestroyCallback, colorEditShellDestroyCallback, d);
  PaletteAddWidget(palette, shell);

  Widget form = XtCreateManagedWidget("form", formWidgetClass, shell, nullptr, 0);
  // Passing a pixel keeps the picker from allocating a cell of its own, so it has none to free
  // later.
  Pixel pickerPixel = inPlace ? pixel : PaletteReservedPixel(palette);
  Widget picker = ColorPickerCreateOnPalette(form, palette, &pickerPixel);

  // A pixel the palette does not know has no colour to start from: the
  // picker then keeps its white, and cancel has nothing to put back.
  XColor* known = PaletteColorOf(palette, pixel);
  if (known) {
    d->savedColor = *known;
    d->savedColor.pixel = pixel;
    d->savedColor.flags = DoRed | DoGreen | DoBlue;
    // Starts the sliders and the cursor at the colour being edited.
    ColorPickerSetColor(picker, &d->savedColor);
  } else {
    // Stops cancel from storing the zeroed savedColor, which would be black.
    d->inPlace = False;
  }

  // Chaining all edges to the bottom left keeps the buttons' size and place there when the window
  // is resized.
  Widget ok = XtVaCreateManagedWidget("ok", commandWidgetClass, form, XtNfromVert, picker, XtNtop,
                                      XawChainBottom, XtNbottom, XawChainBottom, XtNleft,
                                      XawChainLeft, XtNright, XawChainLeft, nullptr);
  Widget cancel =
      XtVaCreateManagedWidget("cancel", commandWidgetClass, form, XtNfromVert, picker, XtNfromHoriz,
                              ok, XtNtop, XawChainBottom, XtNbottom, XawChainBottom, XtNleft,
                              XawChainLeft, XtNright, XawChainLeft, nullptr);
  XtAddCallback(ok, XtNcallback, colorEditOkCallback, d);
  XtAddCallback(cancel, XtNcallback, colorEditCancelCallback, d);
  ShellOnClose(shell, colorEditWmCloseCallback, d);

  // The callbacks registered above read these fields, so they are filled in before the shell is
  // popped up.
  d->shell = shell;
  d->pickerForm = picker;
  d->palette = palette;
  XtPopup(shell, XtGrabNone);
}
