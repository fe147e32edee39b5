/*
 * Cuts the X server's font names into a table and narrows that table by what is highlighted in
 * four lists, loading a sample font once exactly one entry is left. FontSelectPopup builds the
 * widgets, then loads the table, then hooks up the lists; from there list clicks and Return in the
 * size field lead to FontSelectRefresh. A refresh reads the highlights into the criteria, matches
 * them against the table and refills the lists with the values still possible. The dialog, the
 * table and the criteria are single file-level objects, and the table's pointers lead into the
 * name list from XListFonts, which has to stay allocated as long as they are used. Apply takes the
 * font from the sample widget and hands it to the canvases.
 */
#include "dialogs/FontSelect.h"

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw/AsciiText.h>
#include <X11/Xaw/Command.h>
#include <X11/Xaw/Form.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/List.h>
#include <X11/Xaw/Paned.h>
#include <X11/Xaw/Viewport.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "app/Busy.h"
#include "app/TextPaste.h"
#include "app/Util.h"
#include "paint/PaintList.h"

// ------------------------------------------------------------------ table

namespace {

bool Same(const char* a, const char* b) { return strcmp(a, b) == 0; }

// One word of a style label: NULL for none, "" for the plain value.
const char* WeightWord(const char* s) {
  // An empty field gives NULL and the plain value gives "", because FontStyleLabelMake treats the
  // two differently: only empty fields make "Unspecified", while plain ones make "Normal".
  if (!*s) return nullptr;
  if (Same(s, "medium")) return "";
  if (Same(s, "bold")) return "Bold";
  return s;
}
const char* SlantWord(const char* s) {
  if (!*s) return nullptr;
  // Only the first letter counts, so "r" and "ri" both pass as plain; a slant starting with
  // another letter is shown as it stands.
  if (*s == 'r') return "";
  if (*s == 'i') return "Italic";
  if (*s == 'o') return "Oblique";
  return s;
}
const char* SetwidthWord(const char* s) {
  if (!*s) return nullptr;
  if (Same(s, "normal")) return "";
  // Only "semicondensed" is renamed; a width such as "condensed" falls through and keeps its own
  // spelling in the label.
  if (Same(s, "semicondensed")) return "Condensed";
  return s;
}
const char* AddstyleWord(const char* s) {
  if (!*s) return nullptr;
  if (Same(s, "sans")) return "";
  return s;
}

// Clamps before the cast, since converting a double that the integer type cannot hold is
// undefined. For example 1e12 becomes INT_MAX, and in-range values are cut toward zero.
long ClampLong(double v) {
  if (!(v == v)) return 0;  // NaN
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double> INT_MIN) return INT_MIN;
  return static_cast<long>(v);
}

}  // namespace

// Joins the four words with single blanks and trims the ends: "bold", "i", "normal", "" gives
// "Bold Italic". A plain word in the middle leaves its blank behind, so "bold", "r",
// "semicondensed" gives "Bold  Condensed" with two. The criteria are found again by comparing
// whole labels, so a change of spacing here must reach the table rows and the lists alike.
std::string FontStyleLabelMake(const char* weight, const char* slant, const char* setwidth,
                               const char* addstyle) {
  const char* words[4] = {WeightWord(weight), SlantWord(slant), SetwidthWord(setwidth),
                          AddstyleWord(addstyle)};
  bool anyWord = false, anyText = false;
  for (const char* w : words) {
    if (w) anyWord = true;
    if (w && *w) anyText = true;
  }
  // With four empty fields there is no word at all. "medium", "r", "normal" has words but no text,
  // which is the "Normal" case below.
  if (!anyWord) return "Unspecified";
  if (!anyText) return "Normal";
  std::string label;
  for (int i = 0; i < 4; i++) {
    if (i) label += ' ';
    if (words[i]) label += words[i];
  }
  size_t first = label.find_first_not_of(' ');
  size_t last = label.find_last_not_of(' ');
  return label.substr(first, last - first + 1);
}

// The result is the row's own label text and stays valid only while table.families is not changed;
// FontTableMatch copies it at once.
const char* FontFamilyLabel(const FontTable& table, const char* family, const char* foundry,
                            const char* registry) {
  for (const FontFamily& f : table.families)
    if (Same(f.family, family) && Same(f.foundry, foundry) && Same(f.registry, registry))
      return f.label.c_str();
  return "UNKNOWN";
}

