// One row of a colour dialog: a label, a horizontal slider for a value
// from 0 to 1 and a text field whose Return runs the dialog's accept
// action. The colour picker and the colour-range dialog build theirs here.
#pragma once

#include <X11/Intrinsic.h>

// The bar's length when no resource names one.
constexpr int SLIDER_LENGTH = 50;

struct SliderRowKind {
  const char* labelName;  // the widget names of the row's three parts
  const char* barName;
  const char* textName;
  const char* initialText;  // NULL: the field starts empty
  const char* actionName;   // bound to Return, Linefeed, Ctrl-M and Ctrl-J
  XtActionProc accept;
  const char* translations;  // the field's translation table, naming the action
  XtTranslations parsed;     // filled on the first row of the kind
};

// A Form "form" below fromVert holding the row; the action is registered
// once per application context.
Widget SliderRowMake(Widget parent, Widget fromVert, const char* label, SliderRowKind* kind,
                     Widget* bar, Widget* text);
// Shows the value; the thumb keeps its width and stays inside the trough,
// its left edge moving over all but its own width of the bar.
void SliderShow(Widget bar, float value);
// The value the thumb shows.
float SliderShownValue(Widget bar);
// Puts text into a row's field with the insertion point after it, so that
// the caret does not sit on the first figure.
void SliderRowSetText(Widget text, const char* s);
// A position the bar reports to its jump procedure, as a value 0..1.
float SliderJumpValue(XtPointer callData);
