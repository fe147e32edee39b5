/*
 * Builds Xaw menus from arrays of MenuItem and MenuBarEntry, then checks the widget tree, the
 * marks and the pointer behaviour. The builders write the widgets they create back into those
 * arrays, which is how the tests reach single entries afterwards. Entries report a choice through
 * countCallback, which adds to the shared counter chosen. Pointer tests realize the window first,
 * move and press with synthetic input, and pump events until the expected state appears.
 */
#include <gtest/gtest.h>

#include <X11/Xaw/Form.h>
#include <X11/Xaw/MenuButton.h>
#include <X11/Xaw/SimpleMenu.h>
#include <X11/Xaw/SmeBSB.h>
#include <X11/Xaw/SmeLine.h>

#include "AppFixture.h"
#include "app/Menu.h"

namespace {

// Callbacks add to this instead of assigning it, so the fixture has to clear it before each test.
int chosen = 0;
// The closure is a small integer stored in the pointer itself, not an address, so it must never be
// dereferenced.
void countCallback(Widget, XtPointer closure, XtPointer) {
  chosen += static_cast<int>(reinterpret_cast<long>(closure));
}

// Shared by several tests. Building a menu fills in the widget fields, so they are only meaningful
// after a build in the same test; values from an earlier test refer to destroyed widgets.
MenuItem rotateItems[] = {
    {nullptr, const_cast<char*>("rotate1"), countCallback, (XtPointer)1, 0, 0, nullptr, nullptr},
    {nullptr, const_cast<char*>("rotate2"), countCallback, (XtPointer)2, 0, 0, nullptr, nullptr},
};

}  // namespace

class MenuX : public AppFixture {
 protected:
  void SetUp() override {
    // The base class has to run first because the form is created as a child of top.
    AppFixture::SetUp();
    form = XtCreateManagedWidget("form", formWidgetClass, top, nullptr, 0);
    chosen = 0;
  }
  Widget form = nullptr;
};

TEST_F(MenuX, BarOfSeveralRowsMakesAMenuForm) {
  MenuItem fileItems[] = {
      {nullptr, const_cast<char*>("open"), countCallback, (XtPointer)1, 0, 0, nullptr, nullptr},
      {nullptr, const_cast<char*>(""), nullptr, nullptr, 0, 0, nullptr, nullptr},
      {nullptr, const_cast<char*>("quit"), nullptr, nullptr, 0, 0, nullptr, nullptr},
  };
  MenuItem editItems[] = {
      {nullptr, const_cast<char*>("undo"), nullptr, nullptr, 0, 0, nullptr, nullptr},
  };
  MenuBarEntry bar[] = {
      {nullptr, const_cast<char*>("file"), 3, fileItems},
      {nullptr, const_cast<char*>("edit"), 1, editItems},
  };
  // With more than one entry the buttons are wrapped in a form named "menu", and that form is
  // returned.
  Widget w = MenuBuildBar(form, 2, bar);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(XtName(w), "menu");
  EXPECT_TRUE(XtIsSubclass(w, formWidgetClass));
  Widget file = XtNameToWidget(w, "file");
  Widget edit = XtNameToWidget(w, "edit");
  ASSERT_NE(file, nullptr);
  ASSERT_NE(edit, nullptr);
  Widget from = nullptr;
  // The second button is chained to the first, which places the buttons side by side.
  XtVaGetValues(edit, XtNfromHoriz, &from, nullptr);
  EXPECT_EQ(from, file);
  String menuName = nullptr;
  // A menu button finds its popup by this name, so it has to equal the name of the menu shell
  // checked below.
  XtVaGetValues(file, XtNmenuName, &menuName, nullptr);
  EXPECT_STREQ(menuName, "fileMenu");
  ASSERT_NE(bar[0].menu, nullptr);
  EXPECT_STREQ(XtName(bar[0].menu), "fileMenu");
  EXPECT_EQ(XtParent(bar[0].menu), file);
  // An empty item name produces a line entry. The spelling here is the widget's real name, so it
  // has to change together with the builder or not at all.
  EXPECT_STREQ(XtName(fileItems[1].widget), "seperator");
  EXPECT_TRUE(XtIsSubclass(fileItems[1].widget, smeLineObjectClass));
  EXPECT_STREQ(XtName(fileItems[0].widget), "open");
  // Runs the callback list directly, without a realized window or pointer events. The closure of
  // "open" is 1.
  XtCallCallbacks(fileItems[0].widget, XtNcallback, nullptr);
  EXPECT_EQ(chosen, 1);
}