// Rows from FontTableParse carry an empty addstyle, so a lookup has to pass "" for it to find
// them.
const char* FontStyleLabel(const FontTable& table, const char* weight, const char* slant,
                           const char* setwidth, const char* addstyle) {
  for (const FontStyle& s : table.styles)
    if (Same(s.weight, weight) && Same(s.slant, slant) && Same(s.setwidth, setwidth) &&
        Same(s.addstyle, addstyle))
      return s.label.c_str();
  return "UNKNOWN";
}

void FontFamilyAdd(FontTable* table, const char* family, const char* foundry,
                   const char* registry) {
  // insert reports false for a key already there, which keeps one row per family, foundry and
  // registry. The key holds views, not copies, so the caller's text must outlive the table.
  if (!table->familyKeys.insert({family, foundry, registry}).second) return;
  std::string label = std::string(family) + " (" + foundry + "," + registry + ")";
  // FontFamily declares registry before foundry, the reverse of this function's parameters; the
  // initializer follows the struct's order.
  table->families.push_back(FontFamily{std::move(label), family, registry, foundry});
}

void FontStyleAdd(FontTable* table, const char* weight, const char* slant, const char* setwidth,
                  const char* addstyle) {
  if (!table->styleKeys.insert({weight, slant, setwidth, addstyle}).second) return;
  table->styles.push_back(FontStyle{FontStyleLabelMake(weight, slant, setwidth, addstyle), weight,
                                    slant, setwidth, addstyle});
}

// Dashes are counted before anything is written, so a rejected name is left uncut. A name that
// passes is split by overwriting its first 14 dashes with terminators, and the entries, rows and
// keys all point into it.
void FontTableParse(char** names, int count, FontTable* table) {
  using Key = std::tuple<std::string_view, std::string_view, std::string_view, std::string_view,
                         std::string_view, std::string_view>;
  std::set<Key> kept;
  for (int n = 0; n < count && names; n++) {
    char* name = names[n];
    if (!name) continue;
    int dashes = 0;
    for (const char* p = name; *p; p++)
      if (*p == '-') dashes++;
    // A full name has 14 dashes, one before each field; an alias such as "fixed" has none and is
    // skipped.
    if (dashes < 14) continue;
    const char* field[15] = {};
    int seen = 0;
    // field[n] starts after the n-th dash. In
    // "-adobe-helvetica-bold-r-normal--12-120-75-75-p-70-iso8859-1" field 1 is "adobe", field 6 is
    // empty, field 8 is "120", field 11 is "p" and field 13 is "iso8859". Text after the 14th dash
    // stays in one piece and is not used.
    for (char* p = name; *p && seen < 14; p++) {
      if (*p != '-') continue;
      *p = '\0';
      field[++seen] = p + 1;
    }
    FontEntry e{};
    e.foundry = field[1];
    e.family = field[2];
    e.weight = field[3];
    e.slant = field[4];
    e.setwidth = field[5];
    e.point = field[8];
    e.spacing = field[11];
    e.registry = field[13];
    // Rows are added before the duplicate test below, so a row can exist without an entry of its
    // own. The lists are filled from entries, so such a row does not show up in them.
    FontStyleAdd(table, e.weight, e.slant, e.setwidth, "");
    FontFamilyAdd(table, e.family, e.foundry, e.registry);
    // The first name with a given family, weight, slant, setwidth, point and spacing supplies the
    // entry. Names that differ only in fields outside this key, such as the pixel size or
    // resolution, add no further one, which lets a choice narrow down to a count of one.
    if (!kept.insert({e.family, e.weight, e.slant, e.setwidth, e.point, e.spacing}).second)
      continue;
    // One entry whose size reads as zero is enough to bring up the field for a typed size.
    if (atoi(e.point) == 0) table->scalableFonts = true;
    table->entries.push_back(e);
  }
}

// An unknown spacing comes back as the caller's own pointer, so the result lives no longer than
// the argument.
const char* FontSpacingLabel(const char* spacing) {
  if (Same(spacing, "m")) return "Fixed";
  if (Same(spacing, "p")) return "Variable";
  if (Same(spacing, "c")) return "Cell";
  return spacing;
}

// An unknown label is returned as the argument itself, not a copy; FontSelectReadCriteria
// therefore stores the result in a string of its own.
const char* FontSpacingCode(const char* label) {
  if (Same(label, "Fixed")) return "m";
  if (Same(label, "Variable")) return "p";
  if (Same(label, "Cell")) return "c";
  return label;
}

