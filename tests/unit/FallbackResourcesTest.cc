/*
 * Checks the built-in resource table as raw strings, as groups laid end to end, and as the values
 * Xlib's resource manager hands back. The string tests go through Lines, which copies the table up
 * to its null terminator, and compare whole lines, keys or trailing blanks. The lookup tests load
 * the same table with Database, ask it through Query and destroy the database themselves. No
 * display is opened and no test leaves state for another, so their order does not matter.
 */
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "resources/Fallback.h"

namespace {

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (size_t i = 0; fallbackResources[i] != nullptr; ++i) lines.push_back(fallbackResources[i]);
  return lines;
}

// A table line as the golden file writes it: backslash and tab escaped, and
// trailing blanks made visible so no editor strips them.
std::string Escaped(const std::string& line) {
  std::string out;
  // For an empty or all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so every
  // blank is then written as \s. Only spaces count as trailing here: in "290\t" the tab is the
  // last kept character and comes out as \t.
  size_t end = line.find_last_not_of(' ') + 1;
  for (size_t i = 0; i < end; i++) {
    if (line[i] == '\\')
      out += "\\\\";
    else if (line[i] == '\t')
      out += "\\t";
    else
      out += line[i];
  }
  for (size_t i = end; i < line.size(); i++) out += "\\s";
  return out;
}

// The first colon ends the key, so colons inside a value, as in "<Btn1Down>: Set()", do no harm. A
// line without a colon comes back whole.
std::string KeyOf(const std::string& line) { return line.substr(0, line.find(':')); }

// The whole table loaded as a resource file would be.
XrmDatabase Database() {
  // Xlib wants the resource manager initialised before its other calls; calling this again in a
  // later test is allowed.
  XrmInitialize();
  // XrmPutLineResource creates the database when it is handed a null one. Lines go in by table
  // order, and a later line replaces an earlier one with the same key.
  XrmDatabase db = nullptr;
  for (size_t i = 0; fallbackResources[i] != nullptr; ++i)
    XrmPutLineResource(&db, fallbackResources[i]);
  return db;
}

// Looks a fully qualified name up; the class list repeats the names, which
// matches every loose binding the table uses.
std::string Query(XrmDatabase db, const char* name) {
  char* type = nullptr;
  XrmValue value{};
  // The marker keeps "no such resource" apart from a resource whose value is empty.
  if (!XrmGetResource(db, name, name, &type, &value) || value.addr == nullptr) return "<none>";
  // The size Xrm reports for a string includes its closing null, which is dropped here; the test
  // for 0 keeps the subtraction from wrapping. The bytes belong to the database, so they are
  // copied before the caller destroys it.
  return std::string(value.addr, value.size > 0 ? value.size - 1 : 0);
}

}  // namespace

TEST(FallbackResources, CountAndTerminator) {
  EXPECT_EQ(Lines().size(), FALLBACK_RESOURCE_COUNT);
  EXPECT_NE(fallbackResources[FALLBACK_RESOURCE_COUNT - 1], nullptr);
  // The count leaves out the terminator, so the array holds one entry more than
  // FALLBACK_RESOURCE_COUNT and this index is still inside it.
  EXPECT_EQ(fallbackResources[FALLBACK_RESOURCE_COUNT], nullptr);
}

// Every line word for word, so a misspelt label ("Cpoy") fails here even
// when nothing else reads it.
TEST(FallbackResources, WholeTableMatchesTheGoldenCopy) {
  std::ifstream in(DORV_TEST_DATA "/fallback-resources.txt");
  ASSERT_TRUE(in) << DORV_TEST_DATA "/fallback-resources.txt";
  std::vector<std::string> golden;
  // Lines starting with "# " are comments in the golden file and are dropped, so the line number
  // in a failure counts table lines and can be lower than the one an editor shows.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("# ", 0) != 0) golden.push_back(line);
  std::vector<std::string> table = Lines();
  // Running to the longer of the two reports surplus lines on either side against an end marker.
  // One inserted line shifts all that follow, so the first mismatch is the one to look at.
  for (size_t i = 0; i < std::max(golden.size(), table.size()); i++) {
    std::string want = i < golden.size() ? golden[i] : "<end of golden copy>";
    std::string got = i < table.size() ? Escaped(table[i]) : "<end of table>";
    EXPECT_EQ(got, want) << "line " << i + 1;
  }
}

