// The font browser on a server with the misc, 75dpi and 100dpi fonts:
// lists filled from the server, narrowing by clicks to one loadable name,
// Apply on every paint widget and the text tool, Close and reopening; and
// on a server with thousands of families more, every one within reach.
#include "AppFixture.h"

#include <X11/Xatom.h>
#include <X11/Xaw/AsciiText.h>
#include <X11/Xaw/List.h>
#include <X11/Xaw/ListP.h>
#include <X11/Xaw/Scrollbar.h>
#include <X11/Xaw/Viewport.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/FontSelect.h"
#include "paint/Paint.h"
#include "paint/PaintList.h"
#include "resources/Fallback.h"
#include "tools/DrawSettings.h"
#include "tools/Text.h"

namespace {

class FontSelectX : public AppFixture {
 protected:
  void SetUp() override {
    // The dialog's labels and sizes come from the program's fallbacks.
    AppFixture::Open(dorvtest::DefaultServer().name(), fallbackResources);
    RealizeTop();
  }
  Widget Shell() { return FontSelectShell(); }
  void Open() {
    FontSelectPopup(top, nullptr);
    ASSERT_NE(Shell(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return XtWindow(Shell()) && Viewable(XtWindow(Shell())); }));
    Drain();
  }
  static int Items(Widget list) {
    int n = 0;
    XtVaGetValues(list, XtNnumberStrings, &n, nullptr);
    return n;
  }
  static std::string Item(Widget list, int i) {
    String* items = nullptr;
    XtVaGetValues(list, XtNlist, &items, nullptr);
    return items[i];
  }
  static int IndexOf(Widget list, const std::string& prefix) {
    for (int i = 0; i < Items(list); i++)
      if (Item(list, i).compare(0, prefix.size(), prefix) == 0) return i;
    return -1;
  }
  // Clicks item i with the real pointer, scrolling its viewport to it first.
  void ClickItem(Widget list, int i) {
    ASSERT_GE(i, 0);
    // The list fills its viewport; rows are as high as its font and spacing.
    Dimension margin = 0, spacing = 0;
    XFontStruct* font = nullptr;
    XtVaGetValues(list, XtNinternalHeight, &margin, XtNrowSpacing, &spacing, XtNfont, &font,
                  nullptr);
    ASSERT_NE(font, nullptr);
    int itemH = font->max_bounds.ascent + font->max_bounds.descent + spacing;
    Widget vport = XtParent(list);
    XawViewportSetCoordinates(vport, 0, static_cast<Position>(std::max(0, i * itemH - 20)));
    Drain();
    Window child;
    int rx, ry;
    XTranslateCoordinates(dpy, XtWindow(list), DefaultRootWindow(dpy), 10,
                          margin + i * itemH + itemH / 2, &rx, &ry, &child);
    dorvtest::Click(dpy, rx, ry);
    Drain();
  }
  // A click in the list's viewport below its items.
  void ClickBeside(Widget list) {
    Window child;
    int rx, ry;
    XTranslateCoordinates(dpy, XtWindow(XtParent(list)), DefaultRootWindow(dpy), 10, 250, &rx, &ry,
                          &child);
    dorvtest::Click(dpy, rx, ry);
    Drain();
  }
  std::string Text(Widget w) {
    String s = nullptr;
    XtVaGetValues(w, XtNstring, &s, nullptr);
    return s ? s : "";
  }
  // The viewport's horizontal scroll bar, when it has one in use.
  static bool SidewaysBar(Widget list) {
    Widget bar = XtNameToWidget(XtParent(list), "horizontal");
    return bar && XtIsManaged(bar);
  }
  std::string Current(Widget list) {
    XawListReturnStruct* r = XawListShowCurrent(list);
    std::string s = r && r->list_index != XAW_LIST_NONE ? r->string : "";
    XtFree(reinterpret_cast<char*>(r));
    return s;
  }
};

