// The tool box and canvas windows inside a test application: the quit count
// of dirty canvases, release of a closed canvas, the font menu's fonts, and
// tool switching over every canvas.
#include <gtest/gtest.h>

#include <X11/Xaw/Toggle.h>
#include <X11/Xlib.h>

#include <cstring>

#include "AppFixture.h"
#include "app/Util.h"
#include "canvas/Canvas.h"
#include "paint/Paint.h"
#include "paint/PaintList.h"
#include "tools/Brush.h"
#include "tools/DrawSettings.h"
#include "tools/Pencil.h"
#include "tools/ToolMenus.h"
#include "tools/ToolTable.h"
#include "tools/Toolbox.h"

namespace {

// Each canvas gets a shell of its own under the application's top widget, so destroying
// WidgetShellOf(paint) closes one canvas and leaves the others and the tool box alone. The tests
// keep only the paint widget and reach the shell or the canvas record from it.
class ToolCanvas : public AppFixture {
 protected:
  // The mapping flag is set on the shell before the canvas is built in it, so a shell given False
  // is not put on the screen merely because it becomes managed. Zoom is fixed at 1 here; the zoom
  // test calls CanvasCreate itself.
  Widget NewCanvas(int w, int h, Boolean mapped = True) {
    Widget shell = CanvasShellCreate(top);
    XtVaSetValues(shell, XtNmappedWhenManaged, mapped, nullptr);
    return CanvasCreate(shell, w, h, 1, 0, 0);
  }
};

// Writes the resource directly, so a canvas can become dirty without any drawing.
void SetDirty(Widget paint, Boolean on) { XtVaSetValues(paint, XtNdirty, on, nullptr); }

}  // namespace

TEST_F(ToolCanvas, QuitCountsEveryDirtyCanvasMappedOrNot) {
  Widget shown = NewCanvas(40, 30);
  Widget hidden = NewCanvas(40, 30, False);
  Drain();
  EXPECT_EQ(ToolboxDirtyCanvasCount(), 0);
  // The hidden canvas is dirtied first and alone, so a count of 1 can come only from the unmapped
  // one.
  SetDirty(hidden, True);
  EXPECT_EQ(ToolboxDirtyCanvasCount(), 1) << "a canvas never mapped still counts";
  SetDirty(shown, True);
  EXPECT_EQ(ToolboxDirtyCanvasCount(), 2);
  XtDestroyWidget(WidgetShellOf(hidden));
  Drain();
  EXPECT_EQ(ToolboxDirtyCanvasCount(), 1);
  // The widget is destroyed by now, so its pointer serves only as a lookup key. Null shows that
  // the canvas record went with the widget.
  EXPECT_EQ(CanvasOfPaint(hidden), nullptr);
  XtDestroyWidget(WidgetShellOf(shown));
  Drain();
}

TEST_F(ToolCanvas, NewCanvasRecordsAndReleaseOfAClosedOne) {
  Widget small = NewCanvas(64, 64);
  Widget shell = WidgetShellOf(small);
  int undo = 0, width = 0;
  // XtVaGetValues writes as many bytes as the resource has, so each variable must have the
  // resource's own type. A narrower one would be overrun.
  XtVaGetValues(small, XtNundoSize, &undo, XtNdrawWidth, &width, nullptr);
  EXPECT_EQ(undo, 4);
  EXPECT_EQ(width, 64);
  String title = nullptr;
  XtVaGetValues(shell, XtNtitle, &title, nullptr);
  EXPECT_STREQ(title, "Dorv");
  EXPECT_EQ(CanvasSaveFormat(small), nullptr);
  EXPECT_EQ(CanvasFileName(small), nullptr);
  ASSERT_NE(CanvasOfPaint(small), nullptr);
  EXPECT_NE(CanvasMenuItem("un", "undo")->widget, nullptr);
  EXPECT_NE(CanvasMenuItem("region", "rotate3")->widget, nullptr);
  EXPECT_FALSE(XtIsSensitive(CanvasMenuItem("edit", "copy")->widget)) << "needs a region";

  Colormap cmap = 0;
  XtVaGetValues(small, XtNcolormap, &cmap, nullptr);
  ASSERT_NE(cmap, 0u);
  // Rules out the screen's default colormap. If the canvas used that one, the comparison with the
  // next canvas below would hold without any reuse.
  ASSERT_NE(cmap, DefaultColormap(dpy, DefaultScreen(dpy)));
  XtDestroyWidget(shell);
  Drain();
  // The window's own read-only colormap serves the next canvas, whose
  // colour resources the toolkit has converted for it already.
  Widget next = CanvasCreate(CanvasShellCreate(top), 20, 10, 1, 0, 0);
  Colormap again = 0;
  XtVaGetValues(next, XtNcolormap, &again, nullptr);
  // The same id after the first shell was destroyed means that the colormap outlives the canvas it
  // was made for.
  EXPECT_EQ(again, cmap);
  XtDestroyWidget(WidgetShellOf(next));
  Drain();
}

