// The size prompt for new canvases and for resizing a canvas's picture.
#pragma once

#include <X11/Intrinsic.h>

typedef void (*SizeDialogProc)(Widget parent, int width, int height, int zoom);

#include "app/Prompt.h"

struct SizeDialogRequest {
  Widget parent;
  Widget paint;  // NULL for a new canvas
  int width, height, zoom;
  SizeDialogProc proc;
  // The prompt's own fields: an open dialog keeps pointing at them, so
  // two open size prompts must not share one table.
  PromptInfo prompt;
  PromptField fields[3];
  char texts[3][16];
};

void SizeDialogOpen(Widget parent, Widget paint, SizeDialogProc proc);
void sizeDialogOkCallback(Widget parent, XtPointer request, XtPointer prompt);
void sizeDialogApplyCallback(Widget w, XtPointer request, XtPointer);
void sizeDialogCancelCallback(Widget w, XtPointer request, XtPointer);

// The checks of the prompt, free of widgets: NULL when the size (and, for a
// new canvas, the zoom) can be made, else the refusal message.
const char* SizeDialogCheck(int width, int height, int zoom, bool newCanvas);
