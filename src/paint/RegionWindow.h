// The selection region's outline and its lifting out of the picture,
// below the rest of the region's files, which all use them.
#pragma once

#include <X11/Intrinsic.h>

void RegionLift(Widget w);
void RegionDrawOutline(Widget w, Boolean draw);
