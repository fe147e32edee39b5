/*
 * Runs the single chroma dialog, in which the user picks a base colour and a tolerance for red,
 * green and blue. Slider moves, typed numbers and a colour sampled from the screen change only the
 * dialog's work values, fractions from 0 to 1. Apply and OK turn these into bytes and store them,
 * with the picked colour, in the shared chromaRange. The dialog is built at the first opening and
 * then reused, following the palette and owner widget of the latest opening. Cancel and close
 * merely hide it.
 */
#include "dialogs/Chroma.h"

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/AsciiText.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/Scrollbar.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/App.h"
#include "app/Busy.h"
#include "app/Util.h"
#include "dialogs/ColorPicker.h"
#include "dialogs/ScreenPick.h"
#include "dialogs/SliderRow.h"
#include "image/Palette.h"

// Set while the dialog is being built and cleared when its shell is destroyed; NULL makes the next
// opening build a new one.
ChromaDialog* chromaDialog = nullptr;
ChromaLink chromaLink = {};

namespace {

const char varianceTranslationText[] =
    "#override\n\t<Key>Return: delta-text-ok()\n\t<Key>Linefeed: delta-text-ok()\n\tCtrl<Key>M: "
    "delta-text-ok()\n\tCtrl<Key>J: delta-text-ok()\n";

// Maps a fraction to 0..255, cutting off the remainder: 0.5 gives 127.5 and so 127. The negated
// test also sends a NaN to 0, which keeps the conversion to int defined.
int Tolerance255(float t) {
  if (!(t > 0)) return 0;
  if (t >= 1) return 255;
  return static_cast<int>(t * 255);
}

void ShowTolerance(Widget bar, Widget text, float t) {
  char buf[16];
  snprintf(buf, sizeof buf, "%d", Tolerance255(t));
  SliderRowSetText(text, buf);
  SliderShow(bar, t);
}

// Finds the work value behind either half of a slider row. NULL means the widget belongs to no
// row, and callers then do nothing.
float* WorkOf(ChromaDialog* d, Widget barOrText) {
  if (barOrText == d->redBar || barOrText == d->redText) return &d->redWork;
  if (barOrText == d->greenBar || barOrText == d->greenText) return &d->greenWork;
  if (barOrText == d->blueBar || barOrText == d->blueText) return &d->blueWork;
  return nullptr;
}

void chromaPickerChangeCallback(Widget, XtPointer client, Pixel pixel) {
  static_cast<ChromaDialog*>(client)->pickedPixel = pixel;
}

void chromaScrollCallback(Widget bar, XtPointer client, XtPointer call) {
  ChromaDialog* d = static_cast<ChromaDialog*>(client);
  float* work = WorkOf(d, bar);
  if (!work) return;
  *work = SliderJumpValue(call);
  Widget text = bar == d->redBar ? d->redText : bar == d->greenBar ? d->greenText : d->blueText;
  ShowTolerance(bar, text, *work);
}

// Xt actions get no closure, so the dialog is reached through the global.
void deltaTextOkAction(Widget w, XEvent*, String*, Cardinal*) {
  if (chromaDialog) ChromaTextAccept(chromaDialog, w);
}

// Hides the shell without resetting anything: the work values stay as last edited, while
// chromaRange keeps what was last applied.
void chromaCancelCallback(Widget, XtPointer client, XtPointer) {
  XtPopdown(static_cast<ChromaDialog*>(client)->shell);
}

void chromaCloseCallback(Widget w, XtPointer client, XEvent*) {
  chromaCancelCallback(w, client, nullptr);
}

void chromaOwnerDestroyCallback(Widget, XtPointer client, XtPointer);

// The dialog follows its owner's palette; when the owner goes, so may the
// palette, and the dialog is put away until it is opened again.
void ChromaSetOwner(ChromaDialog* d, Widget owner) {
  // Returning early for the same owner keeps the destroy callback from being registered twice when
  // the dialog is reopened from one widget.
  if (d->owner == owner) return;
  if (d->owner) XtRemoveCallback(d->owner, XtNdestroyCallback, chromaOwnerDestroyCallback, d);
  d->owner = owner;
  if (owner) XtAddCallback(owner, XtNdestroyCallback, chromaOwnerDestroyCallback, d);
}

void chromaOwnerDestroyCallback(Widget, XtPointer client, XtPointer) {
  ChromaDialog* d = static_cast<ChromaDialog*>(client);
  // The owner is already being destroyed, so its callback needs no removal. With the palette NULL,
  // delta and apply return at once, and the next opening sees a different palette and sets the
  // picker up again.
  d->owner = nullptr;
  d->palette = nullptr;
  ColorPickerSetPalette(d->pickerForm, nullptr);
  XtPopdown(d->shell);
}

// Should the dialog's root go after all, the next opening builds anew.
void chromaShellDestroyCallback(Widget, XtPointer client, XtPointer) {
  ChromaDialog* d = static_cast<ChromaDialog*>(client);
  // Must come before the free: otherwise the owner's destroy callback would later run with a
  // dangling dialog pointer.
  ChromaSetOwner(d, nullptr);
  if (chromaDialog == d) chromaDialog = nullptr;
  XtFree(reinterpret_cast<char*>(d));
}

SliderRowKind varianceRow = {"varianceLabel", "varianceBar",     "varianceText",          "0",
                             "delta-text-ok", deltaTextOkAction, varianceTranslationText, nullptr};

// Walks the whole tree below the shell. The XtIsWidget test passes over windowless objects, which
// have no colormap of their own.
void SetColormapAll(Widget w, Colormap cmap) {
  if (XtIsWidget(w)) XtVaSetValues(w, XtNcolormap, cmap, nullptr);
  if (XtIsComposite(w)) {
    CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
    for (Cardinal i = 0; i < c->composite.num_children; i++)
      SetColormapAll(c->composite.children[i], cmap);
  }
}

void ChromaBuild(Widget w, ColorPalette* palette) {
  ChromaDialog* d = reinterpret_cast<ChromaDialog*>(XtMalloc(sizeof(ChromaDialog)));
  // Zeroing leaves the owner NULL, so the first ChromaSetOwner has no old callback to remove.
  memset(d, 0, sizeof *d);
  chromaDialog = d;
  d->palette = palette;
  // Under the tool box's root rather than the canvas's: the one dialog
  // must outlive the canvas it was first opened from, and its resources
  // are the program's. It still works on the canvases' visual.
  Widget root = WidgetRootOf(w);
  Widget home = chromaLink.home ? chromaLink.home() : nullptr;
  // A home on another display is ignored, since the colormap and visual used here belong to the
  // display of w.
  if (home && XtDisplay(home) == XtDisplay(w)) root = WidgetRootOf(home);
  Arg a[3];
  Cardinal n = 0;
  XtSetArg(a[n], XtNcolormap, palette->colormap), n++;
  // X requires a window's colormap to match its visual. Under a foreign root the shell might
  // otherwise take a visual that the palette's colormap does not fit, so visual and depth are
  // given together.
  if (root != WidgetRootOf(w) && appGlobals.visualInfo.visual) {
    XtSetArg(a[n], XtNvisual, appGlobals.visualInfo.visual), n++;
    XtSetArg(a[n], XtNdepth, appGlobals.visualInfo.depth), n++;
  }
  d->shell = PopupShellCreate(const_cast<String>("chroma"), topLevelShellWidgetClass, root, a, n);
  XtAddCallback(d->shell, XtNdestroyCallback, chromaShellDestroyCallback, d);
  Widget outer = XtCreateManagedWidget("form", formWidgetClass, d->shell, nullptr, 0);
  Widget form = XtVaCreateManagedWidget("form", formWidgetClass, outer, XtNborderWidth, 0, nullptr);
  d->pickerForm = ColorPickerCreateOnPalette(form, palette, nullptr);
  d->pickedPixel = ColorPickerGetPixel(d->pickerForm);
  ColorPickerSetChangeProc(d->pickerForm, chromaPickerChangeCallback, d);
  Widget delta = XtVaCreateManagedWidget("delta", commandWidgetClass, form, XtNfromVert,
                                         d->pickerForm, nullptr);
  // Each call returns the row it made, and the next row is placed under it; the buttons hang below
  // the last.
  Widget row = SliderRowMake(form, delta, "Red Variance", &varianceRow, &d->redBar, &d->redText);
  row = SliderRowMake(form, row, "Green Variance", &varianceRow, &d->greenBar, &d->greenText);
  row = SliderRowMake(form, row, "Blue Variance", &varianceRow, &d->blueBar, &d->blueText);
  Widget ok = XtVaCreateManagedWidget("ok", commandWidgetClass, form, XtNfromVert, row, nullptr);
  Widget apply = XtVaCreateManagedWidget("apply", commandWidgetClass, form, XtNfromVert, row,
                                         XtNfromHoriz, ok, nullptr);
  Widget cancel = XtVaCreateManagedWidget("cancel", commandWidgetClass, form, XtNfromVert, row,
                                          XtNfromHoriz, apply, nullptr);
  for (Widget bar : {d->redBar, d->greenBar, d->blueBar})
    XtAddCallback(bar, XtNjumpProc, chromaScrollCallback, d);
  XtAddCallback(delta, XtNcallback, chromaDeltaCallback, d);
  XtAddCallback(apply, XtNcallback, chromaApplyCallback, d);
  XtAddCallback(ok, XtNcallback, chromaOkCallback, d);
  XtAddCallback(cancel, XtNcallback, chromaCancelCallback, d);
  ShellOnClose(d->shell, chromaCloseCallback, d);

  // The dialog opens on the range in use, so that "apply" untouched keeps it.
  d->redWork = chromaRange.redVariance / 255.0f;
  d->greenWork = chromaRange.greenVariance / 255.0f;
  d->blueWork = chromaRange.blueVariance / 255.0f;
  ShowTolerance(d->redBar, d->redText, d->redWork);
  ShowTolerance(d->greenBar, d->greenText, d->greenWork);
  ShowTolerance(d->blueBar, d->blueText, d->blueWork);
  XColor base{};
  // Bytes move to the high half of X's 16-bit components, and apply shifts them back: 200 becomes
  // 51200 and then 200 again.
  base.red = static_cast<unsigned short>(chromaRange.baseRed << 8);
  base.green = static_cast<unsigned short>(chromaRange.baseGreen << 8);
  base.blue = static_cast<unsigned short>(chromaRange.baseBlue << 8);
  ColorPickerSetColor(d->pickerForm, &base);
}

}  // namespace

