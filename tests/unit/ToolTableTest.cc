// The tool registry, its icons and the drawing settings' pure parts.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "paint/PaintList.h"
#include "tools/DrawSettings.h"
#include "tools/Pencil.h"
#include "tools/ToolSupport.h"
#include "tools/ToolTable.h"
#include "tools/Toolbox.h"

namespace {

// One row of reference data per tool. A null translation means that the tool must have none.
struct Expected {
  const char* name;
  int colors;
  int charsPerPixel;
  const char* translation;
};

// Rows pair with toolTable by position, so the order matters: row 12 is polygon, row 19 is lasso.
// An extra row fails to compile, while a forgotten one leaves a null name that the first test
// reports.
const Expected expected[TOOL_COUNT] = {
    {"brush", 21, 1, "<BtnDown>(2): changeBrush()"},
    {"erase", 47, 1, "<BtnDown>(2): changeBrush()"},
    {"smear", 329, 2, "<BtnDown>(2): changeBrush()"},
    {"pencil", 7, 1, nullptr},
    {"line", 7, 1, nullptr},
    {"dotPencil", 7, 1, nullptr},
    {"ray", 30, 1, nullptr},
    {"arc", 18, 1, nullptr},
    {"box", 4, 1, nullptr},
    {"fBox", 12, 1, nullptr},
    {"oval", 10, 1, nullptr},
    {"fOval", 12, 1, nullptr},
    {"polygon", 65, 1, nullptr},
    {"fPolygon", 65, 1, nullptr},
    {"fFreehand", 3, 1, nullptr},
    {"cLine", 2, 1, nullptr},
    {"freehand", 2, 1, nullptr},
    {"quill", 2, 1, nullptr},
    {"selectBox", 69, 1, nullptr},
    {"lasso", 76, 1, nullptr},
    {"selectPoly", 66, 1, nullptr},
    {"spray", 3, 1, "<BtnDown>(2): changeSpray()"},
    {"fill", 3, 1, nullptr},
    {"tfill", 28, 1, "<BtnDown>(2): changeTFillParms()"},
    {"ffill", 64, 1, nullptr},
    {"text", 3, 1, "<BtnDown>(2): changeFont()"},
    {"dynpencil", 6, 1, "<BtnDown>(2): changeDynPencil()"},
};

}  // namespace

TEST(ToolTable, RowsInBoxOrderWithTheirTranslations) {
  // Holds the addresses of the ops tables. Two tools that shared one would collapse into a single
  // entry and leave the set smaller than TOOL_COUNT.
  std::set<const ToolOps*> identities;
  for (int i = 0; i < TOOL_COUNT; i++) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(toolTable[i].name, expected[i].name);
    // A missing translation is compared as a pointer, so an empty string does not pass for none.
    if (expected[i].translation)
      EXPECT_STREQ(toolTable[i].translations, expected[i].translation);
    else
      EXPECT_EQ(toolTable[i].translations, nullptr);
    ASSERT_NE(toolTable[i].ops, nullptr);
    identities.insert(toolTable[i].ops);
    // Has to stop the test on failure, because the next check indexes the row at menuItemCount -
    // 1.
    ASSERT_GT(toolTable[i].menuItemCount, 0);
    // every option menu ends with its help row
    EXPECT_STREQ(toolTable[i].menuItems[toolTable[i].menuItemCount - 1].name, "help");
  }
  EXPECT_EQ(identities.size(), static_cast<size_t>(TOOL_COUNT)) << "each tool is its own identity";
  EXPECT_NE(pencilToolOps.attach, nullptr);
  EXPECT_NE(dotPencilToolOps.attach, nullptr);
}

