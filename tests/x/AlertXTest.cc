/*
 * Drives the application's alert popup with real X events and checks its buttons, its text layout,
 * how its answer reaches the caller and how it blocks input underneath. A test raises an alert
 * over the label widget, pumps events until the popup is on screen, then clicks a button or sends
 * a window-manager close. The callbacks write into an Outcome on the test's stack, so the alert
 * has to be finished with before that Outcome goes out of scope. They look the alert up through a
 * file-level shell pointer set in SetUp, since they receive only the caller's widget and the
 * closure.
 */
#include <gtest/gtest.h>

#include <X11/Xaw/Label.h>

#include <string>

#include "AppFixture.h"
#include "app/Alert.h"
#include "app/Busy.h"

namespace {
struct Outcome {
  int ok = 0, cancel = 0;
  Widget widget = nullptr;
  bool alertGone = false;
};
Widget topForCheck = nullptr;
Widget alertOf(Widget shell) {
  // Xt destroys in two phases, and a destroyed popup can stay in this list until the current event
  // has been dispatched. Skipping widgets marked being_destroyed lets a callback see a dismissed
  // alert as gone.
  for (Cardinal i = 0; i < shell->core.num_popups; i++)
    if (strcmp(XtName(shell->core.popup_list[i]), "alert") == 0 &&
        !shell->core.popup_list[i]->core.being_destroyed)
      return shell->core.popup_list[i];
  return nullptr;
}
void okProc(Widget w, XtPointer c, XtPointer) {
  Outcome* o = static_cast<Outcome*>(c);
  o->ok++;
  o->widget = w;
  // Sampled inside the callback, so it records whether the alert was already being destroyed
  // before the caller was told.
  o->alertGone = alertOf(topForCheck) == nullptr;
}
void cancelProc(Widget w, XtPointer c, XtPointer) {
  Outcome* o = static_cast<Outcome*>(c);
  o->cancel++;
  o->widget = w;
  o->alertGone = alertOf(topForCheck) == nullptr;
}
}  // namespace

class AlertX : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    label = XtCreateManagedWidget("label", labelWidgetClass, top, nullptr, 0);
    topForCheck = top;
    RealizeTop();
  }
  Widget WaitAlert() {
    Widget a = nullptr;
    PumpUntil([&] {
      // Looked up afresh on each poll. The realized test comes before XtWindow because an
      // unrealized widget has no window to query. On timeout the result is null if no alert was
      // found.
      a = alertOf(top);
      return a && XtIsRealized(a) && Viewable(XtWindow(a));
    });
    return a;
  }
  Widget label = nullptr;
};

