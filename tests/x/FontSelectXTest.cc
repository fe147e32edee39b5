// The font browser on a server with the misc, 75dpi and 100dpi fonts:
// lists filled from the server, narrowing by clicks to one loadable name,
// Apply on every paint widget and the text tool, Close and reopening.
#include "AppFixture.h"

#include <X11/Xaw/AsciiText.h>
#include <X11/Xaw/List.h>
#include <X11/Xaw/Viewport.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>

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

}  // namespace
