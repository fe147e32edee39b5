// The file browser's path and listing rules, without a display.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FormatTestUtil.h"
#include "dialogs/FileBrowser.h"

using namespace fmttest;

namespace {

// Checks how the browser turns a typed name into an absolute path, shortens a path for its label,
// and lists and sorts a directory. The path tests go through Canon, which folds a failed lookup
// into a marker text; no absolute path can equal it, since those start with a slash. The listing
// tests fill a scratch directory first and then compare the entries, their order and the two
// counts.
std::string Canon(const char* cwd, const char* name) {
  std::string out;
  if (!FileBrowserCanonicalize(cwd, name, &out)) return "<unknown user>";
  return out;
}

// Names are resolved as text; nothing here creates /x. In "a//b/./c/../d" the empty part and the
// dot vanish and ".." takes back c, leaving /x/a/b/d. ".." at the root stays there, and a name
// with a leading slash ignores cwd.
TEST(FileBrowserPath, Components) {
  struct {
    const char* cwd;
    const char* name;
    const char* want;
  } cases[] = {
      {"/x", "a//b/./c/../d", "/x/a/b/d"},
      {"/x", "/../..", "/"},
      {"/x", "../../..", "/"},
      {"/x/y", "..", "/x"},
      {"/x", "/", "/"},
      {"/x", "dir/", "/x/dir"},
      {"/x", "./f.gif", "/x/f.gif"},
      {"/", "f", "/f"},
      {"/x", "/a/./b//", "/a/b"},
      {"/x", ".hidden", "/x/.hidden"},
  };
  for (auto& c : cases) EXPECT_EQ(Canon(c.cwd, c.name), c.want) << c.cwd << " + " << c.name;
}

TEST(FileBrowserPath, TildeNames) {
  const struct passwd* me = getpwuid(getuid());
  ASSERT_NE(me, nullptr);
  // Copied at once, because a later passwd lookup may overwrite the record getpwuid returned.
  std::string home = me->pw_dir;
  if (home.size() > 1 && home.back() == '/') home.pop_back();
  EXPECT_EQ(Canon("/x", "~"), home);
  EXPECT_EQ(Canon("/x", "~/"), home);
  // With a home of "/", plain joining would expect "//pic.gif".
  EXPECT_EQ(Canon("/x", "~//pic.gif"), (home == "/" ? "" : home) + "/pic.gif");
  const struct passwd* root = getpwnam("root");
  if (root) {
    std::string rootHome = root->pw_dir;
    EXPECT_EQ(Canon("/x", "~root/a/.."), rootHome);
  }
  EXPECT_EQ(Canon("/x", "~no-such-user-of-dorv"), "<unknown user>");
  // A very long user name is looked up, not cut into a fixed buffer.
  std::string longName = "~" + std::string(500, 'u') + "/x";
  EXPECT_EQ(Canon("/x", longName.c_str()), "<unknown user>");
}

TEST(FileBrowserPath, LongNamesAreNotCut) {
  std::string deep = "/";
  // 300 parts of 9 characters after the first slash make 2701; the result loses just the trailing
  // slash.
  for (int i = 0; i < 300; i++) deep += "abcdefgh/";
  EXPECT_EQ(Canon("/x", deep.c_str()), deep.substr(0, deep.size() - 1));
}

// A cut at a slash is preferred even if more would fit: with room for 17, ".../ann/pictures" takes
// 16, though one more letter would fit. The last name itself is cut only when it doesn't fit with
// its slash, as at 11.
TEST(FileBrowserPath, LabelShowsTheEndOfALongPath) {
  struct Case {
    const char* path;
    size_t room;  // characters that fit
    const char* shown;
  };
  const Case cases[] = {
      {"/home/ann/pictures", 18, "/home/ann/pictures"},
      {"/home/ann/pictures", 17, ".../ann/pictures"},
      {"/home/ann/pictures", 12, ".../pictures"},
      {"/home/ann/pictures", 11, "...pictures"},
      {"/home/ann/pictures", 6, "...res"},
      {"/home/ann/pictures", 3, "..."},
      {"/a/b/c", 2, "..."},  // less room than the dots: the dots alone
      {"/", 1, "/"},
  };
  for (const Case& c : cases) {
    // The function learns the room only by asking this predicate about candidate texts.
    auto fits = [&](const std::string& text) { return text.size() <= c.room; };
    EXPECT_EQ(FileBrowserPathTail(c.path, fits), c.shown) << c.path << " in " << c.room;
  }
}

TEST(FileBrowserList, OrderAndCounts) {
  ScratchDir dir;
  WriteText(dir.file("b.txt"), "b");
  WriteText(dir.file("a.txt"), "a");
  ASSERT_EQ(mkdir(dir.file("A").c_str(), 0700), 0);
  // A dangling link: it is listed, but counted neither as a directory nor as a file.
  ASSERT_EQ(symlink("nowhere", dir.file("z").c_str()), 0);
  std::vector<std::string> entries;
  int dirs = -1, files = -1;
  ASSERT_TRUE(FileBrowserListDirectory(dir.path().c_str(), &entries, &dirs, &files));
  // The entry for going up comes first, then directories with a slash added, then the rest; the
  // counts leave out the first entry.
  EXPECT_EQ(entries,
            (std::vector<std::string>{FILE_BROWSER_UP_ENTRY, "A/", "a.txt", "b.txt", "z"}));
  EXPECT_EQ(dirs, 1);
  EXPECT_EQ(files, 2);
  rmdir(dir.file("A").c_str());
  EXPECT_FALSE(FileBrowserListDirectory(dir.file("a.txt").c_str(), &entries, &dirs, &files));
  EXPECT_FALSE(FileBrowserListDirectory(dir.file("none").c_str(), &entries, &dirs, &files));
}

// What a killed save left beside its target is not the user's file; dot
// files that only look alike are.
TEST(FileBrowserList, LeavesOutTheTemporaryFilesOfSaves) {
  ScratchDir dir;
  // The first two dot names with ".dorv-" end in exactly six characters and are left out. "short"
  // has five, "toolong1" eight, and ".dorv-abcdef" has no target name before the mark, so these
  // stay: five of seven files.
  for (const char* name : {"a.ppm", ".a.ppm.dorv-Xy12Z9", ".My Pic.png.dorv-000000", ".profile",
                           ".a.ppm.dorv-short", ".a.ppm.dorv-toolong1", ".dorv-abcdef"})
    WriteText(dir.file(name), "x");
  std::vector<std::string> entries;
  int dirs = 0, files = 0;
  ASSERT_TRUE(FileBrowserListDirectory(dir.path().c_str(), &entries, &dirs, &files));
  EXPECT_EQ(entries, (std::vector<std::string>{FILE_BROWSER_UP_ENTRY, ".a.ppm.dorv-short",
                                               ".a.ppm.dorv-toolong1", ".dorv-abcdef", ".profile",
                                               "a.ppm"}));
  EXPECT_EQ(files, 5);
}

TEST(FileBrowserList, CompareNamesForQsort) {
  const char* names[] = {"b", "../ (Go up 1 directory level)", "z/", "a", "B/"};
  // qsort passes the addresses of the array slots, so the comparator receives pointers to the
  // string pointers. The trailing slash marks a directory, which puts "z/" before "a".
  qsort(names, 5, sizeof names[0], FileBrowserCompareNames);
  EXPECT_STREQ(names[0], "../ (Go up 1 directory level)");
  EXPECT_STREQ(names[1], "B/");
  EXPECT_STREQ(names[2], "z/");
  EXPECT_STREQ(names[3], "a");
  EXPECT_STREQ(names[4], "b");
}

}  // namespace
