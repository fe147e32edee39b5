// The help browser on a real server with the program's own resources:
// opening at a topic, moving through the list with real clicks, paging,
// and the window manager's close.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/ListP.h>
#include <X11/Xaw/Scrollbar.h>
#include <X11/Xaw/Text.h>

#include <cstdlib>
#include <string>

#include "AppFixture.h"
#include "XServer.h"
#include "help/Help.h"
#include "help/HelpBrowser.h"
#include "resources/Fallback.h"

namespace {

// Fixture that builds the application context, display and shell by hand instead of through
// XtOpenApplication, so that the program's fallback resources and appGlobals are in place before
// the help code runs. A test then opens the browser through Open and compares its widgets with the
// topic list through ExpectShowing.
class HelpBrowser : public AppFixture {
 protected:
  void SetUp() override {
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    // Fallback resources are read when the display's resource database is built, so they must be
    // set before XtOpenDisplay.
    XtAppSetFallbackResources(app, fallbackResources);
    int argc = 1;
    static char arg0[] = "dorv";
    char* argv[] = {arg0, nullptr};
    dpy = XtOpenDisplay(app, dorvtest::DefaultServer().name().c_str(), "dorv", "Zembra", nullptr, 0,
                        &argc, argv);
    ASSERT_NE(dpy, nullptr);
    top = XtVaAppCreateShell("dorv", "Zembra", applicationShellWidgetClass, dpy, XtNwidth, 200,
                             XtNheight, 100, nullptr);
    // The program's globals are filled from this display before HelpSetup and before the shell is
    // realized.
    appGlobals.display = dpy;
    appGlobals.xtContext = app;
    appGlobals.visualInfo.visual = DefaultVisual(dpy, DefaultScreen(dpy));
    appGlobals.visualInfo.depth = DefaultDepth(dpy, DefaultScreen(dpy));
    XErrorHandlerInstall();
    HelpSetup(top);
    RealizeTop();
  }
  // The connection stays open, as the frame's other tests leave theirs:
  // the program caches server resources of the first one for its whole run.
  void TearDown() override {
    XtDestroyWidget(top);
    Drain();
  }

  // Calls the menu callback with the topic path as its client data, then waits until the server
  // reports the window viewable. The result points to the one global record, so a pointer from an
  // earlier Open stays good after later ones.
  HelpDialogState* Open(const char* path) {
    helpMenuCallback(top, const_cast<char*>(path), nullptr);
    HelpDialogState* s = &helpDialogRecord;
    EXPECT_NE(s->shell, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return Viewable(XtWindow(s->shell)); })) << path;
    Drain();
    return s;
  }
  bool PoppedUp(HelpDialogState* s) {
    // The flag is a private field of the shell widget, which is why ShellP.h is included. It is
    // Xt's own view of the popup, apart from what the server shows.
    return reinterpret_cast<ShellWidget>(s->shell)->shell.popped_up;
  }
  std::string Label(Widget w) {
    String label = nullptr;
    XtVaGetValues(w, XtNlabel, &label, nullptr);
    return label ? label : "";
  }
  std::string Text(HelpDialogState* s) {
    String text = nullptr;
    XtVaGetValues(s->text, XtNstring, &text, nullptr);
    return text ? text : "";
  }
  // The index is XAW_LIST_NONE, which is -1, when no row is highlighted, so it then matches no
  // topic.
  int Highlighted(HelpDialogState* s) { return XawListShowCurrent(s->list)->list_index; }
  void Thumb(HelpDialogState* s, float* topOfThumb, float* shown) {
    XtVaGetValues(s->scrollbar, XtNtopOfThumb, topOfThumb, XtNshown, shown, nullptr);
  }
  // What the browser should show for a topic index.
  void ExpectShowing(HelpDialogState* s, int index) {
    SCOPED_TRACE(index);
    const HelpTopicNode* t = s->topics;
    while (t && t->index != index) t = t->next;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(s->current, index);
    EXPECT_EQ(Label(s->title), t->listLabel);
    String expected = HelpTopicText(t);
    EXPECT_EQ(Text(s), expected);
    // HelpTopicText hands out an allocated string that its caller frees.
    XtFree(expected);
    EXPECT_EQ(Highlighted(s), index);
    EXPECT_EQ(XtIsSensitive(s->prevButton), index > 0);
    // With 47 topics, index 45 gives 46 < 47 and leaves the button usable, while index 46 gives 47
    // < 47 and turns it off.
    EXPECT_EQ(XtIsSensitive(s->nextButton), index + 1 < s->topicCount);
    EXPECT_EQ(XawTextTopPosition(s->text), 0);
    float topOfThumb = 0, shown = 0;
    Thumb(s, &topOfThumb, &shown);
    // The topic's place as a fraction of the list, for example 30 / 47 = 0.638. The visible
    // stretch, from topOfThumb to topOfThumb + shown, must contain it; the small margin absorbs
    // float rounding.
    float p = static_cast<float>(index) / static_cast<float>(s->topicCount);
    EXPECT_LE(topOfThumb, p + 1e-4f);
    EXPECT_GE(topOfThumb + shown, p - 1e-4f);
  }
  // Clicks the list row of a topic, which must be in sight.
  void ClickRow(HelpDialogState* s, int index) {
    auto* list = reinterpret_cast<ListWidget>(s->list);
    // Aims at the middle of the row. With an internal height of 2 and rows 15 high, row 4 is
    // clicked at 2 + 60 + 7 = 69.
    int y = list->list.internal_height + index * list->list.row_height + list->list.row_height / 2;
    int rx, ry;
    Window child;
    // The click is given in root coordinates. Translating from the list's own window takes in how
    // far the viewport has scrolled it.
    XTranslateCoordinates(dpy, XtWindow(s->list), DefaultRootWindow(dpy), 20, y, &rx, &ry, &child);
    dorvtest::Click(dpy, rx, ry);
    Drain();
  }
};

}  // namespace

