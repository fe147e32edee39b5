// The tool box: the registry of the 27 drawing tools, the switch of the
// active tool over every paint widget, the tool box window and quit.
#pragma once

#include <X11/X.h>

#include <X11/Intrinsic.h>

#include "app/Menu.h"
#include "paint/PaintList.h"
#include "tools/Arc.h"
#include "tools/Box.h"
#include "tools/Brush.h"
#include "tools/DynPencil.h"
#include "tools/Fill.h"
#include "tools/Fractal.h"
#include "tools/Freehand.h"
#include "tools/Gradient.h"
#include "tools/Line.h"
#include "tools/Oval.h"
#include "tools/Pencil.h"
#include "tools/Polygon.h"
#include "tools/Select.h"
#include "tools/Spray.h"
#include "tools/Text.h"
#include "tools/ToolSupport.h"
#include "tools/quillOp.h"

struct RasterImage;

// Each tool's operation pair is declared with the tool, in the headers above.

struct ToolEntry {
  String name;                 // toggle name and radio data
  const char* const* iconXpm;  // 40 x 40 XPM data
  ToolOps* ops;
  String translations;  // extra toggle translations, or NULL
  int menuItemCount;
  MenuItem* menuItems;  // the right-button option menu
  Pixmap iconPixmap;    // filled when the tool box is built
};

constexpr int TOOL_COUNT = 27;
extern ToolEntry toolTable[TOOL_COUNT];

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

// The option-menu callbacks (entry, closure, call data).
void brushModeCallback(Widget, XtPointer, XtPointer);
void eraseOriginalCallback(Widget, XtPointer, XtPointer);
void sprayGaussianCallback(Widget, XtPointer, XtPointer);
void dynPencilAutoFinishCallback(Widget, XtPointer, XtPointer);
void boxCenterCallback(Widget, XtPointer, XtPointer);
void ovalCenterCallback(Widget, XtPointer, XtPointer);
void fillModeCallback(Widget, XtPointer, XtPointer);
void gradientShapeCallback(Widget, XtPointer, XtPointer);
void fractalKindCallback(Widget, XtPointer, XtPointer);
void selectColorModeCallback(Widget, XtPointer, XtPointer);
void selectShapeCallback(Widget, XtPointer, XtPointer);
void quillMenuCallback(Widget, XtPointer, XtPointer);
void opacityMenuCallback(Widget, XtPointer, XtPointer);

// The option menus, exposed so the callbacks that mark rows of several
// menus (and tests) can reach them.
enum ToolMenuId {
  TOOL_MENU_BRUSH,
  TOOL_MENU_ERASE,
  TOOL_MENU_SMEAR,
  TOOL_MENU_BOX,
  TOOL_MENU_FBOX,
  TOOL_MENU_OVAL,
  TOOL_MENU_FOVAL,
  TOOL_MENU_FILL,
  TOOL_MENU_TFILL,
  TOOL_MENU_FFILL,
  TOOL_MENU_TEXT,
  TOOL_MENU_SELECTBOX,
  TOOL_MENU_SELECTPOLY,
  TOOL_MENU_QUILL,
  TOOL_MENU_SPRAY,
  TOOL_MENU_DYNPENCIL,
  TOOL_MENU_COUNT
};
MenuItem* ToolMenuItems(ToolMenuId id, int* count);
