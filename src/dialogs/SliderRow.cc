/*
 * Builds the label, bar and text field of a slider row and converts between a value from 0 to 1
 * and the position of the bar's thumb. SliderRowMake registers the row's action and parses its
 * translations before it creates the widgets. After that the bar widget itself holds the value:
 * SliderShow writes it as a thumb position, and SliderShownValue reads it back by the inverse
 * formula.
 */
#include "dialogs/SliderRow.h"

#include <X11/StringDefs.h>
#include <X11/Xaw/AsciiText.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/Scrollbar.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/TextPaste.h"

namespace {

// (application context, action name) pairs already registered.
std::vector<std::pair<XtAppContext, std::string>> registered;

// The name is compared by content, so a second kind with the same action name in one context keeps
// the accept procedure registered first.
void RegisterOnce(XtAppContext app, const SliderRowKind& kind) {
  for (const auto& r : registered)
    if (r.first == app && r.second == kind.actionName) return;
  XtActionsRec action = {const_cast<String>(kind.actionName), kind.accept};
  XtAppAddActions(app, &action, 1);
  registered.emplace_back(app, kind.actionName);
}

// The thumb's share of the bar: its minimum width, which is all Xaw draws
// of a thumb that shows nothing.
float ThumbShare(Widget bar) {
  Dimension length = 0, minimum = 0;
  XtVaGetValues(bar, XtNlength, &length, XtNminimumThumb, &minimum, nullptr);
  // A bar without a length would make the division below divide by zero.
  if (length == 0) return 0;
  float share = static_cast<float>(minimum) / length;
  return share < 1 ? share : 1;
}

// Whether a resource names the widget's length: asked with a default no
// resource gives.
bool LengthNamed(Widget w) {
  Dimension length = 0;
  XtResource resource = {const_cast<String>(XtNlength), const_cast<String>(XtCLength),
                         const_cast<String>(XtRDimension), sizeof(Dimension), 0,
                         const_cast<String>(XtRImmediate), nullptr};
  XtGetApplicationResources(w, &length, &resource, 1, nullptr, 0);
  // A resource that names a length of 0 counts as none.
  return length != 0;
}

}  // namespace

Widget SliderRowMake(Widget parent, Widget fromVert, const char* label, SliderRowKind* kind,
                     Widget* bar, Widget* text) {
  // Xt binds action names when a widget is realized, which under a realized parent happens during
  // creation, so the action must be known by then.
  RegisterOnce(XtWidgetToApplicationContext(parent), *kind);
  // The parsed table is kept in the caller's kind and shared by its later rows; parsed must start
  // out NULL.
  if (!kind->parsed) kind->parsed = XtParseTranslationTable(kind->translations);
  Widget row = XtVaCreateManagedWidget("form", formWidgetClass, parent, XtNborderWidth, 0,
                                       XtNfromVert, fromVert, nullptr);
  Widget lab = XtVaCreateManagedWidget(kind->labelName, labelWidgetClass, row, XtNlabel, label,
                                       XtNborderWidth, 0, XtNleft, XawChainLeft, XtNright,
                                       XawChainLeft, nullptr);
  *bar = XtVaCreateManagedWidget(kind->barName, scrollbarWidgetClass, row, XtNorientation,
                                 XtorientHorizontal, XtNfromHoriz, lab, XtNleft, XawChainLeft,
                                 nullptr);
  // The bar's length comes from the resources; only without one does it
  // get the row's own length.
  if (!LengthNamed(*bar)) XtVaSetValues(*bar, XtNlength, SLIDER_LENGTH, XtNwidth, SLIDER_LENGTH, nullptr);
  *text = XtVaCreateManagedWidget(kind->textName, asciiTextWidgetClass, row, XtNfromHoriz, *bar,
                                  XtNeditType, XawtextEdit, XtNwrap, XawtextWrapNever, XtNresize,
                                  XawtextResizeWidth, XtNwidth, 50, XtNlength, 5, XtNtranslations,
                                  kind->parsed, nullptr);
  TextPasteInPieces(*text);
  if (kind->initialText) SliderRowSetText(*text, kind->initialText);
  return row;
}

void SliderShow(Widget bar, float value) {
  // Written as a negated test so that NaN also becomes 0.
  if (!(value > 0)) value = 0;
  if (value > 1) value = 1;
  float share = ThumbShare(bar);
  // With a share of 0.1, the value 0.5 puts the left edge at 0.45, and 1 puts it at 0.9.
  XawScrollbarSetThumb(bar, value * (1 - share), share);
}

float SliderShownValue(Widget bar) {
  float top = 0, shown = 0;
  XtVaGetValues(bar, XtNtopOfThumb, &top, XtNshown, &shown, nullptr);
  // A thumb that fills the bar has no room to move, and 1 - shown would be no usable divisor.
  if (shown >= 1) return 0;
  float value = top / (1 - shown);
  return value < 0 ? 0 : value > 1 ? 1 : value;
}

void SliderRowSetText(Widget text, const char* s) {
  XtVaSetValues(text, XtNstring, s, nullptr);
  // Set after the string, since the position counts characters of the new text; s must not be
  // NULL.
  XawTextSetInsertionPoint(text, static_cast<XawTextPosition>(strlen(s)));
}

// The position is taken as the value itself, without the division by 1 - shown that
// SliderShownValue does.
float SliderJumpValue(XtPointer callData) {
  float p = *static_cast<float*>(callData);
  if (!(p > 0)) return 0;
  return p > 1 ? 1 : p;
}
