// The list of paint widgets the active tool works on, with the tool's state
// for each widget (PaintList.cc).
#pragma once

#include <X11/Intrinsic.h>

// A tool's operation pair: attach returns the tool's state for one widget,
// detach takes it back and frees it.
typedef void* (*ToolAttachProc)(Widget paint);
typedef void (*ToolDetachProc)(Widget paint, void* state);
struct ToolOps {
  ToolAttachProc attach;
  ToolDetachProc detach;
};
// The active tool; NULL before the tool box exists, which assigns it.
extern ToolOps* activeToolOps;

typedef void (*PaintListProc)(Widget paint, XtPointer data);
void PaintListAdd(Widget paint);
void PaintListForEach(PaintListProc fn, XtPointer data);
void PaintListSwitchTool(ToolDetachProc detach, ToolAttachProc attach);
void* PaintListToolData(Widget paint);