TEST_F(HelpBrowser, OpensAtTheTopicWithItsListItemInSight) {
  HelpDialogState* s = Open("toolbox.tools.spray");
  ASSERT_EQ(s->topicCount, 47);
  EXPECT_EQ(Label(s->title), "    Spray  ");
  ExpectShowing(s, 30);
  // The list is longer than the port, so the thumb moved off the top.
  float topOfThumb = 0, shown = 0;
  Thumb(s, &topOfThumb, &shown);
  EXPECT_LT(shown, 1.0f);
  EXPECT_GT(topOfThumb, 0.0f);
  // The viewport followed the thumb: the row is inside the port's window.
  auto* list = reinterpret_cast<ListWidget>(s->list);
  // The list is a child of the port, so its y goes negative as it scrolls up. With y at -300, an
  // internal height of 2 and rows 15 high, row 30 lies at -300 + 2 + 450 = 152 inside the port.
  int rowY = s->list->core.y + list->list.internal_height + 30 * list->list.row_height;
  EXPECT_GE(rowY, 0);
  EXPECT_LE(rowY + list->list.row_height, s->topicPort->core.height);

  // Pictures are taken only when the environment names a directory for them. The later Open calls
  // change the topic in the same shell, so s->shell still names the right window.
  if (const char* shots = getenv("DORV_SHOTS")) {
    dorvtest::Screenshot(dpy, XtWindow(s->shell), std::string(shots) + "/helpbrowser.png");
    Open("command");
    dorvtest::Screenshot(dpy, XtWindow(s->shell), std::string(shots) + "/helpcommand.png");
    Open("toolbox.functions");
    dorvtest::Screenshot(dpy, XtWindow(s->shell), std::string(shots) + "/helpfunctions.png");
  }
}

TEST_F(HelpBrowser, UnknownOrMissingPathsOpenTheFirstTopic) {
  HelpDialogState* s = Open("toolbox.tools.dynpencil");
  ExpectShowing(s, 0);
  EXPECT_EQ(Label(s->title), "Introduction  ");
  // Moving to the last topic first makes the next check tell a real return to topic 0 from a
  // browser that merely stayed there.
  Open("copyright");
  ExpectShowing(s, 46);
  Open(nullptr);
  ExpectShowing(s, 0);
  Open("toolbox.toolbox");
  ExpectShowing(s, 0);
}

