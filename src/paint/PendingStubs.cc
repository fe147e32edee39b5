// Stand-in for the tool box's definition of the active tool until it is in;
// the real one replaces it at link time.
#include "paint/Paint.h"

__attribute__((weak)) ToolOps* activeToolOps = nullptr;
