#include "canvas/ToolboxLink.h"

ToolboxLink toolboxLink = {};

Boolean ToolboxLinkBrushToolActive() {
  return toolboxLink.brushToolActive && toolboxLink.brushToolActive();
}
