// Entry points of the tool box, canvases, formats and edit code that the
// start-up calls. They are declared here until their own headers exist.
#pragma once

#include <X11/Intrinsic.h>

struct RasterImage;

void ToolboxCreate(Widget top);
void BrushTableInit(Widget top);
void canvasOpenFileCallback(Widget w, String name, RasterImage* image);
void canvasNewCallback(Widget w, XtPointer what, XtPointer callData);
// Zeroes the program's clipboard record.
void ClipboardReset();
