/*
 * Carries out the edit commands on a Paint widget's region and connects menu items to them. The
 * Paint widget travels as the callback closure, so the same procedures serve any picture. Copy and
 * cut pass pixmaps to the shared clipboard, while duplicate places its pixmaps straight back into
 * the picture. Binding comes in two kinds: items that follow whether a region exists, and items
 * that stay enabled. A static initialiser also hands the operations to the pattern editor's link.
 */
#include "canvas/Edit.h"

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>

#include "app/Menu.h"
#include "app/Util.h"
#include "canvas/Clipboard.h"
#include "canvas/SaveLoad.h"
#include "canvas/ToolboxLink.h"
#include "dialogs/PatternEdit.h"
#include "paint/Paint.h"
#include "paint/Region.h"
#include "paint/RegionReshape.h"
#include "paint/Undo.h"

namespace {

constexpr MenuItem Row(const char* name) {
  return MenuItem{nullptr, const_cast<String>(name), nullptr, nullptr, 0, 0, nullptr, nullptr};
}

MenuItem canvasPopupItems[] = {Row(""),    Row("undo"), Row("redo"),  Row(""),
                               Row("cut"), Row("copy"), Row("paste"), Row("clear")};
// EditPopupCreate picks rows by fixed index, so a change to the table needs a look at those
// indices too.
static_assert(sizeof(canvasPopupItems) / sizeof(canvasPopupItems[0]) == 8,
              "the popup has eight rows");

Widget PaintOf(XtPointer closure) { return static_cast<Widget>(closure); }

// Takes a region reported by RegionAtOrigin out of the way before the undo or redo step, then puts
// one back over the same rectangle. Nothing is put back when RegionDiscard returned False.
void UndoStep(Widget paint, void (*step)(Widget)) {
  XRectangle rect;
  bool dropped = false;
  if (RegionAtOrigin(paint, &rect)) dropped = RegionDiscard(paint, True);
  step(paint);
  // With no pixmap given, this marks the rectangle as editSelectAllCallback does, after the step
  // has changed the picture.
  if (dropped) RegionPlace(paint, &rect, None, None);
}

}  // namespace

void editCopyCallback(Widget, XtPointer closure, XtPointer) {
  Widget paint = PaintOf(closure);
  Pixmap content = None, mask = None;
  // Without a region the clipboard and the PRIMARY selection keep what they had.
  if (!RegionCopyOut(paint, &content, &mask) || content == None) return;
  int width = 0, height = 0;
  DrawableGeometry(XtDisplay(paint), content, &width, &height, nullptr);
  // The clipboard owns both pixmaps from here on. The colormap goes along so that a later paste
  // can tell whether the pixels need converting.
  ClipboardStore(XtDisplay(paint), content, mask, width, height, paint->core.colormap);
  // Comes after the store because requests for PRIMARY are answered from the clipboard's pixmap.
  ClipboardOwnPrimary(paint);
}

void editCutCallback(Widget w, XtPointer closure, XtPointer call) {
  // Copy must run first, since clearing deletes the region it reads.
  editCopyCallback(w, closure, call);
  editClearCallback(w, closure, call);
}

void editClearCallback(Widget, XtPointer closure, XtPointer) { RegionDelete(PaintOf(closure)); }

