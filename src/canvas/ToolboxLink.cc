/*
 * Holds the zero-initialised link and guards its calls, so an unfilled entry is skipped or reads
 * False.
 */
#include "canvas/ToolboxLink.h"

ToolboxLink toolboxLink = {};

Boolean ToolboxLinkBrushToolActive() {
  return toolboxLink.brushToolActive && toolboxLink.brushToolActive();
}

void EditEnsureSelectTool() {
  String names[2] = {const_cast<char*>("selectBox"), const_cast<char*>("selectArea")};
  if (toolboxLink.selectTool) toolboxLink.selectTool(names, 2);
}