TEST_F(ToolCanvas, ZoomChoiceForSmallPicturesAndTheNormView) {
  // A zoom of -1 leaves the choice to CanvasCreate. The two sizes sit on either side of the limit:
  // 64x64 is still small and gets 6, while 65x10 is one pixel too wide and gets 1, however low it
  // is.
  Widget small = CanvasCreate(CanvasShellCreate(top), 64, 64, -1, 0, 0);
  Widget wide = CanvasCreate(CanvasShellCreate(top), 65, 10, -1, 0, 0);
  int z = 0;
  XtVaGetValues(small, XtNzoom, &z, nullptr);
  EXPECT_EQ(z, 6);
  XtVaGetValues(wide, XtNzoom, &z, nullptr);
  EXPECT_EQ(z, 1);
  // The "norm" view is looked up beside the paint widget, under the same parent. It exists for the
  // picture enlarged to 6 and not for the one shown at 1.
  EXPECT_NE(XtNameToWidget(XtParent(small), "norm"), nullptr);
  EXPECT_EQ(XtNameToWidget(XtParent(wide), "norm"), nullptr);
}

TEST_F(ToolCanvas, ToolboxSwitchesEveryCanvasAndKeepsSettings) {
  ToolboxCreate(top);
  XtRealizeWidget(top);
  EXPECT_EQ(activeToolOps, &brushToolOps) << "the brush is active at start";
  Widget a = NewCanvas(50, 40);
  Widget b = NewCanvas(50, 40);
  Drain();
  // Starts at a value no check expects, so the 0 must have come from the widget. In X a line width
  // of 0 selects the server's thin line, one pixel wide.
  int lw = -1;
  XtVaGetValues(a, XtNlineWidth, &lw, nullptr);
  EXPECT_EQ(lw, 0) << "line width \"1\" is stored as 0";

  // Row 3 has to stay the pencil: the checks below cast the tool data to PencilState, which is
  // valid only while a pencil tool is active.
  XawToggleSetCurrent(toolRadioGroup, toolTable[3].name);  // found by the same pointer
  Drain();
  EXPECT_EQ(activeToolOps, &pencilToolOps);
  auto* sa = static_cast<PencilState*>(PaintListToolData(a));
  auto* sb = static_cast<PencilState*>(PaintListToolData(b));
  ASSERT_NE(sa, nullptr);
  ASSERT_NE(sb, nullptr);
  // The pencil and the dot pencil share PencilState, and this flag tells them apart.
  EXPECT_FALSE(sa->isDot);

  // ToolboxSelectTool picks the first existing name, and nothing when one
  // of the names is active already.
  String names[] = {const_cast<String>("selectArea"), const_cast<String>("dotPencil")};
  // The active tool is the pencil, which neither name matches, so a switch is due. It lands on the
  // second name, dotPencil, because the table has no selectArea.
  ToolboxSelectTool(names, 2);
  Drain();
  EXPECT_EQ(activeToolOps, &dotPencilToolOps);
  // The state is fetched again rather than read through sa, which belongs to the pencil attached
  // before the switch.
  EXPECT_TRUE(static_cast<PencilState*>(PaintListToolData(a))->isDot);
  String again[] = {const_cast<String>("dotPencil"), const_cast<String>("pencil")};
  ToolboxSelectTool(again, 2);
  Drain();
  EXPECT_EQ(activeToolOps, &dotPencilToolOps);

  // A tool not built yet leaves the canvases without tool state.
  int unbuilt = -1;
  // Stops at the first tool without an attach function. If every tool has one, unbuilt stays -1
  // and the block below is skipped.
  for (int i = 0; i < TOOL_COUNT && unbuilt < 0; i++)
    if (!toolTable[i].ops->attach) unbuilt = i;
  if (unbuilt >= 0) {
    XawToggleSetCurrent(toolRadioGroup, toolTable[unbuilt].name);
    Drain();
    EXPECT_EQ(activeToolOps, toolTable[unbuilt].ops);
    EXPECT_EQ(PaintListToolData(a), nullptr);
  }

  // The line menu reaches every canvas and the ones made later.
  lineMenuCallback(lineMenu[3].widget, nullptr, nullptr);  // "6"
  XtVaGetValues(b, XtNlineWidth, &lw, nullptr);
  EXPECT_EQ(lw, 6);
  Widget c = NewCanvas(20, 20);
  XtVaGetValues(c, XtNlineWidth, &lw, nullptr);
  EXPECT_EQ(lw, 6);
}

