/*
 * Tests the help module in two parts: parsing and wrapping on small hand-made inputs, then the
 * content of the program's own help text. An array of lines goes into HelpBuildTopicsFrom, which
 * yields a linked list of nodes carrying an index, a dotted path, a list label and a line range;
 * HelpFindTopic picks a node by path, and the node's range is turned into display text or printed.
 * Printing functions write to a FILE*, so their output is captured in memory and compared as a
 * string. The content tests fix the number, order and indices of the built-in topics, so adding,
 * removing or moving a topic means updating the numbers and tables here.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "help/Help.h"

namespace {

// Collects what a writer prints to a stream.
template <typename F>
std::string Capture(F write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  write(f);
  // The stream must be closed before buffer and size are read, because open_memstream only brings
  // them up to date on a flush or close. Closing does not release the buffer, so it is copied by
  // length and then freed here. A writer that prints nothing gives size 0 and thus an empty
  // string.
  fclose(f);
  std::string out(buffer, size);
  free(buffer);
  return out;
}

std::string Wrap(const std::string& text) {
  return Capture([&](FILE* f) { HelpWrapText(f, text.c_str()); });
}

// Builds a topic list from given lines and frees it when the test ends. The lines are kept next to
// the list because nodes refer to their text by line number, so text() needs the same array the
// list was built from.
struct Topics {
  explicit Topics(const std::vector<const char*>& lines) : lines(lines) {
    // The parameter hides the member of the same name, hence this->lines: the member copy lives as
    // long as the list, while the argument may be a temporary. The default values of head and
    // count are set before this body runs, so they do not overwrite the results.
    head = HelpBuildTopicsFrom(this->lines.data(), static_cast<int>(this->lines.size()), &count);
  }
  ~Topics() { HelpFreeTopics(head); }
  // Flattens the list in link order so that tests can index it and reach the last topic. The
  // pointers are borrowed and die with this object.
  std::vector<const HelpTopicNode*> all() const {
    std::vector<const HelpTopicNode*> v;
    for (const HelpTopicNode* t = head; t; t = t->next) v.push_back(t);
    return v;
  }
  std::string text(const char* path) const {
    const HelpTopicNode* t = HelpFindTopic(head, path);
    if (!t) return "<none>";
    String s = HelpTopicTextFrom(lines.data(), t);
    std::string out(s);
    XtFree(s);
    return out;
  }
  std::vector<const char*> lines;
  HelpTopicNode* head = nullptr;
  // Starts at -1, a value no real count can have, so a builder that fails to set it shows up in
  // the count checks.
  int count = -1;
};

const std::vector<const char*> kNested = {
    "text before any topic",                     // 0
    "#BEGIN top \"Top Level\"",                  // 1
    "#PUSH",                                     // 2
    "#BEGIN child Child",                        // 3
    "child text",                                // 4
    "",                                          // 5
    "#PUSH",                                     // 6
    "#BEGIN grand 'Grand child' ignored words",  // 7
    "#POP",                                      // 8
    "#POP",                                      // 9
    "grand text",                                // 10
    "#POP",                                      // 11
    "#BEGIN second",                             // 12
    "#POP",                                      // 13  at level 0: no effect
    "#BEGIN third \"Third\"",                    // 14
    "line one",                                  // 15
    "#NL",                                       // 16
    "line two",                                  // 17
    "   \t ",                                    // 18
    "line three",                                // 19
};

}  // namespace

TEST(HelpParser, PathsLabelsAndLinesOfNestedTopics) {
  Topics t(kNested);
  ASSERT_EQ(t.count, 5);
  struct Expected {
    const char* path;
    const char* label;
    int first, end;
  };
  // A label is two blanks per level, the title, then two closing blanks, so "grand" at level 2
  // starts with four. A path joins the tags of the enclosing topics with dots. Unquoted titles
  // such as Child work too, and words after the title are dropped.
  const Expected expected[] = {
      {"top", "Top Level  ", 3, 3},  // first line moved past #PUSH; no text of its own
      {"top.child", "  Child  ", 4, 6},
      {"top.child.grand", "    Grand child  ", 10, 11},  // past both #POP lines
      {"second", "second  ", 14, 14},                    // no title: the tag; #POP skipped
      {"third", "Third  ", 15, 20},                      // the last topic runs to the end
  };
  std::vector<const HelpTopicNode*> all = t.all();
  ASSERT_EQ(all.size(), std::size(expected));
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(all[i]->index, static_cast<int>(i));
    EXPECT_STREQ(all[i]->path, expected[i].path);
    EXPECT_STREQ(all[i]->listLabel, expected[i].label);
    EXPECT_EQ(all[i]->firstLine, expected[i].first);
    EXPECT_EQ(all[i]->endLine, expected[i].end);
  }
}

// A text line is followed by one blank, #NL adds one newline, an empty or blank-only line adds
// two, and the end of the topic adds one. So "child text" plus an empty line becomes "child text "
// followed by 2 + 1 = 3 newlines, and "top", which has no lines, is just the final newline.
TEST(HelpParser, DisplayTextJoinsLinesAndKeepsBreaks) {
  Topics t(kNested);
  EXPECT_EQ(t.text("third"), "line one \nline two \n\nline three \n");
  EXPECT_EQ(t.text("top.child"), "child text \n\n\n");
  EXPECT_EQ(t.text("top"), "\n");
  EXPECT_EQ(t.text("top.child.grand"), "grand text \n");
}

// The whole path has to match: a bare tag without its parents, a shortened tag and a trailing dot
// all fail. A null path is allowed and finds nothing.
TEST(HelpParser, FindsOnlyExactPaths) {
  Topics t(kNested);
  EXPECT_EQ(HelpFindTopic(t.head, "top.child")->index, 1);
  EXPECT_EQ(HelpFindTopic(t.head, "child"), nullptr);
  EXPECT_EQ(HelpFindTopic(t.head, "top.chil"), nullptr);
  EXPECT_EQ(HelpFindTopic(t.head, "top.child."), nullptr);
  EXPECT_EQ(HelpFindTopic(t.head, nullptr), nullptr);
}

TEST(HelpParser, LongTagsAndDeepNestingStayBounded) {
  std::vector<const char*> lines = {"#BEGIN abcdefghijklmnopqrstuvwxyz Long", "text"};
  // Each round goes one level deeper, giving 1 + 15 = 16 topics. The ninth "d" reaches level 9 and
  // the six after it stay there, so the last seven share one path of the long tag plus nine ".d"
  // parts. The indent stops growing as well, at 2 * 9 = 18 blanks.
  for (int i = 0; i < 15; ++i) {
    lines.push_back("#PUSH");
    lines.push_back("#BEGIN d");
  }
  Topics t(lines);
  ASSERT_EQ(t.count, 16);
  EXPECT_STREQ(t.head->path, "abcdefghijklmnopqrs");  // 19 characters
  std::vector<const HelpTopicNode*> all = t.all();
  // Levels stop at 9: the deepest topics replace each other's tag.
  EXPECT_STREQ(all.back()->path, "abcdefghijklmnopqrs.d.d.d.d.d.d.d.d.d");
  EXPECT_EQ(std::string(all.back()->listLabel), std::string(18, ' ') + "d  ");
}

// Inside a quoted title a backslash keeps the next quote as text; the C++ literal doubles the
// escapes, so the parser sees \"hi\" there. A quote only opens a quoted word at the word's start,
// which lets the tag gotcha's through, a tag the built-in help also uses.
TEST(HelpParser, QuotedTitlesAndEscapes) {
  Topics t({"#BEGIN a \"two words\"", "#BEGIN b 'it''s'", "#BEGIN c \"say \\\"hi\\\"\"",
            "#BEGIN gotcha's \"gotcha's, tips\""});
  std::vector<const HelpTopicNode*> all = t.all();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_STREQ(all[0]->listLabel, "two words  ");
  EXPECT_STREQ(all[1]->listLabel, "it  ");  // the quoted word ends at its quote
  EXPECT_STREQ(all[2]->listLabel, "say \"hi\"  ");
  EXPECT_STREQ(all[3]->path, "gotcha's");  // a quote inside a word is plain
  EXPECT_STREQ(all[3]->listLabel, "gotcha's, tips  ");
}

// The keyword has to begin in the first column, and whatever follows it is ignored. A leading
// blank, a line shorter than the keyword or a null line means no match.
TEST(HelpParser, KeywordsAreLinePrefixes) {
  EXPECT_TRUE(HelpKeyword("#NL", "#NL"));
  EXPECT_TRUE(HelpKeyword("#NL trailing", "#NL"));
  EXPECT_FALSE(HelpKeyword(" #NL", "#NL"));
  EXPECT_FALSE(HelpKeyword("#N", "#NL"));
  EXPECT_FALSE(HelpKeyword(nullptr, "#NL"));
}

TEST(HelpWriteTopic, MissingTopicPrintsNothing) {
  const std::vector<const char*>& lines = kNested;
  auto write = [&](const char* path) {
    return Capture([&](FILE* f) {
      HelpWriteTopicFrom(f, lines.data(), static_cast<int>(lines.size()), path);
    });
  };
  // This equals the display text of "third": its lines are short and already end in newlines, so
  // wrapping changes nothing.
  EXPECT_EQ(write("third"), "line one \nline two \n\nline three \n");
  EXPECT_EQ(write("nothere"), "");
  EXPECT_EQ(write(nullptr), "");
  EXPECT_EQ(Capture([](FILE* f) { HelpWriteTopic(f, "toolbox.tools.dynpencil"); }), "");
  // With a line count of 0 a null array is accepted and nothing is printed.
  EXPECT_EQ(Capture([](FILE* f) { HelpWriteTopicFrom(f, nullptr, 0, "x"); }), "");
}

// The margin is 76 columns. 69 x's, a blank and six letters make exactly 76 and stay; a seventh
// letter would make 77, so the whole word moves down while the blank before it remains on the old
// line. Tabs become blanks up to the next multiple of four: "ab\t\tc" goes from column 2 to 4 to
// 8, six blanks. A missing final newline is added, but an existing one is not doubled and empty
// input stays empty.
TEST(HelpWrap, TableOfCases) {
  const std::string x69(69, 'x');
  const std::string x80(80, 'x');
  struct Case {
    const char* name;
    std::string in, out;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"one word gets a line end", "abc", "abc\n"},
      {"newline ends the line", "abc\n", "abc\n"},
      {"only newlines", "\n\n", "\n\n"},
      {"blanks are kept", "a  b", "a  b\n"},
      {"tab to the next multiple of four", "a\tb", "a   b\n"},
      {"tab at a multiple moves four", "abcd\tb", "abcd    b\n"},
      {"two tabs", "ab\t\tc", "ab      c\n"},
      {"tab at line start", "\tc", "    c\n"},
      {"word ending at column 76 stays", x69 + " abcdef", x69 + " abcdef\n"},
      {"word past column 76 moves down", x69 + " abcdefg", x69 + " \nabcdefg\n"},
      {"blank past the margin breaks the line", x69 + " abcdef gh", x69 + " abcdef \ngh\n"},
      {"long word stands alone", x80, x80 + "\n"},
      {"long word after a word", "a " + x80 + " b", "a \n" + x80 + " \nb\n"},
      {"76 blanks", std::string(76, ' ') + "z", std::string(76, ' ') + "\nz\n"},
      {"newline resets the column", x69 + "\nabcdefgh", x69 + "\nabcdefgh\n"},
      {"other white space counts one", "a\rb", "a\rb\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Wrap(c.in), c.out) << c.name;
}

TEST(HelpWrap, KeepsEveryWordInOrderAndLinesShort) {
  // A pseudo-random text of short words, blanks, tabs and line breaks.
  std::string text;
  unsigned seed = 12345;
  // The comma expression first advances the seed and then returns 15 of its upper bits, a value
  // from 0 to 32767. Unsigned overflow wraps by definition, and the fixed start value makes each
  // run test the same text.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int i = 0; i < 3000; ++i) {
    // Of 20 equally weighted values, 14 give a letter, 3 a blank, 1 a tab, 1 a newline and 1 a run
    // of 1 to 12 w's. Neighbouring letters and runs merge into longer words.
    unsigned r = next() % 20;
    if (r < 14)
      text += static_cast<char>('a' + next() % 26);
    else if (r < 17)
      text += ' ';
    else if (r < 18)
      text += '\t';
    else if (r < 19)
      text += '\n';
    else
      text += std::string(1 + next() % 12, 'w');
  }
  std::string out = Wrap(text);
  // Splitting on white space hides the changes wrapping may make, such as moved line breaks and
  // expanded tabs, so only lost, altered, split or reordered words make the lists differ.
  auto words = [](const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string w; in >> w;) v.push_back(w);
    return v;
  };
  EXPECT_EQ(words(out), words(text));
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Trailing blanks are left out because a blank that follows a word ending at column 76 stays
    // on that line. The bound also relies on the text having no word longer than 76 characters,
    // since the wrapper leaves such a word whole.
    size_t end = line.find_last_not_of(' ');
    size_t visible = end == std::string::npos ? 0 : end + 1;
    EXPECT_LE(visible, 76u) << line;
  }
}

TEST(HelpText, TopicListMatchesTheMenus) {
  int count = 0;
  HelpTopicNode* topics = HelpBuildTopics(&count);
  EXPECT_EQ(count, 47);
  const char* const paths[] = {"introduction",
                               "data_loss",
                               "command",
                               "canvas",
                               "canvas.patBox.pattern",
                               "toolbox.functions",
                               "about",
                               "toolbox.tools.brush",
                               "toolbox.tools.erase",
                               "toolbox.tools.spray",
                               "toolbox.tools.smear",
                               "toolbox.tools.pencil",
                               "toolbox.tools.dotPencil",
                               "toolbox.tools.line",
                               "toolbox.tools.ray",
                               "toolbox.tools.arc",
                               "toolbox.tools.fill",
                               "toolbox.tools.tfill",
                               "toolbox.tools.ffill",
                               "toolbox.tools.text",
                               "toolbox.tools.poly",
                               "toolbox.tools.blob",
                               "toolbox.tools.cline",
                               "toolbox.tools.select",
                               "toolbox.tools.box",
                               "toolbox.tools.quill",
                               "toolbox.tools.oval",
                               "toolbox.tools.select.range_select",
                               "toolbox.tool_font.font_browser",
                               "canvas.patBox.pattern.colorwheel",
                               "gotcha's",
                               "copyright"};
  // Each path is looked up by itself, so the order of this table does not matter.
  for (const char* p : paths) EXPECT_NE(HelpFindTopic(topics, p), nullptr) << p;
  EXPECT_EQ(HelpFindTopic(topics, "toolbox.toolbox"), nullptr);
  EXPECT_EQ(HelpFindTopic(topics, "toolbox.tools.dynpencil"), nullptr);
  // Indices as the browser lists them.
  EXPECT_EQ(HelpFindTopic(topics, "toolbox.tools.spray")->index, 30);
  EXPECT_STREQ(HelpFindTopic(topics, "toolbox.tools.spray")->listLabel, "    Spray  ");
  EXPECT_EQ(HelpFindTopic(topics, "copyright")->index, 46);
  EXPECT_EQ(HelpFindTopic(topics, "copyright")->endLine, helpLineCount);
  HelpFreeTopics(topics);
}

TEST(HelpText, CommandTopicPrintsTheUsageTable) {
  std::string out = Capture([](FILE* f) { HelpWriteTopic(f, "command"); });
  EXPECT_NE(out.find("Dorv [-popped] [-nowarn] [-size WIDTHxHEIGHT] [-rcFile FILE] [-12] [-24]"),
            std::string::npos);
  const char* const options[] = {"-size WIDTHxHEIGHT", "-12",       "-24", "-popped", "-nowarn",
                                 "-rcFile FILE",       "<files>..."};
  for (const char* option : options) {
    // The newline in front and the blank behind make the search find the option at the start of
    // its own table row, not inside the bracketed usage line.
    size_t at = out.find(std::string("\n") + option + " ");
    // Stops the test here, because the column arithmetic below is meaningless without a match.
    ASSERT_NE(at, std::string::npos) << option;
    // The explanation starts on a tab stop.
    size_t text = out.find_first_not_of(' ', at + 1 + strlen(option));
    EXPECT_EQ((text - at - 1) % 4, 0u) << option;
    // at is the position of the newline, so the row begins at at + 1 and text - at - 1 is the
    // column of the explanation. Column 20 means 17 blanks after "-12" but only two after the 18
    // characters of "-size WIDTHxHEIGHT".
    EXPECT_EQ(text - at - 1, 20u) << option;
  }
  EXPECT_NE(out.find("-12                 use a 12-bit PseudoColor visual"), std::string::npos);
  EXPECT_NE(out.find("use FILE instead of the default .Dorvrc"), std::string::npos);
  EXPECT_EQ(out.back(), '\n');
  std::istringstream lines(out);
  // One more than the 76-column margin, because the trailing blank is counted here.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 77u) << line;
}

// An existing -rcFile file replaces the built-in palette too, not only the
// two .Dorvrc files; the topic must not promise the built-in pots.
TEST(HelpText, ConfigTopicSaysRcFileSkipsTheBuiltInPalette) {
  std::string out = Capture([](FILE* f) { HelpWriteTopic(f, "config"); });
  for (char& c : out)
    if (c == '\n') c = ' ';
  size_t at = out.find("-rcFile FILE");
  ASSERT_NE(at, std::string::npos) << out;
  // Both phrases must stand in the same sentence as the first mention of the option, not just
  // somewhere in the topic. If no full stop and blank follow, the rest of the topic is searched.
  size_t end = out.find(". ", at);
  std::string sentence = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
  EXPECT_NE(sentence.find("skipping the built-in palette"), std::string::npos) << sentence;
  EXPECT_NE(sentence.find("when FILE does not exist"), std::string::npos) << sentence;
}

TEST(HelpText, DataLossTopicWarnsAboutColoursAndAncillaryData) {
  std::string out = Capture([](FILE* f) { HelpWriteTopic(f, "data_loss"); });
  EXPECT_NE(out.find("fewer colors"), std::string::npos);
  EXPECT_NE(out.find("ancillary data"), std::string::npos);
  // The warning that follows starts with its own empty line.
  EXPECT_EQ(out.substr(out.size() - 3), ". \n");
}

TEST(HelpText, EveryTopicHasItsPathTitleLevelAndText) {
  struct Expected {
    const char* path;
    const char* title;
    int level;
  };
  // Rows are in list order, because the loop below pairs row and node by position. The level must
  // agree with the nesting in the path as well as with the label's indent.
  const Expected expected[] = {
      {"introduction", "Introduction", 0},
      {"data_loss", "Possible Data Loss", 0},
      {"command", "Command Line Options", 0},
      {"config", "Configuring Dorv", 0},
      {"toolbox", "Toolbox", 0},
      {"toolbox.tool_file", "Canvas Menu", 1},
      {"toolbox.tool_line", "Line Menu", 1},
      {"toolbox.tool_font", "Font Menu", 1},
      {"toolbox.tool_font.font_browser", "Font Browser", 2},
      {"toolbox.functions", "Fn menu: pixel functions", 1},
      {"toolbox.tools", "Painting Tools", 1},
      {"toolbox.tools.arc", "Arc", 2},
      {"toolbox.tools.box", "Boxes", 2},
      {"toolbox.tools.brush", "Brush", 2},
      {"toolbox.tools.cline", "Connected Line", 2},
      {"toolbox.tools.dotPencil", "Dot Pencil", 2},
      {"toolbox.tools.erase", "Erase", 2},
      {"toolbox.tools.fill", "Fill", 2},
      {"toolbox.tools.tfill", "Gradient Fill", 2},
      {"toolbox.tools.ffill", "Fractal Fill", 2},
      {"toolbox.tools.quill", "the quill tool", 2},
      {"toolbox.tools.smear", "Smear", 2},
      {"toolbox.tools.line", "Line", 2},
      {"toolbox.tools.oval", "Ovals", 2},
      {"toolbox.tools.pencil", "Pencil", 2},
      {"toolbox.tools.poly", "Polygons", 2},
      {"toolbox.tools.ray", "Ray", 2},
      {"toolbox.tools.select", "Select Regions", 2},
      {"toolbox.tools.select.range_select", "Range Selection", 3},
      {"toolbox.tools.blob", "Shape", 2},
      {"toolbox.tools.spray", "Spray", 2},
      {"toolbox.tools.text", "Text", 2},
      {"canvas", "Canvas Window", 0},
      {"canvas.fileMenu", "storage Menu", 1},
      {"canvas.editMenu", "clip Menu", 1},
      {"canvas.regionMenu", "Move Menu", 1},
      {"canvas.filterMenu", "Filters Menu", 1},
      {"canvas.rgb", "red/green/blue reductions", 1},
      {"canvas.imageMenu", "size Menu", 1},
      {"canvas.patBox", "Palette Area", 1},
      {"canvas.patBox.pattern", "Pattern Editor", 2},
      {"canvas.patBox.pattern.colormap", "Colormap Area", 3},
      {"canvas.patBox.pattern.colorwheel", "Color Wheel", 3},
      {"fileformat", "Image Formats", 0},
      {"gotcha's", "gotcha's, bugs, klank and tips", 0},
      {"about", "Whence Dorv", 0},
      {"copyright", "Copyright Information", 0},
  };
  int count = 0;
  HelpTopicNode* topics = HelpBuildTopics(&count);
  // Has to stop the test on a mismatch, since the loop uses the node's position to index this
  // table.
  ASSERT_EQ(count, static_cast<int>(std::size(expected)));
  int index = 0;
  int lastEnd = 0;
  for (const HelpTopicNode* t = topics; t; t = t->next, ++index) {
    const Expected& e = expected[index];
    SCOPED_TRACE(e.path);
    EXPECT_EQ(t->index, index);
    EXPECT_STREQ(t->path, e.path);
    // For example "Range Selection" at level 3 needs 2 * 3 = 6 blanks in front and the usual two
    // behind.
    EXPECT_EQ(std::string(t->listLabel), std::string(2 * e.level, ' ') + e.title + "  ");
    EXPECT_EQ(HelpFindTopic(topics, e.path), t);  // reachable, and no earlier topic shares the path
    // Topics follow one another without overlapping.
    EXPECT_GE(t->firstLine, lastEnd);
    // Stricter than the parser, which accepts a topic without lines, as "top" in kNested shows.
    EXPECT_GT(t->endLine, t->firstLine);
    lastEnd = t->endLine;
    // Real text, not only breaks, and no line outside a paragraph's flow
    // that looks like markup but is none.
    String text = HelpTopicText(t);
    std::string s(text);
    XtFree(text);
    EXPECT_NE(s.find_first_not_of(" \n"), std::string::npos);
    EXPECT_GT(s.size(), 60u);
    // Within a topic's range #NL is the only line allowed to start with '#'. Any other, such as a
    // misspelled keyword, would be shown to the reader as ordinary text.
    for (int i = t->firstLine; i < t->endLine; ++i) {
      const char* line = Help[i];
      ASSERT_NE(line, nullptr);
      if (line[0] == '#') {
        EXPECT_TRUE(HelpKeyword(line, "#NL")) << "line " << i << ": " << line;
      }
    }
    // Every topic prints within the usual terminal width.
    std::string out = Capture([&](FILE* f) { HelpWriteTopic(f, e.path); });
    EXPECT_EQ(out.back(), '\n');
    std::istringstream lines(out);
    // Looser than the wrap margin, as a word too long for the margin is printed whole on its own
    // line.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 90u) << line;
  }
  // Confirms that the list really links as many nodes as the builder counted.
  EXPECT_EQ(index, 47);
  HelpFreeTopics(topics);
}
