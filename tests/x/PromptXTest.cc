/*
 * Drives the prompt dialogs with synthetic clicks and keys on a real server and watches what
 * reaches the callbacks. The fixture puts two labels under one top shell to act as parents, and
 * dialogs are looked up by parent and name. An Outcome passed as client data records the calls,
 * the result texts and whether the dialog still existed at that moment. Events are handled only
 * while a test pumps, so each action is followed by a wait or a drain before its effect is
 * checked.
 */
#include <gtest/gtest.h>

#include <X11/Xaw/AsciiText.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/extensions/XTest.h>

#include <string>

#include "AppFixture.h"
#include "app/Prompt.h"

namespace {

// Its name must be set before the dialog can call back, because both callbacks use it to look the
// dialog up. It has to outlive the dialog, which holds a pointer to it.
struct Outcome {
  int ok = 0, cancel = 0;
  Widget parent = nullptr;
  std::string results[3];
  bool dialogStillOpen = false;
  const char* name = nullptr;
};

// The widget passed in is the dialog's parent, not its shell or button. The results are copied as
// strings so that a test can read them once the dialog is gone.
void okProc(Widget w, XtPointer c, XtPointer callData) {
  Outcome* o = static_cast<Outcome*>(c);
  PromptInfo* info = static_cast<PromptInfo*>(callData);
  o->ok++;
  o->parent = w;
  for (int i = 0; i < info->fieldCount && i < 3; i++)
    o->results[i] = info->fields[i].result ? info->fields[i].result : "";
  o->dialogStillOpen = PromptShellOf(w, o->name) != nullptr;
}

void cancelProc(Widget w, XtPointer c, XtPointer) {
  Outcome* o = static_cast<Outcome*>(c);
  o->cancel++;
  o->parent = w;
  o->dialogStillOpen = PromptShellOf(w, o->name) != nullptr;
}

}  // namespace

class PromptX : public AppFixture {
 protected:
  void SetUp() override {
    // The base class has to run first: the form below is made inside its top shell.
    AppFixture::SetUp();
    form = XtCreateManagedWidget("form", formWidgetClass, top, nullptr, 0);
    a = XtCreateManagedWidget("a", labelWidgetClass, form, nullptr, 0);
    b = XtVaCreateManagedWidget("b", labelWidgetClass, form, XtNfromVert, a, nullptr);
    RealizeTop();
    fields[0] = {const_cast<char*>("Width:"), 8, const_cast<char*>("10"), nullptr, nullptr};
    fields[1] = {const_cast<char*>("Height:"), 8, const_cast<char*>("20"), nullptr, nullptr};
    fields[2] = {const_cast<char*>("Zoom (a long label):"), 8, const_cast<char*>(""), nullptr,
                 nullptr};
    // Both prompts use the same array, so the single field of the second is fields[0], and tests
    // read its text widget there.
    info = {const_cast<char*>("Size of the picture"), 3, fields};
    one = {const_cast<char*>("Line width"), 1, fields};
  }
  // Waits for the shell to be viewable and not merely realized, as clicks and focus need a window
  // on the screen. After a timeout it returns the last lookup, which may be null.
  Widget WaitShell(Widget parent, const char* name) {
    Widget s = nullptr;
    PumpUntil([&] {
      s = PromptShellOf(parent, name);
      return s && XtIsRealized(s) && Viewable(XtWindow(s));
    });
    return s;
  }
  // Tells the focus by the caret that a text widget shows. No caret gives -1 and two give -2, so
  // neither can pass for a field index.
  int FocusedField(PromptInfo* in) {
    int found = -1;
    for (int i = 0; i < in->fieldCount; i++) {
      Boolean caret = False;
      XtVaGetValues(in->fields[i].textWidget, XtNdisplayCaret, &caret, nullptr);
      if (caret) {
        if (found >= 0) return -2;  // two carets
        found = i;
      }
    }
    return found;
  }
  void FocusOn(Widget shell) {
    // No window manager: hand the keyboard to the dialog, pointer inside it.
    int rx, ry;
    CentreOf(shell, &rx, &ry);
    dorvtest::MovePointer(dpy, rx, ry);
    // The X server refuses focus for a window that isn't viewable, so the shell must have come
    // through WaitShell first.
    XSetInputFocus(dpy, XtWindow(shell), RevertToParent, CurrentTime);
    Drain();
  }
  void Key(const char* keysym) {
    dorvtest::TypeKey(dpy, keysym);
    Drain();
  }
  Widget form = nullptr, a = nullptr, b = nullptr;
  PromptField fields[3];
  PromptInfo info, one;
};

