// The fill tools: "fill" (colour or pattern), "tfill" (gradient) and "ffill"
// (fractal) share one press handler that finds the clicked area and paints
// it through a clip mask built from the found pixels.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

// Kinds of FillToolState.
constexpr int FILL_KIND_PLAIN = 0;
constexpr int FILL_KIND_GRADIENT = 1;
constexpr int FILL_KIND_FRACTAL = 2;

// Range modes, shared by the three fill tools.
constexpr int FILL_MODE_CONTIGUOUS = 0;
constexpr int FILL_MODE_ALL_OF_COLOR = 1;
constexpr int FILL_MODE_IN_RANGE = 2;

struct FillToolState {
  int kind;
};

extern ToolOps fillToolOps;
extern int fillRangeMode;

void* FillToolAttach(Widget paint);
void FillToolDetach(Widget paint, void* state);
void FillSetRangeMode(int mode);
// Attach for the gradient and fractal tools: the same handler, another kind.
FillToolState* FillToolAttachKind(Widget paint, int kind);
// The gradient and fractal tools: the fill with their kind.
extern ToolOps tfillToolOps;
extern ToolOps ffillToolOps;
void* GradientFillToolAttach(Widget paint);
void GradientFillToolDetach(Widget paint, void* state);
void* FractalFillToolAttach(Widget paint);
void FractalFillToolDetach(Widget paint, void* state);

void FillToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);

// Working steps of one press (valid only inside FillToolPress).
long FillFetchPixel(int x, int y, bool init);
void FillMarkContiguous(int x, int y, int xMax, int yMax);
void FillMarkContiguousInRange(int x, int y, int xMax, int yMax);
void FillMarkAllOfColor(int x, int y, int width, int height);
bool FillColorInRange(long pixel);

// Segments processed by the seed fills, over all presses (paces BusyTick).
extern int fillSegmentCount;
