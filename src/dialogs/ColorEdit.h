// The colour edit dialog: a colour picker with "ok" and "cancel" that
// hands the chosen colour to its caller. Each call opens a dialog of its
// own.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

struct ColorPalette;

// color is NULL on cancel; valid only during the call.
typedef void (*ColorEditDoneProc)(Widget owner, XtPointer client, XColor* color);

struct ColorEditDialog {
  ColorEditDoneProc done;
  XtPointer client;
  Widget owner;
  Widget shell;
  Widget pickerForm;
  ColorPalette* palette;
  Boolean inPlace;
  XColor savedColor;
};

// With inPlace the picker works on pixel itself, else on the palette's
// reserved pixel. done is called exactly once, after the dialog is gone.
void ColorEditDialogOpen(Widget owner, Pixel pixel, ColorPalette* palette, Boolean inPlace,
                         ColorEditDoneProc done, XtPointer client);
