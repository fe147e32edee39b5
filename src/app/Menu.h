// Menus from static tables: menu bars, right-button popups, check marks,
// radio groups and pull-right submenus. The builder writes the created
// widgets back into the tables.
#pragma once

#include <X11/Intrinsic.h>

constexpr int MENU_TOGGLE = 0x01;
constexpr int MENU_MARKED = 0x02;
constexpr int MENU_RADIO_0 = 0x10;
constexpr int MENU_RADIO_1 = 0x20;
constexpr int MENU_RADIO_2 = 0x40;
constexpr int MENU_RADIO_3 = 0x80;

struct MenuItem {
  Widget widget;  // filled by the builder
  String name;    // "" makes a separator
  XtCallbackProc notifyProc;
  XtPointer closure;
  int flags;
  int subCount;
  MenuItem* subItems;
  Widget submenu;  // filled by the builder
};

struct MenuBarEntry {
  Widget menu;  // filled by the builder
  String name;
  int itemCount;
  MenuItem* items;
};

constexpr int MENU_RADIO_MAX = 16;
struct MenuRadioGroup {
  int count;
  Widget members[MENU_RADIO_MAX];
  MenuRadioGroup* next;
};

struct MenuPullright {
  Widget entry;
  Widget submenu;
  MenuPullright* next;
};

// With more than one row: a Form "menu" in parent holding the buttons (returned);
// with one row the single button.
Widget MenuBuildBar(Widget parent, int count, MenuBarEntry* bar);
// A "popup-menu" on the widget, opened by button 3; returns the menu shell.
Widget MenuAttachPopup(Widget w, int count, MenuItem* items);
// Clears the marks of the entry's radio group, then sets or clears its own.
void MenuSetMark(Widget entry, Boolean on);
// One entry; groups are the four radio-group keys of the menu being built.
void MenuMakeEntry(Widget menu, MenuItem* item, Widget* groups);
MenuRadioGroup* MenuRadioGroupOf(Widget entry);
// The pull-right record of an entry, NULL when none (or destroyed).
MenuPullright* MenuPullrightOf(Widget entry);
// True when the entry shows the check mark.
Boolean MenuIsMarked(Widget entry);
