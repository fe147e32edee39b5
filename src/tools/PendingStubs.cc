// Temporary stand-ins for the tool families, dialogs and clipboard that are
// not in the program yet. Each goes when the real definition arrives (a weak
// definition in a static library can hide the real one from the linker).
#include <X11/Intrinsic.h>

#include "image/Image.h"
#include "tools/ToolParts.h"
#include "tools/Toolbox.h"

#define WEAK __attribute__((weak))

// Tools whose family is not built yet: no procedures, so choosing one only
// detaches the tool that was active.
WEAK ToolOps quillToolOps = {nullptr, nullptr};
WEAK ToolOps selectBoxToolOps = {nullptr, nullptr};
WEAK ToolOps lassoToolOps = {nullptr, nullptr};
WEAK ToolOps selectPolyToolOps = {nullptr, nullptr};
WEAK ToolOps sprayToolOps = {nullptr, nullptr};
WEAK ToolOps textToolOps = {nullptr, nullptr};
WEAK ToolOps dynpencilToolOps = {nullptr, nullptr};

namespace {
// The Boolean settings keep their value so the option menus' marks follow.
Boolean sprayGaussian = True, dynAutoFinish = False;
}  // namespace

WEAK void SelectSetColorMode(int) {}
WEAK void SelectSetShape(int) {}
WEAK void QuillSelectNib(int) {}
WEAK void QuillSelectNibSize(int) {}
WEAK Boolean SprayGetGaussian() { return sprayGaussian; }
WEAK void SpraySetGaussian(Boolean on) { sprayGaussian = on; }
WEAK void SprayConfigure(int, int, int) {}
WEAK Boolean DynPencilGetAutoFinish() { return dynAutoFinish; }
WEAK void DynPencilSetAutoFinish(Boolean on) { dynAutoFinish = on; }
WEAK void DynPencilConfigure(float, float, float) {}
WEAK void TextToolRefreshFont(Widget) {}
WEAK void FontSelectPopup(Widget, XtCallbackProc) {}
// Without a clipboard the loaded image has nowhere to go.
WEAK void ClipboardSetImage(Widget, RasterImage* image) {
  if (image) ImageRelease(image);
}
