// Frame helpers used here until the frame's headers land.
#pragma once
#include <X11/Intrinsic.h>
#include <cstddef>
void* MallocChecked(size_t size);
void DrawableGeometry(Display* display, Drawable d, int* width, int* height, int* depth);
XImage* ClientImageCreate(Display* display, Visual* visual, int depth, int width, int height);
Widget WidgetShellOf(Widget w);
void BusyTick();
