// The help browser: one dialog for the whole program, made on first use and
// then only popped up and down, with the topic list beside the text.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/AsciiText.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/List.h>
#include <X11/Xaw/Scrollbar.h>
#include <X11/Xaw/Text.h>
#include <X11/Xaw/TextSink.h>
#include <X11/Xaw/Viewport.h>

#include <cstdlib>
#include <cstring>

#include "app/Busy.h"
#include "app/Util.h"
#include "help/Help.h"
#include "help/HelpBrowser.h"

// A NULL shell means that no browser exists. The record starts zeroed and destroyCallback zeroes
// it again, so HelpDialogEnsure can tell from this one field whether to build the widgets.
HelpDialogState helpDialogRecord;

namespace {

// NULL until HelpSetup runs; until then HelpDialogEnsure returns NULL and help requests do
// nothing.
Widget helpParent = nullptr;

// Takes exactly one parameter, the topic path, and hands it on as the closure of helpMenuCallback,
// so a key binding and a menu entry open the browser the same way.
void PaintHelpAction(Widget w, XEvent*, String* params, Cardinal* count) {
  if (count == nullptr || *count != 1) {
    fputs("Help called with wrong number of params\n", stderr);
    return;
  }
  helpMenuCallback(w, params[0], nullptr);
}

XtActionsRec helpActions[] = {
    {const_cast<String>("PaintHelp"), PaintHelpAction},
};

constexpr int HELP_TAB_COUNT = 10;
constexpr int HELP_TAB_WIDTH = 4;

// Walks the list from the front. An index outside the list gives NULL, which HelpDisplayTopic
// takes as the first topic but showAndHighlight ignores.
const HelpTopicNode* topicAt(const HelpDialogState* s, int index) {
  const HelpTopicNode* t = s->topics;
  while (t && t->index != index) t = t->next;
  return t;
}

// Text actions look at the event for its time; a blank one stands in for
// the button press that the Command widget does not pass on.
void textAction(Widget text, const char* action) {
  XEvent event;
  memset(&event, 0, sizeof event);
  XtCallActionProc(text, action, &event, nullptr, 0);
}

// For moves that do not start in the list: the highlight has to be set here because no click did
// it. HelpDisplayTopic then updates current.
void showAndHighlight(HelpDialogState* s, int index) {
  const HelpTopicNode* t = topicAt(s, index);
  if (!t) return;
  XawListHighlight(s->list, index);
  HelpDisplayTopic(t);
}

void doneCallback(Widget, XtPointer closure, XtPointer) {
  // Only hides the shell: widgets, topics and the current index stay for the next request.
  XtPopdown(static_cast<HelpDialogState*>(closure)->shell);
}

void closeProc(Widget, XtPointer closure, XEvent*) {
  XtPopdown(static_cast<HelpDialogState*>(closure)->shell);
}

void nextCallback(Widget, XtPointer closure, XtPointer) {
  auto* s = static_cast<HelpDialogState*>(closure);
  // With 5 topics the last index is 4, and 4 + 1 < 5 fails, so the last topic stays.
  if (s->current + 1 < s->topicCount) showAndHighlight(s, s->current + 1);
}

void prevCallback(Widget, XtPointer closure, XtPointer) {
  auto* s = static_cast<HelpDialogState*>(closure);
  if (s->current > 0) showAndHighlight(s, s->current - 1);
}

void pageDownCallback(Widget, XtPointer closure, XtPointer) {
  textAction(static_cast<HelpDialogState*>(closure)->text, "next-page");
}

void pageUpCallback(Widget, XtPointer closure, XtPointer) {
  textAction(static_cast<HelpDialogState*>(closure)->text, "previous-page");
}

void listCallback(Widget, XtPointer closure, XtPointer callData) {
  auto* s = static_cast<HelpDialogState*>(closure);
  auto* chosen = static_cast<XawListReturnStruct*>(callData);
  // The index is negative when no entry is highlighted. A clicked entry is already highlighted by
  // the List widget, so only the text has to follow.
  if (chosen && chosen->list_index >= 0) HelpDisplayTopic(topicAt(s, chosen->list_index));
}

// The browser goes with its parent; the next help request makes a new one.
void destroyCallback(Widget, XtPointer closure, XtPointer) {
  auto* s = static_cast<HelpDialogState*>(closure);
  HelpFreeTopics(s->topics);
  // Frees the array alone: its strings are the listLabels that HelpFreeTopics has dealt with.
  free(s->labels);
  memset(s, 0, sizeof *s);
}

// Puts the button below one widget and to the right of another (NULL: at the form's left edge).
// All four edges are chained to the bottom left, so resizing the dialog moves the button without
// stretching it.
Widget button(const char* name, Widget form, Widget above, Widget left, XtCallbackProc proc,
              HelpDialogState* s) {
  Widget b =
      XtVaCreateManagedWidget(name, commandWidgetClass, form, XtNfromVert, above, XtNfromHoriz,
                              left, XtNtop, XawChainBottom, XtNbottom, XawChainBottom, XtNleft,
                              XawChainLeft, XtNright, XawChainLeft, nullptr);
  XtAddCallback(b, XtNcallback, proc, s);
  return b;
}

}  // namespace

