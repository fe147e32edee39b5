// The colour edit dialog: a pot recoloured through it, in-place editing of
// a private cell with cancel putting the colour back, independent dialogs,
// the window manager's close and the dialog's placement.
#include <memory>
#include <string>
#include <vector>

#include "PaintTestShell.h"
#include "PaletteTestEnv.h"

#include <X11/Xaw/Box.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Toggle.h>

#include "app/Busy.h"
#include "canvas/Canvas.h"
#include "canvas/PotRack.h"
#include "dialogs/ColorEdit.h"
#include "dialogs/ColorPicker.h"
#include "image/Palette.h"
#include "paint/Paint.h"

using namespace painttest;

namespace {

// Finds the first match depth first among normal children. Dialogs hang in a shell's popup list
// instead, which DialogOf searches.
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

// Counts only colour edit dialogs that are not being destroyed. The decrement comes last in the
// condition, so other popups do not use up the count: with nth = 1 the first live dialog is
// skipped and the second returned. Gives null when there are too few.
Widget DialogOf(Widget ownerShell, int nth = 0) {
  for (Cardinal i = 0; i < ownerShell->core.num_popups; i++) {
    Widget p = ownerShell->core.popup_list[i];
    if (strcmp(XtName(p), "colorEditDialog") == 0 && !p->core.being_destroyed && nth-- == 0)
      return p;
  }
  return nullptr;
}

std::string TextOf(Widget text) {
  String s = nullptr;
  XtVaGetValues(text, XtNstring, &s, nullptr);
  return s ? s : "";
}

// The action commits the typed text to the picker; setting the string alone would not. It is
// called directly, with no event.
void Type(Widget text, const char* s) {
  XtVaSetValues(text, XtNstring, s, nullptr);
  XtCallActionProc(text, "color-text-ok", nullptr, nullptr, 0);
}

void Press(Widget dialog, const char* button) {
  Widget b = ChildNamed(dialog, button);
  ASSERT_NE(b, nullptr) << button;
  XtCallCallbacks(b, XtNcallback, nullptr);
}

// Passed to the dialog as client data, so a log must outlive every dialog opened with it.
struct DoneLog {
  int calls = 0;
  bool gotColor = false;
  XColor color{};
  Widget owner = nullptr;
  ColorPalette* storeInto = nullptr;  // store the colour as the pot rack does
};

// A null colour means the dialog was cancelled. Otherwise the colour is copied, so that the test
// can examine it after the callback has returned.
void LogDone(Widget owner, XtPointer client, XColor* color) {
  DoneLog* log = static_cast<DoneLog*>(client);
  log->calls++;
  log->owner = owner;
  log->gotColor = color != nullptr;
  if (color) {
    log->color = *color;
    if (log->storeInto) PaletteStoreColor(log->storeInto, color->pixel, color);
  }
}

TEST(ColorEditX, EditingAPotThroughTheDialogRecoloursIt) {
  Shell s({A(XtNdrawWidth, 20), A(XtNdrawHeight, 20)});
  Widget rackShell = XtVaAppCreateShell("rackTest", "RackTest", topLevelShellWidgetClass,
                                        TheApp().dpy, XtNx, 400, XtNy, 0, nullptr);
  // Only the members these calls need are filled in, the rest are zero. The pots refer to this
  // local variable's window, so the rack shell is destroyed before the function ends.
  CanvasWindow win{};
  win.paint = s.paint;
  Colormap cmap = None;
  XtVaGetValues(s.paint, XtNcolormap, &cmap, nullptr);
  win.palette = PaletteOfWidget(s.paint, cmap);
  // The lookup by colormap gives null when no palette is registered for it, and the default map
  // then serves.
  if (!win.palette) win.palette = PaletteDefaultMap(s.paint);
  win.rack = XtVaCreateManagedWidget("patternRack", boxWidgetClass, rackShell, nullptr);
  s.Realize();
  XtRealizeWidget(rackShell);
  // PotCreate takes no window argument; the pots are attached to the one named here, which is how
  // PotsOfWindow finds them below. It is cleared again once both exist.
  potCurrentWindow = &win;
  PotCreate(win.rack, s.paint, None, 0xFF0000);
  PotCreate(win.rack, s.paint, None, 0x0000FF);
  potCurrentWindow = nullptr;
  Pump();
  Pot* pots[2] = {nullptr, nullptr};
  ASSERT_EQ(PotsOfWindow(&win, pots, 2), 2);
  // The pots come back in the order they were created, so index 1 is the blue one.
  Pot* blue = pots[1];

  editPattern(blue->primaryToggle, nullptr, nullptr, nullptr);
  Pump();
  Widget dialog = DialogOf(s.top);
  ASSERT_NE(dialog, nullptr);
  Widget picker = ChildNamed(dialog, "colorPicker");
  ColorPicker* p = ColorPickerOf(picker);
  ASSERT_NE(p, nullptr);
  // The dialog starts at the pot's colour and works on its pixel.
  EXPECT_EQ(TextOf(p->redEntry), "0");
  EXPECT_EQ(TextOf(p->blueEntry), "255");
  EXPECT_EQ(ColorPickerGetPixel(picker), blue->pixel);
  // Placed 24 pixels right of and below the owner's shell.
  Position ox, oy, dx, dy;
  XtVaGetValues(s.top, XtNx, &ox, XtNy, &oy, nullptr);
  XtVaGetValues(dialog, XtNx, &dx, XtNy, &dy, nullptr);
  EXPECT_EQ(dx, ox + 24);
  EXPECT_EQ(dy, oy + 24);
  Pump();
  if (const char* dir = getenv("DORV_SCREENSHOT_DIR"))
    dorvtest::Screenshot(TheApp().dpy, XtWindow(dialog), std::string(dir) + "/coloredit.png");

  // Each call commits one component, so the colour goes from 0x0000FF through 0xFF00FF and
  // 0xFFFFFF to 0xFFFF00.
  Type(p->redEntry, "255");
  Type(p->greenEntry, "255");
  Type(p->blueEntry, "0");
  Press(dialog, "ok");
  Pump();
  // Closing destroys the dialog, so each edit opens a new one and the old widget pointers must not
  // be used again.
  EXPECT_EQ(DialogOf(s.top), nullptr);
  // TrueColor: the pot gets the new colour's pixel, and its swatch shows it.
  EXPECT_EQ(blue->pixel, 0xFFFF00u);
  Pixels swatch = Read(blue->swatch, 0, 0, 4, 4);
  EXPECT_EQ(swatch.at(1, 1), 0xFFFF00u);

  // Cancel leaves the pot as it was.
  editPattern(pots[0]->primaryToggle, nullptr, nullptr, nullptr);
  Pump();
  dialog = DialogOf(s.top);
  ASSERT_NE(dialog, nullptr);
  // The change is committed to the picker, so the pot's unchanged pixel below shows that cancel
  // discards it.
  Type(ColorPickerOf(ChildNamed(dialog, "colorPicker"))->greenEntry, "255");
  Press(dialog, "cancel");
  Pump();
  EXPECT_EQ(DialogOf(s.top), nullptr);
  EXPECT_EQ(pots[0]->pixel, 0xFF0000u);
  // Done while the window record and the paint shell still exist, since both are tied to the pots
  // being destroyed.
  XtDestroyWidget(rackShell);
  Pump();
}

// The close protocol's atoms are interned once per process, on the first
// display that asks; the window manager's close is tested on the default
// server, so it must be that one even when an 8-bit test runs first.
void PrimeCloseAtoms() {
  static bool done = false;
  if (done) return;
  done = true;
  palettetest::XEnv& d = palettetest::Env(24);
  Widget s = XtVaCreatePopupShell("prime", topLevelShellWidgetClass, d.shell, nullptr);
  // Registering a shell is enough to intern the atoms; it need not be realized, and it can go
  // right away.
  ShellOnClose(s, nullptr, nullptr);
  XtDestroyWidget(s);
}

// Gives each test a private palette and a popped-up canvas shell on a display of the given depth.
// Depth 8 has cells that can be rewritten; at 24 the pixel itself encodes the colour.
template <int Depth>
struct EditFixture : testing::Test {
  palettetest::XEnv* e = nullptr;
  Widget shell = nullptr, owner = nullptr;
  ColorPalette* palette = nullptr;
  void SetUp() override {
    // Has to come before anything on the 8-bit display registers a shell for closing.
    if (Depth != 24) PrimeCloseAtoms();
    e = &palettetest::Env(Depth);
    ASSERT_NE(e->dpy, nullptr);
    shell = XtVaCreatePopupShell("canvas", topLevelShellWidgetClass, e->shell, XtNx, 40, XtNy, 30,
                                 nullptr);
    palette = PaletteNewPrivate(shell);
    XtVaSetValues(shell, XtNcolormap, palette->colormap, nullptr);
    owner =
        XtVaCreateManagedWidget("owner", widgetClass, shell, XtNwidth, 50, XtNheight, 50, nullptr);
    XtPopup(shell, XtGrabNone);
    PumpEnv();
  }
  // A test that destroys the shell itself sets it to null, which keeps it from being destroyed
  // twice. The palette is freed last, after pumping has let any open dialog finish.
  void TearDown() override {
    if (shell) XtDestroyWidget(shell);
    PumpEnv();
    if (palette) PaletteFree(palette);
  }
  void PumpEnv() {
    for (int i = 0; i < 4; i++) {
      XSync(e->dpy, False);
      while (XtAppPending(e->app)) XtAppProcessEvent(e->app, XtIMAll);
    }
  }
  // Returns the palette's pixel for a colour with 16-bit components, and may take up a cell for
  // it.
  Pixel Cell(unsigned short r, unsigned short g, unsigned short b) {
    XColor c{};
    c.red = r, c.green = g, c.blue = b;
    c.flags = DoRed | DoGreen | DoBlue;
    return PalettePixelOf(palette, &c);
  }
  // Asks the server, not the palette's own records, so it shows what was really stored. The high
  // bytes are packed as red, green, blue: 0x4000, 0x8000, 0xC000 gives 0x4080C0.
  unsigned long ColourOf(Pixel pixel) {
    XColor q;
    q.pixel = pixel;
    XQueryColor(e->dpy, palette->colormap, &q);
    return static_cast<unsigned long>(q.red >> 8) << 16 | (q.green >> 8) << 8 | (q.blue >> 8);
  }
  // Reads pixels 0 to 255, which fits the 8-bit colormap; only the 8-bit tests use it.
  std::vector<unsigned long> AllColours() {
    std::vector<unsigned long> v;
    for (Pixel i = 0; i < 256; i++) v.push_back(ColourOf(i));
    return v;
  }
};
using EightBit = EditFixture<8>;
// The window manager's atoms are the default server's.
using TwentyFourBit = EditFixture<24>;

TEST_F(EightBit, InPlaceOkStoresIntoTheCellAndCancelPutsItBack) {
  Pixel cell = Cell(0x4000, 0x8000, 0xC000);
  ASSERT_EQ(ColourOf(cell), 0x4080C0u);
  DoneLog log;
  // Makes the callback store the accepted colour, so that the cell can be checked after ok.
  log.storeInto = palette;
  ColorEditDialogOpen(owner, cell, palette, True, LogDone, &log);
  PumpEnv();
  Widget dialog = DialogOf(shell);
  ASSERT_NE(dialog, nullptr);
  Widget picker = ChildNamed(dialog, "colorPicker");
  EXPECT_EQ(TextOf(ColorPickerOf(picker)->greenEntry), "128");
  // 16 is 0x10 and replaces only the red byte, so 0x4080C0 becomes 0x1080C0.
  Type(ColorPickerOf(picker)->redEntry, "16");
  Press(dialog, "ok");
  PumpEnv();
  EXPECT_EQ(log.calls, 1);
  ASSERT_TRUE(log.gotColor);
  EXPECT_EQ(log.owner, owner);
  EXPECT_EQ(log.color.pixel, cell);  // in place: the edited pixel itself
  EXPECT_EQ(ColourOf(cell), 0x1080C0u);

  // Cancel in place: whatever was stored meanwhile goes back to the colour
  // the dialog opened with.
  DoneLog second;
  ColorEditDialogOpen(owner, cell, palette, True, LogDone, &second);
  PumpEnv();
  XColor live{};
  live.red = 0xFF00;
  PaletteStoreColor(palette, cell, &live);
  // Confirms that the cell really changed; otherwise the check after cancel would pass without any
  // restoring.
  ASSERT_EQ(ColourOf(cell), 0xFF0000u);
  Press(DialogOf(shell), "cancel");
  PumpEnv();
  EXPECT_EQ(second.calls, 1);
  EXPECT_FALSE(second.gotColor);
  EXPECT_EQ(ColourOf(cell), 0x1080C0u);
}

TEST_F(EightBit, NotInPlaceUsesTheReservedPixelAndCancelChangesNoCell) {
  Pixel cell = Cell(0x2000, 0x2000, 0x2000);
  DoneLog log;
  ColorEditDialogOpen(owner, cell, palette, False, LogDone, &log);
  PumpEnv();
  Widget dialog = DialogOf(shell);
  ASSERT_NE(dialog, nullptr);
  // When not in place, the picker works on the palette's reserved pixel, so the cell being edited
  // is left alone while the user tries out colours.
  EXPECT_EQ(ColorPickerGetPixel(ChildNamed(dialog, "colorPicker")), PaletteReservedPixel(palette));
  // The picker allocates the colours the user passes through; those cells
  // were free. Every cell that held a colour before keeps it.
  std::vector<unsigned long> before = AllColours();
  std::vector<char> wasUsed(256);
  // The use flags are noted before cancel, and the loop is bounded by both the palette's cell
  // count and the 256 entries of the vector.
  for (int i = 0; i < palette->cellCount && i < 256; i++) {
    wasUsed[static_cast<size_t>(i)] = palette->cells[i].used;
  }
  Press(dialog, "cancel");
  PumpEnv();
  EXPECT_EQ(log.calls, 1);
  EXPECT_FALSE(log.gotColor);
  std::vector<unsigned long> after = AllColours();
  for (int i = 0; i < 256; i++) {
    // Cells that were free may have been taken or changed by the picker, so they are not compared.
    if (wasUsed[static_cast<size_t>(i)]) {
      EXPECT_EQ(after[static_cast<size_t>(i)], before[static_cast<size_t>(i)]) << i;
    }
  }
  EXPECT_EQ(ColourOf(cell), 0x202020u);
}

TEST_F(TwentyFourBit, TwoDialogsAreIndependentAndTheWindowManagerCloseCancels) {
  Pixel a = Cell(0xFF00, 0, 0), b = Cell(0, 0xFF00, 0);
  DoneLog logA, logB;
  ColorEditDialogOpen(owner, a, palette, False, LogDone, &logA);
  ColorEditDialogOpen(owner, b, palette, False, LogDone, &logB);
  PumpEnv();
  // Xt appends to the popup list, so the indexes follow the order of opening: the red dialog is 0
  // and the green one 1.
  Widget first = DialogOf(shell, 0), second = DialogOf(shell, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TextOf(ColorPickerOf(ChildNamed(first, "colorPicker"))->redEntry), "255");
  EXPECT_EQ(TextOf(ColorPickerOf(ChildNamed(second, "colorPicker"))->greenEntry), "255");
  ASSERT_TRUE(XtIsRealized(second));
  dorvtest::SendDeleteWindow(e->dpy, XtWindow(second));
  // The close message arrives through the server, so events are pumped until the second dialog
  // reports back.
  dorvtest::WaitFor([&] {
    PumpEnv();
    return logB.calls != 0;
  });
  EXPECT_EQ(logB.calls, 1);
  EXPECT_FALSE(logB.gotColor);
  EXPECT_EQ(logA.calls, 0);
  // The second dialog is gone, so index 0 is certain to be the first, still open and unaffected by
  // the other's close.
  Press(DialogOf(shell), "ok");
  PumpEnv();
  EXPECT_EQ(logA.calls, 1);
  ASSERT_TRUE(logA.gotColor);
  EXPECT_EQ(logA.color.red >> 8, 0xFF);
  EXPECT_EQ(logA.color.green, 0);
  EXPECT_EQ(logB.calls, 1);
  EXPECT_EQ(DialogOf(shell), nullptr);
}

TEST_F(EightBit, APixelThePaletteDoesNotKnowStartsWhiteAndCancelStoresNothing) {
  std::vector<unsigned long> before = AllColours();
  std::vector<char> wasUsed(before.size());
  for (size_t i = 0; i < before.size(); i++) wasUsed[i] = palette->cells[i].used;
  DoneLog log;
  // Pixel 4096 lies beyond the 256 cells. There is no colour to start from, so white is shown, and
  // an in-place cancel has no cell to restore.
  ColorEditDialogOpen(owner, 4096, palette, True, LogDone, &log);
  PumpEnv();
  Widget dialog = DialogOf(shell);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(ColorPickerOf(ChildNamed(dialog, "colorPicker"))->redEntry), "255");
  Press(dialog, "cancel");
  PumpEnv();
  EXPECT_EQ(log.calls, 1);
  EXPECT_FALSE(log.gotColor);
  std::vector<unsigned long> after = AllColours();
  for (size_t i = 0; i < after.size(); i++) {
    if (wasUsed[i]) {
      EXPECT_EQ(after[i], before[i]) << i;
    }
  }
}

