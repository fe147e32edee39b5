// The callbacks of the tools' right-button option menus.
#include "tools/ToolMenus.h"

#include <cstring>

#include "tools/Box.h"
#include "tools/Brush.h"
#include "tools/DrawSettings.h"
#include "tools/DynPencil.h"
#include "tools/Fill.h"
#include "tools/Fractal.h"
#include "tools/Gradient.h"
#include "tools/Oval.h"
#include "tools/Select.h"
#include "tools/Spray.h"
#include "tools/quillOp.h"

// Each callback turns a menu choice into a call on a tool's setter and then updates the menu
// marks. Toggles read the current setting and flip it, while the other choices carry their value
// in the closure. Where one setting appears in two menus, or the mark belongs on a row picked by
// value, the row is looked up by name through this link; otherwise the clicked entry is marked.
ToolMenuLink toolMenuLink = {};

namespace {
// The closure is a small integer stored in the pointer itself, never an address to follow.
int Closure(XtPointer p) { return static_cast<int>(reinterpret_cast<long>(p)); }

// The entry of the first row named name in a menu.
Widget RowWidget(ToolMenuId id, const char* name) {
  // Until the link is filled in there are no menus to search, and the lookup yields null.
  if (!toolMenuLink.items) return nullptr;
  int n;
  MenuItem* items = toolMenuLink.items(id, &n);
  // Names must match the menu rows letter for letter; a renamed row is no longer found here.
  for (int i = 0; i < n; i++)
    if (strcmp(items[i].name, name) == 0) return items[i].widget;
  return nullptr;
}
}  // namespace

void brushModeCallback(Widget, XtPointer closure, XtPointer) {
  int mode = Closure(closure);
  BrushSetTransparent(mode);
  MenuSetMark(RowWidget(TOOL_MENU_BRUSH, mode ? "transparent" : "opaque"), True);
}

void eraseOriginalCallback(Widget w, XtPointer, XtPointer) {
  Boolean on = !EraseGetOriginal();
  EraseSetOriginal(on);
  MenuSetMark(w, on);
}

void sprayGaussianCallback(Widget w, XtPointer, XtPointer) {
  Boolean on = !SprayGetGaussian();
  SpraySetGaussian(on);
  MenuSetMark(w, on);
}

void dynPencilAutoFinishCallback(Widget w, XtPointer, XtPointer) {
  Boolean on = !DynPencilGetAutoFinish();
  DynPencilSetAutoFinish(on);
  MenuSetMark(w, on);
}

void boxCenterCallback(Widget, XtPointer, XtPointer) {
  Boolean on = !BoxToolGetFromCenter();
  BoxToolSetFromCenter(on);
  // Both box menus show the one shared setting, so both marks have to change together.
  MenuSetMark(RowWidget(TOOL_MENU_BOX, "pull from center"), on);
  MenuSetMark(RowWidget(TOOL_MENU_FBOX, "pull from center"), on);
}

void ovalCenterCallback(Widget, XtPointer, XtPointer) {
  Boolean on = !OvalToolGetFromCenter();
  OvalToolSetFromCenter(on);
  MenuSetMark(RowWidget(TOOL_MENU_OVAL, "pull from center"), on);
  MenuSetMark(RowWidget(TOOL_MENU_FOVAL, "pull from center"), on);
}

void fillModeCallback(Widget w, XtPointer closure, XtPointer) {
  FillSetRangeMode(Closure(closure));
  MenuSetMark(w, True);
}

void gradientShapeCallback(Widget w, XtPointer closure, XtPointer) {
  GradientFillSetShape(Closure(closure));
  MenuSetMark(w, True);
}

void fractalKindCallback(Widget w, XtPointer closure, XtPointer) {
  FractalFillSetKind(Closure(closure));
  MenuSetMark(w, True);
}

void selectColorModeCallback(Widget, XtPointer closure, XtPointer) {
  static const char* const names[3] = {"all", "not_color", "only_color"};
  int mode = Closure(closure);
  // Checked before the mode is used as an index into the three names.
  if (mode < 0 || mode > 2) return;
  MenuSetMark(RowWidget(TOOL_MENU_SELECTBOX, names[mode]), True);
  MenuSetMark(RowWidget(TOOL_MENU_SELECTPOLY, names[mode]), True);
  SelectSetColorMode(mode);
}

void selectShapeCallback(Widget, XtPointer closure, XtPointer) {
  int shape = Closure(closure);
  MenuSetMark(RowWidget(TOOL_MENU_SELECTBOX, shape ? "ellipse" : "rectangle"), True);
  SelectSetShape(shape);
}

void quillMenuCallback(Widget w, XtPointer closure, XtPointer) {
  int n = Closure(closure);
  if (n >= 1 && n <= 7) {
    QuillSelectNib(n);
  } else if (n >= 8 && n <= 13) {
    // Entries 8 to 13 stand for powers of two from 1 to 32: entry 11 gives 1 << 3 = 8.
    QuillSelectNibSize(1 << (n - 8));
  } else {
    // A value outside both ranges leaves nib and mark as they were.
    return;
  }
  MenuSetMark(w, True);
}

void opacityMenuCallback(Widget w, XtPointer, XtPointer) { ToolboxPromptOpacity(w); }
