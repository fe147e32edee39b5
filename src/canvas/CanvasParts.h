// Entry points of the canvas's pot rack, edit operations, dialogs and save
// commands that the canvas window calls, gathered in one place.
#pragma once

#include <X11/Intrinsic.h>

struct CanvasWindow;

void EditPopupCreate(Widget paint);
void SizeDialogOpen(Widget w, Widget paint, void (*done)(Widget, int, int, int));
void addPatternCallback(Widget w, XtPointer win, XtPointer callData);
void addSolidCallback(Widget w, XtPointer win, XtPointer callData);
void colorRangeCallback(Widget w, XtPointer win, XtPointer callData);
void lookupCallback(Widget w, XtPointer win, XtPointer callData);
// Builds the pots of the current palette configuration in the window's rack
// and makes the first one current.
void CanvasPotsCreate(CanvasWindow* win);