HelpDialogState* HelpDialogEnsure() {
  HelpDialogState* s = &helpDialogRecord;
  if (s->shell) return s;
  Widget parent = HelpParent();
  if (!parent) return nullptr;

  s->topics = HelpBuildTopics(&s->topicCount);
  s->labels = reinterpret_cast<String*>(
      MallocChecked(sizeof(String) * (static_cast<size_t>(s->topicCount) + 1)));
  int n = 0;
  // The labels are shared with the topic nodes, and the List widget keeps using this array, so
  // both must live as long as the list. Position n matches the node's index, which listCallback
  // relies on.
  for (HelpTopicNode* t = s->topics; t; t = t->next) s->labels[n++] = t->listLabel;
  s->labels[n] = nullptr;

  s->shell = PopupShellCreate(const_cast<String>("helpDialog"), topLevelShellWidgetClass,
                              WidgetShellOf(parent), nullptr, 0);
  Widget form =
      XtVaCreateManagedWidget("form", formWidgetClass, s->shell, XtNborderWidth, 0, nullptr);
  Widget title = XtVaCreateManagedWidget("title", labelWidgetClass, form, XtNborderWidth, 0, XtNtop,
                                         XawChainTop, XtNbottom, XawChainTop, XtNleft, XawChainLeft,
                                         XtNright, XawChainLeft, nullptr);
  // Forcing the bars creates the vertical scrollbar at once, so the lookup by name further down
  // can find it.
  s->topicPort = XtVaCreateManagedWidget("topicPort", viewportWidgetClass, form, XtNfromVert, title,
                                         XtNallowVert, True, XtNforceBars, True, XtNtop,
                                         XawChainTop, XtNbottom, XawChainBottom, XtNleft,
                                         XawChainLeft, XtNright, XawChainLeft, nullptr);
  s->list = XtVaCreateManagedWidget("topic", listWidgetClass, s->topicPort, XtNlist, s->labels,
                                    XtNnumberStrings, s->topicCount, XtNdefaultColumns, 1,
                                    XtNforceColumns, True, XtNverticalList, True, nullptr);
  XtAddCallback(s->list, XtNcallback, listCallback, s);
  s->title = XtVaCreateManagedWidget("textTitle", labelWidgetClass, form, XtNfromHoriz,
                                     s->topicPort, XtNfromVert, title, XtNborderWidth, 0, XtNresize,
                                     False, XtNleft, XawChainLeft, XtNright, XawChainRight, XtNtop,
                                     XawChainTop, XtNbottom, XawChainTop, nullptr);
  s->text = XtVaCreateManagedWidget(
      "textText", asciiTextWidgetClass, form, XtNfromVert, s->title, XtNfromHoriz, s->topicPort,
      XtNwrap, XawtextWrapWord, XtNscrollVertical, XawtextScrollAlways, XtNdisplayCaret, False,
      XtNeditType, XawtextRead, XtNleft, XawChainLeft, XtNright, XawChainRight, XtNtop, XawChainTop,
      XtNbottom, XawChainBottom, nullptr);
  int tabs[HELP_TAB_COUNT];
  // Stops at columns 0, 4, 8 and so on up to 36.
  for (int i = 0; i < HELP_TAB_COUNT; ++i) tabs[i] = i * HELP_TAB_WIDTH;
  Widget sink = nullptr;
  XtVaGetValues(s->text, XtNtextSink, &sink, nullptr);
  if (sink) XawTextSinkSetTabs(sink, HELP_TAB_COUNT, tabs);

  Widget done = button("done", form, s->text, nullptr, doneCallback, s);
  // Each button is placed relative to the one before it, so the order of creation matters.
  s->nextButton = button("next", form, s->text, done, nextCallback, s);
  s->prevButton = button("prev", form, s->text, s->nextButton, prevCallback, s);
  Widget down = button("down", form, s->text, s->topicPort, pageDownCallback, s);
  button("up", form, s->text, down, pageUpCallback, s);

  s->scrollbar = XtNameToWidget(s->topicPort, "vertical");
  s->current = 0;
  ShellOnClose(s->shell, closeProc, s);
  XtAddCallback(s->shell, XtNdestroyCallback, destroyCallback, s);
  return s;
}