TEST_F(FontSelectX, ListsFillAndClicksNarrowToOneFont) {
  Open();
  FontSelectDialog* d = fontSelectDialog;
  ASSERT_NE(d, nullptr);
  EXPECT_GT(d->fontCount, 100);
  EXPECT_GE(Items(d->spacingList), 2);
  EXPECT_GT(Items(d->fontList), 5);
  EXPECT_GT(Items(d->pointList), 5);
  EXPECT_EQ(Text(d->fontName), "");

  ClickItem(d->fontList, IndexOf(d->fontList, "helvetica (adobe,iso8859)"));
  ASSERT_EQ(Current(d->fontList), "helvetica (adobe,iso8859)");
  EXPECT_EQ(Items(d->fontList), 1) << "the family list narrows to the chosen one";
  EXPECT_EQ(Text(d->fontName), "") << "several sizes and styles still match";
  ClickItem(d->weightList, IndexOf(d->weightList, "Bold Oblique"));
  ASSERT_EQ(Current(d->weightList), "Bold Oblique");
  ClickItem(d->pointList, IndexOf(d->pointList, "12   "));
  EXPECT_EQ(Current(d->pointList), "12   ");
  // 75dpi and 100dpi give a 12 point helvetica each, with the same fields.
  EXPECT_EQ(Text(d->fontName), "-adobe-helvetica-bold-o-normal-*-*-120-*-*-p-*-iso8859-*");
  EXPECT_NE(Text(d->sampleText).find("ABCDEFGHIJ"), std::string::npos);
  XFontStruct* f = nullptr;
  XtVaGetValues(d->sampleText, XtNfont, &f, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_GT(f->ascent + f->descent, 8);

  char tmpl[] = "/tmp/dorvfontXXXXXX";
  if (mkdtemp(tmpl)) {
    std::string shot =
        dorvtest::Screenshot(dpy, XtWindow(Shell()), std::string(tmpl) + "/font.png");
    if (const char* keep = getenv("DORV_FONT_SHOT"))
      system(("cp '" + shot + "' '" + keep + "'").c_str());
    system((std::string("rm -rf '") + tmpl + "'").c_str());
  }

  // A click below the items of the one-row family list drops the family.
  ClickBeside(d->fontList);
  EXPECT_EQ(Current(d->fontList), "");
  EXPECT_GT(Items(d->fontList), 1) << "other families with that style and size come back";
}

TEST_F(FontSelectX, ApplySetsTheFontOnEveryPaintWidgetAndTheTextTool) {
  activeToolOps = &textToolOps;
  Widget shells[2], paints[2];
  for (int i = 0; i < 2; i++) {
    shells[i] = XtVaAppCreateShell("canvas", "Canvas", topLevelShellWidgetClass, dpy, nullptr);
    paints[i] = XtVaCreateManagedWidget("paint", paintWidgetClass, shells[i], XtNdrawWidth, 40,
                                        XtNdrawHeight, 30, nullptr);
    PaintListAdd(paints[i]);
    XtRealizeWidget(shells[i]);
  }
  ASSERT_TRUE(PumpUntil([&] { return PaintListToolData(paints[1]) != nullptr; }));
  Open();
  FontSelectDialog* d = fontSelectDialog;
  ClickItem(d->fontList, IndexOf(d->fontList, "courier (adobe,iso8859)"));
  ClickItem(d->weightList, IndexOf(d->weightList, "Normal"));
  ClickItem(d->pointList, IndexOf(d->pointList, "18   "));
  ASSERT_EQ(Text(d->fontName), "-adobe-courier-medium-r-normal-*-*-180-*-*-m-*-iso8859-*");
  XFontStruct* chosen = nullptr;
  XtVaGetValues(d->sampleText, XtNfont, &chosen, nullptr);
  ASSERT_NE(chosen, nullptr);

  ClickWidget(XtNameToWidget(Shell(), "pane.form2.apply"));
  for (Widget p : paints) {
    XFontStruct* f = nullptr;
    XtVaGetValues(p, XtNfont, &f, nullptr);
    EXPECT_EQ(f, chosen);
    auto* st = static_cast<TextToolState*>(PaintListToolData(p));
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->font, chosen) << "the text tool draws in the new font";
  }
  bool remembered = false;
  for (Cardinal i = 0; i < canvasSettingCount; i++)
    if (strcmp(canvasSettingArgs[i].name, XtNfont) == 0)
      remembered = canvasSettingArgs[i].value == reinterpret_cast<XtArgVal>(chosen);
  EXPECT_TRUE(remembered) << "new canvases get the font too";

  // Browsing on frees the sample fonts nobody uses, never the applied one.
  for (const char* size : {"12   ", "10   ", "14   "}) {
    ClickBeside(d->pointList);
    ClickItem(d->pointList, IndexOf(d->pointList, size));
  }
  ASSERT_EQ(Text(d->fontName), "-adobe-courier-medium-r-normal-*-*-140-*-*-m-*-iso8859-*");
  XFontStruct* info = XQueryFont(dpy, chosen->fid);
  EXPECT_NE(info, nullptr) << "the canvases' font is still loaded";
  if (info) XFreeFontInfo(nullptr, info, 0);
  for (Widget s : shells) XtDestroyWidget(s);
  Drain();
  activeToolOps = nullptr;
}