TEST_F(PromptX, OneDialogPerParentAndName) {
  PromptOpen(a, "linewidth", &one, nullptr, nullptr, nullptr);
  PromptOpen(b, "linewidth", &one, nullptr, nullptr, nullptr);
  // Repeats the first call: parent and name match an open dialog, so no third one may appear.
  PromptOpen(a, "linewidth", &one, nullptr, nullptr, nullptr);
  Widget sa = WaitShell(a, "linewidth"), sb = WaitShell(b, "linewidth");
  ASSERT_NE(sa, nullptr);
  ASSERT_NE(sb, nullptr);
  EXPECT_NE(sa, sb);
  int named = 0;
  // The dialogs are popups of the top shell, not of the labels, so both are counted in one list.
  for (Cardinal i = 0; i < top->core.num_popups; i++)
    if (strcmp(XtName(top->core.popup_list[i]), "linewidth") == 0) named++;
  EXPECT_EQ(named, 2);
  // Placed 24 pixels right of and below the parent's shell.
  Position tx, ty, px, py;
  XtVaGetValues(top, XtNx, &tx, XtNy, &ty, nullptr);
  XtVaGetValues(sa, XtNx, &px, XtNy, &py, nullptr);
  EXPECT_EQ(px, tx + 24);
  EXPECT_EQ(py, ty + 24);
  // A NULL name never matches: each call makes a dialog.
  PromptOpen(a, nullptr, &one, nullptr, nullptr, nullptr);
  PromptOpen(a, nullptr, &one, nullptr, nullptr, nullptr);
  int unnamed = 0;
  for (Cardinal i = 0; i < top->core.num_popups; i++)
    if (strcmp(XtName(top->core.popup_list[i]), "popup-dialog") == 0) unnamed++;
  EXPECT_EQ(unnamed, 2);
}

TEST_F(PromptX, ClosingOneCanvasDialogKeepsTheOther) {
  Outcome oa, ob;
  oa.name = ob.name = "linewidth";
  PromptOpen(a, "linewidth", &one, okProc, cancelProc, &oa);
  // Both dialogs have the same name and prompt but report to separate outcomes, which shows whose
  // callback ran.
  PromptOpen(b, "linewidth", &one, okProc, cancelProc, &ob);
  Widget sa = WaitShell(a, "linewidth");
  Widget sb = WaitShell(b, "linewidth");
  ASSERT_NE(sa, nullptr);
  ASSERT_NE(sb, nullptr);
  // Both open at the same place; keep them apart for the clicks.
  XMoveWindow(dpy, XtWindow(sb), 600, 500);
  Drain();
  ClickWidget(XtNameToWidget(sa, "*cancel"));
  ASSERT_TRUE(PumpUntil([&] { return oa.cancel == 1; }));
  EXPECT_EQ(PromptShellOf(a, "linewidth"), nullptr);
  EXPECT_EQ(PromptShellOf(b, "linewidth"), sb);
  // Opening again from the first makes a new dialog; the second still works.
  PromptOpen(a, "linewidth", &one, okProc, cancelProc, &oa);
  Widget sa2 = WaitShell(a, "linewidth");
  ASSERT_NE(sa2, nullptr);
  PromptOpen(b, "linewidth", &one, okProc, cancelProc, &ob);  // only raises
  ClickWidget(XtNameToWidget(sb, "*ok"));
  ASSERT_TRUE(PumpUntil([&] { return ob.ok == 1; }))
      << oa.ok << " " << oa.cancel << " " << ob.cancel;
  // The callback names the second label, so the answer went to the right canvas although the other
  // dialog was opened later.
  EXPECT_EQ(ob.parent, b);
  EXPECT_EQ(PromptShellOf(a, "linewidth"), sa2);
}