// atof stops at the trailing blanks of a list item, so "9.5   " gives 95 and "12   " gives 120.
// Text that starts with no number gives 0.
long FontDecipoints(const char* points) { return ClampLong(atof(points) * 10.0); }

// FontDecipoints reads this text back when the item is chosen: 95 becomes "9.5   " and 0 becomes
// "0   ". labs keeps a second minus sign out of the tenths, so -95 gives "-9.5   ".
std::string FontPointItem(long n) {
  char buf[48];
  if (n % 10 == 0)
    snprintf(buf, sizeof buf, "%ld   ", n / 10);
  else
    snprintf(buf, sizeof buf, "%ld.%ld   ", n / 10, labs(n % 10));
  return buf;
}

namespace {

long EntryPoint(const char* point) { return ClampLong(strtod(point, nullptr)); }

bool Matches(const FontEntry& e, const FontCriteria& c) {
  // A NULL criterion accepts any value, while an empty string accepts only an empty field.
  auto eq = [](const char* want, const char* have) { return !want || Same(want, have); };
  if (!eq(c.family, e.family) || !eq(c.foundry, e.foundry) || !eq(c.registry, e.registry) ||
      !eq(c.weight, e.weight) || !eq(c.slant, e.slant) || !eq(c.setwidth, e.setwidth) ||
      !eq(c.spacing, e.spacing))
    return false;
  if (!c.point) return true;
  // A typed size cannot equal the text of a scalable entry, which is "0". The entry is matched by
  // that zero, and the typed value is used only when FontTableMatch builds the name.
  return c.typedSize ? Same(e.point, "0") : Same(e.point, c.point);
}

}  // namespace

// One pass over the entries gathers the values still possible in each column; the sets drop
// repeats and sort. With no match the lists and the name stay empty.
FontMatch FontTableMatch(const FontTable& table, const FontCriteria& c) {
  FontMatch m;
  std::set<std::string> spacing, families, styles;
  // Sizes are sorted as numbers and made into text afterwards; as strings "120" would come before
  // "80".
  std::set<long> points;
  const FontEntry* last = nullptr;
  for (const FontEntry& e : table.entries) {
    if (!Matches(e, c)) continue;
    m.count++;
    last = &e;
    spacing.insert(FontSpacingLabel(e.spacing));
    families.insert(FontFamilyLabel(table, e.family, e.foundry, e.registry));
    styles.insert(FontStyleLabel(table, e.weight, e.slant, e.setwidth, ""));
    points.insert(EntryPoint(e.point));
  }
  // std::set<std::string> orders as strcmp does.
  m.spacing.assign(spacing.begin(), spacing.end());
  m.families.assign(families.begin(), families.end());
  m.styles.assign(styles.begin(), styles.end());
  for (long n : points) m.points.push_back(FontPointItem(n));
  if (m.count == 1) {
    // For a scalable entry the typed size replaces its "0". Fields that the table does not keep
    // become "*", as in "-adobe-helvetica-bold-r-normal-*-*-120-*-*-p-*-iso8859-*".
    const char* point = c.typedSize && c.point ? c.point : last->point;
    m.name = std::string("-") + last->foundry + "-" + last->family + "-" + last->weight + "-" +
             last->slant + "-" + last->setwidth + "-*-*-" + point + "-*-*-" + last->spacing +
             "-*-" + last->registry + "-*";
  }
  return m;
}

// ------------------------------------------------------------------ dialog

FontSelectDialog* fontSelectDialog = nullptr;
// Both hooks start as NULL, so each caller tests its hook before the call.
FontSelectLink fontSelectLink = {};