// Works whether or not the shell is popped up. It leaves the list's highlight alone; callers
// outside the list set that themselves.
void HelpDisplayTopic(const HelpTopicNode* topic) {
  HelpDialogState* s = HelpDialogEnsure();
  if (!s) return;
  if (!topic) topic = s->topics;
  if (!topic) return;
  s->current = topic->index;

  // The text source keeps its own copy.
  String text = HelpTopicText(topic);
  XtVaSetValues(s->text, XtNstring, text, nullptr);
  XtFree(text);
  XtVaSetValues(s->title, XtNlabel, topic->listLabel, nullptr);
  XtSetSensitive(s->nextButton, topic->next != nullptr);
  XtSetSensitive(s->prevButton, topic->index != 0);
  // Must follow the change of text, so that the new topic is shown from its top.
  textAction(s->text, "beginning-of-file");

  // Scroll the list only when the topic is out of sight, and then centre it.
  if (!s->scrollbar || s->topicCount <= 0) return;
  float top = 0, shown = 0;
  XtVaGetValues(s->scrollbar, XtNtopOfThumb, &top, XtNshown, &shown, nullptr);
  // The list has one column, so index / topicCount is where the entry begins as a fraction of the
  // list's height.
  float p = static_cast<float>(topic->index) / static_cast<float>(s->topicCount);
  if (top <= p && p <= top + shown) return;
  // With 40 topics and a quarter of the list shown, topic 20 has p = 0.5 and newTop = 0.375. Topic
  // 38 would give 0.825 and is held at 0.75, topic 2 would fall below 0 and is held there.
  float newTop = p - shown / 2;
  if (newTop < 0) newTop = 0;
  if (newTop > 1 - shown) newTop = 1 - shown;
  // Moving the thumb does not move the list; the jumpProc callbacks make the viewport follow. The
  // -1.0 leaves the thumb's size as it is.
  XawScrollbarSetThumb(s->scrollbar, newTop, -1.0);
  XtCallCallbacks(s->scrollbar, XtNjumpProc, &newTop);
}

void helpMenuCallback(Widget, XtPointer path, XtPointer) {
  HelpDialogState* s = HelpDialogEnsure();
  if (!s) return;
  const HelpTopicNode* topic = HelpFindTopic(s->topics, static_cast<const char*>(path));
  if (!topic) topic = s->topics;
  // Before the first popup the shell is filled so that it does not appear empty. The call after
  // XtPopup is still needed, since the scrollbar's fractions depend on the realized layout.
  if (!XtIsRealized(s->shell)) HelpDisplayTopic(topic);
  XawListHighlight(s->list, topic ? topic->index : 0);
  XtPopup(s->shell, XtGrabNone);
  HelpDisplayTopic(topic);
  // XtPopup only raises a shell that is already popped up; mapping it also brings back an
  // iconified one.
  XMapRaised(XtDisplay(s->shell), XtWindow(s->shell));
}

Widget HelpParent() { return helpParent; }

// Has to run before the first help request, and before translations that name PaintHelp can take
// effect.
void HelpSetup(Widget toplevel) {
  helpParent = toplevel;
  XtAppAddActions(XtWidgetToApplicationContext(toplevel), helpActions, XtNumber(helpActions));
}
