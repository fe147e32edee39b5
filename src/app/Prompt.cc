/*
 * Builds popup forms with a text line per field, an ok and a cancel button, and keeps the open
 * ones in a linked list, where a second request for the same name and parent finds the existing
 * shell. Buttons, clicks and destroy callbacks carry the PromptDialog as closure, while the key
 * actions get only a widget and look the dialog up by its shell. Closing unlinks the dialog first
 * and then destroys the shell, whose destroy callback alone frees the memory. The caller's
 * PromptInfo is held by pointer and written to, so it must outlive the dialog.
 */
#include "app/Prompt.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/AsciiText.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>

#include <cstring>

#include "app/Busy.h"
#include "app/TextPaste.h"
#include "app/Util.h"

namespace {

// Lives from PromptOpenFigure until the shell's destroy callback. info is borrowed from the
// caller, name is an own copy, and parent turns null once the parent is being destroyed.
struct PromptDialog {
  Widget shell;
  Widget parent;
  Widget okButton;
  PromptInfo* info;
  XtCallbackProc okProc;
  XtCallbackProc cancelProc;
  XtPointer closure;
  char* name;
  Widget form;
  // The text line that shows the caret now; null until the first focus is set.
  Widget focusText;
  int focusIndex;
};

struct OpenPrompt {
  Widget parent;
  Widget shell;
  PromptDialog* dialog;
  char* name;
  OpenPrompt* next;
};

// Newest first. A dialog that is closing has already left the list, even while its widgets still
// exist.
OpenPrompt* openPrompts = nullptr;
bool actionsAdded = false;
XtTranslations fieldTranslations = nullptr;

// The override directive keeps the text widget's other key bindings. Return and its equivalents
// pass True, which lets the last field submit the form; Tab passes False and wraps round.
const char fieldTranslationText[] =
    "#override\n\t\t\t\t\t Shift<Key>Tab: prev-typin(False)\n\t\t\t\t\t <Key>Tab: "
    "next-typin(False)\n\t\t\t\t\t <Key>Return: next-typin(True)\n\t\t\t\t\t <Key>Linefeed: "
    "next-typin(True)\n\t\t\t\t\t Ctrl<Key>M: next-typin(True)\n\t\t\t\t\t Ctrl<Key>J: "
    "next-typin(True)\n";

void promptParentDestroyCallback(Widget, XtPointer closure, XtPointer);

// Unlinks the dialog's own node (never another dialog's that shares its name).
void PromptForget(PromptDialog* d) {
  // Walking by the address of the link lets the head be removed like any other node. With no match
  // nothing happens, so the destroy callback may call this again after promptClose.
  for (OpenPrompt** p = &openPrompts; *p; p = &(*p)->next)
    if ((*p)->dialog == d) {
      OpenPrompt* node = *p;
      *p = node->next;
      XtFree(node->name);
      XtFree(reinterpret_cast<char*>(node));
      return;
    }
}

// Frees the dialog once its shell is really gone, however it went.
void promptShellDestroyCallback(Widget, XtPointer closure, XtPointer) {
  PromptDialog* d = static_cast<PromptDialog*>(closure);
  PromptForget(d);
  // A parent that went first has cleared d->parent, so its callback list is not touched here.
  if (d->parent) XtRemoveCallback(d->parent, XtNdestroyCallback, promptParentDestroyCallback, d);
  XtFree(d->name);
  XtFree(reinterpret_cast<char*>(d));
}

void promptParentDestroyCallback(Widget, XtPointer closure, XtPointer) {
  PromptDialog* d = static_cast<PromptDialog*>(closure);
  PromptForget(d);
  // Must come before the shell is destroyed, since promptShellDestroyCallback reads it.
  d->parent = nullptr;
  XtDestroyWidget(d->shell);
}

// Xt puts off the destruction while an event is being dispatched, so unlinking at once keeps
// PromptRaise from finding a dying shell. Outside a dispatch d is freed before this returns:
// callers must not use it afterwards.
void promptClose(PromptDialog* d) {
  PromptForget(d);
  XtDestroyWidget(d->shell);
}

PromptDialog* dialogOfWidget(Widget w) {
  Widget shell = WidgetShellOf(w);
  for (OpenPrompt* p = openPrompts; p; p = p->next)
    if (p->shell == shell) return p->dialog;
  return nullptr;
}

// Needs focusIndex within the fields. Keys that arrive anywhere in the form then go to the target,
// and only that line shows a caret.
void PromptFocusField(PromptDialog* d) {
  Widget target = d->info->fields[d->focusIndex].textWidget;
  if (target == d->focusText) return;
  if (d->focusText) XtVaSetValues(d->focusText, XtNdisplayCaret, False, nullptr);
  XtSetKeyboardFocus(d->form, target);
  XtVaSetValues(target, XtNdisplayCaret, True, nullptr);
  d->focusText = target;
}

void nextTypinAction(Widget w, XEvent* ev, String* params, Cardinal* n) {
  PromptDialog* d = dialogOfWidget(w);
  if (!d) return;
  // With three fields and index 2, Tab gives 3 and wraps to 0, while Return puts the index back to
  // 2 and presses ok.
  d->focusIndex++;
  if (d->focusIndex >= d->info->fieldCount) {
    if (*n > 0 && strcmp(params[0], "True") == 0) {
      d->focusIndex = d->info->fieldCount - 1;
      Widget ok = d->okButton;
      // The Command widget's notify runs its callbacks only when the button is set, so set has to
      // come first.
      XtCallActionProc(ok, "set", ev, nullptr, 0);
      XtCallActionProc(ok, "notify", ev, nullptr, 0);
      return;
    }
    d->focusIndex = 0;
  }
  PromptFocusField(d);
}

void prevTypinAction(Widget w, XEvent*, String*, Cardinal*) {
  PromptDialog* d = dialogOfWidget(w);
  if (!d) return;
  d->focusIndex = d->focusIndex == 0 ? d->info->fieldCount - 1 : d->focusIndex - 1;
  PromptFocusField(d);
}

void promptClickCallback(Widget w, XtPointer closure, XEvent*, Boolean*) {
  PromptDialog* d = static_cast<PromptDialog*>(closure);
  for (int i = 0; i < d->info->fieldCount; i++)
    if (d->info->fields[i].textWidget == w) {
      // Keeps the index in step with the mouse, so the next Tab goes on from the clicked field.
      d->focusIndex = i;
      PromptFocusField(d);
      return;
    }
}

void promptOkCallback(Widget, XtPointer closure, XtPointer) {
  PromptDialog* d = static_cast<PromptDialog*>(closure);
  PromptInfo* info = d->info;
  for (int i = 0; i < info->fieldCount; i++) {
    // The string is the text widget's storage, which is why okProc runs before promptClose
    // destroys the widget.
    String s = nullptr;
    XtVaGetValues(info->fields[i].textWidget, XtNstring, &s, nullptr);
    info->fields[i].result = s;
  }
  if (d->okProc && d->parent) d->okProc(d->parent, d->closure, info);
  promptClose(d);
}

void promptCancelCallback(Widget, XtPointer closure, XtPointer) {
  PromptDialog* d = static_cast<PromptDialog*>(closure);
  // Copied first, because promptClose may free d. As the dialog is unlinked by then, cancelProc
  // can open a prompt of the same name anew.
  Widget parent = d->parent;
  XtCallbackProc proc = d->cancelProc;
  XtPointer cl = d->closure;
  PromptInfo* info = d->info;
  promptClose(d);
  if (proc && parent) proc(parent, cl, info);
}

void promptCloseCallback(Widget w, XtPointer closure, XEvent*) {
  promptCancelCallback(w, closure, nullptr);
}

}  // namespace

