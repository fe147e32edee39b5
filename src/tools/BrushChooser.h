// The brush chooser window: one toggle per brush of the table.
#pragma once

#include <X11/Intrinsic.h>

void BrushPopupChooser(Widget w);
Widget BrushCreateChooser(Widget parent);
void brushChooserSelectCallback(Widget toggle, XtPointer brush, XtPointer callData);
void brushChooserCloseCallback(Widget w, XtPointer shell, XtPointer callData);