TEST_F(HelpBrowser, NextAndPrevWalkTheListAndStopAtItsEnds) {
  HelpDialogState* s = Open("introduction");
  ExpectShowing(s, 0);
  ClickWidget(s->prevButton);  // insensitive: nothing happens
  ExpectShowing(s, 0);
  for (int i = 1; i <= 3; ++i) {
    ClickWidget(s->nextButton);
    ExpectShowing(s, i);
  }
  ClickWidget(s->prevButton);
  ExpectShowing(s, 2);

  // Starts one before the last topic, so the first click reaches 46 and the second must leave it
  // there. The step back to 45 shows that the extra click was not counted.
  Open("about");
  ExpectShowing(s, 45);
  ClickWidget(s->nextButton);
  ExpectShowing(s, 46);
  ClickWidget(s->nextButton);
  ExpectShowing(s, 46);
  ClickWidget(s->prevButton);
  ExpectShowing(s, 45);
}

TEST_F(HelpBrowser, ChoosingAListItemShowsItsTopic) {
  HelpDialogState* s = Open("introduction");
  // Opening at the first topic leaves the top of the list in view, which ClickRow needs for these
  // low rows.
  ClickRow(s, 4);
  ExpectShowing(s, 4);
  ClickRow(s, 2);
  ExpectShowing(s, 2);
  // Next goes on from the chosen topic.
  ClickWidget(s->nextButton);
  ExpectShowing(s, 3);
}

TEST_F(HelpBrowser, WindowManagerCloseAndQuitPopDownAndReopeningReusesTheShell) {
  HelpDialogState* s = Open("command");
  Widget shell = s->shell;
  Window window = XtWindow(shell);
  dorvtest::SendDeleteWindow(dpy, window);
  // Both views must agree: Xt has marked the shell as popped down and the server no longer shows
  // its window.
  ASSERT_TRUE(PumpUntil([&] { return !PoppedUp(s) && !Viewable(window); }));

  Open("toolbox.functions");
  EXPECT_EQ(s->shell, shell);
  // The same window id means the close only hid the shell; a destroyed and rebuilt one would have
  // got a new window.
  EXPECT_EQ(XtWindow(s->shell), window);
  ExpectShowing(s, 9);

  // The loose binding finds the button at any depth below the shell. Its widget name is done
  // although its label reads quit.
  Widget done = XtNameToWidget(s->shell, "*done");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(Label(done), "quit");
  ClickWidget(done);
  ASSERT_TRUE(PumpUntil([&] { return !PoppedUp(s) && !Viewable(window); }));

  Open("canvas");
  EXPECT_EQ(s->shell, shell);
  ExpectShowing(s, 32);
}

TEST_F(HelpBrowser, PageButtonsScrollTheText) {
  // The longest topic, which should need more than one page.
  HelpDialogState* s = &helpDialogRecord;
  // The browser is opened once before the walk below, which relies on the topic list being filled.
  Open("introduction");
  const HelpTopicNode* longest = s->topics;
  size_t longestSize = 0;
  for (const HelpTopicNode* t = s->topics; t; t = t->next) {
    String text = HelpTopicText(t);
    // The strict comparison keeps the first of several equally long topics.
    if (strlen(text) > longestSize) longestSize = strlen(text), longest = t;
    XtFree(text);
  }
  Open(longest->path);
  Widget down = XtNameToWidget(s->shell, "*down");
  Widget up = XtNameToWidget(s->shell, "*up");
  ASSERT_NE(down, nullptr);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(Label(down), "Pg Dn");
  EXPECT_EQ(Label(up), "Pg Up");
  ClickWidget(down);
  XawTextPosition after = XawTextTopPosition(s->text);
  // This is the premise of the scroll check: a text that fits on one page would have nothing to
  // scroll.
  ASSERT_GE(longestSize, 1500u) << "a topic longer than a page";
  EXPECT_GT(after, 0);
  ClickWidget(up);
  EXPECT_EQ(XawTextTopPosition(s->text), 0);
  // Showing another topic starts it at its beginning.
  ClickWidget(down);
  // The longest topic may be the last one, where Next is insensitive, so Prev is used to leave it
  // instead.
  ClickWidget(longest->next ? s->nextButton : s->prevButton);
  EXPECT_EQ(XawTextTopPosition(s->text), 0);
}