TEST_F(FontSelectX, CloseAndWindowManagerClosePopDownAndReopeningReusesTheShell) {
  Open();
  Widget shell = Shell();
  Window win = XtWindow(shell);
  ClickWidget(XtNameToWidget(shell, "pane.form2.done"));
  ASSERT_TRUE(PumpUntil([&] { return !Viewable(win); }));
  FontSelectDialog* d = fontSelectDialog;
  int count = d->fontCount;
  Open();
  EXPECT_EQ(Shell(), shell);
  EXPECT_EQ(fontSelectDialog, d);
  EXPECT_EQ(d->fontCount, count);
  EXPECT_TRUE(Viewable(win));
  dorvtest::SendDeleteWindow(dpy, win);
  EXPECT_TRUE(PumpUntil([&] { return !Viewable(win); }));
  Open();
  EXPECT_TRUE(Viewable(win));
}

TEST_F(FontSelectX, ScalableSizeFromTheTypedField) {
  Open();
  FontSelectDialog* d = fontSelectDialog;
  ASSERT_TRUE(XtIsManaged(d->pointSelect)) << "no scalable fonts on the server (fonts-urw-base35)";
  int zero = IndexOf(d->pointList, "0   ");
  ASSERT_GE(zero, 0);
  ClickItem(d->pointList, zero);
  EXPECT_EQ(Text(d->pointSelect), "12") << "an empty size field becomes 12";
}