// Parses each icon as XPM data and checks size, colour count and that every
// pixel uses a declared colour.
TEST(ToolTable, IconsAre40x40WithTheTablesColourCounts) {
  for (int i = 0; i < TOOL_COUNT; i++) {
    SCOPED_TRACE(expected[i].name);
    const char* const* xpm = toolTable[i].iconXpm;
    ASSERT_NE(xpm, nullptr);
    int w = 0, h = 0, colors = 0, cpp = 0;
    // The first XPM string holds width, height, number of colours and characters per pixel. The
    // rest of the test finds its strings by these numbers, so a header that does not parse ends
    // it.
    ASSERT_EQ(sscanf(xpm[0], "%d %d %d %d", &w, &h, &colors, &cpp), 4);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(colors, expected[i].colors);
    ASSERT_EQ(cpp, expected[i].charsPerPixel);
    std::set<std::string> codes;
    // The colour lines follow the header, at xpm[1] to xpm[colors].
    for (int c = 0; c < colors; c++) {
      std::string line = xpm[1 + c];
      // Room for the code, the three characters " c " and at least two more for the colour. With
      // two characters per pixel, as in smear, that is a length of 7 or more.
      ASSERT_GT(line.size(), static_cast<size_t>(cpp) + 4);
      EXPECT_EQ(line.substr(cpp, 3), " c ");
      codes.insert(line.substr(0, cpp));
    }
    EXPECT_EQ(codes.size(), static_cast<size_t>(colors)) << "colour codes are distinct";
    std::set<std::string> used;
    for (int y = 0; y < h; y++) {
      // Pixel rows start after the header and the colour lines. With 7 colours, row 0 is xpm[8].
      const char* row = xpm[1 + colors + y];
      // The exact length keeps the column loop inside the string: 40 characters at one per pixel,
      // 80 at two.
      ASSERT_EQ(strlen(row), static_cast<size_t>(w * cpp));
      for (int x = 0; x < w; x++) {
        std::string code(row + x * cpp, cpp);
        ASSERT_TRUE(codes.count(code)) << "row " << y << " column " << x;
        used.insert(code);
      }
    }
    // Since used takes only codes that are declared, equal sizes mean that the two sets are the
    // same.
    EXPECT_EQ(used.size(), codes.size()) << "every declared colour is used";
  }
}

// ToolMenuItems returns a menu's rows and stores their number through the second argument, which
// may be null. The counts are asserted before rows are read by fixed index.
TEST(ToolMenus, RowsFlagsAndClosures) {
  int n = 0;
  MenuItem* quill = ToolMenuItems(TOOL_MENU_QUILL, &n);
  ASSERT_EQ(n, 15);
  EXPECT_STRNE(quill[0].name, "") << "the quill's menu has no leading separator";
  EXPECT_STREQ(quill[10].name, "         4");
  // The closure carries the row number itself, cast to pointer size, and does not point at
  // anything.
  EXPECT_EQ(reinterpret_cast<long>(quill[13].closure), 13);
  // the quill starts with nib "60" and size 4: those rows carry the marks
  EXPECT_TRUE(quill[1].flags & MENU_MARKED);
  EXPECT_TRUE(quill[10].flags & MENU_MARKED);
  for (int id = 0; id < TOOL_MENU_COUNT; id++) {
    if (id == TOOL_MENU_QUILL) continue;
    MenuItem* items = ToolMenuItems(static_cast<ToolMenuId>(id), &n);
    EXPECT_STREQ(items[0].name, "") << "menu " << id << " starts with a separator";
  }
  MenuItem* tfill = ToolMenuItems(TOOL_MENU_TFILL, &n);
  ASSERT_EQ(n, 11);
  EXPECT_STREQ(tfill[2].name, "all of clicked color");
  // Compares the whole flag word, so an additional flag fails too. The quill checks above test one
  // bit only.
  EXPECT_EQ(tfill[5].flags, MENU_TOGGLE | MENU_MARKED | MENU_RADIO_1);
  // box and fBox are two copies, so each row has its own widget to mark
  EXPECT_NE(ToolMenuItems(TOOL_MENU_BOX, nullptr), ToolMenuItems(TOOL_MENU_FBOX, nullptr));
  // Pointers are compared, not contents: these tools use the very same array, so a change to one
  // row shows in all of them. Indexes 12, 13 and 19 are polygon, fPolygon and lasso; 14 and 16 are
  // fFreehand and freehand.
  EXPECT_EQ(toolTable[19].menuItems, toolTable[12].menuItems) << "lasso shows the polygon rows";
  EXPECT_EQ(toolTable[13].menuItems, toolTable[12].menuItems);
  EXPECT_EQ(toolTable[16].menuItems, toolTable[14].menuItems);
  // In this menu the closure is a string, unlike the row number in the quill's menu.
  EXPECT_STREQ(static_cast<const char*>(toolTable[19].menuItems[1].closure), "toolbox.tools.poly");
}

