// The ten menus of a canvas window, names only; the canvas binds the items
// to its own Paint widget once the builder has made them.
#pragma once

#include "app/Menu.h"

constexpr int CANVAS_MENU_COUNT = 10;
extern MenuBarEntry canvasMenuBar[CANVAS_MENU_COUNT];
// The item of a canvas menu by menu and item name (widgets of the window
// whose bar was built last), NULL when there is none.
MenuItem* CanvasMenuItem(const char* menu, const char* item);
