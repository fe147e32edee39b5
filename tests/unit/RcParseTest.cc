/*
 * Runs the rc parser over small texts and checks which solids, patterns and brushes come out. Most
 * of the grammar sits in one table, whose rows pass through the fixture's Parse and must leave no
 * temporary file behind. The remaining tests cover what a table of counts cannot show: pixel
 * values, the record that a reset replaces, files that must not be opened, disposal, and paths
 * starting with a tilde.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "RcFixture.h"
#include "image/Image.h"
#include "rc/Rc.h"
#include "rc/TempFile.h"

using rctest::RcWorld;
using rctest::SolidNames;

namespace {

// Ends with a newline, so that an EndData appended to it starts a line of its own. The digit 1
// stands for black.
const std::string CHECKER = "P1\n2 2\n1 0\n0 1\n";

// Replaces each occurrence, searching from the start every time. The value must not contain the
// key, or the loop would not end.
std::string Replace(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// One row of the table. The solids are compared with their order and spelling, the pictures only
// by number.
struct ParseCase {
  const char* what;
  std::string text;  // "@DATA@" stands for the test data directory
  std::vector<std::string> solids;
  int patterns;
  int brushes;
};

const std::vector<ParseCase>& ParseCases() {
  // The long rows are measured against RC_PIECE. "solid red" has 9 characters, so RC_PIECE - 10
  // blanks and the newline fill one piece exactly, and one blank more is too many. In the rows
  // about tails, the padding uses up a whole piece, so the keyword after it begins the next piece.
  // The parser must still treat it as the rest of an overlong line, not as a new one.
  static const std::vector<ParseCase> cases = {
      {"empty file", "", {}, 0, 0},
      {"comments at the first character",
       "# solid red\n! solid blue\nsolid green\n",
       {"green"},
       0,
       0},
      {"a hash after a blank is a keyword", " # solid red\n", {}, 0, 0},
      {"keywords in any case",
       "SOLID red\nSolid Blue\nsOLID #00ff00\n",
       {"red", "Blue", "#00ff00"},
       0,
       0},
      {"leading blanks and blank lines", "\n   \n\t solid red\n", {"red"}, 0, 0},
      {"only two words count", "solid red green blue\n", {"red"}, 0, 0},
      {"quoted colour names",
       "solid 'light blue'\nsolid \"dark red\"\n",
       {"light blue", "dark red"},
       0,
       0},
      {"solid without a colour", "solid\nsolid   \n", {}, 0, 0},
      {"unknown keywords", "colour red\nsolids red\nbrushes x\n", {}, 0, 0},
      {"carriage returns", "solid red\r\nsolid blue\r\n", {"red", "blue"}, 0, 0},
      {"last line without a newline", "solid red\nsolid blue", {"red", "blue"}, 0, 0},
      {"reset drops what came before",
       "solid red\npattern BeginData\n" + CHECKER + "EndData\nreset\nsolid blue\n",
       {"blue"},
       0,
       0},
      {"reset in any case", "solid red\nRESET\n", {}, 0, 0},
      {"pattern without a second word", "pattern\nbrush\n", {}, 0, 0},
      {"inline pattern", "pattern BeginData\n" + CHECKER + "EndData\nsolid red\n", {"red"}, 1, 0},
      {"inline brush, keywords in any case", "BRUSH begindata\n" + CHECKER + "EndData\n", {}, 0, 1},
      {"EndDataX ends the data too",
       "pattern BeginData\n" + CHECKER + "EndDataX\nsolid red\n",
       {"red"},
       1,
       0},
      {"inline data running to the end of the file",
       "solid red\npattern BEGINDATA\n" + CHECKER,
       {"red"},
       1,
       0},
      {"unreadable inline data is skipped",
       "pattern BeginData\nnot a picture\nEndData\nsolid red\n",
       {"red"},
       0,
       0},
      {"two inline images",
       "pattern BeginData\n" + CHECKER + "EndData\nbrush BeginData\n" + CHECKER +
           "EndData\npattern BeginData\n" + CHECKER + "EndData\n",
       {},
       2,
       1},
      {"named files", "pattern @DATA@/rc/checker.pbm\nbrush @DATA@/rc/ramp.pgm\n", {}, 1, 1},
      {"quoted file name", "pattern '@DATA@/rc/checker.pbm'\n", {}, 1, 0},
      {"a missing named file is skipped",
       "pattern /nonexistent-dorv/p.ppm\nsolid red\n",
       {"red"},
       0,
       0},
      {"a directory is not a picture", "pattern @DATA@/rc\nsolid red\n", {"red"}, 0, 0},
      {"a line that just fits the piece",
       "solid red" + std::string(RC_PIECE - 10, ' ') + "\n",
       {"red"},
       0,
       0},
      {"a line one byte too long is left out",
       "solid red" + std::string(RC_PIECE - 9, ' ') + "\nsolid blue\n",
       {"blue"},
       0,
       0},
      {"the tail of a long comment is no keyword",
       "#" + std::string(RC_PIECE - 1, 'x') + "solid blue\nsolid red\n",
       {"red"},
       0,
       0},
      {"the tail of a long line is no reset",
       "solid red\n" + std::string(RC_PIECE, ' ') + "reset\n",
       {"red"},
       0,
       0},
      {"the tail of a long data line is no EndData",
       "pattern BeginData\nP1\n#" + std::string(RC_PIECE - 1, 'x') +
           "EndData\n2 2\n1 0\n0 1\nEndData\nsolid red\n",
       {"red"},
       1,
       0},
      {"the tail of a long EndData line is no keyword",
       "pattern BeginData\n" + CHECKER + "EndData" + std::string(RC_PIECE - 7, ' ') +
           "solid blue\nsolid red\n",
       {"red"},
       1,
       0},
  };
  return cases;
}

}  // namespace

TEST_F(RcWorld, ParsesTheGrammar) {
  for (const ParseCase& c : ParseCases()) {
    SCOPED_TRACE(c.what);
    RcContents* rc = Parse(Replace(c.text, "@DATA@", DORV_TEST_DATA));
    // Even an empty file gives a record. Null is kept for files that cannot be read.
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(SolidNames(rc), c.solids);
    EXPECT_EQ(rc->patternCount, c.patterns);
    EXPECT_EQ(rc->brushCount, c.brushes);
    // The parser leaves these two arrays unset. They are filled in later by the users of the
    // record.
    EXPECT_EQ(rc->solidMarks, nullptr);
    EXPECT_EQ(rc->solidPixels, nullptr);
    EXPECT_TRUE(rctest::FilesIn(tmp_).empty()) << "temporary file left behind";
    // Checked after every row, so a temporary file not given back is pinned to the text that
    // caused it.
    EXPECT_EQ(TempFileDepth(), 0);
  }
}

TEST_F(RcWorld, InlineImageKeepsItsPixels) {
  RcContents* rc = Parse(
      "pattern BeginData\nP3\n2 1\n255\n10 20 30 40 50 60\nEndData\n"
      "brush BeginData\n" +
      CHECKER + "EndData\n");
  // Stops the test here if the picture is absent, because the next line indexes the array.
  ASSERT_EQ(rc->patternCount, 1);
  const RasterImage* p = rc->patternImages[0];
  ASSERT_EQ(p->width, 2);
  ASSERT_EQ(p->height, 1);
  // ImagePixelColor points at three bytes, so the pair of pointers covers red, green and blue of
  // one pixel.
  EXPECT_EQ(std::vector<int>(ImagePixelColor(p, 0, 0), ImagePixelColor(p, 0, 0) + 3),
            (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(std::vector<int>(ImagePixelColor(p, 1, 0), ImagePixelColor(p, 1, 0) + 3),
            (std::vector<int>{40, 50, 60}));
  ASSERT_EQ(rc->brushCount, 1);
  const RasterImage* b = rc->brushImages[0];
  EXPECT_TRUE(b->bilevelMap);
  EXPECT_EQ(ImagePixelColor(b, 0, 0)[0], 0);  // 1 is black
  EXPECT_EQ(ImagePixelColor(b, 1, 0)[0], 255);
  // The record holds the only reference, so disposing of the record also frees the picture.
  EXPECT_EQ(b->references, 1);
}

TEST_F(RcWorld, ResetReplacesTheRecordItWasGiven) {
  std::string path = root_ + "/reset.rc";
  rctest::WriteText(path, "reset\nsolid blue\n");
  RcContents* rc = RcCreate();
  RcAddColor(rc, "red");
  RcContents* before = rc;
  // The parser takes the address of the pointer because a reset swaps the record for a new one.
  // Callers must go on with rc and must not touch a pointer kept from before.
  ASSERT_TRUE(RcParseFile(&rc, path.c_str()));
  EXPECT_NE(rc, nullptr);
  EXPECT_EQ(SolidNames(rc), std::vector<std::string>{"blue"});
  (void)before;  // freed by the reset; ASan reports a double free if not
  RcDispose(rc);
}

TEST_F(RcWorld, FilesThatCannotBeReadAreRefused) {
  RcContents* rc = RcCreate();
  EXPECT_FALSE(RcParseFile(&rc, "/nonexistent-dorv/x.rc"));
  EXPECT_FALSE(RcParseFile(&rc, root_.c_str()));  // a directory
  std::string fifo = root_ + "/fifo";
  // Nobody ever writes to this pipe, so an ordinary open for reading would wait for good and hang
  // the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(RcParseFile(&rc, fifo.c_str()));  // must not block waiting for a writer
  // The refused files have left the record usable and empty.
  EXPECT_EQ(rc->solidCount, 0);
  RcDispose(rc);
  EXPECT_EQ(RcLoadFile("/nonexistent-dorv/x.rc"), nullptr);
  EXPECT_EQ(RcLoadFile(fifo.c_str()), nullptr);
}

TEST_F(RcWorld, FifoNamedAsPatternIsNotOpened) {
  std::string fifo = root_ + "/pic.ppm";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The solid after the pipe shows that parsing goes on once the picture has been skipped.
  RcContents* rc = Parse("pattern " + fifo + "\nsolid red\n");
  EXPECT_EQ(rc->patternCount, 0);
  EXPECT_EQ(SolidNames(rc), std::vector<std::string>{"red"});
}

TEST_F(RcWorld, AddAndDispose) {
  RcContents* rc = RcCreate();
  // Each name is a temporary string that dies at the end of its statement, so the record must keep
  // its own copy. The check of c99 below relies on that, and a hundred names also make the list
  // grow.
  for (int i = 0; i < 100; i++) RcAddColor(rc, ("c" + std::to_string(i)).c_str());
  RcAddImage(rc, ImageCreateRgb(2, 2), False);
  RcAddImage(rc, ImageCreateBilevel(3, 3), True);
  // A null image is ignored, so the pattern count below stays at 1. The last argument chooses
  // between brush, True, and pattern, False.
  RcAddImage(rc, nullptr, False);
  EXPECT_EQ(rc->solidCount, 100);
  EXPECT_EQ(std::string(rc->solidNames[99]), "c99");
  EXPECT_EQ(rc->patternCount, 1);
  EXPECT_EQ(rc->brushCount, 1);
  // Stands in for what users of the record attach later. RcDispose has to free these arrays as
  // well.
  rc->solidMarks = XtCalloc(100, 1);
  rc->solidPixels = reinterpret_cast<Pixel*>(XtCalloc(100, sizeof(Pixel)));
  RcDispose(rc);  // ASan checks that everything went
  RcDispose(nullptr);
}

// "~" is the real home directory (from the password database): the
// pattern goes there under a name of its own for the length of the test.
TEST_F(RcWorld, PatternsFromHomePaths) {
  std::string home = HomeDirectory();
  // The process number keeps test runs that share a home directory from using the same file.
  std::string name = "dorv-rc-test-" + std::to_string(getpid()) + ".pbm";
  std::string path = home + "/" + name;
  {
    std::ofstream out(path, std::ios::binary);
    // Flushing inside the check catches a write that fails late, as on a full disk. The block then
    // closes the file before the parser opens it.
    ASSERT_TRUE((out << CHECKER) && out.flush()) << "cannot write " << path;
  }
  // No user has this name, so the tilde cannot be expanded and the path is taken as it stands,
  // relative to the current directory. That is work_, where the file is placed for the brush line
  // to find.
  std::filesystem::create_directory(work_ + "/nosuchuser-dorv");
  rctest::WriteText(work_ + "/nosuchuser-dorv/q.pbm", CHECKER);
  RcContents* rc = Parse("pattern ~/" + name + "\nbrush ~nosuchuser-dorv/q.pbm\npattern ~/" + name +
                         ".missing\n");
  // Removed before the checks, since this file lies outside the directory that the fixture cleans
  // up.
  unlink(path.c_str());
  // Two pattern lines were given, but the one ending in .missing names no file and is skipped.
  EXPECT_EQ(rc->patternCount, 1);
  EXPECT_EQ(rc->brushCount, 1);
}
