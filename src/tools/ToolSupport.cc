/*
 * Adds or removes a tool's event handlers row by row, and puts one shared raster operation on both
 * GCs so that strokes with either button combine alike.
 */
#include "tools/ToolSupport.h"

int gcFunction = GXcopy;

void ToolHandlersSet(Widget paint, const ToolHandler* rows, int count, XtPointer state, bool add) {
  for (int i = 0; i < count; i++) {
    if (add)
      OpHandlerAdd(paint, rows[i].passes, rows[i].eventMask, False, rows[i].proc, state);
    else
      OpHandlerRemove(paint, rows[i].passes, rows[i].eventMask, False, rows[i].proc, state);
  }
}

void ToolUseFunction(Widget paint, const OpContext* ctx) {
  Display* dpy = XtDisplay(paint);
  XSetFunction(dpy, ctx->primaryGC, gcFunction);
  XSetFunction(dpy, ctx->secondaryGC, gcFunction);
}
