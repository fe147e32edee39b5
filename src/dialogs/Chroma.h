// The colour-range ("chroma") dialog: a colour picker for the base colour
// and a tolerance per channel, written to chromaRange on "apply" and "ok".
// One dialog for the program, built on first use.
#pragma once

#include <X11/Intrinsic.h>

#include "dialogs/ChromaRange.h"

struct ColorPalette;

struct ChromaDialog {
  Widget redBar, greenBar, blueBar;
  Widget redText, greenText, blueText;
  Widget shell;
  Widget pickerForm;
  ColorPalette* palette;
  float redWork, greenWork, blueWork;  // 0..1, 255 = 1
  Pixel pickedPixel;
  // Beyond the shared fields.
  Widget owner;  // the widget it was opened for; its palette goes with it
};

extern ChromaDialog* chromaDialog;

// The dialog lives under the tool box's root when it is on the same display;
// the tool box, on a floor above, fills this in as the program loads.
struct ChromaLink {
  Widget (*home)();  // a widget of the tool box, NULL before it is built
};
extern ChromaLink chromaLink;

// Opens (or raises) the dialog on a canvas's palette.
void ChromaDialogOpen(Widget w, ColorPalette* palette);

// Visible for tests: the dialog's buttons and typed tolerances.
void chromaApplyCallback(Widget w, XtPointer client, XtPointer call);
void chromaOkCallback(Widget w, XtPointer client, XtPointer call);
void chromaDeltaCallback(Widget w, XtPointer client, XtPointer call);
void ChromaTextAccept(ChromaDialog* d, Widget text);
