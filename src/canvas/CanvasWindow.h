// The record of a canvas window and the lookups on it, below every file
// of canvas/ that needs to know which canvas a widget belongs to.
#pragma once

#include <X11/Intrinsic.h>

struct ColorPalette;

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

// Every canvas, newest first; Canvas.cc adds and removes them.
extern CanvasWindow* canvasWindows;

// The save format remembered for the shell of w, NULL when none.
const char* CanvasSaveFormat(Widget w);
// Every canvas, mapped or not, newest first.
void CanvasForEach(void (*fn)(Widget paint, XtPointer data), XtPointer data);
// The record of a canvas's Paint widget, NULL for any other widget.
CanvasWindow* CanvasOfPaint(Widget paint);
// The path a canvas was opened from, NULL for a blank one.
const char* CanvasFileName(Widget paint);