TEST_F(FontSelectX, ListsShowTheirLongestEntriesAndA30PointSampleFits) {
  Open();
  FontSelectDialog* d = fontSelectDialog;
  ASSERT_TRUE(XtIsManaged(d->pointSelect)) << "no scalable fonts on the server (fonts-urw-base35)";
  // Every item of every list within the part of the list its viewport shows.
  auto expectWhole = [&](const char* when) {
    for (Widget list : {d->spacingList, d->fontList, d->weightList, d->pointList}) {
      int longest = 0;
      Dimension inner = 0;
      XtVaGetValues(list, XtNlongest, &longest, XtNinternalWidth, &inner, nullptr);
      Widget clip = XtNameToWidget(XtParent(list), "clip");
      ASSERT_NE(clip, nullptr);
      XWindowAttributes c, l;
      ASSERT_TRUE(XGetWindowAttributes(dpy, XtWindow(clip), &c));
      ASSERT_TRUE(XGetWindowAttributes(dpy, XtWindow(list), &l));
      // The text runs from the list's inner margin; neither the list's own
      // window nor the viewport's clip may end before it does.
      EXPECT_LE(longest + 2 * inner, l.width) << XtName(list) << " " << when;
      EXPECT_LE(l.x + l.border_width + inner + longest, c.width) << XtName(list) << " " << when;
      // A list that fits stays one column, with nothing to scroll sideways.
      EXPECT_EQ(reinterpret_cast<ListWidget>(list)->list.ncols, 1) << XtName(list) << " " << when;
      EXPECT_FALSE(SidewaysBar(list)) << XtName(list) << " " << when;
    }
  };
  expectWhole("at first");

  // A typed 30 points of a scalable helvetica: narrowed by real clicks.
  Window child;
  int rx, ry;
  XTranslateCoordinates(dpy, XtWindow(d->pointSelect), DefaultRootWindow(dpy), 10, 5, &rx, &ry,
                        &child);
  dorvtest::Click(dpy, rx, ry);
  dorvtest::TypeText(dpy, "30");
  ASSERT_TRUE(PumpUntil([&] { return Text(d->pointSelect) == "30"; }));
  ClickItem(d->fontList, IndexOf(d->fontList, "helvetica (adobe,iso8859)"));
  ClickItem(d->weightList, IndexOf(d->weightList, "Bold Oblique"));
  ClickItem(d->pointList, IndexOf(d->pointList, "0   "));
  ASSERT_EQ(Text(d->fontName), "-adobe-helvetica-bold-o-normal-*-*-300-*-*-p-*-iso8859-*");
  ASSERT_TRUE(PumpUntil([&] { return !Text(d->sampleText).empty(); }));
  expectWhole("narrowed");

  // The sample's line is whole in height, and what is wider than the
  // field can be scrolled to.
  XFontStruct* font = nullptr;
  Position top = 0, bottom = 0;
  XtVaGetValues(d->sampleText, XtNfont, &font, XtNtopMargin, &top, XtNbottomMargin, &bottom,
                nullptr);
  ASSERT_NE(font, nullptr);
  XSync(dpy, False);  // geometry is set synchronously by the refresh
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy, XtWindow(d->sampleText), &a));
  // The line lies above the text's horizontal scroll bar, a window of its
  // own along the bottom; the sample wider than the field has that bar.
  int barTop = a.height;
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  XQueryTree(dpy, XtWindow(d->sampleText), &root, &parent, &kids, &n);
  for (unsigned i = 0; i < n; i++) {
    XWindowAttributes k;
    if (XGetWindowAttributes(dpy, kids[i], &k) && k.map_state == IsViewable && k.width > k.height)
      barTop = std::min(barTop, k.y);
  }
  if (kids) XFree(kids);
  EXPECT_LE(top + font->ascent + font->descent, barTop)
      << "a 30 point line of " << font->ascent + font->descent << " pixels";
  // And it is drawn: the field above the bar holds the glyphs' pixels.
  XSync(dpy, False);
  while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
  Pixel background = 0;
  XtVaGetValues(d->sampleText, XtNbackground, &background, nullptr);
  XImage* shown =
      XGetImage(dpy, XtWindow(d->sampleText), 0, 0, a.width, barTop, AllPlanes, ZPixmap);
  ASSERT_NE(shown, nullptr);
  int inked = 0;
  for (int y = 0; y < barTop; y++)
    for (int x = 0; x < a.width; x++) inked += XGetPixel(shown, x, y) != background;
  XDestroyImage(shown);
  EXPECT_GT(inked, 1000) << "the sample line is not shown";
  const char* sample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijlmnopqrstuvwxyz0123456789";
  int textWidth = XTextWidth(font, sample, static_cast<int>(strlen(sample)));
  EXPECT_TRUE(textWidth <= a.width || barTop < a.height)
      << textWidth << " wide in " << a.width << ", no scroll bar";
  if (const char* dir = getenv("DORV_SCREENSHOT_DIR")) {
    dorvtest::Screenshot(dpy, XtWindow(Shell()), std::string(dir) + "/fontselect-30.png");
  }
}

