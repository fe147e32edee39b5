// Stand-in for the save commands' region item until they are in; the real
// (strong) definition replaces it at link time.
#include "canvas/Edit.h"

__attribute__((weak)) void saveRegionMenuCallback(Widget, XtPointer, XtPointer) {}
