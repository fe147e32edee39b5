// The canvas menu table: every item the menus offer is found by menu and
// name, in order, and the check entries are toggles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/CanvasMenu.h"

namespace {

// Compares canvasMenuBar row by row with a list written out by hand, and checks that
// CanvasMenuItem finds the same entries by menu and item name. The second test looks at what the
// list leaves out: the rotateTo submenu, the toggle flags, and the help item's procedure and
// closure.
struct MenuRows {
  const char* menu;
  std::vector<const char*> items;  // "" for separators
};

// Matched by position, so a menu or item added to or moved in canvasMenuBar needs the same change
// here.
const MenuRows kMenus[] = {
    {"file", {"save", "saveas", "saveregion", "saveconfig", "loadconfig", "close"}},
    {"edit", {"cut", "copy", "paste", "clear", "dup", ""}},
    {"region", {"all of all", "", "flipX", "flipY", "rotateTo", "rotate", "crop", "tilt", "reset"}},
    {"filter", {"last",     "",       "invert",    "sharpen", "smooth",   "dirfilt", "contrast",
                "quantize", "togrey", "despeckle", "",        "edge",     "emboss",  "oil",
                "noise",    "spread", "pixelize",  "blend",   "solarize", "abuser"}},
    {"rgb",
     {"no red", "halve red", "3% less red", "no green", "halve green", "3% less green", "no blue",
      "halve blue", "3% less blue"}},
    {"other", {"fatbits", "grid", "size", "autocrop", "zoom"}},
    {"snap", {"snap-to on", "snap-to grid size"}},
    {"bg", {"background"}},
    {"un", {"undo", "redo", "# of undo's"}},
    {"??", {"canvas help"}},
};

TEST(CanvasMenuTable, TenMenusWithTheirItemsInOrder) {
  // Has to hold before the loop, since m also indexes the ten rows of kMenus.
  ASSERT_EQ(CANVAS_MENU_COUNT, 10);
  for (int m = 0; m < CANVAS_MENU_COUNT; m++) {
    const MenuBarEntry& bar = canvasMenuBar[m];
    const MenuRows& want = kMenus[m];
    EXPECT_STREQ(bar.name, want.menu);
    // Stops the test on a different length, before the loop below could read past want.items.
    ASSERT_EQ(bar.itemCount, static_cast<int>(want.items.size())) << want.menu;
    for (int i = 0; i < bar.itemCount; i++) {
      EXPECT_STREQ(bar.items[i].name, want.items[i]) << want.menu << " row " << i;
      // Separators have no name of their own, and filter holds two, so a lookup could not tell
      // them apart.
      if (*want.items[i]) {
        // Addresses are compared: the lookup must return the table's own entry, not a copy or a
        // namesake from another menu.
        EXPECT_EQ(CanvasMenuItem(want.menu, want.items[i]), &bar.items[i]);
      }
    }
  }
  EXPECT_EQ(CanvasMenuBindingMisses(), 0) << "every binding names an item of the table";
  EXPECT_EQ(CanvasMenuItem("other", "no such item"), nullptr);
  EXPECT_EQ(CanvasMenuItem("nomenu", "save"), nullptr);
}

TEST(CanvasMenuTable, RotationSubmenuTogglesAndHelp) {
  MenuItem* rotateTo = CanvasMenuItem("region", "rotateTo");
  ASSERT_NE(rotateTo, nullptr);
  ASSERT_EQ(rotateTo->subCount, 6);
  EXPECT_STREQ(rotateTo->subItems[0].name, "");
  for (int i = 1; i <= 5; i++) {
    std::string name = "rotate" + std::to_string(i);
    // Submenu items are looked up under the top menu's name, "region", not under "rotateTo". Row 0
    // is the unnamed one, so the numbers match the indexes.
    EXPECT_EQ(CanvasMenuItem("region", name.c_str()), &rotateTo->subItems[i]);
  }
  EXPECT_TRUE(CanvasMenuItem("other", "grid")->flags & MENU_TOGGLE);
  EXPECT_TRUE(CanvasMenuItem("snap", "snap-to on")->flags & MENU_TOGGLE);
  EXPECT_FALSE(CanvasMenuItem("other", "grid")->flags & MENU_MARKED);
  // The only procedure in the static tables is the help item's.
  MenuItem* help = CanvasMenuItem("??", "canvas help");
  EXPECT_NE(help->notifyProc, nullptr);
  // closure is untyped; the cast holds only while this item stores a C string there.
  EXPECT_STREQ(static_cast<const char*>(help->closure), "canvas");
  EXPECT_EQ(CanvasMenuItem("other", "zoom")->notifyProc, nullptr);
}

}  // namespace