// A bar with one entry needs no wrapping form: the menu button is returned and no child called
// "menu" appears.
TEST_F(MenuX, SingleRowGivesTheButtonItself) {
  MenuItem items[] = {{nullptr, const_cast<char*>("a"), nullptr, nullptr, 0, 0, nullptr, nullptr}};
  MenuBarEntry bar[] = {{nullptr, const_cast<char*>("line"), 1, items}};
  Widget w = MenuBuildBar(form, 1, bar);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(XtName(w), "line");
  EXPECT_TRUE(XtIsSubclass(w, menuButtonWidgetClass));
  EXPECT_EQ(XtNameToWidget(form, "menu"), nullptr);
}

TEST_F(MenuX, RadioGroupsAndCheckMarks) {
  // The first entry gives its flags as the plain number 0x13. The checks below require it to start
  // out marked and to share a radio group with the second entry.
  MenuItem items[] = {
      {nullptr, const_cast<char*>("one"), nullptr, nullptr, 0x13, 0, nullptr, nullptr},
      {nullptr, const_cast<char*>("two"), nullptr, nullptr, MENU_TOGGLE | MENU_RADIO_0, 0, nullptr,
       nullptr},
      {nullptr, const_cast<char*>("other"), nullptr, nullptr,
       MENU_TOGGLE | MENU_MARKED | MENU_RADIO_1, 0, nullptr, nullptr},
      {nullptr, const_cast<char*>("plain"), nullptr, nullptr, MENU_TOGGLE, 0, nullptr, nullptr},
  };
  MenuBarEntry bar[] = {{nullptr, const_cast<char*>("opts"), 4, items}};
  MenuBuildBar(form, 1, bar);
  Dimension margin = 0;
  XtVaGetValues(items[0].widget, XtNleftMargin, &margin, nullptr);
  // Check entries reserve 20 pixels on the left for the mark, the same width the drawing test
  // scans.
  EXPECT_EQ(margin, 20);
  EXPECT_TRUE(MenuIsMarked(items[0].widget));
  EXPECT_FALSE(MenuIsMarked(items[1].widget));
  EXPECT_EQ(MenuRadioGroupOf(items[0].widget), MenuRadioGroupOf(items[1].widget));
  EXPECT_NE(MenuRadioGroupOf(items[0].widget), MenuRadioGroupOf(items[2].widget));
  // A toggle without a radio flag belongs to no group, so its mark is independent of the others.
  EXPECT_EQ(MenuRadioGroupOf(items[3].widget), nullptr);

  // Marking one member clears the others in its group, so the mark moves from "one" to "two".
  MenuSetMark(items[1].widget, True);
  EXPECT_FALSE(MenuIsMarked(items[0].widget));
  EXPECT_TRUE(MenuIsMarked(items[1].widget));
  EXPECT_TRUE(MenuIsMarked(items[2].widget));  // another group keeps its mark
  // Clearing the marked member is allowed and leaves the group with no mark at all.
  MenuSetMark(items[1].widget, False);
  EXPECT_FALSE(MenuIsMarked(items[1].widget));
  MenuSetMark(nullptr, True);  // nothing happens
}

// The toggle flag wins over the sub-item count: although two sub-items are given, neither a
// submenu nor a pull-right record is created.
TEST_F(MenuX, ToggleWithSubItemsIsACheckEntryWithoutSubmenu) {
  MenuItem items[] = {
      {nullptr, const_cast<char*>("t"), nullptr, nullptr, MENU_TOGGLE, 2, rotateItems, nullptr},
  };
  MenuBarEntry bar[] = {{nullptr, const_cast<char*>("m"), 1, items}};
  MenuBuildBar(form, 1, bar);
  EXPECT_EQ(items[0].submenu, nullptr);
  EXPECT_EQ(MenuPullrightOf(items[0].widget), nullptr);
}

