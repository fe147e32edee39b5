// The list of paint widgets the active tool works on, with the tool's
// state for each widget.
#include "paint/PaintList.h"

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>

// Paint owns the variable so that it needs nothing of the tool box, which
// only assigns it.
ToolOps* activeToolOps = nullptr;

namespace {

// A widget enters at the head of the list when registered. Until it has a window it stays
// inactive, and the tool gets no attach or detach call for it.
struct PaintListNode {
  Widget paint;
  PaintListNode* next;
  void* toolData;
  Boolean active;
};

PaintListNode* paintList;

// With no tool set yet the node still becomes active with null state, so a later
// PaintListSwitchTool can attach it.
void Attach(PaintListNode* node) {
  node->toolData = nullptr;
  if (activeToolOps && activeToolOps->attach) node->toolData = activeToolOps->attach(node->paint);
  node->active = True;
}

}  // namespace

extern "C" {

// StructureNotifyMask also delivers resizes and unmaps, so other events are passed over. The
// handler removes itself at the first map, which keeps a remap from attaching twice.
static void paintListMapHandler(Widget paint, XtPointer nodeP, XEvent* event, Boolean*) {
  if (event->type != MapNotify) return;
  PaintListNode* node = static_cast<PaintListNode*>(nodeP);
  XtRemoveEventHandler(paint, StructureNotifyMask, False, paintListMapHandler, nodeP);
  Attach(node);
}

static void paintListDestroyCallback(Widget paint, XtPointer nodeP, XtPointer) {
  PaintListNode* node = static_cast<PaintListNode*>(nodeP);
  for (PaintListNode** link = &paintList; *link; link = &(*link)->next) {
    if (*link != node) continue;
    *link = node->next;
    break;
  }
  // An active node hands its state back to the tool. A waiting node has no state, only a map
  // handler that still points at the node about to be freed.
  if (node->active && activeToolOps && activeToolOps->detach)
    activeToolOps->detach(paint, node->toolData);
  else if (!node->active)
    XtRemoveEventHandler(paint, StructureNotifyMask, False, paintListMapHandler, nodeP);
  XtFree(reinterpret_cast<char*>(node));
}

}  // extern "C"

void PaintListAdd(Widget paint) {
  PaintListNode* node = reinterpret_cast<PaintListNode*>(XtCalloc(1, sizeof(PaintListNode)));
  node->paint = paint;
  node->next = paintList;
  paintList = node;
  if (XtWindow(paint))
    Attach(node);
  else
    XtAddEventHandler(paint, StructureNotifyMask, False, paintListMapHandler, node);
  XtAddCallback(paint, XtNdestroyCallback, paintListDestroyCallback, node);
}

void PaintListForEach(PaintListProc fn, XtPointer data) {
  for (PaintListNode* n = paintList; n;) {
    PaintListNode* next = n->next;  // fn may destroy nothing, but may add
    if (n->active) fn(n->paint, data);
    n = next;
  }
}

// Waiting nodes are skipped; their attach comes from activeToolOps when they are mapped.
void PaintListSwitchTool(ToolDetachProc detach, ToolAttachProc attach) {
  for (PaintListNode* n = paintList; n; n = n->next) {
    if (!n->active) continue;
    if (detach) detach(n->paint, n->toolData);
    n->toolData = attach ? attach(n->paint) : nullptr;
  }
}

// Null means either an unlisted widget or one without tool state.
void* PaintListToolData(Widget paint) {
  for (PaintListNode* n = paintList; n; n = n->next)
    if (n->paint == paint) return n->toolData;
  return nullptr;
}