TEST_F(EightBit, AnOwnerClosedUnderAnOpenDialogTakesItAlongQuietly) {
  DoneLog log;
  ColorEditDialogOpen(owner, Cell(0, 0, 0xFF00), palette, True, LogDone, &log);
  PumpEnv();
  ASSERT_NE(DialogOf(shell), nullptr);
  XtDestroyWidget(shell);
  // Tells TearDown that the shell is already gone; it then only pumps and frees the palette.
  shell = nullptr;
  PumpEnv();
  // The callback must stay silent here, because the owner widget it would be given is being
  // destroyed too.
  EXPECT_EQ(log.calls, 0);
}

TEST(ColorEditTrueColor, CancelInPlaceStoresNothing) {
  palettetest::XEnv& e = palettetest::Env(24);
  Widget shell = XtVaCreatePopupShell("canvas", topLevelShellWidgetClass, e.shell, nullptr);
  ColorPalette* palette = PaletteNewPrivate(shell);
  XtVaSetValues(shell, XtNcolormap, palette->colormap, nullptr);
  Widget owner =
      XtVaCreateManagedWidget("owner", widgetClass, shell, XtNwidth, 20, XtNheight, 20, nullptr);
  XtPopup(shell, XtGrabNone);
  DoneLog log;
  // On a TrueColor visual the pixel holds the colour itself: the green byte of 0x336699 is 0x66,
  // shown as 102.
  ColorEditDialogOpen(owner, 0x336699, palette, True, LogDone, &log);
  for (int i = 0; i < 4; i++) {
    XSync(e.dpy, False);
    while (XtAppPending(e.app)) XtAppProcessEvent(e.app, XtIMAll);
  }
  Widget dialog = DialogOf(shell);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(TextOf(ColorPickerOf(ChildNamed(dialog, "colorPicker"))->greenEntry), "102");
  // TrueColor colormaps are read-only, and storing into one is an X error. An in-place cancel must
  // therefore skip the restoring it does on an 8-bit palette.
  Press(dialog, "cancel");
  EXPECT_EQ(log.calls, 1);
  EXPECT_FALSE(log.gotColor);
  XtDestroyWidget(shell);
  // Waits for the server to process all requests, so an X error caused by the cancel would surface
  // before the test ends.
  XSync(e.dpy, False);
  while (XtAppPending(e.app)) XtAppProcessEvent(e.app, XtIMAll);
  PaletteFree(palette);
}

}  // namespace