TEST_F(ToolCanvas, FontMenuLoadsEachFontOnceAndFreesTheOneReplaced) {
  ToolboxCreate(top);
  XtRealizeWidget(top);
  // Start-up chose "Greek 18"; whether the server has it or not, "fixed 12"
  // is there on every X server.
  Widget fixed = fontMenu[0].widget;
  ASSERT_NE(fixed, nullptr);
  fontMenuCallback(fixed, fontMenu[0].closure, nullptr);
  ASSERT_TRUE(XtIsSensitive(fixed)) << "the server has no fixed 12 font";
  XFontStruct* first = nullptr;
  // The settings are a plain Arg list, so the font is found by its resource name, and its value is
  // an XFontStruct pointer carried in an XtArgVal.
  for (Cardinal i = 0; i < canvasSettingCount; i++)
    if (strcmp(canvasSettingArgs[i].name, "font") == 0)
      first = reinterpret_cast<XFontStruct*>(canvasSettingArgs[i].value);
  ASSERT_NE(first, nullptr);
  // The id is copied out now because choosing another font below frees the structure, and first
  // must not be read after that.
  Font fid = first->fid;
  fontMenuCallback(fixed, fontMenu[0].closure, nullptr);
  XFontStruct* second = nullptr;
  for (Cardinal i = 0; i < canvasSettingCount; i++)
    if (strcmp(canvasSettingArgs[i].name, "font") == 0)
      second = reinterpret_cast<XFontStruct*>(canvasSettingArgs[i].value);
  EXPECT_EQ(second, first) << "choosing the same row again does not load it again";

  Widget courier = fontMenu[11].widget;
  fontMenuCallback(courier, fontMenu[11].closure, nullptr);
  ASSERT_TRUE(XtIsSensitive(courier)) << "no courier font on the server (xfonts-75dpi)";
  // Lets the server answer all earlier requests first, so an error from one of them cannot land in
  // the trap meant for the query.
  XSync(dpy, False);
  XErrorTrapBegin(dpy);
  // Asking for a freed font id raises an X error and returns null. Without the trap, Xlib's
  // default error handler would end the test program.
  XFontStruct* q = XQueryFont(dpy, fid);
  XErrorTrapEnd(dpy);
  EXPECT_EQ(q, nullptr) << "the replaced font was freed";
  if (q) XFreeFontInfo(nullptr, q, 0);
}

