/*
 * Keeps two independent linked lists, one searched by shell and one by Paint widget, and answers
 * each lookup by walking from the head.
 */
#include "canvas/CanvasWindow.h"

#include "app/Util.h"

CanvasShellNode* canvasShellList = nullptr;
CanvasWindow* canvasWindows = nullptr;

const char* CanvasSaveFormat(Widget w) {
  Widget shell = WidgetShellOf(w);
  for (CanvasShellNode* n = canvasShellList; n; n = n->next)
    if (n->shell == shell) return n->saveFormat;
  return nullptr;
}

void CanvasForEach(void (*fn)(Widget, XtPointer), XtPointer data) {
  // The next link is read after fn returns, so fn must not free the record it is called for.
  for (CanvasWindow* w = canvasWindows; w; w = w->next) fn(w->paint, data);
}

CanvasWindow* CanvasOfPaint(Widget paint) {
  for (CanvasWindow* w = canvasWindows; w; w = w->next)
    if (w->paint == paint) return w;
  return nullptr;
}

const char* CanvasFileName(Widget paint) {
  CanvasWindow* w = CanvasOfPaint(paint);
  return w ? w->fileName : nullptr;
}
