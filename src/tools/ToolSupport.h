// What every tool family shares: the button rules of the tool protocol, the
// 16-bit limits of X requests, one way to register a tool's handlers, and
// the raster operation a stroke starts with.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <climits>

#include "app/Util.h"       // XPos16, XSize16
#include "paint/PaintOp.h"  // OpContext, OpHandlerProc

// A press counts only while no other button is down.
constexpr unsigned TOOL_ALL_BUTTONS =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
inline unsigned ToolButtonMask(unsigned button) {
  return (button >= 1 && button <= 5) ? (Button1Mask << (button - 1)) : 0;
}
// Computed positions; NaN goes to the low end.
inline short ToolPos16F(float v) {
  if (!(v > static_cast<float>(SHRT_MIN))) return SHRT_MIN;
  if (v > static_cast<float>(SHRT_MAX)) return SHRT_MAX;
  return static_cast<short>(v);
}

// One handler of a tool. Attach and detach pass the same rows, so a
// registration is always removed with exactly the values it was made with.
struct ToolHandler {
  int passes;
  long eventMask;
  OpHandlerProc proc;
};
void ToolHandlersSet(Widget paint, const ToolHandler* rows, int count, XtPointer state, bool add);
template <int N>
void ToolHandlersSet(Widget paint, const ToolHandler (&rows)[N], void* state, bool add) {
  ToolHandlersSet(paint, rows, N, static_cast<XtPointer>(state), add);
}

// Raster operation tools use when drawing into pictures; GXcopy at start.
extern int gcFunction;

// The GCs are the widget's and keep whatever function the last stroke set:
// a stroke puts the one chosen in "Fn" on them when it starts.
void ToolUseFunction(Widget paint, const OpContext* ctx);
