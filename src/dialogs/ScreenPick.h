// Picking pixels, colours and areas from anywhere on the screen: the
// pointer is grabbed on the root window and a nested event loop runs until
// the last pressed button goes up; every other event is still dispatched.
#pragma once

#include <X11/Intrinsic.h>

#include "image/Image.h"

// Rubber-band state of one pick with a box; lives only during that pick.
struct ScreenBoxState {
  XtAppContext appContext;
  Display* display;
  GC boxGC;  // GXxor, foreground 1, IncludeInferiors, on the root
  Window root;
  Boolean drawn;
  int pointerX, pointerY;  // root coordinates of the last motion
  int drawnX, drawnY;      // centre of the box drawn last
  int boxWidth, boxHeight;
  XtIntervalId timer;
};

// Root coordinates of the point the user releases the button on. With a
// non-zero box size a box of that size follows the pointer, centred on it.
// False when no point was chosen (the pointer is held by someone else, or a
// pick is already running); x and y are then left alone.
Boolean ScreenPickPoint(Widget w, int boxWidth, int boxHeight, int* x, int* y);
// The pixel under the clicked point and the colormap of the window there;
// either pointer may be NULL. False when nothing was picked.
Boolean ScreenPickPixel(Widget w, Pixel* pixel, Colormap* colormap);
// The picked pixel's colour in its window's colormap, in storage the next
// call overwrites; NULL when nothing was picked.
XColor* ScreenPickColor(Widget w);
// What lies under a width x height box the user places, clipped to the
// screen, as a new RGB image; NULL when nothing of it is on the screen or
// nothing was picked.
RasterImage* ScreenGrabArea(Widget w, int width, int height);
// The deepest InputOutput window with a colormap whose pixels show at root
// point (x, y), the point in its coordinates and its colormap.
void ScreenWindowAt(Display* d, int x, int y, Window root, int* winX, int* winY, Window* window,
                    Colormap* colormap);