void PromptOpen(Widget parent, const char* name, PromptInfo* info, XtCallbackProc okProc,
                XtCallbackProc cancelProc, XtPointer closure) {
  PromptOpenFigure(parent, name, info, okProc, cancelProc, closure, None);
}

namespace {

// An open prompt of that name over that parent comes to the front again.
bool PromptRaise(Widget parent, const char* name) {
  // Prompts without a name are never matched, so several may be open over one parent.
  if (!name) return false;
  for (OpenPrompt* p = openPrompts; p; p = p->next)
    if (p->name && strcmp(p->name, name) == 0 && p->parent == parent) {
      XtPopup(p->shell, XtGrabNone);
      XRaiseWindow(XtDisplay(p->shell), XtWindow(p->shell));
      return true;
    }
  return false;
}

void PromptActionsAdd(Widget parent) {
  if (actionsAdded) return;
  actionsAdded = true;
  static XtActionsRec actions[] = {
      {const_cast<char*>("next-typin"), nextTypinAction},
      {const_cast<char*>("prev-typin"), prevTypinAction},
  };
  XtAppAddActions(XtWidgetToApplicationContext(parent), actions, XtNumber(actions));
  fieldTranslations = XtParseTranslationTable(fieldTranslationText);
}

// The dialog's shell, a little below and right of the parent's window.
Widget PromptShellCreate(Widget parent, const char* name) {
  Widget over = WidgetShellOf(parent);
  // An unrealized shell has no place on the screen yet, so the root stands in. A shell at (100,
  // 50) puts the prompt at (124, 74).
  if (!XtIsRealized(over)) over = WidgetRootOf(parent);
  Position x = 0, y = 0;
  XtVaGetValues(over, XtNx, &x, XtNy, &y, nullptr);
  Arg args[4];
  Cardinal n = 0;
  XtSetArg(args[n], XtNx, x + 24);
  n++;
  XtSetArg(args[n], XtNy, y + 24);
  n++;
  return PopupShellCreate(const_cast<char*>(name ? name : "popup-dialog"),
                          transientShellWidgetClass, over, args, n);
}

// The figure under the heading, framed, at its own size.
Widget PromptFigureCreate(Widget form, Widget title, Widget parent, Pixmap figure) {
  int fw = 1, fh = 1;
  DrawableGeometry(XtDisplayOfObject(parent), figure, &fw, &fh, nullptr);
  // A plain core widget is enough: the server paints the background pixmap itself on every
  // exposure. The pixmap must have the widget's depth.
  return XtVaCreateManagedWidget("figure", widgetClass, form, XtNfromVert, title, XtNborderWidth,
                                 4, XtNborderColor, BlackPixelOfScreen(XtScreenOfObject(parent)),
                                 XtNwidth, fw, XtNheight, fh, XtNbackgroundPixmap, figure,
                                 nullptr);
}

// A label and a text line per field, below above, the labels all as wide
// as the widest. Returns the last text line.
Widget PromptFieldsCreate(PromptDialog* d, Widget form, Widget above) {
  PromptInfo* info = d->info;
  Widget* labels = reinterpret_cast<Widget*>(
      XtMalloc(static_cast<Cardinal>(sizeof(Widget) * static_cast<size_t>(info->fieldCount))));
  Dimension widest = 0;
  for (int i = 0; i < info->fieldCount; i++) {
    PromptField* f = &info->fields[i];
    const char* initial = f->initial ? f->initial : "";
    labels[i] = XtVaCreateManagedWidget("label", labelWidgetClass, form, XtNlabel, f->label,
                                        XtNborderWidth, 0, XtNfromVert, above, XtNleft,
                                        XawChainLeft, XtNright, XawChainLeft, nullptr);
    // The insertion point starts behind the initial text, so typing continues it. The caret stays
    // hidden until PromptFocusField picks this line.
    Widget text = XtVaCreateManagedWidget(
        "text", asciiTextWidgetClass, form, XtNeditType, XawtextEdit, XtNwrap, XawtextWrapNever,
        XtNresize, XawtextResizeWidth, XtNlength, f->maxLength, XtNstring, initial,
        XtNinsertPosition, static_cast<XawTextPosition>(strlen(initial)), XtNleft, XawChainLeft,
        XtNdisplayCaret, False, XtNfromVert, above, XtNfromHoriz, labels[i], nullptr);
    // The table is parsed in PromptActionsAdd, which must therefore have run before any field is
    // made.
    XtOverrideTranslations(text, fieldTranslations);
    TextPasteInPieces(text);
    XtAddEventHandler(text, ButtonPressMask, False, promptClickCallback, d);
    // Stored in the caller's info, where focus, clicks and ok look it up, so one PromptInfo can
    // serve only one open dialog at a time.
    f->textWidget = text;
    Dimension lw = 0;
    XtVaGetValues(labels[i], XtNwidth, &lw, nullptr);
    if (lw > widest) widest = lw;
    above = text;
  }
  // Only now is the widest known: labels of 40, 65 and 50 pixels all become 65, and the text lines
  // start in one column.
  for (int i = 0; i < info->fieldCount; i++) XtVaSetValues(labels[i], XtNwidth, widest, nullptr);
  XtFree(reinterpret_cast<char*>(labels));
  return above;
}

}  // namespace