TEST_F(ToolCanvas, UnloadableFontMakesItsRowInsensitive) {
  ToolboxCreate(top);
  XtRealizeWidget(top);
  // A real row is paired with a font name that cannot load, so the failure has a widget to grey
  // out. The array is writable because the callback takes a non-const pointer.
  static char bogus[] = "-nobody-nothing-medium-r-normal-*-*-120-*-*-p-*-*-*";
  Widget row = fontMenu[8].widget;
  Cardinal before = canvasSettingCount;
  fontMenuCallback(row, bogus, nullptr);
  EXPECT_FALSE(XtIsSensitive(row));
  // A failed load must not add an entry to the settings that canvases are given.
  EXPECT_EQ(canvasSettingCount, before);
  EXPECT_TRUE(PumpUntil(
      [&] {
        // The alert may be a direct child of the row's shell or lie anywhere below the top widget,
        // so both places are searched.
        return XtNameToWidget(WidgetShellOf(row), "alert") != nullptr ||
               XtNameToWidget(top, "*alert") != nullptr;
      },
      2000));
}

namespace {
// Finds a row by its exact label, leading spaces included, and gives null when the menu has no
// such row. Labels are per menu, so the same text in two menus yields two widgets.
Widget RowOf(ToolMenuId id, const char* name) {
  int n = 0;
  MenuItem* items = ToolMenuItems(id, &n);
  for (int i = 0; i < n; i++)
    if (strcmp(items[i].name, name) == 0) return items[i].widget;
  return nullptr;
}
// Menu callbacks take small integers in the closure pointer itself; nothing is pointed to.
XtPointer Closure(long v) { return reinterpret_cast<XtPointer>(v); }
}  // namespace

TEST_F(ToolCanvas, OptionMenuMarksFollowTheSettings) {
  ToolboxCreate(top);
  XtRealizeWidget(top);

  // box and fBox show one "pull from center" setting.
  Widget boxRow = RowOf(TOOL_MENU_BOX, "pull from center");
  Widget fBoxRow = RowOf(TOOL_MENU_FBOX, "pull from center");
  ASSERT_NE(boxRow, nullptr);
  ASSERT_NE(boxRow, fBoxRow);
  // This callback flips the setting on each call, so it turns on through the fBox row and off
  // again through the box row. Both marks must follow, whichever row was used.
  boxCenterCallback(fBoxRow, nullptr, nullptr);
  EXPECT_TRUE(MenuIsMarked(boxRow));
  EXPECT_TRUE(MenuIsMarked(fBoxRow));
  boxCenterCallback(boxRow, nullptr, nullptr);
  EXPECT_FALSE(MenuIsMarked(boxRow));
  EXPECT_FALSE(MenuIsMarked(fBoxRow));
  ovalCenterCallback(RowOf(TOOL_MENU_FOVAL, "pull from center"), Closure(1), nullptr);
  EXPECT_TRUE(MenuIsMarked(RowOf(TOOL_MENU_OVAL, "pull from center")));

  // A colour mode is marked in both selection menus; the shape leaves it.
  selectColorModeCallback(RowOf(TOOL_MENU_SELECTPOLY, "only_color"), Closure(2), nullptr);
  EXPECT_TRUE(MenuIsMarked(RowOf(TOOL_MENU_SELECTBOX, "only_color")));
  EXPECT_TRUE(MenuIsMarked(RowOf(TOOL_MENU_SELECTPOLY, "only_color")));
  EXPECT_FALSE(MenuIsMarked(RowOf(TOOL_MENU_SELECTBOX, "all")));
  // Shape and colour mode are separate radio groups in one menu: choosing ellipse clears rectangle
  // but must leave only_color marked.
  selectShapeCallback(RowOf(TOOL_MENU_SELECTBOX, "ellipse"), Closure(1), nullptr);
  EXPECT_TRUE(MenuIsMarked(RowOf(TOOL_MENU_SELECTBOX, "ellipse")));
  EXPECT_FALSE(MenuIsMarked(RowOf(TOOL_MENU_SELECTBOX, "rectangle")));
  EXPECT_TRUE(MenuIsMarked(RowOf(TOOL_MENU_SELECTBOX, "only_color")));

  // The range mode is shared, but only the menu used shows it.
  Widget tfillAll = RowOf(TOOL_MENU_TFILL, "all of clicked color");
  fillModeCallback(tfillAll, Closure(1), nullptr);
  EXPECT_TRUE(MenuIsMarked(tfillAll));
  EXPECT_TRUE(MenuIsMarked(RowOf(TOOL_MENU_FILL, "contiguous")));
  EXPECT_TRUE(MenuIsMarked(RowOf(TOOL_MENU_TFILL, "radial"))) << "the other radio group stays";

  // Quill: nibs and sizes are two radio groups.
  Widget nib45 = RowOf(TOOL_MENU_QUILL, "45");
  quillMenuCallback(nib45, Closure(3), nullptr);
  EXPECT_TRUE(MenuIsMarked(nib45));
  EXPECT_FALSE(MenuIsMarked(RowOf(TOOL_MENU_QUILL, "60")));
  EXPECT_TRUE(MenuIsMarked(RowOf(TOOL_MENU_QUILL, "         4")));

  brushModeCallback(RowOf(TOOL_MENU_BRUSH, "transparent"), Closure(1), nullptr);
  EXPECT_TRUE(MenuIsMarked(RowOf(TOOL_MENU_BRUSH, "transparent")));
  EXPECT_FALSE(MenuIsMarked(RowOf(TOOL_MENU_BRUSH, "opaque")));
  Widget original = RowOf(TOOL_MENU_ERASE, "original");
  EXPECT_TRUE(MenuIsMarked(original));
  // The mark is on at start, so a single call turns it off.
  eraseOriginalCallback(original, nullptr, nullptr);
  EXPECT_FALSE(MenuIsMarked(original));
}

