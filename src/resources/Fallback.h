// The program's own resource settings, handed to both toolkit
// initialisations as fallback resources: labels, titles, colours, fonts and
// sizes of the tool box, the canvas windows and every dialog.
#pragma once

#include <X11/Intrinsic.h>

#include <cstddef>

// Lines in resource-file syntax ("name: value"), followed by NULL.
constexpr size_t FALLBACK_RESOURCE_COUNT = 282;
extern String fallbackResources[];

// The lines fall into groups by the part of the program they serve, stored
// one group after another in this order.
struct FallbackGroup {
  const char* name;
  size_t count;
};
inline constexpr FallbackGroup fallbackGroups[] = {
    {"Every widget", 7},
    {"Canvas: widget-class defaults and colours", 20},
    {"Canvas: pot buttons, pot rack and their popup menu", 14},
    {"Canvas: menu bar", 46},
    {"Canvas: picture popup menus", 18},
    {"Canvas: fat-bits view", 9},
    {"Canvas: pattern editor", 13},
    {"Canvas: colour dialogs", 4},
    {"Canvas: file browser", 6},
    {"Canvas: other widgets", 9},
    {"Zembra: widget-class defaults and colours", 12},
    {"Zembra: tool box size", 2},
    {"Zembra: tool box menu bar", 18},
    {"Zembra: tool option popup menus", 46},
    {"Zembra: help browser", 18},
    {"Zembra: font browser", 16},
    {"Zembra: colour-range dialog", 10},
    {"Zembra: other dialogs", 14},
};
constexpr size_t FALLBACK_GROUP_COUNT = sizeof fallbackGroups / sizeof fallbackGroups[0];
