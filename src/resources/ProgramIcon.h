// The program icon shown by the icon window of every top-level shell.
#pragma once

constexpr int PROGRAM_ICON_WIDTH = 58;
constexpr int PROGRAM_ICON_HEIGHT = 50;
constexpr int PROGRAM_ICON_COLORS = 17;

// XPM data: the values line, the colour table, then one string per row.
// XpmCreatePixmapFromData wants char**; it does not write through it.
extern const char* programIconXpm[1 + PROGRAM_ICON_COLORS + PROGRAM_ICON_HEIGHT];