namespace {

Widget fontShell = nullptr;
FontSelectDialog dialog;
FontTable table;
FontCriteria criteria;
// Holds the digits that criteria.point points to, which must last beyond FontSelectReadCriteria.
char pointText[32];
// The sample's font while no canvas uses it: freed when the next one is
// loaded, so browsing does not pile up fonts on the server.
XFontStruct* unusedSampleFont = nullptr;

// The lists' current items: the arrays handed to the List widgets.
struct ListItems {
  std::vector<std::string> text;
  // Pointers into text with a closing NULL, to be rebuilt whenever text changes. The List widget
  // keeps the array's address rather than a copy, which is why these objects live at file level.
  std::vector<const char*> strings;
};
ListItems spacingItems, familyItems, styleItems, pointItems;

const char SAMPLE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijlmnopqrstuvwxyz0123456789";

// The highlighted item of a list, or empty when none.
std::string Current(Widget list) {
  // The returned struct is allocated for the caller: the string is copied out first, then the
  // struct is freed.
  XawListReturnStruct* r = XawListShowCurrent(list);
  std::string s;
  if (r) {
    if (r->list_index != XAW_LIST_NONE && r->string) s = r->string;
    XtFree(reinterpret_cast<char*>(r));
  }
  return s;
}

// The text belongs to the widget, so it is copied and not freed.
std::string TextOf(Widget w) {
  String s = nullptr;
  XtVaGetValues(w, XtNstring, &s, nullptr);
  return s ? s : "";
}

// Starts from all NULL, so a list without a highlight puts no limit on the match. It must run
// before the lists are refilled, as the highlights are the only record of the choice.
void FontSelectReadCriteria() {
  criteria = FontCriteria{};
  std::string item = Current(dialog.fontList);
  // The label is looked up in the table and the criteria take the row's pointers. These lead into
  // the server's names and so survive the replacement of the list items.
  if (!item.empty())
    for (const FontFamily& f : table.families)
      if (f.label == item) {
        criteria.family = f.family;
        criteria.registry = f.registry;
        criteria.foundry = f.foundry;
        break;
      }
  item = Current(dialog.pointList);
  if (!item.empty()) {
    long decipoints = FontDecipoints(item.c_str());
    // The item "0   " stands for the scalable entries, so the size comes from the text field
    // instead. A blank, unreadable or too small entry there is replaced by 12 points, that is 120
    // decipoints, and the field is changed to show it.
    if (decipoints < 1 && table.scalableFonts) {
      criteria.typedSize = True;
      decipoints = FontDecipoints(TextOf(dialog.pointSelect).c_str());
      if (decipoints < 1) {
        XtVaSetValues(dialog.pointSelect, XtNstring, "12", nullptr);
        decipoints = 120;
      }
    }
    snprintf(pointText, sizeof pointText, "%ld", decipoints);
    criteria.point = pointText;
  }
  item = Current(dialog.weightList);
  if (!item.empty())
    for (const FontStyle& s : table.styles)
      if (s.label == item) {
        criteria.weight = s.weight;
        criteria.slant = s.slant;
        criteria.setwidth = s.setwidth;
        break;
      }
  item = Current(dialog.spacingList);
  if (!item.empty()) {
    // Static because criteria.spacing points into it after this function returns, while item is
    // gone by then.
    static std::string spacing;
    spacing = FontSpacingCode(item.c_str());
    criteria.spacing = spacing.c_str();
  }
}

// Each viewport as wide as its list's longest item and the scroll bar
// beside it, since it would otherwise take the list's width and lay its
// bar over the items. The widths of the first, full listing are kept:
// later listings are subsets of it.
Dimension columnWidths[4];

// Works from the longest item the List widget has measured, so it has to run after the lists are
// filled. Each width only grows: if a later, shorter listing wants 80 and the column once needed
// 140, it stays at 140.
void FitColumns() {
  Widget lists[4] = {dialog.spacingList, dialog.fontList, dialog.weightList, dialog.pointList};
  for (int i = 0; i < 4; i++) {
    int longest = 0;
    Dimension inner = 0, border = 0;
    XtVaGetValues(lists[i], XtNlongest, &longest, XtNinternalWidth, &inner, XtNborderWidth, &border,
                  nullptr);
    int want = longest + 2 * inner + 2 * border;
    // The viewport's scroll bar is its child named "vertical"; its width and one border are added
    // to what the list needs.
    if (Widget bar = XtNameToWidget(XtParent(lists[i]), "vertical")) {
      Dimension w = 0, b = 0;
      XtVaGetValues(bar, XtNwidth, &w, XtNborderWidth, &b, nullptr);
      want += w + b;
    }
    if (want > columnWidths[i]) columnWidths[i] = static_cast<Dimension>(want);
    Dimension now = 0;
    XtVaGetValues(XtParent(lists[i]), XtNwidth, &now, nullptr);
    if (now != columnWidths[i])
      XtVaSetValues(XtParent(lists[i]), XtNwidth, columnWidths[i], nullptr);
  }
}

// A line of the sample is as high as its font: the field grows for a big
// one (never below the height it was built with) and scrolls sideways.
Dimension sampleMinHeight = 0;

// Expects the font to be in the widget already. The first call records the built height as the
// minimum, with 0 meaning not yet recorded. With an ascent of 30, a descent of 8 and margins of 2
// and 20 the field asks for 30 + 8 + 1 + 22 = 61 pixels.
void FitSample(XFontStruct* font) {
  Dimension height = 0;
  Position top = 0, bottom = 0;
  XtVaGetValues(dialog.sampleText, XtNheight, &height, XtNtopMargin, &top, XtNbottomMargin, &bottom,
                nullptr);
  if (!sampleMinHeight) sampleMinHeight = height;
  // The bottom margin holds the horizontal scroll bar once there is one;
  // the text's lines are a pixel taller than the font.
  int want = font->ascent + font->descent + 1 + top + bottom;
  if (want < sampleMinHeight) want = sampleMinHeight;
  if (want != height) XtVaSetValues(dialog.sampleText, XtNheight, want, nullptr);
}

// Takes the new items by value and keeps them in *items, which must outlive the widget's use of
// them. The highlight argument says whether this list had a choice before the refresh.
void ListSet(Widget list, ListItems* items, std::vector<std::string> text, bool highlight) {
  // The list shows the old items until it changes: laying them out in new
  // columns reads them.
  const ListItems shown = std::move(*items);
  items->text = std::move(text);
  items->strings.clear();
  // The pointers are taken only after text is in its final place; adding to text later could move
  // the strings and leave the widget with stale addresses.
  for (const std::string& s : items->text) items->strings.push_back(s.c_str());
  items->strings.push_back(nullptr);
  const int count = static_cast<int>(items->text.size());
  // A server with more families (or styles, or sizes) than one column
  // holds gets more side by side, scrolled to sideways; the viewport keeps
  // its width, so the dialog does not grow off the screen.
  const int columns = ListColumns(list, count);
  Boolean sideways = False;
  XtVaGetValues(XtParent(list), XtNallowHoriz, &sideways, nullptr);
  if (sideways != (columns > 1))
    XtVaSetValues(XtParent(list), XtNallowHoriz, static_cast<Boolean>(columns > 1), nullptr);
  XtVaSetValues(list, XtNdefaultColumns, columns, nullptr);
  // The 0 has the widget measure the longest item itself, and True lets it resize to the new
  // items.
  XawListChange(list, items->strings.data(), count, 0, True);
  // A chosen list comes back with its one matching value, so item 0 is the choice. XawListChange
  // drops the highlight, and without setting it again the next refresh would read this column as
  // unrestricted.
  if (highlight && !items->text.empty()) XawListHighlight(list, 0);
}

}  // namespace