TEST_F(AlertX, OkOnlyWithoutCancelProcedure) {
  Outcome o;
  AlertShow(label, "Something\nhappened", okProc, nullptr, &o);
  Widget a = WaitAlert();
  ASSERT_NE(a, nullptr);
  Widget ok = XtNameToWidget(a, "*ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(XtNameToWidget(a, "*cancel"), nullptr);
  String text = nullptr;
  XtVaGetValues(XtNameToWidget(a, "*title"), XtNlabel, &text, nullptr);
  EXPECT_STREQ(text, "Something\nhappened");
  ClickWidget(ok);
  ASSERT_TRUE(PumpUntil([&] { return o.ok == 1; }));
  EXPECT_EQ(o.widget, label);  // the caller's widget, not the alert's
  EXPECT_TRUE(o.alertGone);
}

TEST_F(AlertX, CancelSitsBesideOk) {
  Outcome o;
  AlertShow(label, "Quit?", okProc, cancelProc, &o);
  Widget a = WaitAlert();
  ASSERT_NE(a, nullptr);
  Widget ok = XtNameToWidget(a, "*ok"), cancel = XtNameToWidget(a, "*cancel");
  ASSERT_NE(cancel, nullptr);
  // Positions are relative to the parent, so this comparison relies on both buttons being
  // siblings.
  EXPECT_EQ(ok->core.y, cancel->core.y);
  EXPECT_GT(cancel->core.x, ok->core.x);
  ClickWidget(cancel);
  ASSERT_TRUE(PumpUntil([&] { return o.cancel == 1; }));
  EXPECT_EQ(o.ok, 0);
  EXPECT_TRUE(o.alertGone);
}

TEST_F(AlertX, WindowManagerCloseActsAsCancel) {
  Outcome o;
  AlertShow(label, "Quit?", okProc, cancelProc, &o);
  Widget a = WaitAlert();
  ASSERT_NE(a, nullptr);
  // The close request comes over a second connection, as it would from a window manager, which is
  // a separate client.
  Display* other = dorvtest::DefaultServer().open();
  dorvtest::SendDeleteWindow(other, XtWindow(a));
  XCloseDisplay(other);
  ASSERT_TRUE(PumpUntil([&] { return o.cancel == 1; }));
  EXPECT_EQ(o.widget, label);

  Outcome o2;
  AlertShow(label, "Note", okProc, nullptr, &o2);
  a = WaitAlert();
  ASSERT_NE(a, nullptr);
  other = dorvtest::DefaultServer().open();
  dorvtest::SendDeleteWindow(other, XtWindow(a));
  XCloseDisplay(other);
  // With no cancel procedure neither counter moves, so the alert's disappearance is the event to
  // wait for.
  ASSERT_TRUE(PumpUntil([&] { return alertOf(top) == nullptr; }));
  EXPECT_EQ(o2.ok + o2.cancel, 0);
}

// A long path keeps its start and its end, the cause after it stays, and
// the box fits a 1024-pixel screen.
TEST_F(AlertX, PrintfKeepsTheCauseAndLongPathsFitTheScreen) {
  // Grows in steps of 19 characters: 1596 is still under 1600, so the loop stops at 1615, and the
  // file name makes it 1627.
  std::string deep = "/home/someone/start";
  while (deep.size() < 1600) deep += "/a-directory-deeper";
  deep += "/the-end.gif";
  struct Case {
    std::string path, cause, head, tail;
  } cases[] = {
      {std::string(2000, 'x'), "%s%n", "Unable to open input file \"xxx", "xxx\""},
      {deep, "No such file or directory", "Unable to open input file \"/home/someone/start",
       "deeper/the-end.gif\""},
      {"short.gif", "Unknown image format", "Unable to open input file \"short.gif\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    AlertPrintf(label, "Unable to open input file \"%s\"\n\t%s", c.path.c_str(), c.cause.c_str());
    Widget a = WaitAlert();
    ASSERT_NE(a, nullptr);
    String text = nullptr;
    XtVaGetValues(XtNameToWidget(a, "*title"), XtNlabel, &text, nullptr);
    ASSERT_NE(text, nullptr);
    const std::string t = text;
    const size_t nl = t.find('\n');
    ASSERT_NE(nl, std::string::npos) << t;
    const std::string first = t.substr(0, nl);
    EXPECT_EQ(first.rfind(c.head, 0), 0u) << first;
    // An empty tail makes this substr start at the end of the string, which yields an empty string
    // and matches.
    EXPECT_EQ(first.substr(first.size() - c.tail.size()), c.tail) << first;
    EXPECT_EQ(first.find("...") != std::string::npos, c.path.size() > 100) << first;
    // The tab stands at column 0, so it becomes eight blanks.
    EXPECT_EQ(t.substr(nl + 1), "        " + c.cause);
    EXPECT_LE(a->core.width + 2 * a->core.border_width, 1024) << t;
    if (const char* shots = getenv("DORV_SCREENSHOT_DIR"))
      Drain(), dorvtest::Screenshot(
                   dpy, XtWindow(a),
                   std::string(shots) + "/alert-" + std::to_string(c.path.size()) + ".png");
    ClickWidget(XtNameToWidget(a, "*ok"));
    // A leftover alert would be found first by the next WaitAlert.
    ASSERT_TRUE(PumpUntil([&] { return alertOf(top) == nullptr; }));
  }
  String text = nullptr;
  Widget a = nullptr;
  // Outside text is data, never a format.
  AlertPrintf(label, "%s", "100%s done %n");
  a = WaitAlert();
  ASSERT_NE(a, nullptr);
  XtVaGetValues(XtNameToWidget(a, "*title"), XtNlabel, &text, nullptr);
  EXPECT_STREQ(text, "100%s done %n");
}

TEST_F(AlertX, TabsShowAsBlanksToTheNextStop) {
  // The label's font has no tab: it would draw a box.
  AlertPrintf(label, "Unable to open input file \"%s\"\n\t%s", "a.gif", "Unknown image format");
  Widget a = WaitAlert();
  ASSERT_NE(a, nullptr);
  String text = nullptr;
  XtVaGetValues(XtNameToWidget(a, "*title"), XtNlabel, &text, nullptr);
  EXPECT_STREQ(text, "Unable to open input file \"a.gif\"\n        Unknown image format");
  ClickWidget(XtNameToWidget(a, "*ok"));
  ASSERT_TRUE(PumpUntil([&] { return alertOf(top) == nullptr; }));
}

TEST_F(AlertX, AlertGrabsInput) {
  int presses = 0;
  XtAddEventHandler(
      label, ButtonPressMask, False,
      [](Widget, XtPointer c, XEvent*, Boolean*) { ++*static_cast<int*>(c); }, &presses);
  Outcome o;
  AlertShow(label, "Modal", okProc, nullptr, &o);
  Widget a = WaitAlert();
  ASSERT_NE(a, nullptr);
  // Put the alert out of the way of the label, then click the label.
  XMoveWindow(dpy, XtWindow(a), 600, 600);
  Drain();
  ClickWidget(label);
  Drain();
  EXPECT_EQ(presses, 0);
  ClickWidget(XtNameToWidget(a, "*ok"));
  ASSERT_TRUE(PumpUntil([&] { return o.ok == 1; }));
  // The same click now arrives, which shows the earlier zero came from the grab and not from a
  // missed target.
  ClickWidget(label);
  EXPECT_TRUE(PumpUntil([&] { return presses == 1; }));
}
