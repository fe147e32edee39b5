// The tool box: the switch of the active tool over every paint widget,
// the tool box window and quit.
#pragma once

#include <X11/X.h>

#include <X11/Intrinsic.h>

#include "app/Menu.h"
#include "paint/PaintList.h"

struct RasterImage;

// Each tool's operation pair is declared with the tool, and the registry
// of tools in ToolTable.h.

// activeToolOps (PaintList.h) is NULL until the tool box is built; written only
// by toolToggleCallback.
extern Widget toolRadioGroup;

// The "file" (labelled "Canvas") and "help" menus; the bar also holds "Fn", "line" and
// "font" (DrawSettings.h).
constexpr int TOOLBOX_MENU_COUNT = 5;
extern MenuBarEntry toolboxMenuBar[TOOLBOX_MENU_COUNT];

// Builds the whole tool box in the top-level shell (before it is realized).
void ToolboxCreate(Widget top);
void toolToggleCallback(Widget toggle, XtPointer ops, XtPointer callData);
// Makes the first tool of the table named in names active, unless one of
// them is active already.
void ToolboxSelectTool(String* names, int count);

void quitCallback(Widget w, XtPointer closure, XtPointer callData);
void quitConfirmedCallback(Widget w, XtPointer closure, XtPointer callData);
void quitCancelledCallback(Widget w, XtPointer closure, XtPointer callData);
// For PaintListForEach: counts the dirty paint widgets.
void ToolboxCountDirty(Widget paint, XtPointer count);
// Every canvas that holds unsaved changes, mapped or not.
int ToolboxDirtyCanvasCount();

void loadClipCallback(Widget w, XtPointer closure, XtPointer callData);
void loadClipImageCallback(Widget owner, String path, RasterImage* image);
