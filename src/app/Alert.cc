#include "app/Alert.h"

#include <string>

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>

#include <cstdarg>
#include <cstdio>

#include "app/Busy.h"
#include "app/Util.h"

namespace {

struct AlertState {
  XtCallbackProc okProc;
  XtCallbackProc cancelProc;
  XtPointer closure;
  Widget widget;
  Widget shell;
};

char alertText[512];

void AlertFinish(XtCallbackProc proc, AlertState* state) {
  Widget w = state->widget;
  XtPointer closure = state->closure;
  XtDestroyWidget(state->shell);
  XtFree((char*)state);
  if (proc) proc(w, closure, nullptr);
}

void alertOkCallback(Widget, XtPointer closure, XtPointer) {
  AlertState* s = (AlertState*)closure;
  AlertFinish(s->okProc, s);
}

void alertCancelCallback(Widget, XtPointer closure, XtPointer) {
  AlertState* s = (AlertState*)closure;
  AlertFinish(s->cancelProc, s);
}

void alertCloseCallback(Widget w, XtPointer closure, XEvent*) {
  alertCancelCallback(w, closure, nullptr);
}

}  // namespace

void AlertShow(Widget w, const char* message, XtCallbackProc okProc, XtCallbackProc cancelProc,
               XtPointer closure) {
  AlertState* s = (AlertState*)XtMalloc(sizeof(AlertState));
  s->okProc = okProc;
  s->cancelProc = cancelProc;
  s->closure = closure;
  s->widget = w;
  Widget parentShell = WidgetShellOf(w);
  Position x = 0, y = 0;
  XtVaGetValues(parentShell, XtNx, &x, XtNy, &y, nullptr);
  Arg args[4];
  Cardinal n = 0;
  XtSetArg(args[n], XtNx, x);
  n++;
  XtSetArg(args[n], XtNy, y);
  n++;
  s->shell = PopupShellCreate(const_cast<char*>("alert"), transientShellWidgetClass, parentShell,
                              args, n);
  Widget form = XtVaCreateManagedWidget("", formWidgetClass, s->shell, XtNborderWidth, 0, nullptr);
  // A Label draws a tab as the font's box glyph; show it as the indent it means.
  std::string shown;
  for (const char* p = message ? message : ""; *p; p++) {
    if (*p == '\t')
      shown.append(8 - (shown.size() - (shown.rfind('\n') + 1)) % 8, ' ');
    else
      shown += *p;
  }
  Widget label = XtVaCreateManagedWidget("title", labelWidgetClass, form, XtNlabel,
                                         shown.c_str(), XtNborderWidth, 0, nullptr);
  Widget ok = XtVaCreateManagedWidget("ok", commandWidgetClass, form, XtNlabel, "OK", XtNfromVert,
                                      label, nullptr);
  XtAddCallback(ok, XtNcallback, alertOkCallback, s);
  if (cancelProc) {
    Widget cancel = XtVaCreateManagedWidget("cancel", commandWidgetClass, form, XtNlabel,
                                            "Cancel", XtNfromVert, label, XtNfromHoriz, ok,
                                            nullptr);
    XtAddCallback(cancel, XtNcallback, alertCancelCallback, s);
  }
  ShellOnClose(s->shell, alertCloseCallback, s);
  XtPopup(s->shell, XtGrabExclusive);
}

void AlertPrintf(Widget w, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(alertText, sizeof alertText, format, ap);
  va_end(ap);
  AlertShow(WidgetShellOf(w), alertText, nullptr, nullptr, nullptr);
}
