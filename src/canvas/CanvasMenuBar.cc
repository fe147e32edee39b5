// The ten menus of a canvas window: names only (the canvas binds the items
// to its own Paint widget once the builder has made them).
#include "canvas/CanvasMenuBar.h"

#include <cstring>

#include "help/Help.h"
#include "help/HelpBrowser.h"

namespace {

// Leaves the widget, callback, client data and submenu slots empty, so a row built here does
// nothing until code binds it. The const_cast only satisfies the String field; the names are
// literals and must not be written to.
constexpr MenuItem Item(const char* name, int flags = 0) {
  return MenuItem{nullptr, const_cast<String>(name), nullptr, nullptr, flags, 0, nullptr, nullptr};
}

MenuItem fileItems[] = {Item("save"),       Item("saveas"),     Item("saveregion"),
                        Item("saveconfig"), Item("loadconfig"), Item("close")};
MenuItem editItems[] = {Item("cut"),   Item("copy"), Item("paste"),
                        Item("clear"), Item("dup"),  Item("")};
// Has to stand before regionItems, which takes both its address and its element count.
MenuItem rotateItems[] = {Item(""),        Item("rotate1"), Item("rotate2"),
                          Item("rotate3"), Item("rotate4"), Item("rotate5")};
MenuItem regionItems[] = {
    Item("all of all"),
    Item(""),
    Item("flipX"),
    Item("flipY"),
    MenuItem{nullptr, const_cast<String>("rotateTo"), nullptr, nullptr, 0,
             static_cast<int>(sizeof(rotateItems) / sizeof(rotateItems[0])), rotateItems, nullptr},
    Item("rotate"),
    Item("crop"),
    Item("tilt"),
    Item("reset"),
};
MenuItem filterItems[] = {
    Item("last"),    Item(""),         Item("invert"),   Item("sharpen"),  Item("smooth"),
    Item("dirfilt"), Item("contrast"), Item("quantize"), Item("togrey"),   Item("despeckle"),
    Item(""),        Item("edge"),     Item("emboss"),   Item("oil"),      Item("noise"),
    Item("spread"),  Item("pixelize"), Item("blend"),    Item("solarize"), Item("abuser"),
};
MenuItem rgbItems[] = {Item("no red"),   Item("halve red"),   Item("3% less red"),
                       Item("no green"), Item("halve green"), Item("3% less green"),
                       Item("no blue"),  Item("halve blue"),  Item("3% less blue")};
// MENU_TOGGLE goes into the flags slot; the plain rows keep 0 there.
MenuItem otherItems[] = {Item("fatbits"), Item("grid", MENU_TOGGLE), Item("size"), Item("autocrop"),
                         Item("zoom")};
MenuItem snapItems[] = {Item("snap-to on", MENU_TOGGLE), Item("snap-to grid size")};
MenuItem bgItems[] = {Item("background")};
MenuItem undoItems[] = {Item("undo"), Item("redo"), Item("# of undo's")};
// This row carries its callback and client data in the table itself, unlike the others.
MenuItem helpItems[] = {MenuItem{nullptr, const_cast<String>("canvas help"), helpMenuCallback,
                                 const_cast<char*>("canvas"), 0, 0, nullptr, nullptr}};

// Expands to two initialisers, the row count and the array, in the order MenuBarEntry takes them:
// ROWS(snapItems) gives 2, snapItems. It needs a real array, since sizeof on a pointer would give
// a wrong count.
#define ROWS(m) static_cast<int>(sizeof(m) / sizeof((m)[0])), (m)
#define COUNT(m) (sizeof(m) / sizeof((m)[0]))
// Adding or removing a row stops the build here until the count is changed too.
static_assert(COUNT(fileItems) == 6 && COUNT(editItems) == 6 && COUNT(regionItems) == 9 &&
                  COUNT(rotateItems) == 6 && COUNT(filterItems) == 20 && COUNT(rgbItems) == 9 &&
                  COUNT(otherItems) == 5 && COUNT(snapItems) == 2 && COUNT(bgItems) == 1 &&
                  COUNT(undoItems) == 3 && COUNT(helpItems) == 1,
              "the canvas menus' rows");
#undef COUNT

}  // namespace

// Fill every slot up to CANVAS_MENU_COUNT: CanvasMenuItem compares each name without a null check.
MenuBarEntry canvasMenuBar[CANVAS_MENU_COUNT] = {
    {nullptr, const_cast<String>("file"), ROWS(fileItems)},
    {nullptr, const_cast<String>("edit"), ROWS(editItems)},
    {nullptr, const_cast<String>("region"), ROWS(regionItems)},
    {nullptr, const_cast<String>("filter"), ROWS(filterItems)},
    {nullptr, const_cast<String>("rgb"), ROWS(rgbItems)},
    {nullptr, const_cast<String>("other"), ROWS(otherItems)},
    {nullptr, const_cast<String>("snap"), ROWS(snapItems)},
    {nullptr, const_cast<String>("bg"), ROWS(bgItems)},
    {nullptr, const_cast<String>("un"), ROWS(undoItems)},
    {nullptr, const_cast<String>("??"), ROWS(helpItems)},
};

// Returns a pointer into the shared tables, not a copy, so what is written through it stays. Names
// are matched exactly and the first match wins.
MenuItem* CanvasMenuItem(const char* menu, const char* item) {
  for (MenuBarEntry& bar : canvasMenuBar) {
    if (strcmp(bar.name, menu) != 0) continue;
    for (int i = 0; i < bar.itemCount; i++) {
      MenuItem& it = bar.items[i];
      if (strcmp(it.name, item) == 0) return &it;
      // Submenu rows are tried straight after the row that owns them. For "region" and "rotate3",
      // rows 0 to 3 fail, row 4 "rotateTo" fails by name, and its submenu row 3 is returned.
      for (int j = 0; j < it.subCount; j++)
        if (strcmp(it.subItems[j].name, item) == 0) return &it.subItems[j];
    }
  }
  return nullptr;
}