TEST(FallbackResources, EveryLineIsNameColonValue) {
  for (const std::string& line : Lines()) {
    SCOPED_TRACE(line);
    size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos);
    std::string key = line.substr(0, colon);
    ASSERT_FALSE(key.empty());
    // With no colon allowed in the key, the ": " found above is also the first colon of the line,
    // which is where KeyOf cuts.
    EXPECT_EQ(key.find_first_of(" \t:"), std::string::npos);
    EXPECT_TRUE(key[0] == '*' || key.rfind("Canvas", 0) == 0 || key.rfind("Zembra", 0) == 0);
    // A value never starts with white space; it may end with some.
    ASSERT_GT(line.size(), colon + 2);
    // The cast is needed because isspace is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    EXPECT_FALSE(isspace(static_cast<unsigned char>(line[colon + 2])));
  }
}

TEST(FallbackResources, GroupsInOrderWithTheirCounts) {
  struct Expected {
    const char* scope;
    const char* first;
    const char* last;
    size_t count;
  };
  // Rows stand in the order of fallbackGroups and are matched by index, so a new, moved or resized
  // group needs the same change here and in the scope totals below.
  const Expected expected[] = {
      {"*", "*Toggle.translations", "*vertical.thickness", 7},
      {"Canvas", "Canvas*Box.background", "Canvas*vertical.foreground", 20},
      {"Canvas", "Canvas*addPattern.label", "Canvas.addSolid.justify", 14},
      {"Canvas", "Canvas*menu*edit*all.label", "Canvas*menu*region.label", 46},
      {"Canvas", "Canvas*fatBox.popup-menu.clear.label", "Canvas*patternBox.popup-menu.undo.label",
       18},
      {"Canvas", "Canvas*fatbits*done.label", "Canvas*fatbits.title", 9},
      {"Canvas", "Canvas*pattern*file*close.label", "Canvas*pattern.title", 13},
      {"Canvas", "Canvas*colorEditDialog.title", "Canvas*colorPicker*match.label", 4},
      {"Canvas", "Canvas*filebrowser*Label.background", "Canvas*filebrowser.title", 6},
      {"Canvas", "Canvas*popup-dialog-form*label.justify", "Canvas.pane.form2*defaultDistance", 9},
      {"Zembra", "Zembra*Box.background", "Zembra*vertical.thickness", 12},
      {"Zembra", "Zembra.height", "Zembra.width", 2},
      {"Zembra", "Zembra*toolbox*file*about.label", "Zembra*toolbox*other.label", 18},
      {"Zembra", "Zembra*toolbox*arc.popup-menu.label",
       "Zembra*toolbox*text.popup-menu.select.label", 46},
      {"Zembra", "Zembra*helpDialog*done.label", "Zembra*helpDialog.title", 18},
      {"Zembra", "Zembra*fontSelect*List.translations", "Zembra*fontSelect.title", 16},
      {"Zembra", "Zembra*chroma*Label.justify", "Zembra*chroma.title", 10},
      {"Zembra", "Zembra*brush*box.width", "Zembra*popup-dialog-form*label.justify", 14},
  };
  ASSERT_EQ(std::size(expected), FALLBACK_GROUP_COUNT);
  std::vector<std::string> lines = Lines();
  size_t start = 0;
  size_t perScope[3] = {0, 0, 0};
  for (size_t g = 0; g < FALLBACK_GROUP_COUNT; ++g) {
    SCOPED_TRACE(fallbackGroups[g].name);
    // A wrong count would misplace every later group, so the test stops here instead of reporting
    // a string of false errors.
    ASSERT_EQ(fallbackGroups[g].count, expected[g].count);
    ASSERT_LE(start + expected[g].count, lines.size());
    EXPECT_EQ(KeyOf(lines[start]), expected[g].first);
    EXPECT_EQ(KeyOf(lines[start + expected[g].count - 1]), expected[g].last);
    for (size_t i = start; i < start + expected[g].count; ++i)
      EXPECT_EQ(lines[i].rfind(expected[g].scope, 0), 0u) << lines[i];
    // The first character is enough to tell the scopes apart: '*' adds to slot 0, 'C' to slot 1,
    // and the remaining scope, Zembra, to slot 2.
    perScope[expected[g].scope[0] == '*'   ? 0
             : expected[g].scope[0] == 'C' ? 1
                                           : 2] += expected[g].count;
    start += expected[g].count;
  }
  // The groups must use up the table: a line appended outside any group leaves start short of the
  // size.
  EXPECT_EQ(start, lines.size());
  EXPECT_EQ(perScope[0], 7u);
  EXPECT_EQ(perScope[1], 139u);
  EXPECT_EQ(perScope[2], 136u);
}

