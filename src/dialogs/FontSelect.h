// The font browser: the server's fonts by spacing, family, weight/style and
// point size, a sample of the font the choice narrows down to, and Apply,
// which makes it the drawing font of every canvas.
#pragma once

#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// One parsed XLFD name; the fields point into the name, cut in place.
struct FontEntry {
  const char* family;
  const char* registry;
  const char* foundry;
  const char* weight;
  const char* slant;
  const char* setwidth;
  const char* point;  // decipoints as text; "0" for a scalable font
  const char* spacing;
};

struct FontFamily {
  std::string label;  // "family (foundry,registry)"
  const char* family;
  const char* registry;
  const char* foundry;
};

struct FontStyle {
  std::string label;
  const char* weight;
  const char* slant;
  const char* setwidth;
  const char* addstyle;
};

// The parsed font list with its family and style rows.
struct FontTable {
  std::vector<FontEntry> entries;
  std::vector<FontFamily> families;
  std::vector<FontStyle> styles;
  bool scalableFonts = false;
  // The rows by value: a scan of every row for every name would be
  // quadratic in the length of the server's list.
  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> familyKeys;
  std::set<std::tuple<std::string_view, std::string_view, std::string_view, std::string_view>>
      styleKeys;
};

// The current choice, field for field as in a font name (the spacing as
// its letters); NULL fields match anything.
struct FontCriteria : FontEntry {
  Boolean typedSize;  // the size is typed, for a scalable font
};

// Cuts the names in place and fills the table; names that are not full
// XLFD names are left out. Safe on any text the server sends.
void FontTableParse(char** names, int count, FontTable* table);
void FontFamilyAdd(FontTable* table, const char* family, const char* foundry, const char* registry);
void FontStyleAdd(FontTable* table, const char* weight, const char* slant, const char* setwidth,
                  const char* addstyle);
// "UNKNOWN" when the table has no such row.
const char* FontFamilyLabel(const FontTable& table, const char* family, const char* foundry,
                            const char* registry);
const char* FontStyleLabel(const FontTable& table, const char* weight, const char* slant,
                           const char* setwidth, const char* addstyle);
// The label a style row gets.
std::string FontStyleLabelMake(const char* weight, const char* slant, const char* setwidth,
                               const char* addstyle);
// "m" -> "Fixed", "p" -> "Variable", "c" -> "Cell", else the letters.
const char* FontSpacingLabel(const char* spacing);
// The reverse of FontSpacingLabel.
const char* FontSpacingCode(const char* label);
// The point list's item of a size in decipoints: "12   ", "9.5   ".
std::string FontPointItem(long decipoints);
// Decipoints of a point text (atof), clamped to the range of int.
long FontDecipoints(const char* points);

// What the lists show for a choice: the sorted items, the number of
// matching entries and, with exactly one, the name to load.
struct FontMatch {
  std::vector<std::string> spacing, families, styles, points;
  int count = 0;
  std::string name;
};
FontMatch FontTableMatch(const FontTable& table, const FontCriteria& criteria);

// The dialog; one for the program, built on first use.
struct FontSelectDialog {
  int fontCount;
  FontEntry* entries;
  char** names;
  Widget sampleText;
  Widget caller;
  Widget fontList, weightList, pointList, spacingList;
  Widget pressedList;
  Widget pointSelect;
  Widget fontName;
  unsigned char notified;
};
extern FontSelectDialog* fontSelectDialog;
// The shell, NULL before the first opening.
Widget FontSelectShell();

// Opens the dialog, building it from the server's font list the first time.
void FontSelectPopup(Widget w, XtCallbackProc done);
// Reads the lists' highlights and rebuilds the lists and the sample.
void FontSelectRefresh();
// For PaintListForEach; the client data is the XFontStruct.
void FontSetOnCanvas(Widget paint, XtPointer font);
// What Apply tells the tool box, on a floor above: the font to remember for
// new canvases, and that a paint widget's text tool has a new font. The
// tool box fills this in as the program loads.
struct FontSelectLink {
  void (*rememberSetting)(String name, XtArgVal value);
  void (*textFontChanged)(Widget paint);
};
extern FontSelectLink fontSelectLink;
void fontSelectOkCallback(Widget, XtPointer, XtPointer);
void fontSelectApplyCallback(Widget, XtPointer, XtPointer);
void fontSelectDoneCallback(Widget, XtPointer, XtPointer);