TEST(FnMenu, EveryTraceLine) {
  struct Case {
    int row;
    const char* line;
  };
  // The texts are exact, odd spacing and the line break in row 11 included. The row is not the
  // function number: row 0 is function 3, rows 1 to 3 are 0 to 2, row 4 is 4, and from row 5 on
  // the number is the row plus one. Function 5, GXnoop in X, has no row.
  const Case cases[] = {
      {0, "global graphics function change to NORMAL COPY function 3\n"},
      {1, "global graphics function change to BLACK function 0\n"},
      {2, "global graphics function change to AND   function 1\n"},
      {3, "global graphics function change to  AND-Reverse function 2\n"},
      {4, "global graphics function change to AND-Inverted function 4\n"},
      {5, "global graphics function change to  XOR  function, minterm 6\n"},
      {6, "global graphics function change to  OR  function 7\n"},
      {7, "global graphics function change to  NOR  function, minterm 8\n"},
      {8, "global graphics function change to  Equiv  function, minterm 9\n"},
      {9, "global graphics function change to  Invert  function, minterm  10\n"},
      {10, "global graphics function change to  OR-Reverse  function, minterm 11\n"},
      {11, "global graphics function change to  Copy-Inverted \nfunction, minterm 12\n"},
      {12, "global graphics function change to OR-Inverted function, minterm 13\n"},
      {13, "global graphics function change to NAND function, minterm 14\n"},
      {14, "global graphics function change to WHITE function, minterm 15\n"},
  };
  for (const Case& c : cases) {
    char buf[160];
    FnTraceLine(c.row, buf, sizeof buf);
    EXPECT_STREQ(buf, c.line);
    EXPECT_STREQ(fnMenu[c.row].name, fnRows[c.row].name);
  }
  EXPECT_STREQ(fnMenu[FN_MENU_COUNT - 1].name, "HELP");
  // Eight bytes leave room for seven characters and the terminator.
  char small[8];
  FnTraceLine(5, small, sizeof small);
  EXPECT_EQ(strlen(small), 7u) << "a short buffer is filled and terminated";
  // Formatting the trace lines must not change the drawing function itself.
  EXPECT_EQ(gcFunction, GXcopy);
}