// A folder of aliases added to the server's font path: thousands of families
// more, far more than one column of a list holds in X's 16-bit heights.
class FontSelectManyFamiliesX : public FontSelectX {
 protected:
  static constexpr int FAMILIES = 4000;
  void SetUp() override {
    FontSelectX::SetUp();
    if (HasFatalFailure()) return;
    char tmpl[] = "/tmp/dorvfontsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fontDir = tmpl;
    // Every alias names the server's own fixed font by its full name.
    XFontStruct* fixed = XLoadQueryFont(dpy, "fixed");
    ASSERT_NE(fixed, nullptr) << "no fixed font on the server (xfonts-base)";
    unsigned long atom = 0;
    char* full = XGetFontProperty(fixed, XA_FONT, &atom) ? XGetAtomName(dpy, atom) : nullptr;
    XFreeFont(dpy, fixed);
    ASSERT_NE(full, nullptr) << "the fixed font has no name";
    const std::string target = full;
    XFree(full);
    {
      std::ofstream alias(fontDir + "/fonts.alias");
      for (int i = 0; i < FAMILIES; i++) {
        char name[96];
        snprintf(name, sizeof name,
                 "-dorvtest-fam%05d-medium-r-normal--13-120-75-75-c-60-iso8859-1", i);
        alias << name << ' ' << target << '\n';
      }
      ASSERT_TRUE(alias.good());
    }
    ASSERT_EQ(system(("mkfontdir '" + fontDir + "'").c_str()), 0) << "mkfontdir (xfonts-utils)";
    int n = 0;
    char** path = XGetFontPath(dpy, &n);
    for (int i = 0; i < n; i++) oldPath.push_back(path[i]);
    if (path) XFreeFontPath(path);
    SetFontPath(fontDir);
    int listed = 0;
    char** names = XListFonts(dpy, "-dorvtest-*", FAMILIES + 1, &listed);
    if (names) XFreeFontNames(names);
    ASSERT_EQ(listed, FAMILIES) << "the server did not take " << fontDir << " into its font path";
  }
  void TearDown() override {
    if (!oldPath.empty()) SetFontPath("");
    if (!fontDir.empty() && system(("rm -rf '" + fontDir + "'").c_str()) != 0)
      ADD_FAILURE() << "cleanup";
  }
  // The path the server had, and dir after it unless empty.
  void SetFontPath(const std::string& dir) {
    std::vector<char*> dirs;
    for (std::string& d : oldPath) dirs.push_back(d.data());
    std::string added = dir;
    if (!added.empty()) dirs.push_back(added.data());
    XSetFontPath(dpy, dirs.data(), static_cast<int>(dirs.size()));
    XSync(dpy, False);
  }

  // Item i's cell in the list's own coordinates: down each column in turn.
  static void Cell(Widget list, int i, int* x, int* y, int* w, int* h) {
    ListWidget lw = reinterpret_cast<ListWidget>(list);
    const int rows = std::max(1, static_cast<int>(lw->list.nrows));
    *x = lw->list.internal_width + i / rows * lw->list.col_width;
    *y = lw->list.internal_height + i % rows * lw->list.row_height;
    *w = lw->list.col_width;
    *h = lw->list.row_height;
  }
  // Where the centre of item i's text lies in the viewport's clip window.
  void CellInClip(Widget list, int i, int* cx, int* cy) {
    int x, y, w, h;
    Cell(list, i, &x, &y, &w, &h);
    Window child;
    XTranslateCoordinates(dpy, XtWindow(list), XtWindow(XtNameToWidget(XtParent(list), "clip")),
                          x + std::min(w / 2, 20), y + h / 2, cx, cy, &child);
  }
  bool CellShown(Widget list, int i) {
    Widget clip = XtNameToWidget(XtParent(list), "clip");
    int cx, cy;
    CellInClip(list, i, &cx, &cy);
    ListWidget lw = reinterpret_cast<ListWidget>(list);
    const int half = lw->list.row_height / 2;
    return cx >= 0 && cx < clip->core.width && cy - half >= 0 && cy + half <= clip->core.height;
  }
  // The middle button takes the thumb's top to the pointer: dragged from
  // there to the fraction wanted, as a user goes far down a long list.
  void DragThumb(Widget bar, double wanted) {
    float top = 0;
    XtOrientation orientation = XtorientVertical;
    XtVaGetValues(bar, XtNtopOfThumb, &top, XtNorientation, &orientation, nullptr);
    const bool vertical = orientation == XtorientVertical;
    const int length = vertical ? bar->core.height : bar->core.width;
    const int across = (vertical ? bar->core.width : bar->core.height) / 2;
    const int from = static_cast<int>(top * length);
    const int to = static_cast<int>(std::max(0.0, wanted) * length);
    int x0, y0, x1, y1;
    dorvtest::RootPosition(dpy, XtWindow(bar), vertical ? across : from, vertical ? from : across,
                           &x0, &y0);
    dorvtest::RootPosition(dpy, XtWindow(bar), vertical ? across : to, vertical ? to : across, &x1,
                           &y1);
    dorvtest::Drag(dpy, x0, y0, x1, y1, 2);
    Drain();
  }
  // Scrolls item i into view with the scroll bars, its row in the middle.
  ::testing::AssertionResult ScrollTo(Widget list, int i) {
    Widget vport = XtParent(list), clip = XtNameToWidget(vport, "clip");
    for (int tries = 0; tries < 4 && !CellShown(list, i); tries++) {
      int x, y, w, h;
      Cell(list, i, &x, &y, &w, &h);
      if (Widget bar = XtNameToWidget(vport, "horizontal"); bar && XtIsManaged(bar))
        DragThumb(bar, static_cast<double>(x) / list->core.width);
      if (Widget bar = XtNameToWidget(vport, "vertical"); bar && XtIsManaged(bar))
        DragThumb(bar, static_cast<double>(y + h / 2 - clip->core.height / 2) / list->core.height);
    }
    if (CellShown(list, i)) return ::testing::AssertionSuccess();
    int cx, cy;
    CellInClip(list, i, &cx, &cy);
    return ::testing::AssertionFailure()
           << "item " << i << " of " << Items(list) << " stays at (" << cx << ", " << cy
           << ") of a " << clip->core.width << "x" << clip->core.height << " view of a "
           << list->core.width << "x" << list->core.height << " list";
  }