void editPasteCallback(Widget, XtPointer closure, XtPointer) {
  Widget paint = PaintOf(closure);
  // While the program owns PRIMARY there is no need to ask the server for the data. The null
  // closure makes the reply procedure skip its other arguments and paste the clipboard at once.
  if (ClipboardOwnsPrimary(paint))
    selectionReplyCallback(paint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  else
    ClipboardRequestPrimary(paint);
}

void editDupCallback(Widget, XtPointer closure, XtPointer) {
  Widget paint = PaintOf(closure);
  Pixmap content = None, mask = None;
  if (!RegionCopyOut(paint, &content, &mask) || content == None) return;
  int width = 0, height = 0;
  DrawableGeometry(XtDisplay(paint), content, &width, &height, nullptr);
  // The copy is placed at the picture's top-left corner; the clipboard and PRIMARY are left alone.
  XRectangle rect = {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
  RegionPlace(paint, &rect, content, mask);
}

void editSelectAllCallback(Widget, XtPointer closure, XtPointer) {
  Widget paint = PaintOf(closure);
  int width = 0, height = 0;
  // These two resources are fetched into ints, the size of the whole picture rather than of the
  // widget.
  XtVaGetValues(paint, XtNdrawWidth, &width, XtNdrawHeight, &height, nullptr);
  XRectangle rect = {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
  RegionPlace(paint, &rect, None, None);
  EditEnsureSelectTool();
}

void regionFlipXCallback(Widget, XtPointer closure, XtPointer) {
  // A factor of -1 mirrors one axis; the null pointer stands for the axis that has no factor.
  float m = -1;
  RegionScaleBy(PaintOf(closure), &m, nullptr);
}

void regionFlipYCallback(Widget, XtPointer closure, XtPointer) {
  float m = -1;
  RegionScaleBy(PaintOf(closure), nullptr, &m);
}

void editUndoCallback(Widget, XtPointer closure, XtPointer) {
  UndoStep(PaintOf(closure), UndoRevert);
}

void editRedoCallback(Widget, XtPointer closure, XtPointer) {
  UndoStep(PaintOf(closure), UndoReapply);
}

// Registered on the Paint widget, so the menu item arrives as the closure and the call data serves
// as a flag: non-null enables the item.
void editItemSensitiveCallback(Widget, XtPointer item, XtPointer present) {
  XtSetSensitive(static_cast<Widget>(item), present != nullptr);
}

void EditBindRegionItem(Widget item, Widget paint, XtCallbackProc proc) {
  if (!item || !paint) return;
  XtAddCallback(item, XtNcallback, proc, paint);
  XtAddCallback(paint, XtNregionSetCallback, editItemSensitiveCallback, item);
  // The callback above only reports later news, so the item's first state is set by hand.
  XtSetSensitive(item, RegionIsActive(paint));
}

namespace {

// Undo, redo and paste can work without a region, so these items are not tied to
// XtNregionSetCallback.
void BindAlways(Widget item, Widget paint, XtCallbackProc proc) {
  if (!item || !paint) return;
  XtSetSensitive(item, True);
  XtAddCallback(item, XtNcallback, proc, paint);
}

}  // namespace

void EditBindUndo(Widget item, Widget paint) { BindAlways(item, paint, editUndoCallback); }
void EditBindRedo(Widget item, Widget paint) { BindAlways(item, paint, editRedoCallback); }
void EditBindPaste(Widget item, Widget paint) { BindAlways(item, paint, editPasteCallback); }
void EditBindCut(Widget item, Widget paint) { EditBindRegionItem(item, paint, editCutCallback); }
void EditBindCopy(Widget item, Widget paint) { EditBindRegionItem(item, paint, editCopyCallback); }
void EditBindClear(Widget item, Widget paint) {
  EditBindRegionItem(item, paint, editClearCallback);
}
void EditBindDup(Widget item, Widget paint) { EditBindRegionItem(item, paint, editDupCallback); }
void EditBindSaveRegion(Widget item, Widget paint) {
  EditBindRegionItem(item, paint, saveRegionMenuCallback);
}

void EditPopupCreate(Widget paint) {
  // The widgets are read back from the shared table, so the binding must follow directly: another
  // picture's popup uses the same rows.
  MenuAttachPopup(XtParent(paint), XtNumber(canvasPopupItems), canvasPopupItems);
  EditBindUndo(canvasPopupItems[1].widget, paint);
  EditBindRedo(canvasPopupItems[2].widget, paint);
  EditBindCut(canvasPopupItems[4].widget, paint);
  EditBindCopy(canvasPopupItems[5].widget, paint);
  EditBindPaste(canvasPopupItems[6].widget, paint);
  EditBindClear(canvasPopupItems[7].widget, paint);
}

namespace {

// The pattern editor, on the floor below, binds its picture to the edit
// operations through its link.
[[maybe_unused]] const bool linkedBelow = [] {
  PatternEditorLink& link = patternEditorLink;
  link.editPopupCreate = EditPopupCreate;
  link.bindUndo = EditBindUndo;
  link.bindCut = EditBindCut;
  link.bindCopy = EditBindCopy;
  link.bindPaste = EditBindPaste;
  link.bindClear = EditBindClear;
  link.bindDup = EditBindDup;
  link.selectAll = editSelectAllCallback;
  return true;
}();

}  // namespace