TEST(PromptChecks, FieldsMustBeNumbersInRange) {
  int v;
  // A check returns null when the input is good and stores the number through the last argument;
  // otherwise it returns the message to show.
  EXPECT_EQ(LineWidthCheck("999", &v), nullptr);
  EXPECT_EQ(v, 999);
  EXPECT_EQ(LineWidthCheck(" 1 ", &v), nullptr);
  EXPECT_EQ(v, 1);
  // Covers both neighbours of the range, empty text, trailing letters and a number too long for a
  // 64-bit integer, which must be refused and not wrap into the range.
  for (const char* bad : {"0", "1000", "", "abc", "5x", "-3", "99999999999999999999"})
    EXPECT_STREQ(LineWidthCheck(bad, &v),
                 "Invalid width, must be greater than zero and less than 1000")
        << bad;
  EXPECT_EQ(OpacityCheck("5", &v), nullptr);
  EXPECT_EQ(OpacityCheck("0", &v), nullptr);
  EXPECT_STREQ(OpacityCheck("6", &v), "Opacity is an exponent between 0 and 5, ");
  EXPECT_STREQ(OpacityCheck("-1", &v), "Opacity is an exponent between 0 and 5, ");
  EXPECT_STREQ(OpacityCheck("2.5", &v), "Opacity is an exponent between 0 and 5, ");

  // Filled in the order width, mass, drag.
  float f[3];
  EXPECT_EQ(DynPencilCheck("10", "600", "0", f), nullptr) << "a drag of 0 is accepted";
  EXPECT_FLOAT_EQ(f[1], 600.0f);
  EXPECT_STREQ(DynPencilCheck("0.5", "600", "15", f), "Width should be between 1 and 100");
  EXPECT_STREQ(DynPencilCheck("wide", "600", "15", f), "Width should be between 1 and 100");
  EXPECT_STREQ(DynPencilCheck("10", "5", "15", f), "Mass should be between 10 and 2000");
  // If "nan" is parsed as a float, every ordered comparison with it is false. A test of the form
  // "below 0 or above 50" would then let it through.
  EXPECT_STREQ(DynPencilCheck("10", "600", "nan", f), "Drag should be between 0 and 50");

  int s[3];
  EXPECT_EQ(SprayCheck("100", "500", "1", s), nullptr);
  EXPECT_STREQ(SprayCheck("0", "10", "10", s), "Radius should be between 1 and 100");
  EXPECT_STREQ(SprayCheck("10", "501", "10", s), "Density should be between 1 and 500");
  EXPECT_STREQ(SprayCheck("10", "10", "", s), "Rate should be between 1 and 500");

  // The fields are, in order, angle, pad, horizontal offset, vertical offset and steps.
  int g[5];
  const char* ok[5] = {"-360", "49", "-100", "100", "300"};
  EXPECT_EQ(GradientCheck(ok, g), nullptr);
  EXPECT_EQ(g[0], -360);
  EXPECT_EQ(g[4], 300);
  // Horizontal offset 101 and the 0 steps are both out of range; the message belongs to the
  // earlier field.
  const char* twoBad[5] = {"0", "0", "101", "0", "0"};
  EXPECT_STREQ(GradientCheck(twoBad, g), "Horizontal offset should be between -100 and 100 %")
      << "only the first failed check is reported";
  const char* badPad[5] = {"0", "50", "0", "0", "50"};
  EXPECT_STREQ(GradientCheck(badPad, g), "Pad should be between -49 and 49 %");
  const char* badAngle[5] = {"361", "0", "0", "0", "50"};
  EXPECT_STREQ(GradientCheck(badAngle, g), "Angle should be between -360 and 360 degrees");
  // The "x" stands in the vertical offset's place, so that message is expected, although the steps
  // field is 0 as well.
  const char* badSteps[5] = {"0", "0", "0", "x", "0"};
  EXPECT_STREQ(GradientCheck(badSteps, g), "Vertical offset should be between -100 and 100 %");
}

TEST(PromptTexts, ShowTheLiveSettings) {
  // The brush starts at exponent 4 and the gradient with 50 steps.
  EXPECT_STREQ(opacityPrompt.fields[0].initial, "4");
  EXPECT_STREQ(gradientPrompt.fields[4].initial, "50");
  EXPECT_STREQ(lineWidthPrompt.fields[0].initial, "1");
  EXPECT_STREQ(lineWidthPrompt.heading, "Enter desired line width");
  EXPECT_EQ(dynPencilPrompt.fieldCount, 3);
  EXPECT_STREQ(dynPencilPrompt.fields[1].initial, "600");
  EXPECT_EQ(gradientPrompt.fields[4].maxLength, 3);
}

TEST(SettingsList, OneEntryPerNameInFirstSetOrder) {
  // The list is global and may already hold entries, so positions are taken relative to its
  // present length.
  Cardinal before = canvasSettingCount;
  ToolboxRememberSetting(const_cast<String>("lineWidth"), 4);
  ToolboxRememberSetting(const_cast<String>("font"), 77);
  // A repeated name must overwrite its value in place: lineWidth goes from 4 to 8 and stays ahead
  // of font.
  ToolboxRememberSetting(const_cast<String>("lineWidth"), 8);
  ASSERT_EQ(canvasSettingCount, before + 2);
  EXPECT_STREQ(canvasSettingArgs[before].name, "lineWidth");
  EXPECT_EQ(canvasSettingArgs[before].value, 8);
  EXPECT_STREQ(canvasSettingArgs[before + 1].name, "font");
  EXPECT_EQ(canvasSettingArgs[before + 1].value, 77);
}
