// String-to-Pixel resource converter that allocates through the palette of
// the widget's colormap when there is one.
#pragma once

#include <X11/Intrinsic.h>

// Call before the toolkit is initialised.
void PixelConverterRegister();

Boolean stringToPixelCallback(Display* display, XrmValue* args, Cardinal* argCount, XrmValue* from,
                              XrmValue* to, XtPointer* converterData);
