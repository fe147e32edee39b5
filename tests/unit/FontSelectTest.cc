// XLFD font names into the browser's table: fields, skipped and merged
// names, style and point labels, and narrowing a choice down to one name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs/FontSelect.h"

namespace {

// Names the parser cuts in place, owned by the test.
struct Names {
  // Each name is copied into its own buffer, since the parser writes into the text and string
  // literals can't be written to.
  std::vector<std::vector<char>> store;
  // Points into store, so a copied Names would still refer to the buffers of the one it was copied
  // from.
  std::vector<char*> ptrs;
  explicit Names(std::initializer_list<std::string> list) {
    for (const std::string& s : list) {
      store.emplace_back(s.begin(), s.end());
      // The parser gets bare char pointers with no lengths, so each buffer needs its own
      // terminating zero.
      store.back().push_back(0);
    }
    // The pointers are taken only once store has stopped growing.
    for (auto& v : store) ptrs.push_back(v.data());
  }
  // Cuts the stored names while reading them, so call it once per Names and keep the object alive
  // while the table is in use.
  FontTable Parse() {
    FontTable t;
    FontTableParse(ptrs.data(), static_cast<int>(ptrs.size()), &t);
    return t;
  }
};

// A full name has 14 dashes, one before each field. Here the add-style field, between "normal" and
// "12", is empty; 120 is the size in tenths of a point, so 12 points.
const char kName[] = "-fndry-fam-bold-o-normal--12-120-75-75-p-70-iso8859-1";

TEST(FontTable, FieldsOfAFullName) {
  Names n{kName};
  FontTable t = n.Parse();
  ASSERT_EQ(t.entries.size(), 1u);
  const FontEntry& e = t.entries[0];
  EXPECT_STREQ(e.foundry, "fndry");
  EXPECT_STREQ(e.family, "fam");
  EXPECT_STREQ(e.weight, "bold");
  EXPECT_STREQ(e.slant, "o");
  EXPECT_STREQ(e.setwidth, "normal");
  EXPECT_STREQ(e.point, "120");
  EXPECT_STREQ(e.spacing, "p");
  EXPECT_STREQ(e.registry, "iso8859");
  // A font counts as scalable when its point size is 0; this one has 120.
  EXPECT_FALSE(t.scalableFonts);
  EXPECT_STREQ(FontFamilyLabel(t, "fam", "fndry", "iso8859"), "fam (fndry,iso8859)");
  EXPECT_STREQ(FontStyleLabel(t, "bold", "o", "normal", ""), "Bold Oblique");
  // Labels are looked up among the styles that were parsed, so bold with slant "r", which no name
  // here has, gives UNKNOWN.
  EXPECT_STREQ(FontStyleLabel(t, "bold", "r", "normal", ""), "UNKNOWN");
  EXPECT_STREQ(FontFamilyLabel(t, "x", "fndry", "iso8859"), "UNKNOWN");
}

// Malformed names from a server are skipped, never read past their end.
TEST(FontTable, NamesThatAreNotFullXlfdAreLeftOut) {
  // The deciding rule is the dash count: 13 is one field short, while 14 is enough even when every
  // field is empty, and further dashes do no harm.
  struct Case {
    const char* name;
    bool kept;
  } cases[] = {
      {"fixed", false},
      {"", false},
      {"-", false},
      {"cursor", false},
      {"-a-b-c-d-e--12-120-75-75-p-70-iso8859", false},  // 13 dashes
      {"--------------", true},                          // 14 empty fields
      {"-a-b-c-d-e--12-120-75-75-p-70-iso8859-1-extra-more", true},
      {"-misc-fixed-medium-r-normal--0-0-75-75-c-0-iso10646-1", true},
  };
  for (const Case& c : cases) {
    Names n{c.name};
    FontTable t = n.Parse();
    EXPECT_EQ(t.entries.size(), c.kept ? 1u : 0u) << c.name;
    // A skipped name must leave no family behind either, or the browser would list a family
    // without fonts.
    EXPECT_EQ(t.families.size(), c.kept ? 1u : 0u) << c.name;
  }
  Names extra{"-a-b-c-d-e--12-120-75-75-p-70-iso8859-1-extra-more"};
  FontTable t = extra.Parse();
  EXPECT_STREQ(t.entries[0].registry, "iso8859") << "the encoding and beyond are dropped";
  Names empty{"--------------"};
  t = empty.Parse();
  EXPECT_STREQ(t.styles[0].label.c_str(), "Unspecified");
  EXPECT_TRUE(t.scalableFonts) << "an empty point size reads as 0";
  // A null list or null names are ignored.
  FontTable none;
  // The count of 5 is deliberately wrong for a null list: the parser has to check the pointer
  // before it trusts the count.
  FontTableParse(nullptr, 5, &none);
  char* holes[] = {nullptr, nullptr};
  FontTableParse(holes, 2, &none);
  EXPECT_TRUE(none.entries.empty());
}

TEST(FontTable, DuplicatesDifferingInFoundryOrRegistryAreMerged) {
  // Against the first name, the others change the foundry, the registry, the resolution and, in
  // the last one, the sizes. The first three fold into the first entry; the last has point size 0
  // and becomes the second.
  Names n{kName, "-other-fam-bold-o-normal--12-120-75-75-p-70-iso8859-1",
          "-fndry-fam-bold-o-normal--12-120-75-75-p-70-koi8-r",
          "-fndry-fam-bold-o-normal--12-120-100-100-p-70-iso8859-1",
          "-fndry-fam-bold-o-normal--0-0-0-0-p-0-iso8859-1"};
  FontTable t = n.Parse();
  ASSERT_EQ(t.entries.size(), 2u) << "only the point size makes a new entry";
  EXPECT_STREQ(t.entries[1].point, "0");
  EXPECT_TRUE(t.scalableFonts);
  // Merging entries doesn't merge families: fndry/iso8859, other/iso8859 and fndry/koi8 each keep
  // a label of their own.
  EXPECT_EQ(t.families.size(), 3u);
  EXPECT_STREQ(FontFamilyLabel(t, "fam", "other", "iso8859"), "fam (other,iso8859)");
  EXPECT_STREQ(FontFamilyLabel(t, "fam", "fndry", "koi8"), "fam (fndry,koi8)");
  EXPECT_EQ(t.styles.size(), 1u);
}

TEST(FontLabels, StyleWords) {
  struct Case {
    // "medium", "r" and "normal" add no word when something else does. If nothing is left the
    // label is "Normal", or "Unspecified" when all fields were empty. An empty part can still
    // leave its blank, hence the double blanks in two of the rows.
    const char *weight, *slant, *setwidth, *addstyle, *label;
  } cases[] = {
      {"medium", "r", "normal", "", "Normal"},
      {"", "", "", "", "Unspecified"},
      {"bold", "o", "normal", "", "Bold Oblique"},
      {"bold", "i", "semicondensed", "", "Bold Italic Condensed"},
      {"medium", "i", "normal", "", "Italic"},
      {"medium", "r", "condensed", "", "condensed"},
      {"demibold", "r", "normal", "sans", "demibold"},
      {"medium", "i", "normal", "serif", "Italic  serif"},  // inner blanks stay
      {"", "r", "", "", "Normal"},
      {"light", "ri", "narrow", "ja", "light  narrow ja"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FontStyleLabelMake(c.weight, c.slant, c.setwidth, c.addstyle), c.label)
        << c.weight << "/" << c.slant << "/" << c.setwidth << "/" << c.addstyle;
}

TEST(FontLabels, SpacingAndPointItems) {
  EXPECT_STREQ(FontSpacingLabel("m"), "Fixed");
  EXPECT_STREQ(FontSpacingLabel("p"), "Variable");
  EXPECT_STREQ(FontSpacingLabel("c"), "Cell");
  EXPECT_STREQ(FontSpacingLabel("x"), "x");
  // Label and code must convert both ways; an unknown code such as "zz" passes through unchanged
  // in each direction.
  for (const char* s : {"m", "p", "c", "zz"}) EXPECT_STREQ(FontSpacingCode(FontSpacingLabel(s)), s);
  // Sizes are in tenths of a point: 120 becomes "12" and 95 becomes "9.5". The three trailing
  // blanks are part of the item, so comparisons must include them.
  EXPECT_EQ(FontPointItem(120), "12   ");
  EXPECT_EQ(FontPointItem(95), "9.5   ");
  EXPECT_EQ(FontPointItem(0), "0   ");
  // Reading an item back has to ignore its trailing blanks.
  EXPECT_EQ(FontDecipoints("9.5   "), 95);
  EXPECT_EQ(FontDecipoints("1e300"), 2147483647) << "huge typed sizes clamp";
  EXPECT_EQ(FontDecipoints("junk"), 0);
}

// The server's point fields can hold anything; the list item of a huge one
// must not overflow.
TEST(FontMatchTable, HugePointSizesStayBounded) {
  // The point field is far beyond what an int holds. It clamps to 2147483647 tenths, which the
  // item shows as 214748364.7.
  Names n{"-f-a-medium-r-normal--1-99999999999999999999999-75-75-p-1-iso8859-1"};
  FontTable t = n.Parse();
  FontMatch m = FontTableMatch(t, FontCriteria{});
  ASSERT_EQ(m.points.size(), 1u);
  EXPECT_EQ(m.points[0], "214748364.7   ");
}

// Five fonts: three of family fam at 12, 10 and 12 points, and two of fixed, one at 9.5 points and
// one scalable. The counts in the tests below rest on this set.
struct Narrowing : testing::Test {
  Names n{kName, "-fndry-fam-bold-o-normal--10-100-75-75-p-60-iso8859-1",
          "-fndry-fam-medium-r-normal--12-120-75-75-p-60-iso8859-1",
          "-misc-fixed-medium-r-normal--13-95-75-75-c-70-iso8859-1",
          "-misc-fixed-medium-r-normal--0-0-75-75-c-0-iso8859-1"};
  // Must stay declared after n, because members are initialised in declaration order and this one
  // parses n.
  FontTable t = n.Parse();
};

TEST_F(Narrowing, NoCriteriaListsEverythingSorted) {
  FontMatch m = FontTableMatch(t, FontCriteria{});
  EXPECT_EQ(m.count, 5);
  EXPECT_EQ(m.spacing, (std::vector<std::string>{"Cell", "Variable"}));
  EXPECT_EQ(m.families, (std::vector<std::string>{"fam (fndry,iso8859)", "fixed (misc,iso8859)"}));
  EXPECT_EQ(m.styles, (std::vector<std::string>{"Bold Oblique", "Normal"}));
  // Sorted as text, "10" and "12" would come before "9.5". The two 12-point fonts share one item.
  EXPECT_EQ(m.points, (std::vector<std::string>{"0   ", "9.5   ", "10   ", "12   "}))
      << "sizes sort by value, not by text";
  EXPECT_EQ(m.name, "");
}

TEST_F(Narrowing, FamilyStyleSizeAndSpacingGiveOneName) {
  // Criteria left unset restrict nothing, so each field filled in below narrows the previous
  // result.
  FontCriteria c{};
  c.family = "fam";
  c.foundry = "fndry";
  c.registry = "iso8859";
  FontMatch m = FontTableMatch(t, c);
  EXPECT_EQ(m.count, 3);
  EXPECT_EQ(m.name, "") << "several matches show no sample";
  c.weight = "bold";
  c.slant = "o";
  c.setwidth = "normal";
  m = FontTableMatch(t, c);
  // Drops the medium font and leaves the bold ones at 12 and 10 points.
  EXPECT_EQ(m.count, 2);
  EXPECT_EQ(m.points, (std::vector<std::string>{"10   ", "12   "}));
  c.point = "120";
  c.spacing = "p";
  m = FontTableMatch(t, c);
  EXPECT_EQ(m.count, 1);
  // Only fields that the criteria cover are spelled out; add-style, pixel size, resolutions,
  // average width and encoding become "*".
  EXPECT_EQ(m.name, "-fndry-fam-bold-o-normal-*-*-120-*-*-p-*-iso8859-*");
  c.spacing = "m";
  m = FontTableMatch(t, c);
  EXPECT_EQ(m.count, 0);
  // The lists hold what the matching fonts offer, so no match empties them too.
  EXPECT_TRUE(m.families.empty() && m.points.empty());
}

TEST_F(Narrowing, TypedSizeAsksForTheScalableFont) {
  FontCriteria c{};
  c.family = "fixed";
  c.foundry = "misc";
  c.registry = "iso8859";
  c.point = "120";
  // No fixed font has size 120: one is 95, the other 0. With a typed size the scalable entry
  // matches, and the name asks for 120 while the size list still shows that entry's own 0.
  c.typedSize = True;
  FontMatch m = FontTableMatch(t, c);
  EXPECT_EQ(m.count, 1);
  EXPECT_EQ(m.name, "-misc-fixed-medium-r-normal-*-*-120-*-*-c-*-iso8859-*");
  EXPECT_EQ(m.points, (std::vector<std::string>{"0   "}));
}

}  // namespace