TEST_F(MenuX, DestroyedMenusLeaveNoRecordsBehind) {
  MenuItem items[] = {
      {nullptr, const_cast<char*>("a"), nullptr, nullptr, MENU_TOGGLE | MENU_RADIO_0, 0, nullptr,
       nullptr},
      {nullptr, const_cast<char*>("b"), nullptr, nullptr, MENU_TOGGLE | MENU_RADIO_0, 0, nullptr,
       nullptr},
      {nullptr, const_cast<char*>("rotateTo"), nullptr, nullptr, 0, 2, rotateItems, nullptr},
  };
  // A separate shell lets this test destroy a whole window while the fixture's form stays alive
  // for the second half.
  Widget shell = XtVaAppCreateShell("canvas", "Canvas", topLevelShellWidgetClass, dpy, nullptr);
  Widget f = XtCreateManagedWidget("form", formWidgetClass, shell, nullptr, 0);
  MenuBarEntry bar[] = {{nullptr, const_cast<char*>("region"), 3, items}};
  MenuBuildBar(f, 1, bar);
  // Kept because the widgets are gone after the destroy. From then on the test passes these
  // pointers only to lookups that must find nothing.
  Widget a = items[0].widget, b = items[1].widget, pr = items[2].widget;
  ASSERT_NE(MenuRadioGroupOf(a), nullptr);
  ASSERT_NE(MenuPullrightOf(pr), nullptr);
  // Outside event dispatch Xt completes the destruction before returning, so the records can be
  // checked at once.
  XtDestroyWidget(shell);
  EXPECT_EQ(MenuRadioGroupOf(a), nullptr);
  EXPECT_EQ(MenuRadioGroupOf(b), nullptr);
  EXPECT_EQ(MenuPullrightOf(pr), nullptr);

  // A new window's menus work without touching the old widgets.
  MenuItem items2[] = {
      {nullptr, const_cast<char*>("a"), nullptr, nullptr, MENU_TOGGLE | MENU_RADIO_0, 0, nullptr,
       nullptr},
      {nullptr, const_cast<char*>("b"), nullptr, nullptr, MENU_TOGGLE | MENU_RADIO_0, 0, nullptr,
       nullptr},
  };
  MenuBarEntry bar2[] = {{nullptr, const_cast<char*>("region"), 2, items2}};
  MenuBuildBar(form, 1, bar2);
  MenuRadioGroup* g = MenuRadioGroupOf(items2[0].widget);
  ASSERT_NE(g, nullptr);
  // Exactly two members: nothing from the destroyed menu, which used the same names and radio
  // flag, was carried over.
  EXPECT_EQ(g->count, 2);
  MenuSetMark(items2[1].widget, True);
  EXPECT_TRUE(MenuIsMarked(items2[1].widget));
}

TEST_F(MenuX, PopupMenuOnTheRightButton) {
  MenuItem items[] = {
      {nullptr, const_cast<char*>(""), nullptr, nullptr, 0, 0, nullptr, nullptr},
      {nullptr, const_cast<char*>("undo"), countCallback, (XtPointer)5, 0, 0, nullptr, nullptr},
  };
  // The popup is a child of the widget it is attached to, and there is no menu button involved.
  Widget menu = MenuAttachPopup(form, 2, items);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(XtName(menu), "popup-menu");
  EXPECT_EQ(XtParent(menu), form);
  RealizeTop();
  int rx, ry;
  CentreOf(form, &rx, &ry);
  dorvtest::MovePointer(dpy, rx, ry);
  // The button stays down while the menu opens and the pointer travels, and the release over an
  // entry makes the choice.
  dorvtest::ButtonDown(dpy, 3);
  // An unrealized widget has no window, so XtIsRealized must be tested before its window is
  // queried.
  ASSERT_TRUE(PumpUntil([&] { return XtIsRealized(menu) && Viewable(XtWindow(menu)); }));
  int ux, uy;
  CentreOf(items[1].widget, &ux, &uy);
  dorvtest::MovePointer(dpy, ux, uy);
  // Lets the menu handle the motion first, so the entry is highlighted when the release arrives.
  Drain();
  dorvtest::ButtonUp(dpy, 3);
  EXPECT_TRUE(PumpUntil([&] { return chosen == 5; }));
}

