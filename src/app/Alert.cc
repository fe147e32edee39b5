/*
 * Builds message boxes from a transient shell holding a label and one or two buttons. AlertPrintf
 * formats its text and hands it to AlertShow, which expands tabs, shortens wide lines with the
 * label's own font and pops the box up. One heap record travels as closure to the buttons and to
 * the window-manager close; whichever fires leads to AlertFinish, which ends both box and record.
 * AlertShow does not wait: the answer arrives later through the event loop.
 */
#include "app/Alert.h"

#include <algorithm>
#include <string>
#include <vector>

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

// Allocated by AlertShow and freed by AlertFinish. widget is the caller's and is handed back to
// the chosen procedure; shell is the alert's own.
struct AlertState {
  XtCallbackProc okProc;
  XtCallbackProc cancelProc;
  XtPointer closure;
  Widget widget;
  Widget shell;
};

// Longest text AlertPrintf formats, terminator included.
constexpr size_t ALERT_MAX_TEXT = 65536;

// Longest line an alert shows, in pixels: the whole box then fits a
// 1024-pixel screen.
constexpr int ALERT_MAX_LINE = 960;

// Outside text (a long path) may not size the box: a line too wide loses
// the middle of its longest word, start and end kept around "...".
std::string FitLine(const std::string& line, XFontStruct* font, int limit) {
  auto width = [&](const std::string& t) {
    return XTextWidth(font, t.data(), static_cast<int>(t.size()));
  };
  if (!font || width(line) <= limit) return line;
  size_t start = 0, length = 0;
  for (size_t i = 0; i < line.size();) {
    size_t j = line.find_first_of(" \t", i);
    if (j == std::string::npos) j = line.size();
    if (j - i > length) start = i, length = j - i;
    i = j + 1;
  }
  // With no word of 8 bytes or more to cut, the whole line becomes the part that loses its middle.
  if (length < 8) start = 0, length = line.size();
  // Keeping more characters never makes the line narrower: search for the most.
  auto keeping = [&](size_t keep) {
    // An odd count favours the head: keep 5 gives 3 bytes of head and 2 of tail.
    size_t head = keep - keep / 2, tail = keep / 2;
    // Never split a UTF-8 sequence.
    while (head > 0 && (static_cast<unsigned char>(line[start + head]) & 0xc0) == 0x80) head--;
    size_t tailAt = start + length - tail;
    while (tailAt < start + length && (static_cast<unsigned char>(line[tailAt]) & 0xc0) == 0x80)
      tailAt++;
    return line.substr(0, start + head) + "..." + line.substr(tailAt);
  };
  size_t lo = 0, hi = length;
  while (lo < hi) {
    // Rounding up makes lo = mid progress: with lo 3 and hi 4, rounding down would try 3 forever.
    size_t mid = (lo + hi + 1) / 2;
    if (width(keeping(mid)) <= limit)
      lo = mid;
    else
      hi = mid - 1;
  }
  return keeping(lo);
}

// Fits each line on its own, so one long path does not shorten its neighbours; newlines and empty
// lines survive.
std::string FitText(const std::string& text, XFontStruct* font, int limit) {
  std::string out;
  size_t at = 0;
  for (;;) {
    size_t nl = text.find('\n', at);
    out += FitLine(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at), font,
                   limit);
    if (nl == std::string::npos) return out;
    out += '\n';
    at = nl + 1;
  }
}

// The closure and widget are copied out first because the record is freed before proc runs.
// Running proc last lets it open another alert. A null proc just closes the box.
void AlertFinish(XtCallbackProc proc, AlertState* state) {
  Widget w = state->widget;
  XtPointer closure = state->closure;
  XtDestroyWidget(state->shell);
  XtFree(reinterpret_cast<char*>(state));
  if (proc) proc(w, closure, nullptr);
}

void alertOkCallback(Widget, XtPointer closure, XtPointer) {
  AlertState* s = static_cast<AlertState*>(closure);
  AlertFinish(s->okProc, s);
}

void alertCancelCallback(Widget, XtPointer closure, XtPointer) {
  AlertState* s = static_cast<AlertState*>(closure);
  AlertFinish(s->cancelProc, s);
}

// Closing the window counts as Cancel, even when the box has no such button; cancelProc is then
// null and nothing is called.
void alertCloseCallback(Widget w, XtPointer closure, XEvent*) {
  alertCancelCallback(w, closure, nullptr);
}

}  // namespace

void AlertShow(Widget w, const char* message, XtCallbackProc okProc, XtCallbackProc cancelProc,
               XtPointer closure) {
  AlertState* s = reinterpret_cast<AlertState*>(XtMalloc(sizeof(AlertState)));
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
  s->shell =
      PopupShellCreate(const_cast<char*>("alert"), transientShellWidgetClass, parentShell, args, n);
  Widget form = XtVaCreateManagedWidget("", formWidgetClass, s->shell, XtNborderWidth, 0, nullptr);
  // A Label draws a tab as the font's box glyph; show it as the indent it means.
  std::string shown;
  // Tab stops are 8 columns apart, counted from the last newline: after "ab" a tab adds 6 spaces.
  // Without a newline rfind gives npos, and adding 1 wraps it to column 0.
  for (const char* p = message ? message : ""; *p; p++) {
    if (*p == '\t')
      shown.append(8 - (shown.size() - (shown.rfind('\n') + 1)) % 8, ' ');
    else
      shown += *p;
  }
  // Created empty so that the font its resources choose can be read before the text is fitted.
  Widget label = XtVaCreateManagedWidget("title", labelWidgetClass, form, XtNlabel, "",
                                         XtNborderWidth, 0, nullptr);
  XFontStruct* font = nullptr;
  XtVaGetValues(label, XtNfont, &font, nullptr);
  shown = FitText(shown, font, ALERT_MAX_LINE);
  XtVaSetValues(label, XtNlabel, shown.c_str(), nullptr);
  Widget ok = XtVaCreateManagedWidget("ok", commandWidgetClass, form, XtNlabel, "OK", XtNfromVert,
                                      label, nullptr);
  XtAddCallback(ok, XtNcallback, alertOkCallback, s);
  if (cancelProc) {
    Widget cancel = XtVaCreateManagedWidget("cancel", commandWidgetClass, form, XtNlabel, "Cancel",
                                            XtNfromVert, label, XtNfromHoriz, ok, nullptr);
    XtAddCallback(cancel, XtNcallback, alertCancelCallback, s);
  }
  ShellOnClose(s->shell, alertCloseCallback, s);
  XtPopup(s->shell, XtGrabExclusive);
}

void AlertPrintf(Widget w, const char* format, ...) {
  // All of it: a long path must not push the cause out of the text.
  std::vector<char> text(512);
  // A 700-byte message fails the first pass, grows the buffer to 701 and fits on the second. At
  // ALERT_MAX_TEXT the loop ends with the text cut. The argument list is restarted on each pass
  // because vsnprintf consumes it.
  for (;;) {
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text.data(), text.size(), format, ap);
    va_end(ap);
    if (n < 0) {
      text[0] = '\0';
      break;
    }
    if (static_cast<size_t>(n) < text.size() || text.size() >= ALERT_MAX_TEXT) break;
    text.resize(std::min(static_cast<size_t>(n) + 1, ALERT_MAX_TEXT));
  }
  AlertShow(WidgetShellOf(w), text.data(), nullptr, nullptr, nullptr);
}
