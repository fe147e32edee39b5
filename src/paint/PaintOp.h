// The drawing-operation registry: a tool's handler gets each event on a
// Paint widget once per pass, with the pointer snapped (PaintOp.cc).
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

constexpr int OP_PASS_PICTURE = 1;
constexpr int OP_PASS_WINDOW = 2;

struct OpContext {
  int refCount;
  int pass;           // OP_PASS_WINDOW or OP_PASS_PICTURE for this call
  Drawable drawable;  // the event's window, or the owner's current picture
  GC primaryGC, secondaryGC, eraseGC;
  int zoomed;      // effective zoom above 1
  int x, y;        // picture position, snapped
  int rawX, rawY;  // picture position before snapping
  int zoom;        // effective zoom, at least 1
  Pixmap pixmap;   // the master's "pixmap" resource: the picture it was created with
};

typedef void (*OpHandlerProc)(Widget w, XtPointer data, XEvent* event, OpContext* ctx);

void OpHandlerAdd(Widget w, int passes, long eventMask, Boolean nonMaskable, OpHandlerProc proc,
                  XtPointer data);
void OpHandlerRemove(Widget w, int passes, long eventMask, Boolean nonMaskable, OpHandlerProc proc,
                     XtPointer data);