TEST_F(ToolCanvas, LineWidthPromptAndFontSelectRow) {
  ToolboxCreate(top);
  XtRealizeWidget(top);
  Widget a = NewCanvas(30, 30);
  Drain();
  // OK with 1 stores 0 and shows "1" next time; 999 is accepted.
  Widget select = lineMenu[LINE_MENU_COUNT - 1].widget;
  char one[] = "1", big[] = "999", bad[] = "0";
  // Stands in for the user's typing: the OK callback reads the field's result, so each case sets
  // the text and then calls it.
  lineWidthPrompt.fields[0].result = big;
  lineWidthOkCallback(select, nullptr, &lineWidthPrompt);
  int lw = -1;
  XtVaGetValues(a, XtNlineWidth, &lw, nullptr);
  EXPECT_EQ(lw, 999);
  EXPECT_TRUE(MenuIsMarked(select));
  EXPECT_FALSE(MenuIsMarked(lineMenu[0].widget));
  lineWidthPrompt.fields[0].result = one;
  lineWidthOkCallback(select, nullptr, &lineWidthPrompt);
  XtVaGetValues(a, XtNlineWidth, &lw, nullptr);
  EXPECT_EQ(lw, 0);
  // The prompt must offer the width as the user typed it, not the 0 that is stored for it.
  EXPECT_STREQ(lineWidthPrompt.fields[0].initial, "1");
  lineWidthPrompt.fields[0].result = bad;
  lineWidthOkCallback(select, nullptr, &lineWidthPrompt);
  XtVaGetValues(a, XtNlineWidth, &lw, nullptr);
  EXPECT_EQ(lw, 0) << "a refused width changes nothing";

  // The text tool's double-click moves the font mark to "select".
  changeFont(toolRadioGroup, nullptr, nullptr, nullptr);
  EXPECT_TRUE(MenuIsMarked(fontMenu[FONT_MENU_COUNT - 1].widget));
}
