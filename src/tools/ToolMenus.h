// The callbacks of the tools' right-button option menus. The menus are
// rows of the tool table, which lists these callbacks and so sits above
// them; a callback that marks rows of several menus finds them through
// toolMenuLink, which the table fills in as the program loads.
#pragma once

#include <X11/Intrinsic.h>

#include "app/Menu.h"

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

struct ToolMenuLink {
  MenuItem* (*items)(ToolMenuId id, int* count);
};
extern ToolMenuLink toolMenuLink;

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