Widget FontSelectShell() { return fontShell; }

void FontSelectRefresh() {
  if (!fontSelectDialog && !fontShell) return;
  // Criteria first, lists last: refilling a list clears the highlight the criteria are read from.
  FontSelectReadCriteria();
  FontMatch m = FontTableMatch(table, criteria);
  if (m.count == 1) {
    // A name the server cannot load gives NULL; the former sample, its name and its font then stay
    // as they are, while the lists are still updated.
    XFontStruct* font = XLoadQueryFont(XtDisplay(dialog.sampleText), m.name.c_str());
    if (font) {
      XtVaSetValues(dialog.sampleText, XtNfont, font, XtNstring, SAMPLE, nullptr);
      FitSample(font);
      XtVaSetValues(dialog.fontName, XtNstring, m.name.c_str(), nullptr);
      // The old font is freed only after the widget has been given the new one, so the widget is
      // not left holding a freed font. The pointer is NULL when the last sample was applied, and
      // then nothing is freed.
      if (unusedSampleFont) XFreeFont(XtDisplay(dialog.sampleText), unusedSampleFont);
      unusedSampleFont = font;
    }
  } else {
    // No match or several: only the texts are blanked. The widget keeps its font, so nothing is
    // freed here.
    XtVaSetValues(dialog.sampleText, XtNstring, "", nullptr);
    XtVaSetValues(dialog.fontName, XtNstring, "", nullptr);
  }
  // The criteria point into the items about to be replaced only through
  // the table, never into the lists, so the lists may change now.
  ListSet(dialog.spacingList, &spacingItems, std::move(m.spacing), criteria.spacing);
  ListSet(dialog.fontList, &familyItems, std::move(m.families), criteria.family);
  ListSet(dialog.weightList, &styleItems, std::move(m.styles), criteria.weight);
  ListSet(dialog.pointList, &pointItems, std::move(m.points), criteria.point);
  FitColumns();
}

