// Entry points of the brush and edit code that the start-up calls. They are
// declared here until their own headers exist.
#pragma once

#include <X11/Intrinsic.h>

void BrushTableInit(Widget top);
// Zeroes the program's clipboard record.
void ClipboardReset();
