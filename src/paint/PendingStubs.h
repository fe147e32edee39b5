// Frame helpers the paint widget calls, declared until the frame's own
// header provides them.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>

void DrawableGeometry(Display* display, Drawable d, int* width, int* height, int* depth);
void* MallocChecked(size_t size);
XImage* ClientImageCreate(Display* display, Visual* visual, int depth, int width, int height);
XRectangle* RectJoin(XRectangle* a, XRectangle* b);
XRectangle* RectOverlap(XRectangle* a, XRectangle* b);