void PromptOpenFigure(Widget parent, const char* name, PromptInfo* info, XtCallbackProc okProc,
                      XtCallbackProc cancelProc, XtPointer closure, Pixmap figure) {
  // When a prompt is raised instead, the info, procs and closure of this call are ignored and
  // those of the open one stay.
  if (PromptRaise(parent, name)) return;
  if (!info || info->fieldCount < 1) return;

  PromptDialog* d = reinterpret_cast<PromptDialog*>(XtMalloc(sizeof(PromptDialog)));
  memset(d, 0, sizeof *d);
  OpenPrompt* node = reinterpret_cast<OpenPrompt*>(XtMalloc(sizeof(OpenPrompt)));
  node->parent = parent;
  node->name = name ? XtNewString(name) : nullptr;
  node->dialog = d;
  node->next = openPrompts;
  openPrompts = node;
  PromptActionsAdd(parent);

  Widget shell = PromptShellCreate(parent, name);
  node->shell = shell;
  Widget form = XtVaCreateManagedWidget("popup-dialog-form", formWidgetClass, shell, XtNborderWidth,
                                        0, nullptr);
  Widget title = XtVaCreateManagedWidget("title", labelWidgetClass, form, XtNlabel, info->heading,
                                         XtNborderWidth, 0, nullptr);
  Widget above = figure != None ? PromptFigureCreate(form, title, parent, figure) : title;
  // Must be set before PromptFieldsCreate, which takes the fields from it.
  d->info = info;
  above = PromptFieldsCreate(d, form, above);
  Widget ok = XtVaCreateManagedWidget("ok", commandWidgetClass, form, XtNfromVert, above, nullptr);
  Widget cancel = XtVaCreateManagedWidget("cancel", commandWidgetClass, form, XtNfromVert, above,
                                          XtNfromHoriz, ok, nullptr);

  d->shell = shell;
  d->parent = parent;
  d->okButton = ok;
  d->okProc = okProc;
  d->cancelProc = cancelProc;
  d->closure = closure;
  d->name = name ? XtNewString(name) : nullptr;
  d->form = form;
  d->focusText = nullptr;
  d->focusIndex = 0;
  // Relies on the form, the null focusText and the zero index set just above to give the first
  // field the keyboard.
  PromptFocusField(d);

  XtAddCallback(ok, XtNcallback, promptOkCallback, d);
  XtAddCallback(cancel, XtNcallback, promptCancelCallback, d);
  XtAddCallback(shell, XtNdestroyCallback, promptShellDestroyCallback, d);
  // Taken off again in promptShellDestroyCallback, so a parent that outlives its prompts keeps no
  // pointer to a freed dialog.
  XtAddCallback(parent, XtNdestroyCallback, promptParentDestroyCallback, d);
  ShellOnClose(shell, promptCloseCallback, d);
  // No grab: the program's other windows go on taking input while the prompt is up.
  XtPopup(shell, XtGrabNone);
}

// Unlike PromptRaise, a null name here matches an unnamed prompt, the newest one over that parent.
// Null when none is open.
Widget PromptShellOf(Widget parent, const char* name) {
  for (OpenPrompt* p = openPrompts; p; p = p->next)
    if (p->parent == parent && ((name == nullptr && p->name == nullptr) ||
                                (name && p->name && strcmp(p->name, name) == 0)))
      return p->shell;
  return nullptr;
}
