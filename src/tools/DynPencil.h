// The dynamic pencil: a pen pulled towards the pointer like a mass on a
// spring with drag, broad where it moves slowly and thin where it is fast,
// stepping on a 15 ms timer while the pointer stands still.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include "paint/PaintList.h"
#include "paint/PaintOp.h"

constexpr int DYN_PENCIL_STEP_MS = 15;
// With no drag the pen may orbit its target for ever; the run after the
// release stops after this many steps.
constexpr int DYN_PENCIL_FINISH_MAX_STEPS = 2000;

struct DynPencilState {
  float anchorX, anchorY;  // press point, then the pointer of the last drawn step
  float penX, penY;
  float velX, velY;
  float speed;
  float accX, accY;
  float dirX, dirY;  // unit normal of the velocity
  float prevX, prevY;
  int targetX, targetY;
  int time;  // server time of the last step, ms
  float width, mass, drag;
  int autofinish;
  float prevOffX, prevOffY;  // half-width vector of the previous step
  int finishing;
  XtIntervalId timer;  // 0 when none is pending
  Boolean stroking;    // between an accepted press and its release
  Widget widget;
  OpContext context;
  GC gc;
  unsigned long waitSerial;  // first request of the pending property change
};

extern ToolOps dynpencilToolOps;

void* DynPencilToolAttach(Widget paint);
void DynPencilToolDetach(Widget paint, void* state);
void DynPencilToolPress(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void DynPencilToolMotion(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);
void DynPencilToolRelease(Widget paint, XtPointer state, XEvent* event, OpContext* ctx);

void DynPencilConfigure(float width, float mass, float drag);
Boolean DynPencilGetAutoFinish();
void DynPencilSetAutoFinish(Boolean on);

// The model, free of X. Start puts the pen at rest on (x, y); Step pulls it
// towards (x, y) for the time since the last step and returns true when it
// moved.
void DynPencilStart(DynPencilState* s, int x, int y, Time time, float width, float mass,
                    float drag);
bool DynPencilStep(DynPencilState* s, int x, int y, Time time);
// Half the stroke's breadth at the pen's speed.
float DynPencilHalfWidth(float speed, float width);

void dynPencilTimerCallback(XtPointer state, XtIntervalId* id);
Bool dynPencilEventPredicate(Display* dpy, XEvent* event, XPointer state);
