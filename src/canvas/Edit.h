// The edit operations on a Paint widget's selection region (cut, copy,
// paste, clear, duplicate, select all, flips, undo and redo around a
// region), the binding of menu items to them and the right-button popup.
#pragma once

#include <X11/Intrinsic.h>

// Menu procedures: (item, closure = the Paint widget, call data).
void editCopyCallback(Widget w, XtPointer paint, XtPointer call);
void editCutCallback(Widget w, XtPointer paint, XtPointer call);
void editClearCallback(Widget w, XtPointer paint, XtPointer call);
void editPasteCallback(Widget w, XtPointer paint, XtPointer call);
void editDupCallback(Widget w, XtPointer paint, XtPointer call);
void editSelectAllCallback(Widget w, XtPointer paint, XtPointer call);
void regionFlipXCallback(Widget w, XtPointer paint, XtPointer call);
void regionFlipYCallback(Widget w, XtPointer paint, XtPointer call);
void editUndoCallback(Widget w, XtPointer paint, XtPointer call);
void editRedoCallback(Widget w, XtPointer paint, XtPointer call);
void editItemSensitiveCallback(Widget paint, XtPointer item, XtPointer present);

// The item runs proc on the widget and is sensitive while a region exists.
void EditBindRegionItem(Widget item, Widget paint, XtCallbackProc proc);
void EditBindUndo(Widget item, Widget paint);
void EditBindRedo(Widget item, Widget paint);
void EditBindCut(Widget item, Widget paint);
void EditBindCopy(Widget item, Widget paint);
void EditBindClear(Widget item, Widget paint);
void EditBindDup(Widget item, Widget paint);
void EditBindPaste(Widget item, Widget paint);
void EditBindSaveRegion(Widget item, Widget paint);
// The right-button popup on the widget's parent.
void EditPopupCreate(Widget paint);
