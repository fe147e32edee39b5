// The colour-range dialog: sliders, typed tolerances, apply, ok, cancel and
// the window manager's close against chromaRange, and the dialog following
// the palette of the canvas it is opened from.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Scrollbar.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "PaletteTestEnv.h"
#include "dialogs/Chroma.h"
#include "dialogs/ColorPicker.h"
#include "dialogs/SliderRow.h"
#include "image/Palette.h"

using palettetest::Env;
using palettetest::XEnv;

namespace {

// Handling an event can send requests that cause further events, hence several rounds of sync and
// dispatch. The rounds are bounded, so anything that arrives later needs a wait around this call.
void PumpEnv(XEnv& e) {
  for (int i = 0; i < 4; i++) {
    XSync(e.dpy, False);
    while (XtAppPending(e.app)) XtAppProcessEvent(e.app, XtIMAll);
  }
}

// Returns a copy, so a result taken earlier does not change when the widget is edited. A null
// string reads as empty.
std::string TextOf(Widget text) {
  String s = nullptr;
  XtVaGetValues(text, XtNstring, &s, nullptr);
  return s ? s : "";
}

// Replacing the string alone commits nothing. The action is what makes the dialog parse the text,
// and it is called directly with a null event, so no focus or key press is needed.
void Type(Widget text, const char* s) {
  XtVaSetValues(text, XtNstring, s, nullptr);
  XtCallActionProc(text, "delta-text-ok", nullptr, nullptr, 0);
}

// Setting the thumb runs no callbacks, so the jump callback is called by hand with a pointer to
// the position, as Xaw does. The -1 leaves the thumb's shown length unchanged.
void Jump(Widget bar, float pos) {
  XawScrollbarSetThumb(bar, pos, -1);
  XtCallCallbacks(bar, XtNjumpProc, &pos);
}

// The value the bar's thumb shows.
float Thumb(Widget bar) { return SliderShownValue(bar); }

// Depth first, and the first match wins, so a name used twice finds the earlier branch. Popup
// shells are not among a composite's children and are not searched.
Widget ChildNamed(Widget parent, const char* name) {
  if (!parent || !XtIsComposite(parent)) return nullptr;
  CompositeWidget c = reinterpret_cast<CompositeWidget>(parent);
  for (Cardinal i = 0; i < c->composite.num_children; i++) {
    Widget w = c->composite.children[i];
    if (strcmp(XtName(w), name) == 0) return w;
    if (Widget deeper = ChildNamed(w, name)) return deeper;
  }
  return nullptr;
}

// Reads chromaDialog unchecked, so the dialog must exist. If the button is not found, the
// assertion ends this helper but not the test.
void Press(const char* button) {
  Widget b = ChildNamed(chromaDialog->shell, button);
  ASSERT_NE(b, nullptr) << button;
  XtCallCallbacks(b, XtNcallback, nullptr);
}

// A canvas stand-in: a shell with its own palette and a widget to open from.
struct Owner {
  XEnv& e;
  Widget shell = nullptr, widget = nullptr;
  ColorPalette* palette = nullptr;
  explicit Owner(XEnv& env) : e(env) {
    shell = XtVaCreatePopupShell("canvas", topLevelShellWidgetClass, e.shell, XtNx, 400, XtNy, 0,
                                 nullptr);
    palette = PaletteNewPrivate(shell);
    // Set before the popup, so the shell's window is created with the private colormap.
    XtVaSetValues(shell, XtNcolormap, palette->colormap, nullptr);
    widget =
        XtVaCreateManagedWidget("paint", widgetClass, shell, XtNwidth, 30, XtNheight, 30, nullptr);
    XtPopup(shell, XtGrabNone);
    PumpEnv(e);
  }
  // The order matters: the shell goes first and pumping lets the dialog react and drop its palette
  // pointer. Only then may the palette be freed.
  ~Owner() {
    XtDestroyWidget(shell);
    PumpEnv(e);
    PaletteFree(palette);
  }
};

// A dialog can be gone, on its way out, or merely popped down, and all three count as not popped.
// The null test has to come first, as the others read through the pointer.
bool Popped() {
  return chromaDialog && chromaDialog->shell->core.being_destroyed == False &&
         reinterpret_cast<ShellWidget>(chromaDialog->shell)->shell.popped_up;
}

// Resets the stored range before each test but not the dialog, whose sliders and texts keep what
// the previous test left in them.
struct ChromaFixture : testing::Test {
  XEnv* e = nullptr;
  void SetUp() override {
    e = &Env(24);
    ASSERT_NE(e->dpy, nullptr);
    chromaRange = ChromaRange{255, 255, 255, 0, 0, 0};
  }
  // Index 0 is red, 1 green and 2 blue, as in Var.
  unsigned char Base(int i) {
    int c[3];
    ChromaGetBaseColor(&c[0], &c[1], &c[2]);
    return static_cast<unsigned char>(c[i]);
  }
  int Var(int i) {
    int c[3];
    ChromaGetVariance(&c[0], &c[1], &c[2]);
    return c[i];
  }
};

TEST_F(ChromaFixture, SlidersTextsApplyOkAndCancel) {
  Owner o(*e);
  ChromaDialogOpen(o.widget, o.palette);
  PumpEnv(*e);
  ASSERT_NE(chromaDialog, nullptr);
  ChromaDialog* d = chromaDialog;
  EXPECT_TRUE(Popped());
  // The dialog lives for the whole process: start from a known state when
  // another test has used it.
  for (Widget t : {d->redText, d->greenText, d->blueText}) Type(t, "0");
  XColor white{};
  white.red = white.green = white.blue = 0xFFFF;
  ColorPickerSetColor(d->pickerForm, &white);
  // Setting the picker's colour must not disturb the tolerances.
  EXPECT_EQ(TextOf(d->redText), "0");

  // Red slider to the middle: 127, and apply stores it.
  Jump(d->redBar, 0.5f);
  // 0.5 * 255 is 127.5, and the fraction is dropped.
  EXPECT_EQ(TextOf(d->redText), "127");
  Press("apply");
  EXPECT_EQ(Var(0), 127);
  EXPECT_EQ(Var(1), 0);
  // White in the picker: the base is white.
  EXPECT_EQ(Base(0), 255);
  EXPECT_EQ(Base(2), 255);

  // Typed tolerances are clamped and rewritten; the bar follows.
  Type(d->greenText, "300");
  EXPECT_EQ(TextOf(d->greenText), "255");
  EXPECT_FLOAT_EQ(d->greenWork, 1);
  EXPECT_NEAR(Thumb(d->greenBar), 1, 1e-6);
  Type(d->greenText, "-1");
  EXPECT_EQ(TextOf(d->greenText), "0");
  EXPECT_FLOAT_EQ(d->greenWork, 0);
  // The text is rewritten from the parsed number, so 007 turns into 7. Text that is no number
  // brings back the last value, and a number too long for an integer type still clamps to 255.
  Type(d->blueText, "007");
  EXPECT_EQ(TextOf(d->blueText), "7");
  Type(d->blueText, "x");
  EXPECT_EQ(TextOf(d->blueText), "7");
  Type(d->blueText, "99999999999999999999999");
  EXPECT_EQ(TextOf(d->blueText), "255");
  Type(d->blueText, "7");

  // A colour chosen in the picker becomes the base on ok, which also closes.
  EXPECT_EQ(Var(2), 0);
  XColor c{};
  // X components have 16 bits and the stored base has 8, so 0x8000 ends up as 0x80.
  c.red = 0x8000, c.green = 0x4000, c.blue = 0x2000;
  ColorPickerSetColor(d->pickerForm, &c);
  PumpEnv(*e);
  if (const char* dir = getenv("DORV_SCREENSHOT_DIR"))
    dorvtest::Screenshot(e->dpy, XtWindow(d->shell), std::string(dir) + "/chroma.png");
  Press("ok");
  PumpEnv(*e);
  EXPECT_FALSE(Popped());
  EXPECT_EQ(Base(0), 0x80);
  EXPECT_EQ(Base(1), 0x40);
  EXPECT_EQ(Base(2), 0x20);
  EXPECT_EQ(Var(0), 127);
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(Var(2), 7);

  // Cancel after moving sliders changes nothing stored; the dialog keeps
  // the moved slider for the next opening.
  ChromaDialogOpen(o.widget, o.palette);
  PumpEnv(*e);
  EXPECT_EQ(chromaDialog, d);  // built once
  EXPECT_TRUE(Popped());
  Jump(d->greenBar, 0.25f);
  Press("cancel");
  PumpEnv(*e);
  EXPECT_FALSE(Popped());
  EXPECT_EQ(Var(1), 0);
  ChromaDialogOpen(o.widget, o.palette);
  PumpEnv(*e);
  // The slider was left at 0.25, and 0.25 * 255 = 63.75 shows as 63, although the stored value is
  // still 0.
  EXPECT_EQ(TextOf(d->greenText), "63");

  // The window manager's close is a cancel.
  Jump(d->redBar, 1.0f);
  dorvtest::SendDeleteWindow(e->dpy, XtWindow(d->shell));
  // The close message travels through the server, so one pump may come too early. The loop repeats
  // until the dialog is down.
  dorvtest::WaitFor([&] {
    PumpEnv(*e);
    return !Popped();
  });
  EXPECT_FALSE(Popped());
  // The slider stood at full when the dialog was closed, yet the value from the earlier ok
  // remains.
  EXPECT_EQ(Var(0), 127);
}

TEST_F(ChromaFixture, VarianceThumbsStayInsideTheTroughAtFullTolerance) {
  Owner o(*e);
  ChromaDialogOpen(o.widget, o.palette);
  PumpEnv(*e);
  ChromaDialog* d = chromaDialog;
  ASSERT_NE(d, nullptr);
  for (auto [bar, text] : {std::pair{d->redBar, d->redText}, std::pair{d->greenBar, d->greenText},
                           std::pair{d->blueBar, d->blueText}}) {
    SCOPED_TRACE(XtName(bar));
    Dimension width = 0;
    // Xt writes a value of the resource's own size through this pointer, so the variable must be a
    // Dimension and not an int.
    XtVaGetValues(bar, XtNwidth, &width, nullptr);
    int first = -1, last = -1;
    // Typed full tolerance, then dragged down and back up with the pointer.
    Type(text, "255");
    PumpEnv(*e);
    ASSERT_TRUE(palettetest::ThumbColumns(e->dpy, bar, &first, &last)) << "no thumb at 255";
    // At position 1.0 a thumb drawn from its left edge would fall outside the bar. Its last column
    // must lie within three pixels of the bar's width.
    EXPECT_GE(last, width - 3);
    palettetest::JumpWithPointer(e->dpy, bar, 4, -40);
    PumpEnv(*e);
    EXPECT_EQ(TextOf(text), "0");
    ASSERT_TRUE(palettetest::ThumbColumns(e->dpy, bar, &first, &last));
    EXPECT_LE(first, 2);
    palettetest::JumpWithPointer(e->dpy, bar, width - 5, 40);
    PumpEnv(*e);
    EXPECT_EQ(TextOf(text), "255");
    ASSERT_TRUE(palettetest::ThumbColumns(e->dpy, bar, &first, &last)) << "no thumb at 1.0";
    EXPECT_GE(last, width - 3);
  }
}

TEST_F(ChromaFixture, FollowsThePaletteOfTheCanvasItIsOpenedFrom) {
  Owner first(*e);
  ChromaDialogOpen(first.widget, first.palette);
  PumpEnv(*e);
  ChromaDialog* d = chromaDialog;
  ASSERT_NE(d, nullptr);
  // Both canvases are alive now, so the checks below show the dialog moving to the second palette
  // and not merely losing the first.
  Owner second(*e);
  ChromaDialogOpen(second.widget, second.palette);
  PumpEnv(*e);
  EXPECT_EQ(d->palette, second.palette);
  ColorPicker* p = ColorPickerOf(d->pickerForm);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->palette, second.palette);
  EXPECT_EQ(p->colormap, second.palette->colormap);
  Colormap shellMap = None;
  XtVaGetValues(d->shell, XtNcolormap, &shellMap, nullptr);
  EXPECT_EQ(shellMap, second.palette->colormap);
  XColor c{};
  c.red = 0x1000, c.green = 0xF000, c.blue = 0x3000;
  ColorPickerSetColor(d->pickerForm, &c);
  Press("apply");
  EXPECT_EQ(Base(0), 0x10);
  EXPECT_EQ(Base(1), 0xF0);
  EXPECT_EQ(Base(2), 0x30);
}