// Reads the leading decimal number of the field, clamps it to 0..255 and brings work value, slider
// and text into line. Trailing characters are ignored, so "12ab" counts as 12.
void ChromaTextAccept(ChromaDialog* d, Widget text) {
  float* work = WorkOf(d, text);
  if (!work) return;
  Widget bar = text == d->redText ? d->redBar : text == d->greenText ? d->greenBar : d->blueBar;
  String s = nullptr;
  XtVaGetValues(text, XtNstring, &s, nullptr);
  char* end = nullptr;
  errno = 0;
  long n = s ? strtol(s, &end, 10) : 0;
  if (!s || end == s) {
    // Not a number: the field shows the tolerance in use again.
    ShowTolerance(bar, text, *work);
    return;
  }
  // Typing 300 gives 255 and -5 gives 0. A number too large for long ends at 255 as well, one too
  // far below zero at 0.
  if (n > 255 || (errno == ERANGE && n > 0))
    n = 255;
  else if (n < 0)
    n = 0;
  *work = static_cast<float>(n) * (1.0f / 255);
  SliderShow(bar, *work);
  char buf[16];
  snprintf(buf, sizeof buf, "%ld", n);
  SliderRowSetText(text, buf);
}

// Sets the tolerances to the distance between the picked colour and one sampled from the screen.
// If no colour comes back, nothing changes; chromaRange waits for apply in any case.
void chromaDeltaCallback(Widget w, XtPointer client, XtPointer) {
  ChromaDialog* d = static_cast<ChromaDialog*>(client);
  if (!d->palette) return;
  XColor* screen = ScreenPickColor(w);
  if (!screen) return;
  XColor picked;
  picked.pixel = d->pickedPixel;
  XQueryColor(XtDisplay(d->shell), d->palette->colormap, &picked);
  auto delta = [](unsigned short a, unsigned short b) {
    // Components are 16-bit, so the difference is taken in int and reduced to its high byte:
    // 0x8000 against 0x4000 differs by 16384, which gives 64, or about 0.25 as a fraction.
    int diff = static_cast<int>(a) - static_cast<int>(b);
    return static_cast<float>((diff < 0 ? -diff : diff) >> 8) / 255.0f;
  };
  d->redWork = delta(picked.red, screen->red);
  d->greenWork = delta(picked.green, screen->green);
  d->blueWork = delta(picked.blue, screen->blue);
  ShowTolerance(d->redBar, d->redText, d->redWork);
  ShowTolerance(d->greenBar, d->greenText, d->greenWork);
  ShowTolerance(d->blueBar, d->blueText, d->blueWork);
}