// The paint widget gets the font first, so the hook finds it already in place.
void FontSetOnCanvas(Widget paint, XtPointer font) {
  XtVaSetValues(paint, XtNfont, font, nullptr);
  if (fontSelectLink.textFontChanged) fontSelectLink.textFontChanged(paint);
}

void fontSelectApplyCallback(Widget, XtPointer, XtPointer) {
  if (!fontSelectDialog) return;
  XFontStruct* font = nullptr;
  XtVaGetValues(dialog.sampleText, XtNfont, &font, nullptr);
  if (!font) return;
  // Canvases are about to use this font, so it stops being the disposable one; otherwise the next
  // refresh would free it under them. Applying the same font again finds the pointer already
  // changed and does no harm.
  if (font == unusedSampleFont) unusedSampleFont = nullptr;
  if (fontSelectLink.rememberSetting)
    fontSelectLink.rememberSetting(const_cast<String>(XtNfont), reinterpret_cast<XtArgVal>(font));
  PaintListForEach(FontSetOnCanvas, font);
}

void fontSelectDoneCallback(Widget, XtPointer, XtPointer) {
  // The shell is only popped down, not destroyed, so the widgets, the table and the highlights are
  // still there at the next opening.
  if (fontShell) XtPopdown(fontShell);
}

void fontSelectOkCallback(Widget w, XtPointer closure, XtPointer data) {
  fontSelectApplyCallback(w, closure, data);
  fontSelectDoneCallback(w, closure, data);
}

