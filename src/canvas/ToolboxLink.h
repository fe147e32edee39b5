// What canvases ask of the tool box, which lives on the floor above them:
// the drawing settings a new paint widget gets, the choice of a tool, and
// the brush outline that brush tools show on zoomed views. The tool box
// fills the link in as the program loads; an empty entry does nothing.
#pragma once

#include <X11/Intrinsic.h>

struct ToolboxLink {
  void (*applySettings)(Widget paint);
  // Makes the first tool named current, unless one of them is already.
  void (*selectTool)(String* names, int count);
  // The current tool paints with a brush shape (brush, erase, smear).
  Boolean (*brushToolActive)();
  void (*brushOutlineEnable)(int zoom, Widget view);
  void (*brushOutlineDisable)(Widget view);
};
extern ToolboxLink toolboxLink;

// brushToolActive, False while the link is empty.
Boolean ToolboxLinkBrushToolActive();
// Asks for one of the selection tools unless one is current already.
void EditEnsureSelectTool();