TEST_F(MenuX, PullRightOpensOnlyOverTheRightHalf) {
  MenuItem items[] = {
      {nullptr, const_cast<char*>("flip"), nullptr, nullptr, 0, 0, nullptr, nullptr},
      {nullptr, const_cast<char*>("rotateTo"), nullptr, nullptr, 0, 2, rotateItems, nullptr},
  };
  MenuBarEntry bar[] = {{nullptr, const_cast<char*>("region"), 2, items}};
  Widget button = MenuBuildBar(form, 1, bar);
  ASSERT_NE(items[1].submenu, nullptr);
  // The submenu's name is made of the bar entry's name, the item's name and "-right".
  EXPECT_STREQ(XtName(items[1].submenu), "region-rotateTo-right");
  ASSERT_NE(MenuPullrightOf(items[1].widget), nullptr);
  Pixmap arrow = None;
  XtVaGetValues(items[1].widget, XtNrightBitmap, &arrow, nullptr);
  EXPECT_NE(arrow, static_cast<Pixmap>(None));
  RealizeTop();

  int bx, by;
  CentreOf(button, &bx, &by);
  dorvtest::MovePointer(dpy, bx, by);
  // Button 1 is held from here until the release near the end, so the main menu stays open while
  // the submenu is tried.
  dorvtest::ButtonDown(dpy, 1);
  Widget menu = bar[0].menu;
  ASSERT_TRUE(PumpUntil([&] { return XtIsRealized(menu) && Viewable(XtWindow(menu)); }));
  Widget sub = items[1].submenu;
  int lx, ly;
  // The last argument selects a point 0.2 of the way across the entry; 0.8 is used further down
  // for the right half.
  CentreOf(items[1].widget, &lx, &ly, 0.2);
  dorvtest::MovePointer(dpy, lx, ly);
  // The extra one-pixel step produces a motion inside the entry after the pointer has entered it.
  dorvtest::MovePointer(dpy, lx + 1, ly);
  Drain();
  EXPECT_FALSE(XtIsRealized(sub) && Viewable(XtWindow(sub)));
  int rx, ry;
  CentreOf(items[1].widget, &rx, &ry, 0.8);
  dorvtest::MovePointer(dpy, rx, ry);
  dorvtest::MovePointer(dpy, rx + 1, ry);
  ASSERT_TRUE(PumpUntil([&] { return XtIsRealized(sub) && Viewable(XtWindow(sub)); }));
  // Placed 20 pixels up and left of the pointer that opened it.
  Window child;
  int sx, sy;
  // This gives the origin inside the window's border. Subtracting the border width yields the
  // outer corner, which is what gets placed.
  XTranslateCoordinates(dpy, XtWindow(sub), DefaultRootWindow(dpy), 0, 0, &sx, &sy, &child);
  Dimension border = sub->core.border_width;
  // The tolerance covers the one-pixel step: the submenu may have opened with the pointer at rx or
  // at rx + 1.
  EXPECT_NEAR(sx - border, rx - 20, 2);
  EXPECT_NEAR(sy - border, ry - 20, 2);
  // Releasing over a submenu entry chooses it.
  int ex, ey;
  CentreOf(rotateItems[1].widget, &ex, &ey);
  dorvtest::MovePointer(dpy, ex, ey);
  Drain();
  dorvtest::ButtonUp(dpy, 1);
  // Only "rotate2" adds 2 in a single call; "flip" has no callback.
  EXPECT_TRUE(PumpUntil([&] { return chosen == 2; }));
}

TEST_F(MenuX, CheckMarkIsDrawnInTheLeftMargin) {
  MenuItem items[] = {
      {nullptr, const_cast<char*>("one"), nullptr, nullptr,
       MENU_TOGGLE | MENU_MARKED | MENU_RADIO_0, 0, nullptr, nullptr},
      {nullptr, const_cast<char*>("two"), nullptr, nullptr, MENU_TOGGLE | MENU_RADIO_0, 0, nullptr,
       nullptr},
  };
  MenuBarEntry bar[] = {{nullptr, const_cast<char*>("opts"), 2, items}};
  MenuBuildBar(form, 1, bar);
  RealizeTop();
  Widget menu = bar[0].menu;
  // The menu is popped up directly at a fixed position, so no pointer rests on an entry and
  // highlights it.
  XtVaSetValues(menu, XtNx, 400, XtNy, 300, nullptr);
  XtPopup(menu, XtGrabNone);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(XtWindow(menu)); }));
  Drain();
  Pixel fg = 0;
  XtVaGetValues(items[0].widget, XtNforeground, &fg, nullptr);
  XColor c;
  c.pixel = fg;
  XQueryColor(dpy, DefaultColormap(dpy, 0), &c);
  // Turns the foreground pixel into 0xRRGGBB, the form compared with the screen reads below.
  unsigned long fgRgb =
      static_cast<unsigned long>(c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8);
  // Menu entries have no windows of their own. Their pixels are read from the menu's window,
  // offset by the entry's position. Only the 20 margin columns are scanned, so label text does not
  // count.
  auto markPixels = [&](Widget entry) {
    int count = 0;
    for (int y = 0; y < entry->core.height; y++)
      for (int x = 0; x < 20; x++)
        if (dorvtest::ReadPixelRGB(dpy, XtWindow(menu), entry->core.x + x, entry->core.y + y) ==
            fgRgb)
          count++;
    return count;
  };
  EXPECT_GT(markPixels(items[0].widget), 20);
  EXPECT_EQ(markPixels(items[1].widget), 0);
  // Both entries are in one radio group, so the old mark must be erased from the screen as well as
  // the new one drawn.
  MenuSetMark(items[1].widget, True);
  Drain();
  EXPECT_EQ(markPixels(items[0].widget), 0);
  EXPECT_GT(markPixels(items[1].widget), 20);
}