namespace {

void fontSelectClose(Widget, XtPointer, XEvent*) {
  fontSelectDoneCallback(nullptr, nullptr, nullptr);
}

void fontSelectListCallback(Widget, XtPointer, XtPointer) {
  // Marks the click as handled and forgets the pressed list, so the button release that belongs to
  // it does not refresh a second time.
  dialog.notified = 1;
  dialog.pressedList = nullptr;
  FontSelectRefresh();
}

// Catches clicks that bring no list callback, such as one beside the items, which only clears the
// highlight. The release then still finds pressedList set and refreshes, and the column's full
// range comes back. This is how a choice is taken back.
void fontSelectListButtonHandler(Widget w, XtPointer, XEvent* event, Boolean*) {
  if (event->type == ButtonPress) {
    if (!dialog.notified) dialog.pressedList = w;
  } else if (event->type == ButtonRelease) {
    if (dialog.pressedList) FontSelectRefresh();
    dialog.pressedList = nullptr;
    dialog.notified = 0;
  }
}

void pointSizeOk(Widget, XEvent*, String*, Cardinal*) {
  // The field is managed only when the table has scalable fonts. The typed size counts only while
  // the point list's zero item is highlighted, as FontSelectReadCriteria decides.
  if (fontSelectDialog && XtIsManaged(dialog.pointSelect)) FontSelectRefresh();
}

XtActionsRec fontActions[] = {{const_cast<String>("point-size-ok"), pointSizeOk}};

// Return, Linefeed and their control-key forms are overridden to run the action, so they do not
// put a line break into the size.
const char POINT_TRANSLATIONS[] =
    "#override\n\t\t\t\t\t<Key>Return: point-size-ok()\n\t\t\t\t\t<Key>Linefeed: "
    "point-size-ok()\n\t\t\t\t\tCtrl<Key>M: point-size-ok()\n\t\t\t\t\tCtrl<Key>J: "
    "point-size-ok()\n";

// One column: a label over a viewport holding a list.
Widget Column(Widget form, const char* labelName, const char* listName, Widget* prevVport) {
  Widget label = XtVaCreateManagedWidget(labelName, labelWidgetClass, form, XtNborderWidth, 0,
                                         XtNtop, XtChainTop, XtNbottom, XtChainTop, nullptr);
  // The first column has no left neighbour; each later one hangs its label and viewport on the
  // viewport before it, which is passed along through prevVport.
  if (*prevVport) XtVaSetValues(label, XtNfromHoriz, *prevVport, nullptr);
  Widget vport = XtVaCreateManagedWidget(
      "vport", viewportWidgetClass, form, XtNuseBottom, True, XtNuseRight, True, XtNforceBars, True,
      XtNallowHoriz, False, XtNallowVert, True, XtNfromVert, label, XtNtop, XtChainTop, nullptr);
  if (*prevVport) XtVaSetValues(vport, XtNfromHoriz, *prevVport, nullptr);
  // Static because the List widget keeps the array's address until ListSet gives it another.
  static String empty[] = {nullptr};  // no items until the first refresh
  Widget list = XtVaCreateManagedWidget(listName, listWidgetClass, vport, XtNverticalList, True,
                                        XtNforceColumns, True, XtNdefaultColumns, 1,
                                        XtNnumberStrings, 0, XtNlist, empty, nullptr);
  *prevVport = vport;
  return list;
}

// The title and the four columns of lists.
void ListsCreate(Widget pane) {
  XtVaCreateManagedWidget("title", labelWidgetClass, pane, XtNlabel,
                          "Select the font properties you wish", XtNborderWidth, 0, XtNshowGrip,
                          False, nullptr);
  Widget form = XtVaCreateManagedWidget("form", formWidgetClass, pane, XtNborderWidth, 0, nullptr);
  Widget prev = nullptr;
  dialog.spacingList = Column(form, "spacingLabel", "spacing", &prev);
  dialog.fontList = Column(form, "familyLabel", "font", &prev);
  dialog.weightList = Column(form, "weightLabel", "weight", &prev);
  dialog.pointList = Column(form, "pointLabel", "point", &prev);
}

// The field for a typed point size, left unmanaged until the table shows
// scalable fonts; its label goes in *label.
Widget SizeFieldCreate(Widget form2, Widget* label) {
  Widget subForm = XtVaCreateManagedWidget("subForm", formWidgetClass, form2, XtNborderWidth, 0,
                                           XtNtop, XtChainTop, XtNbottom, XtChainTop, nullptr);
  *label = XtVaCreateWidget("pointLabel", labelWidgetClass, subForm, XtNborderWidth, 0, XtNleft,
                            XtChainLeft, XtNright, XtChainLeft, nullptr);
  // Created but not managed: whether it is needed is known only after the font list has been read,
  // and FontSelectPopup manages it then.
  dialog.pointSelect =
      XtVaCreateWidget("pointSelect", asciiTextWidgetClass, subForm, XtNfromHoriz, *label, XtNleft,
                       XtChainLeft, XtNright, XtChainRight, XtNeditType, XawtextEdit, XtNwrap,
                       XawtextWrapNever, XtNlength, 8, nullptr);
  XtOverrideTranslations(dialog.pointSelect, XtParseTranslationTable(POINT_TRANSLATIONS));
  TextPasteInPieces(dialog.pointSelect);
  return subForm;
}

// The chosen font's name and the sample, under the size field.
void SampleCreate(Widget form2, Widget subForm) {
  Widget nameLabel = XtVaCreateManagedWidget("fontNameLabel", labelWidgetClass, form2, XtNfromVert,
                                             subForm, XtNborderWidth, 0, XtNleft, XtChainLeft,
                                             XtNtop, XtChainTop, XtNbottom, XtChainTop, nullptr);
  dialog.fontName =
      XtVaCreateManagedWidget("fontName", asciiTextWidgetClass, form2, XtNfromVert, subForm,
                              XtNfromHoriz, nameLabel, XtNresizable, True, XtNstring, "", XtNtop,
                              XtChainTop, XtNbottom, XtChainTop, XtNdisplayCaret, False, nullptr);
  // Chained to both top and bottom, so the sample takes up the height when the form is resized.
  // ButtonsCreate places its row under this widget and must run after it exists.
  dialog.sampleText = XtVaCreateManagedWidget(
      "text", asciiTextWidgetClass, form2, XtNfromVert, nameLabel, XtNresizable, True, XtNstring,
      "", XtNtop, XtChainTop, XtNbottom, XtChainBottom, XtNdisplayCaret, False, XtNscrollHorizontal,
      XawtextScrollAlways, nullptr);
  TextPasteInPieces(dialog.fontName);
  TextPasteInPieces(dialog.sampleText);
}

// "ok", "apply" and "done" in a row under the sample.
void ButtonsCreate(Widget form2) {
  const struct {
    const char* name;
    XtCallbackProc proc;
  } buttons[] = {{"ok", fontSelectOkCallback},
                 {"apply", fontSelectApplyCallback},
                 {"done", fontSelectDoneCallback}};
  Widget left = nullptr;
  for (const auto& b : buttons) {
    Widget button =
        XtVaCreateManagedWidget(b.name, commandWidgetClass, form2, XtNfromVert, dialog.sampleText,
                                XtNfromHoriz, left, XtNtop, XtChainBottom, XtNbottom, XtChainBottom,
                                XtNleft, XtChainLeft, XtNright, XtChainLeft, nullptr);
    XtAddCallback(button, XtNcallback, b.proc, nullptr);
    left = button;
  }
}

// Reads the server's font list into the table and fills the lists from it.
void FontTableLoad() {
  int count = 0;
  // The names are kept in the dialog because every entry, row and key points into them; freeing
  // them would leave the whole table dangling.
  dialog.names = XListFonts(XtDisplay(fontShell), "*", 32767, &count);
  // XListFonts returns NULL when nothing matches; the table is then empty and so are the lists.
  if (!dialog.names) count = 0;
  table = FontTable{};
  FontTableParse(dialog.names, count, &table);
  dialog.fontCount = static_cast<int>(table.entries.size());
  // Points into the vector's storage, so nothing may be added to table.entries after this.
  dialog.entries = table.entries.data();
  dialog.notified = 0;
  dialog.pressedList = nullptr;
  // Set once the table is filled; until then Apply and the size field's action return without
  // doing anything.
  fontSelectDialog = &dialog;
  FontSelectRefresh();
}

}  // namespace

