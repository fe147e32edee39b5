/*
 * Checks how RcCurrent builds the palette from the built-in text, the home file and the file in
 * the current directory, and when it hands back its cached record instead of building anew. The
 * RcWorld tests write rc files into the fixture's empty directories, shift their times with Touch
 * and compare the names of the solids. Steps within a test build on the cache left by the step
 * before, so their order matters. The DefaultRc tests use no fixture and look at the built-in text
 * and its generator directly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "RcFixture.h"
#include "image/Image.h"
#include "rc/Rc.h"
#include "rc/RcCurrent.h"
#include "rc/TempFile.h"

using rctest::RcWorld;
using rctest::SolidNames;
using rctest::WriteText;

namespace {

// The 19 solids of the built-in text, in palette order. Several tests append to this list, so the
// order counts as much as the values.
const std::vector<std::string> DEFAULT_SOLIDS = {
    "#000000", "#ffffff", "#ff0000", "#ff8200", "#ffff00", "#86ff00", "#00ff00",
    "#00ff86", "#00ffff", "#0082ff", "#0000ff", "#8600ff", "#ff00ff", "#ff0086",
    "#202020", "#414141", "#868286", "#b6b2b6", "#dfdfdf"};

// What RcCurrent gives when the files it reads yield no entries at all, as after a lone reset or
// from an empty file.
const std::vector<std::string> FALLBACK = {"black", "white", "red",     "green",
                                           "blue",  "cyan",  "magenta", "yellow"};

// Sets a file's modification time to now plus the offset in seconds.
void Touch(const std::string& path, int offset) {
  // The first element is the access time and the second the modification time. Setting them
  // outright lets a test make a file older or newer than the cache without sleeping.
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec += offset;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The first list is taken by value, so DEFAULT_SOLIDS itself is never changed.
std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(DefaultRc, TextHasTheStatedShape) {
  std::string text;
  int lines = 0, begins = 0, ends = 0;
  for (const char* line : DefaultRC) {
    ASSERT_NE(line, nullptr);
    // The added 1 counts the newline that follows the line in a file. The parser leaves out a line
    // that does not fit one piece, so a longer line here would silently drop an entry.
    EXPECT_LT(strlen(line) + 1, static_cast<size_t>(RC_PIECE)) << line;  // one piece per line
    EXPECT_EQ(strchr(line, '\n'), nullptr);
    text += line;
    text += '\n';
    lines++;
    begins += strcmp(line, "pattern BeginData") == 0;
    ends += strcmp(line, "EndData") == 0;
  }
  // These exact counts describe the built-in text as it stands, so a deliberate change to the
  // palette has to change them too.
  EXPECT_EQ(lines, 4286);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4286);
  EXPECT_EQ(std::string(DefaultRC[0]), "reset");
  // Each BeginData needs its EndData. The 41 blocks are the same 41 patterns that
  // NoRcFilesGiveTheDefaultPalette expects.
  EXPECT_EQ(begins, 41);
  EXPECT_EQ(ends, 41);
  EXPECT_EQ(text.find("brush"), std::string::npos);
  EXPECT_GT(text.size(), 150000u);
  EXPECT_LT(text.size(), 220000u);
}

TEST(DefaultRc, GeneratedSourceIsUpToDate) {
  std::string script = std::string(DORV_SOURCE_DIR) + "/scripts/gen-default-rc";
  std::string source = std::string(DORV_SOURCE_DIR) + "/src/rc/DefaultRcText.cc";
  // Probes for the interpreter first, so that a machine without Python gets its own message
  // instead of a report of stale source.
  if (system("python3 -c pass >/dev/null 2>&1") != 0) FAIL() << "no python3";
  // The single quotes keep a source directory with blanks in its name as one argument.
  std::string command = "python3 '" + script + "' --check '" + source + "'";
  EXPECT_EQ(system(command.c_str()), 0) << "run scripts/gen-default-rc";
}

TEST_F(RcWorld, NoRcFilesGiveTheDefaultPalette) {
  RcContents* rc = RcCurrent();
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(SolidNames(rc), DEFAULT_SOLIDS);
  EXPECT_EQ(rc->brushCount, 0);
  ASSERT_EQ(rc->patternCount, 41);
  // Width and height of each pattern, in the order of the built-in text.
  const int sizes[41][2] = {{4, 4},   {2, 2},   {4, 4},   {4, 6},   {2, 2},   {8, 8},   {8, 8},
                            {18, 6},  {2, 3},   {8, 8},   {2, 3},   {22, 12}, {11, 11}, {16, 16},
                            {8, 16},  {8, 16},  {99, 1},  {24, 1},  {12, 1},  {15, 1},  {7, 1},
                            {128, 1}, {128, 1}, {128, 4}, {128, 1}, {128, 1}, {122, 1}, {32, 32},
                            {1, 128}, {1, 122}, {1, 127}, {1, 103}, {1, 128}, {1, 121}, {1, 111},
                            {1, 80},  {1, 128}, {1, 128}, {24, 24}, {80, 66}, {84, 84}};
  int twoColour = 0;
  for (int i = 0; i < 41; i++) {
    const RasterImage* p = rc->patternImages[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(p->width, sizes[i][0]);
    EXPECT_EQ(p->height, sizes[i][1]);
    // Collects the distinct colours of one pattern. A set drops repeats, so its size is the number
    // of colours really used.
    std::set<std::vector<int>> colours;
    for (int y = 0; y < p->height; y++)
      for (int x = 0; x < p->width; x++) {
        const unsigned char* c = ImagePixelColor(p, x, y);
        colours.insert({c[0], c[1], c[2]});
      }
    // A pattern is either exactly this black and near-white pair or has at least three colours. A
    // plain one-colour piece, or a pair with other values, fails. With 25 two-colour pieces, 16 of
    // the 41 are left for the other branch.
    if (colours == std::set<std::vector<int>>{{0, 0, 0}, {248, 252, 248}})
      twoColour++;
    else
      EXPECT_GT(colours.size(), 2u) << "colour pieces have more than two colours";
  }
  EXPECT_EQ(twoColour, 25);
  // TMPDIR points at tmp_, so a temporary file that outlives the call would show up here.
  EXPECT_TRUE(rctest::FilesIn(tmp_).empty()) << "temporary file left behind";
}

TEST_F(RcWorld, CacheIsKeptWhileNothingChanges) {
  RcContents* first = RcCurrent();
  first->solidMarks = XtCalloc(first->solidCount, 1);  // what the pot rack does
  // Comparing the pointers shows that the record was not rebuilt, and that marks hung on it by a
  // caller do not prevent its reuse.
  EXPECT_EQ(RcCurrent(), first);
  EXPECT_EQ(RcCurrent(), first);
}

TEST_F(RcWorld, LocalFileWithResetReplacesTheDefault) {
  WriteText(".Dorvrc", "reset\nsolid red\n");
  RcContents* rc = RcCurrent();
  EXPECT_EQ(SolidNames(rc), std::vector<std::string>{"red"});
  // The reset takes away the 41 built-in patterns as well as the solids.
  EXPECT_EQ(rc->patternCount, 0);
}

TEST_F(RcWorld, OnlyResetGivesTheEightFallbackColours) {
  WriteText(".Dorvrc", "reset\n");
  RcContents* rc = RcCurrent();
  EXPECT_EQ(SolidNames(rc), FALLBACK);
  EXPECT_EQ(rc->patternCount, 0);
  EXPECT_EQ(SolidNames(RcCurrent()), FALLBACK);  // not appended twice from the cache
}

TEST_F(RcWorld, UserFilesAddToTheDefaultInOrder) {
  WriteText(home_ + "/.Dorvrc", "solid orange\n");
  WriteText(".Dorvrc", "solid red\npattern BeginData\nP1\n1 1\n1\nEndData\n");
  RcContents* rc = RcCurrent();
  // The sources are read in a fixed order: built-in text, home file, local file. The inline 1 by 1
  // picture comes after the 41 built-in patterns and makes 42.
  EXPECT_EQ(SolidNames(rc), With(DEFAULT_SOLIDS, {"orange", "red"}));
  EXPECT_EQ(rc->patternCount, 42);
}

TEST_F(RcWorld, HomeResetThenLocalFile) {
  WriteText(home_ + "/.Dorvrc", "reset\nsolid blue\n");
  WriteText(".Dorvrc", "solid red\n");
  // A reset only drops what was read before it. The built-in entries go, while the local file,
  // read later, still adds its red.
  EXPECT_EQ(SolidNames(RcCurrent()), (std::vector<std::string>{"blue", "red"}));
}

TEST_F(RcWorld, StartedInTheHomeDirectoryReadsItsFileOnce) {
  WriteText(home_ + "/.Dorvrc", "reset\nsolid blue\n");
  std::filesystem::current_path(home_);
  EXPECT_EQ(SolidNames(RcCurrent()), std::vector<std::string>{"blue"});
}

TEST_F(RcWorld, ChangedOrVanishedFilesRebuild) {
  // Builds the cache while neither rc file exists, so the next step tests that a file's appearance
  // alone forces a rebuild.
  EXPECT_EQ(RcCurrent()->solidCount, 19);
  WriteText(".Dorvrc", "reset\nsolid red\n");  // appears
  EXPECT_EQ(SolidNames(RcCurrent()), std::vector<std::string>{"red"});
  WriteText(".Dorvrc", "reset\nsolid green\n");
  // The rewrite may fall within the same clock tick as the build of the cache, so the time is
  // moved ahead to make it clearly newer.
  Touch(".Dorvrc", 5);  // newer than the cache
  EXPECT_EQ(SolidNames(RcCurrent()), std::vector<std::string>{"green"});
  WriteText(".Dorvrc", "reset\nsolid blue\n");
  Touch(".Dorvrc", -3600);  // not newer: the cache stands
  // The text now says blue, but a file dated an hour ago does not count as changed, so the green
  // of the cached record stays.
  EXPECT_EQ(SolidNames(RcCurrent()), std::vector<std::string>{"green"});
  unlink(".Dorvrc");  // disappears
  // Green must go together with the file it came from, although no remaining file has a newer
  // time.
  EXPECT_EQ(SolidNames(RcCurrent()), DEFAULT_SOLIDS);
  WriteText(home_ + "/.Dorvrc", "reset\nsolid cyan\n");  // home file appears
  EXPECT_EQ(SolidNames(RcCurrent()), std::vector<std::string>{"cyan"});
  WriteText(home_ + "/.Dorvrc", "reset\nsolid white\n");
  Touch(home_ + "/.Dorvrc", 10);
  EXPECT_EQ(SolidNames(RcCurrent()), std::vector<std::string>{"white"});
  EXPECT_TRUE(rctest::FilesIn(tmp_).empty());
}

TEST_F(RcWorld, RcFileSettingReadsThatFileAlone) {
  std::string path = root_ + "/palette.rc";
  WriteText(path, "solid red\n");
  WriteText(".Dorvrc", "solid blue\n");
  WriteText(home_ + "/.Dorvrc", "solid green\n");
  // The setting keeps a bare pointer into path, so the string must outlive the RcCurrent calls
  // below. TearDown puts the old pointer back.
  appSettings.rcFile = const_cast<char*>(path.c_str());
  RcContents* rc = RcCurrent();
  // The file has no reset, yet neither the built-in solids nor blue and green appear: the setting
  // replaces all the usual sources.
  EXPECT_EQ(SolidNames(rc), std::vector<std::string>{"red"});
  EXPECT_EQ(rc->patternCount, 0);
  EXPECT_EQ(RcCurrent(), rc);
  WriteText(path, "solid magenta\n");
  Touch(path, 5);
  EXPECT_EQ(SolidNames(RcCurrent()), std::vector<std::string>{"magenta"});
  WriteText(path, "");
  Touch(path, 10);
  // An empty file still counts as read, so the fallback colours appear and not the built-in
  // palette.
  EXPECT_EQ(SolidNames(RcCurrent()), FALLBACK);
}

TEST_F(RcWorld, MissingRcFileFallsBackToTheDefaultSources) {
  std::string path = root_ + "/missing.rc";
  appSettings.rcFile = const_cast<char*>(path.c_str());
  WriteText(".Dorvrc", "solid blue\n");
  EXPECT_EQ(SolidNames(RcCurrent()), With(DEFAULT_SOLIDS, {"blue"}));
  EXPECT_EQ(SolidNames(RcCurrent()), With(DEFAULT_SOLIDS, {"blue"}));  // rebuilt each time
  // The file turns up with an old time: it is read even so, because the
  // cache was not built from it.
  WriteText(path, "reset\nsolid red\n");
  // Ten hours back, so a check that only looks for newer files would miss it.
  Touch(path, -36000);
  EXPECT_EQ(SolidNames(RcCurrent()), std::vector<std::string>{"red"});
  unlink(path.c_str());
  // When the named file goes again, the usual sources return, and nothing from it may linger in
  // the cache.
  EXPECT_EQ(SolidNames(RcCurrent()), With(DEFAULT_SOLIDS, {"blue"}));
}

TEST_F(RcWorld, UnusableTmpdirLeavesTheDefaultTextOut) {
  // The built-in text reaches the parser through a temporary file. With no directory to put it in,
  // that source drops out and only the local file counts, which is why red stands alone without a
  // reset.
  setenv("TMPDIR", (root_ + "/missing").c_str(), 1);
  WriteText(".Dorvrc", "solid red\n");
  RcContents* rc = RcCurrent();
  EXPECT_EQ(SolidNames(rc), std::vector<std::string>{"red"});
  EXPECT_EQ(TempFileDepth(), 0);
}
