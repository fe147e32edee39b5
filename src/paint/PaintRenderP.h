// Inside the paint folder: the class's expose procedure and picture cache.
#pragma once

#include "paint/PaintP.h"

void PaintCacheDrop(PaintWidget pw);
extern "C" void PaintExpose(Widget w, XEvent* event, Region region);
