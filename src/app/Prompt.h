// The text prompt dialog: one or more labelled text fields, OK and Cancel.
#pragma once

#include <X11/Intrinsic.h>

struct PromptField {
  String label;
  int maxLength;
  String initial;
  String result;      // set on OK; valid only inside the OK procedure
  Widget textWidget;  // set at creation
};

struct PromptInfo {
  String heading;
  int fieldCount;
  PromptField* fields;
};

// The procedures are called as proc(parent, closure, info); either may be NULL.
// Opening the same (parent, name) while it is open only raises it.
void PromptOpen(Widget parent, const char* name, PromptInfo* info, XtCallbackProc okProc,
                XtCallbackProc cancelProc, XtPointer closure);
void PromptOpenFigure(Widget parent, const char* name, PromptInfo* info, XtCallbackProc okProc,
                      XtCallbackProc cancelProc, XtPointer closure, Pixmap figure);
// For tests: the open dialog's shell for (parent, name), else NULL.
Widget PromptShellOf(Widget parent, const char* name);