void FontSelectPopup(Widget w, XtCallbackProc) {
  // A later call only shows and raises the existing shell. The font list is not read again, and
  // the new w is not recorded as the caller.
  if (fontShell) {
    XtPopup(fontShell, XtGrabNone);
    if (XtWindow(fontShell)) XMapRaised(XtDisplay(fontShell), XtWindow(fontShell));
    return;
  }
  BusyWatchAll(True);
  dialog = FontSelectDialog{};
  dialog.caller = w;
  // Widths and minimum height only grow or are recorded once, so they start from zero for freshly
  // built widgets.
  for (Dimension& width : columnWidths) width = 0;
  sampleMinHeight = 0;
  // The sample field grows with the font shown in it.
  Arg shellArgs[1];
  XtSetArg(shellArgs[0], XtNallowShellResize, True);
  fontShell = PopupShellCreate(const_cast<String>("fontSelect"), topLevelShellWidgetClass,
                               WidgetRootOf(w), shellArgs, 1);
  ShellOnClose(fontShell, fontSelectClose, nullptr);
  XtAppAddActions(XtWidgetToApplicationContext(fontShell), fontActions, XtNumber(fontActions));

  Widget pane =
      XtVaCreateManagedWidget("pane", panedWidgetClass, fontShell, XtNborderWidth, 0, nullptr);
  ListsCreate(pane);
  Widget form2 = XtVaCreateManagedWidget("form2", formWidgetClass, pane, XtNborderWidth, 0,
                                         XtNallowResize, True, nullptr);
  Widget pointLabel = nullptr;
  Widget subForm = SizeFieldCreate(form2, &pointLabel);
  SampleCreate(form2, subForm);
  ButtonsCreate(form2);

  // Needs the lists, the size field and the sample in place, because it ends with a refresh that
  // fills them all.
  FontTableLoad();
  if (table.scalableFonts) {
    XtManageChild(pointLabel);
    XtManageChild(dialog.pointSelect);
  } else {
    // With no field to show, the empty form shrinks to one pixel, the least Xt accepts, as a width
    // or height of zero is an error.
    XtVaSetValues(subForm, XtNwidth, 1, XtNheight, 1, nullptr);
  }
  for (Widget list : {dialog.spacingList, dialog.fontList, dialog.weightList, dialog.pointList}) {
    XtAddEventHandler(list, ButtonPressMask | ButtonReleaseMask, False, fontSelectListButtonHandler,
                      nullptr);
    // The callback and the button handler work as a pair through notified and pressedList, so a
    // list needs both.
    XtAddCallback(list, XtNcallback, fontSelectListCallback, nullptr);
  }

  XtPopup(fontShell, XtGrabNone);
  BusyWatchAll(False);
}