  std::string fontDir;
  std::vector<std::string> oldPath;
};

TEST_F(FontSelectManyFamiliesX, EveryFamilyCanBeScrolledToAndPicked) {
  Open();
  FontSelectDialog* d = fontSelectDialog;
  ASSERT_NE(d, nullptr);
  Widget list = d->fontList;
  const int families = Items(list);
  ASSERT_GT(families, FAMILIES);
  ListWidget lw = reinterpret_cast<ListWidget>(list);
  const int tall = lw->list.nrows * lw->list.row_height + 2 * lw->list.internal_height;
  EXPECT_LE(tall, 32767) << lw->list.ncols << " columns";
  EXPECT_EQ(list->core.height, tall);
  EXPECT_GE(lw->list.ncols * lw->list.nrows, families);
  // The dialog keeps its width: the viewport shows about one column, and
  // lets the others be scrolled to.
  Widget clip = XtNameToWidget(XtParent(list), "clip");
  ASSERT_NE(clip, nullptr);
  EXPECT_LT(clip->core.width, 2 * lw->list.col_width);
  EXPECT_LE(Shell()->core.width, WidthOfScreen(XtScreen(Shell())));
  EXPECT_TRUE(SidewaysBar(list));
  if (const char* shots = getenv("DORV_SCREENSHOT_DIR")) {
    ASSERT_TRUE(ScrollTo(list, families - 1));
    dorvtest::Screenshot(dpy, XtWindow(Shell()), std::string(shots) + "/fontselect-many.png");
  }
  for (int i : {0, families / 2, families - 1}) {
    const std::string item = Item(list, i);
    SCOPED_TRACE(item);
    ASSERT_TRUE(ScrollTo(list, i));
    int cx, cy;
    CellInClip(list, i, &cx, &cy);
    dorvtest::ClickIn(dpy, XtWindow(clip), cx, cy);
    Drain();
    EXPECT_EQ(Current(list), item);
    EXPECT_EQ(Items(list), 1) << "the family list narrows to the chosen one";
    EXPECT_FALSE(SidewaysBar(list)) << "one family fits one column";
    // Dropping the family brings every one back for the next.
    ClickBeside(list);
    ASSERT_EQ(Items(list), families);
  }
}

}  // namespace