void chromaApplyCallback(Widget, XtPointer client, XtPointer) {
  ChromaDialog* d = static_cast<ChromaDialog*>(client);
  if (!d->palette) return;
  XColor picked;
  picked.pixel = d->pickedPixel;
  // Asks the server for the colour the pixel stands for, so the base is what the colormap really
  // holds.
  XQueryColor(XtDisplay(d->shell), d->palette->colormap, &picked);
  chromaRange.baseRed = static_cast<unsigned char>(picked.red >> 8);
  chromaRange.baseGreen = static_cast<unsigned char>(picked.green >> 8);
  chromaRange.baseBlue = static_cast<unsigned char>(picked.blue >> 8);
  // Tolerance255 stays within 0..255, so the narrowing to a byte cannot wrap.
  chromaRange.redVariance = static_cast<unsigned char>(Tolerance255(d->redWork));
  chromaRange.greenVariance = static_cast<unsigned char>(Tolerance255(d->greenWork));
  chromaRange.blueVariance = static_cast<unsigned char>(Tolerance255(d->blueWork));
}

void chromaOkCallback(Widget w, XtPointer client, XtPointer call) {
  chromaApplyCallback(w, client, call);
  XtPopdown(static_cast<ChromaDialog*>(client)->shell);
}

void ChromaDialogOpen(Widget w, ColorPalette* palette) {
  if (!w || !palette) return;
  if (!chromaDialog) {
    ChromaBuild(w, palette);
  } else if (palette != chromaDialog->palette) {
    ChromaDialog* d = chromaDialog;
    ColorPickerSetPalette(d->pickerForm, palette);
    d->palette = palette;
    SetColormapAll(d->shell, palette->colormap);
    // The picked pixel belonged to the old colormap.
    XColor* c = ColorPickerGetColor(d->pickerForm);
    if (c) {
      XColor copy = *c;
      // All three flags are set on a copy, leaving the picker's own colour record alone, before
      // the same colour is looked up in the new palette.
      copy.flags = DoRed | DoGreen | DoBlue;
      d->pickedPixel = PalettePixelOf(palette, &copy);
    }
  }
  ChromaSetOwner(chromaDialog, w);
  XtPopup(chromaDialog->shell, XtGrabNone);
  // XtPopup only raises a shell that is already popped up; mapping it as well brings back one that
  // was iconified. It must follow XtPopup, which creates the window at the first opening.
  XMapRaised(XtDisplay(chromaDialog->shell), XtWindow(chromaDialog->shell));
}
