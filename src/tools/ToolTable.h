// The tool registry: one row per tool of the tool box, and the tools'
// right-button option menus (static data).
#pragma once

#include <X11/Intrinsic.h>

#include "app/Menu.h"
#include "paint/PaintList.h"
#include "tools/ToolMenus.h"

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

// The option menus, exposed so the callbacks that mark rows of several
// menus (and tests) can reach them.
MenuItem* ToolMenuItems(ToolMenuId id, int* count);
