// The program's own resource settings, handed to both toolkit
// initialisations as fallback resources: labels, titles, colours, fonts and
// sizes of the tool box, the canvas windows and every dialog.
#pragma once

#include <X11/Intrinsic.h>

#include <cstddef>

// Lines in resource-file syntax ("specification: value"), followed by NULL.
constexpr size_t FALLBACK_RESOURCE_COUNT = 282;
extern String fallbackResources[FALLBACK_RESOURCE_COUNT + 1];

// The lines fall into groups by the part of the program they serve, stored
// one group after another in this order.
struct FallbackGroup {
  const char* name;
  size_t count;
};
constexpr size_t FALLBACK_GROUP_COUNT = 17;
extern const FallbackGroup fallbackGroups[FALLBACK_GROUP_COUNT];
