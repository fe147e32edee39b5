// Canvas windows: a "Canvas" shell with its own palette, a menu bar, the
// scrolled Paint widget and the panel for the pot rack.
#pragma once

#include <X11/Intrinsic.h>

#include "app/Menu.h"
#include "canvas/CanvasMenuBar.h"
#include "canvas/CanvasWindow.h"

struct RasterImage;

Widget CanvasShellCreate(Widget w);
Widget CanvasCreate(Widget shell, int width, int height, int zoom, Pixmap pixmap,
                    Colormap colormap);
Widget CanvasOpenImage(Widget parent, const char* fileName, RasterImage* image, int zoom);
void canvasOpenFileCallback(Widget w, String fileName, RasterImage* image);
void canvasNewSizeCallback(Widget w, int width, int height, int zoom);
void canvasNewCallback(Widget w, XtPointer what, XtPointer callData);
Widget CanvasRackCreate(Widget parent, const char* labelName, Widget* rackForm, CanvasWindow* win);
void canvasShellDestroyCallback(Widget shell, XtPointer node, XtPointer callData);
void canvasDestroyCallback(Widget paint, XtPointer win, XtPointer callData);