TEST(FallbackResources, ExactLinesKeepTrailingBlanksAndTabs) {
  const char* const exact[] = {
      "*Toggle.translations: <BtnDown>,<BtnUp>: set() notify()",
      "Canvas.addSolid.justify: left ",
      "Canvas*addSolid.label: Add/edit\\nColor Pot",
      "Canvas*addPattern.label: Add/edit\\nPattern Pot",
      "Zembra.width: 290\t",
      "Zembra.height: 343",
      "Zembra*toolbox*dynpencil.popup-menu.label: Sling Pencil           ",
      "Zembra*toolbox*tfill.popup-menu.label: Gradient Fill    ",
      "Zembra*toolbox*selectArea.popup-menu.shape.label: All ",
      "Zembra*toolbox*selectPoly.popup-menu.label: Select Polygon                ",
      "Zembra*toolbox*selectPoly.popup-menu.not_color.label: Omit Color Range     ",
      "Zembra*toolbox*selectPoly.popup-menu.only_color.label: Only Color Range       ",
      "Zembra*toolbox*selectPoly.popup-menu.select.label: Select Range...         ",
      "Zembra*toolbox*selectPoly.popup-menu.shape.label: All Colors         ",
      "Zembra*chroma.iconName: Dorv chroma ",
      "Zembra*fontSelect*List.translations: <Btn1Down>: Set() Notify()",
      "Canvas*paintBox.popup-menu.label: Dorv/2 canvas",
      "Zembra*helpDialog.form.title.label: Dorv 19980404 Help",
  };
  std::vector<std::string> lines = Lines();
  for (const char* want : exact) {
    size_t n = 0;
    // The comparison covers the whole line, so one blank more or less makes the count 0, and a
    // duplicated line makes it 2.
    for (const std::string& line : lines) n += line == want;
    EXPECT_EQ(n, 1u) << '"' << want << '"';
  }
  // Only the lines above carry trailing white space.
  size_t trailing = 0;
  for (const std::string& line : lines)
    trailing += isspace(static_cast<unsigned char>(line.back())) != 0;
  // Eleven of the eighteen lines above end in a blank or a tab. A new line with trailing white
  // space has to be added to the list and to this number.
  EXPECT_EQ(trailing, 11u);
}

TEST(FallbackResources, OnlyCanvasBackgroundIsRepeatedAndTheLaterWins) {
  std::map<std::string, std::vector<std::string>> byKey;
  for (const std::string& line : Lines()) byKey[KeyOf(line)].push_back(line);
  for (const auto& [key, lines] : byKey) {
    if (key == "Canvas*background") {
      // Comparing the vectors checks the order as well as the contents; swapping the two lines
      // would change which colour wins.
      EXPECT_EQ(lines, (std::vector<std::string>{"Canvas*background: #a2b5aa",
                                                 "Canvas*background: #cccc99"}));
    } else {
      EXPECT_EQ(lines.size(), 1u) << key;
    }
  }
  XrmDatabase db = Database();
  // The loose binding in "Canvas*background" spans the pane and form levels of this name.
  EXPECT_EQ(Query(db, "Canvas.pane.form.background"), "#cccc99");
  XrmDestroyDatabase(db);
}

TEST(FallbackResources, ResourceParserReadsTheValues) {
  XrmDatabase db = Database();
  // The parser drops white space between the colon and the value but keeps what follows the value,
  // hence the tab and blanks in some of the expected strings.
  const std::pair<const char*, const char*> cases[] = {
      {"Zembra.width", "290\t"},
      {"Zembra.height", "343"},
      {"Canvas.addSolid.justify", "left "},
      {"Canvas.pane.form.addSolid.label", "Add/edit\nColor Pot"},  // "\n" becomes a line break
      {"Canvas.menu.file.label", "storage"},
      {"Canvas.menu.edit.label", "clips"},
      {"Canvas.menu.region.label", "Move"},
      {"Canvas.menu.filter.label", "filters"},
      {"Canvas.menu.other.label", "size"},
      {"Canvas.menu.help.label", "Help"},
      {"Canvas.fatbits.form.zoomButton1.label", "1:2"},
      {"Canvas.fatbits.form.zoomButton5.label", "1:16"},
      {"Canvas.menu.region-rotateTo-right.rotate4.label", "-90"},
      {"Canvas.menu.region-rotateTo-right.rotate5.label", "+180"},
      {"Zembra.toolbox.line.select.label", "Select..."},
      {"Zembra.toolbox.dynpencil.popup-menu.label", "Sling Pencil           "},
      {"Zembra.alert.title", "Alert"},
      {"Zembra.toolbox.line.1.label", "<none>"},  // width entries are labelled by their names
  };
  for (const auto& [name, value] : cases) EXPECT_EQ(Query(db, name), value) << name;
  XrmDestroyDatabase(db);
}
