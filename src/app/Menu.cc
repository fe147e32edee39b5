/*
 * Builds Athena menus from item tables, either as a row of buttons (MenuBuildBar) or as a popup on
 * the third mouse button (MenuAttachPopup). Both prepare the shared pixmaps and action first, then
 * pass their items to MenuMakeEntry, which recurses for submenus and stores the widget it made
 * back into the item. Radio groups and submenu links live in two global lists searched by entry
 * widget. Destroy callbacks take entries out again, so the lists hold no dead widgets.
 */
#include "app/Menu.h"

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/MenuButton.h>
#include <X11/Xaw/SimpleMenu.h>
#include <X11/Xaw/SmeBSB.h>
#include <X11/Xaw/SmeLine.h>

#include <cstdio>
#include <cstring>

#include "app/Util.h"

namespace {

MenuRadioGroup* menuRadioGroups = nullptr;
MenuPullright* menuPullrights = nullptr;
bool menuInitDone = false;
Pixmap checkMarkPixmap = None;
Pixmap pullrightPixmap = None;
// Translation tables are parsed on first use and kept for later menus.
XtTranslations pullrightMenuTranslations = nullptr;
XtTranslations submenuTranslations = nullptr;
XtTranslations popupTranslations = nullptr;

const unsigned char checkMarkBits[] = {
    0x00, 0xc0, 0x00, 0xe0, 0x00, 0x70, 0x00, 0x38, 0x00, 0x1c, 0x00, 0x0e, 0x00, 0x0e, 0x00, 0x07,
    0x80, 0x03, 0x83, 0x03, 0xcf, 0x01, 0xdf, 0x01, 0xfc, 0x01, 0xf8, 0x00, 0xf0, 0x00, 0xe0, 0x00};
const unsigned char pullrightBits[] = {
    0x00, 0x00, 0x08, 0x00, 0x38, 0x00, 0xf8, 0x00, 0xf8, 0x03, 0xf8, 0x0f, 0xf8, 0x3f, 0xf8, 0x3f,
    0xf8, 0x0f, 0xf8, 0x03, 0xf8, 0x00, 0x38, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
static_assert(sizeof checkMarkBits == 16 * 2);
static_assert(sizeof pullrightBits == 16 * 2);

// Opens the submenu of the highlighted entry once the pointer is in the right half of the menu: in
// a menu 120 wide, from x = 60. The translation runs highlight() first, so the active entry is
// current by then.
void pullrightAction(Widget w, XEvent* ev, String*, Cardinal*) {
  Widget entry = XawSimpleMenuGetActiveEntry(w);
  if (!entry || ev->type != MotionNotify) return;
  int x = ev->xmotion.x, y = ev->xmotion.y;
  int width = w->core.width, height = w->core.height;
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  if (x < width / 2) return;
  MenuPullright* p = MenuPullrightOf(entry);
  if (!p) return;
  // The offset of 20 pixels puts the pointer inside the submenu, whose own translations pop it
  // down when the pointer leaves.
  XtMoveWidget(p->submenu, static_cast<Position>(ev->xmotion.x_root - 20),
               static_cast<Position>(ev->xmotion.y_root - 20));
  XtPopup(p->submenu, XtGrabExclusive);
}

// Must run before entries are made, because they use these pixmaps. The action name has to match
// the one in the pull-right translations.
void menuInit(Widget w) {
  if (menuInitDone) return;
  menuInitDone = true;
  Display* dpy = XtDisplay(w);
  Window root = RootWindow(dpy, DefaultScreen(dpy));
  checkMarkPixmap =
      XCreateBitmapFromData(dpy, root, reinterpret_cast<const char*>(checkMarkBits), 16, 16);
  pullrightPixmap =
      XCreateBitmapFromData(dpy, root, reinterpret_cast<const char*>(pullrightBits), 16, 16);
  static XtActionsRec actions[] = {{const_cast<char*>("popup-menu-pullright"), pullrightAction}};
  XtAppAddActions(XtWidgetToApplicationContext(w), actions, 1);
}

// Later calls ignore text, so a slot must be used with one table only.
XtTranslations parsedOnce(XtTranslations* slot, const char* text) {
  if (!*slot) *slot = XtParseTranslationTable(text);
  return *slot;
}

// Ties a name allocated with XtMalloc to the life of the widget the callback is added to.
void freeStringCallback(Widget, XtPointer closure, XtPointer) {
  XtFree(static_cast<char*>(closure));
}

// Destroyed entries leave their groups, so a later menu never touches them.
void radioMemberDestroyCallback(Widget w, XtPointer closure, XtPointer) {
  MenuRadioGroup* g = static_cast<MenuRadioGroup*>(closure);
  for (int i = 0; i < g->count; i++)
    if (g->members[i] == w) {
      // Closes the gap and keeps the order: with 4 members, removing index 1 moves the last 2
      // down.
      memmove(&g->members[i], &g->members[i + 1],
              sizeof(Widget) * static_cast<size_t>(g->count - i - 1));
      g->count--;
      break;
    }
  // The last member to go takes the group with it. No other callback can still hold the group,
  // since each member had one.
  if (g->count > 0) return;
  for (MenuRadioGroup** p = &menuRadioGroups; *p; p = &(*p)->next)
    if (*p == g) {
      *p = g->next;
      XtFree(reinterpret_cast<char*>(g));
      return;
    }
}

void pullrightDestroyCallback(Widget, XtPointer closure, XtPointer) {
  MenuPullright* rec = static_cast<MenuPullright*>(closure);
  for (MenuPullright** p = &menuPullrights; *p; p = &(*p)->next)
    if (*p == rec) {
      *p = rec->next;
      XtFree(reinterpret_cast<char*>(rec));
      return;
    }
}

}  // namespace

// Accepts null, which MenuMakeEntry relies on when a radio number has no entry yet.
MenuRadioGroup* MenuRadioGroupOf(Widget entry) {
  if (!entry) return nullptr;
  for (MenuRadioGroup* g = menuRadioGroups; g; g = g->next)
    for (int i = 0; i < g->count; i++)
      if (g->members[i] == entry) return g;
  return nullptr;
}

MenuPullright* MenuPullrightOf(Widget entry) {
  for (MenuPullright* p = menuPullrights; p; p = p->next)
    if (p->entry == entry) return p;
  return nullptr;
}

// The kind is chosen in order: an empty name makes a separator, then MENU_TOGGLE wins over a
// submenu, then a submenu over a plain entry. groups has four slots, each holding the first entry
// made for that radio number, through which later entries find the group.
void MenuMakeEntry(Widget menu, MenuItem* item, Widget* groups) {
  Widget entry;
  if (item->name[0] == '\0') {
    entry = XtVaCreateManagedWidget("seperator", smeLineObjectClass, menu, nullptr);
  } else if (item->flags & MENU_TOGGLE) {
    entry =
        XtVaCreateManagedWidget(item->name, smeBSBObjectClass, menu, XtNleftMargin, 20, nullptr);
  } else if (item->subItems && item->subCount != 0) {
    entry = XtVaCreateManagedWidget(item->name, smeBSBObjectClass, menu, XtNrightMargin, 16,
                                    XtNrightBitmap, pullrightPixmap, nullptr);
    const char* owner = XtName(XtParent(menu));
    // The sizeof covers both dashes, "right" and the terminator, 8 bytes. Owner "File" and item
    // "Open" need 16 for "File-Open-right".
    size_t len = strlen(owner) + strlen(item->name) + sizeof "--right";
    char* subName = XtMalloc(static_cast<Cardinal>(len));
    snprintf(subName, len, "%s-%s-right", owner, item->name);
    Arg args[3];
    Cardinal n = 0;
    XtSetArg(args[n], XtNtranslations,
             parsedOnce(&submenuTranslations,
                        "<LeaveWindow>: unhighlight() MenuPopdown()\n"
                        "<BtnUp>: notify() unhighlight() MenuPopdown()\n"
                        "<BtnMotion>: highlight()"));
    n++;
    Widget sub = PopupShellCreate(subName, simpleMenuWidgetClass, menu, args, n);
    XtAddCallback(sub, XtNdestroyCallback, freeStringCallback, subName);
    item->submenu = sub;
    // Only a menu with a submenu gets the motion binding that can open one.
    XtOverrideTranslations(menu, parsedOnce(&pullrightMenuTranslations,
                                            "<BtnMotion>: highlight() popup-menu-pullright()"));
    // Passing the same groups lets a radio group span a menu and its submenus.
    for (int i = 0; i < item->subCount; i++) MenuMakeEntry(sub, &item->subItems[i], groups);
    MenuPullright* rec = reinterpret_cast<MenuPullright*>(XtMalloc(sizeof(MenuPullright)));
    rec->entry = entry;
    rec->submenu = sub;
    rec->next = menuPullrights;
    menuPullrights = rec;
    XtAddCallback(entry, XtNdestroyCallback, pullrightDestroyCallback, rec);
  } else {
    entry = XtVaCreateManagedWidget(item->name, smeBSBObjectClass, menu, nullptr);
  }

  int g = -1;
  // If several radio flags are set, the lowest number wins.
  if (item->flags & MENU_RADIO_0)
    g = 0;
  else if (item->flags & MENU_RADIO_1)
    g = 1;
  else if (item->flags & MENU_RADIO_2)
    g = 2;
  else if (item->flags & MENU_RADIO_3)
    g = 3;
  if (g >= 0) {
    MenuRadioGroup* group = MenuRadioGroupOf(groups[g]);
    if (!group) {
      group = reinterpret_cast<MenuRadioGroup*>(XtMalloc(sizeof(MenuRadioGroup)));
      group->count = 0;
      group->next = menuRadioGroups;
      menuRadioGroups = group;
      groups[g] = entry;
    }
    // Once the group is full, further entries still appear in the menu but stay outside the group.
    if (group->count < MENU_RADIO_MAX) {
      group->members[group->count++] = entry;
      XtAddCallback(entry, XtNdestroyCallback, radioMemberDestroyCallback, group);
    }
  }
  if ((item->flags & MENU_TOGGLE) && (item->flags & MENU_MARKED))
    XtVaSetValues(entry, XtNleftBitmap, checkMarkPixmap, nullptr);
  if (item->notifyProc) XtAddCallback(entry, XtNcallback, item->notifyProc, item->closure);
  item->widget = entry;
}

// With several rows the result is a form holding the buttons; with one row the button goes
// straight into parent and is itself the result; with none the result is null. Each row's menu
// widget is stored in bar.
Widget MenuBuildBar(Widget parent, int count, MenuBarEntry* bar) {
  menuInit(parent);
  Widget into = parent;
  Widget result = nullptr;
  if (count > 1) {
    into = XtVaCreateManagedWidget("menu", formWidgetClass, parent, XtNborderWidth, 0, XtNbottom,
                                   XawChainTop, XtNright, XawChainLeft, XtNleft, XawChainLeft,
                                   nullptr);
    result = into;
  }
  Widget prev = nullptr;
  for (int i = 0; i < count; i++) {
    MenuBarEntry* row = &bar[i];
    size_t len = strlen(row->name) + sizeof "Menu";
    char* menuName = XtMalloc(static_cast<Cardinal>(len));
    snprintf(menuName, len, "%sMenu", row->name);
    Widget button = XtVaCreateManagedWidget(row->name, menuButtonWidgetClass, into, XtNmenuName,
                                            menuName, XtNfromHoriz, prev, nullptr);
    XtAddCallback(button, XtNdestroyCallback, freeStringCallback, menuName);
    Arg args[2];
    row->menu = PopupShellCreate(menuName, simpleMenuWidgetClass, button, args, 0);
    // Fresh for each menu, so the same radio number in two menus makes two separate groups.
    Widget groups[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int j = 0; j < row->itemCount; j++) MenuMakeEntry(row->menu, &row->items[j], groups);
    prev = button;
    if (count == 1) result = button;
  }
  return result;
}

Widget MenuAttachPopup(Widget w, int count, MenuItem* items) {
  menuInit(w);
  Widget groups[4] = {nullptr, nullptr, nullptr, nullptr};
  Arg args[2];
  // The shell's name must stay equal to the one in the translation below, which finds the menu by
  // name.
  Widget menu =
      PopupShellCreate(const_cast<char*>("popup-menu"), simpleMenuWidgetClass, w, args, 0);
  XtOverrideTranslations(
      w, parsedOnce(&popupTranslations,
                    "<Btn3Down>: XawPositionSimpleMenu(popup-menu) MenuPopup(popup-menu)"));
  for (int i = 0; i < count; i++) MenuMakeEntry(menu, &items[i], groups);
  return menu;
}

// In a radio group the other marks are cleared first, so turning one on leaves just that one, and
// turning one off leaves the group with none. An entry without a group changes alone. Null is
// ignored.
void MenuSetMark(Widget entry, Boolean on) {
  if (!entry) return;
  MenuRadioGroup* g = MenuRadioGroupOf(entry);
  if (g)
    for (int i = 0; i < g->count; i++) XtVaSetValues(g->members[i], XtNleftBitmap, None, nullptr);
  XtVaSetValues(entry, XtNleftBitmap, on ? checkMarkPixmap : None, nullptr);
}

// The left bitmap is the only record of the mark, so it is read back from the widget.
Boolean MenuIsMarked(Widget entry) {
  Pixmap p = None;
  XtVaGetValues(entry, XtNleftBitmap, &p, nullptr);
  return p != None;
}
