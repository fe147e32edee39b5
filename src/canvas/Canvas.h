// Canvas windows: a "Canvas" shell with its own palette, a menu bar, the
// scrolled Paint widget and the panel for the pot rack.
#pragma once

#include <X11/Intrinsic.h>

#include "app/Menu.h"
#include "canvas/CanvasMenuBar.h"

struct ColorPalette;
struct RasterImage;

struct CanvasWindow {
  Widget paint;
  ColorPalette* palette;
  Widget rack;           // the Box "patternRack"
  Widget primaryAnchor;  // first primary pot toggle, NULL until one exists
  Widget secondaryAnchor;
  // Beyond the shared fields.
  char* fileName;      // path the window was opened from, NULL when blank
  CanvasWindow* next;  // every open canvas, newest first
};

struct CanvasShellNode {
  Widget shell;
  const char* saveFormat;  // format name of the format table, not owned
  CanvasShellNode* next;
};
extern CanvasShellNode* canvasShellList;


Widget CanvasShellCreate(Widget w);
Widget CanvasCreate(Widget shell, int width, int height, int zoom, Pixmap pixmap,
                    Colormap colormap);
Widget CanvasOpenImage(Widget parent, const char* fileName, RasterImage* image, int zoom);
void canvasOpenFileCallback(Widget w, String fileName, RasterImage* image);
void canvasNewSizeCallback(Widget w, int width, int height, int zoom);
void canvasNewCallback(Widget w, XtPointer what, XtPointer callData);
const char* CanvasSaveFormat(Widget w);
Widget CanvasRackCreate(Widget parent, const char* labelName, Widget* rackForm, CanvasWindow* win);
void canvasShellDestroyCallback(Widget shell, XtPointer node, XtPointer callData);
void canvasDestroyCallback(Widget paint, XtPointer win, XtPointer callData);

// Close with the unsaved-changes question (the "close" item and the window
// manager's close); closure is the Paint widget.
void canvasCloseCallback(Widget w, XtPointer paint, XtPointer callData);
void closeConfirmedCallback(Widget w, XtPointer paint, XtPointer callData);
void confirmCancelCallback(Widget w, XtPointer paint, XtPointer callData);
// Keeps the 1:1 view "norm" beside a zoomed small picture.
void CanvasNormPreview(Widget paint, int zoom);

// Every canvas, mapped or not, newest first.
void CanvasForEach(void (*fn)(Widget paint, XtPointer data), XtPointer data);
// The record of a canvas's Paint widget, NULL for any other widget.
CanvasWindow* CanvasOfPaint(Widget paint);
// The path a canvas was opened from, NULL for a blank one.
const char* CanvasFileName(Widget paint);