TEST_F(PromptX, TabReturnAndShiftTabMoveTheFocus) {
  Outcome o;
  o.name = "size";
  PromptOpen(a, "size", &info, okProc, cancelProc, &o);
  Widget s = WaitShell(a, "size");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(FocusedField(&info), 0);
  FocusOn(s);
  // Return in a field that isn't the last moves on like Tab; only in the last one does it accept.
  Key("Return");
  EXPECT_EQ(FocusedField(&info), 1);
  Key("Tab");
  EXPECT_EQ(FocusedField(&info), 2);
  Key("Tab");
  EXPECT_EQ(FocusedField(&info), 0);  // wraps
  // The text goes in behind the preset "10", which gives the "105" expected below.
  dorvtest::TypeText(dpy, "5");
  Drain();
  XKeyEvent ev;
  (void)ev;
  // Shift-Tab on the first field goes to the last.
  unsigned shift = XKeysymToKeycode(dpy, XStringToKeysym("Shift_L"));
  // Shift is held down as a separate key around the Tab and must be released again, or the text
  // typed later would be shifted.
  XTestFakeKeyEvent(dpy, shift, True, 0);
  Key("Tab");
  XTestFakeKeyEvent(dpy, shift, False, 0);
  Drain();
  EXPECT_EQ(FocusedField(&info), 2);
  dorvtest::TypeText(dpy, "3");
  Drain();
  EXPECT_EQ(o.ok, 0);
  Key("Return");  // in the last field: OK
  ASSERT_TRUE(PumpUntil([&] { return o.ok == 1; }));
  EXPECT_EQ(o.results[0], "105");
  EXPECT_EQ(o.results[1], "20");
  EXPECT_EQ(o.results[2], "3");
  EXPECT_TRUE(o.dialogStillOpen);  // OK runs while the dialog exists
  // The dialog goes away only after the OK callback has returned, so this has to wait for it.
  EXPECT_TRUE(PumpUntil([&] { return PromptShellOf(a, "size") == nullptr; }));
}

TEST_F(PromptX, ClickMovesFocusAndCancelLeavesResults) {
  Outcome o;
  o.name = "size";
  // A marker in the result field: cancelling must leave this very text in place.
  fields[0].result = const_cast<char*>("untouched");
  PromptOpen(a, "size", &info, okProc, cancelProc, &o);
  Widget s = WaitShell(a, "size");
  ASSERT_NE(s, nullptr);
  ClickWidget(fields[1].textWidget);
  EXPECT_TRUE(PumpUntil([&] { return FocusedField(&info) == 1; }));
  // The labels are as wide as the widest, so the fields line up.
  EXPECT_EQ(fields[0].textWidget->core.x, fields[2].textWidget->core.x);
  ClickWidget(XtNameToWidget(s, "*cancel"));
  ASSERT_TRUE(PumpUntil([&] { return o.cancel == 1; }));
  EXPECT_FALSE(o.dialogStillOpen);  // cancel runs after the dialog is gone
  EXPECT_STREQ(fields[0].result, "untouched");
  EXPECT_EQ(o.ok, 0);
}

TEST_F(PromptX, WindowManagerCloseCancels) {
  Outcome o;
  o.name = "size";
  PromptOpen(a, "size", &info, okProc, cancelProc, &o);
  Widget s = WaitShell(a, "size");
  ASSERT_NE(s, nullptr);
  // The close message comes over a second connection, as it would from a window manager.
  Display* other = dorvtest::DefaultServer().open();
  dorvtest::SendDeleteWindow(other, XtWindow(s));
  XCloseDisplay(other);
  ASSERT_TRUE(PumpUntil([&] { return o.cancel == 1; }));
  EXPECT_EQ(PromptShellOf(a, "size"), nullptr);
}

TEST_F(PromptX, FigureIsFramedAboveTheFields) {
  Pixmap fig = XCreatePixmap(dpy, DefaultRootWindow(dpy), 64, 64, 24);
  PromptOpenFigure(a, "pattern", &one, nullptr, nullptr, nullptr, fig);
  Widget s = WaitShell(a, "pattern");
  ASSERT_NE(s, nullptr);
  Widget figure = XtNameToWidget(s, "*figure");
  ASSERT_NE(figure, nullptr);
  EXPECT_EQ(figure->core.width, 64);
  EXPECT_EQ(figure->core.height, 64);
  EXPECT_EQ(figure->core.border_width, 4);
  Widget title = XtNameToWidget(s, "*title");
  EXPECT_GT(figure->core.y, title->core.y);
  // The core height leaves out the border, so this asks only that the field starts below the 64
  // rows of the figure.
  EXPECT_GT(fields[0].textWidget->core.y, figure->core.y + 64);
}

TEST_F(PromptX, DestroyedParentTakesItsDialogAlong) {
  Outcome o;
  o.name = "linewidth";
  PromptOpen(b, "linewidth", &one, okProc, cancelProc, &o);
  ASSERT_NE(WaitShell(b, "linewidth"), nullptr);
  Widget dead = b;
  // The dialog hangs on the top shell, so Xt wouldn't destroy it along with the label by itself;
  // the prompt code has to see to it, and without calling either callback.
  XtDestroyWidget(b);
  Drain();
  EXPECT_EQ(PromptShellOf(dead, "linewidth"), nullptr);
  EXPECT_EQ(o.ok + o.cancel, 0);
  // The same name on a live parent is unaffected.
  PromptOpen(a, "linewidth", &one, okProc, cancelProc, &o);
  EXPECT_NE(WaitShell(a, "linewidth"), nullptr);
}