TEST_F(ChromaFixture, ClosingTheCanvasPutsTheDialogAwayUntilReopened) {
  {
    Owner o(*e);
    ChromaDialogOpen(o.widget, o.palette);
    PumpEnv(*e);
    ASSERT_TRUE(Popped());
  }
  ChromaDialog* d = chromaDialog;
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(Popped());
  EXPECT_EQ(d->palette, nullptr);
  // Nothing is read from the freed palette.
  Jump(d->redBar, 0.5f);
  // The dialog survives its canvas with a null palette. Applying in that state must store nothing,
  // so the variance stays at the fixture's 0.
  chromaApplyCallback(nullptr, d, nullptr);
  EXPECT_EQ(Var(0), 0);
  Owner again(*e);
  ChromaDialogOpen(again.widget, again.palette);
  PumpEnv(*e);
  EXPECT_TRUE(Popped());
  EXPECT_EQ(d->palette, again.palette);
  // The slider moved while the dialog was away kept its place at 0.5, so applying with a live
  // palette now stores 127.
  Press("apply");
  EXPECT_EQ(Var(0), 127);
}

}  // namespace

namespace {

TEST_F(ChromaFixture, ADialogTakenAlongByItsRootIsBuiltAgainNextTime) {
  // An earlier test may have left a dialog parented elsewhere. It is destroyed so that the next
  // open has to build one under the new root.
  if (chromaDialog) {
    XtDestroyWidget(chromaDialog->shell);
    PumpEnv(*e);
  }
  ASSERT_EQ(chromaDialog, nullptr);
  // A canvas of its own root, as canvases are when there is no tool box.
  Widget root = XtVaAppCreateShell("Canvas", "Canvas", topLevelShellWidgetClass, e->dpy, nullptr);
  ColorPalette* palette = PaletteNewPrivate(root);
  XtVaSetValues(root, XtNcolormap, palette->colormap, nullptr);
  Widget w =
      XtVaCreateManagedWidget("paint", widgetClass, root, XtNwidth, 30, XtNheight, 30, nullptr);
  XtRealizeWidget(root);
  ChromaDialogOpen(w, palette);
  PumpEnv(*e);
  ASSERT_NE(chromaDialog, nullptr);
  EXPECT_EQ(XtParent(chromaDialog->shell), root);
  // Destroying a shell takes its popup children along, so the dialog dies here. The global pointer
  // must become null, or the next open would use a freed dialog.
  XtDestroyWidget(root);
  PumpEnv(*e);
  EXPECT_EQ(chromaDialog, nullptr);
  // Freed only after the root and the dialog that used it are gone.
  PaletteFree(palette);
  Owner o(*e);
  ChromaDialogOpen(o.widget, o.palette);
  PumpEnv(*e);
  ASSERT_NE(chromaDialog, nullptr);
  EXPECT_TRUE(Popped());
  Jump(chromaDialog->blueBar, 1.0f);
  Press("ok");
  EXPECT_EQ(Var(2), 255);
}

}  // namespace
