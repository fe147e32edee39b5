/*
 * The tests check two things: a stack of temporary files kept under TMPDIR, and the lookup of home
 * directories. TempFileCreate opens a private file and pushes an entry, and TempFileDiscard pops
 * the newest entry and removes its file. Every create adds to the depth, even one that fails, so
 * each needs its own discard. The Parse cases follow the same stack through an inline pattern and
 * expect no file left over.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "RcFixture.h"
#include "rc/Rc.h"
#include "rc/RcCurrent.h"
#include "rc/TempFile.h"

using rctest::RcWorld;

TEST_F(RcWorld, TempFileLivesUnderTmpdirUntilDiscarded) {
  char* name = nullptr;
  FILE* f = TempFileCreate(&name);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(name, nullptr);
  std::string path = name;
  EXPECT_EQ(path.rfind(tmp_ + "/DorvX", 0), 0u) << path;
  // The name is the directory, the fixed "/DorvX" and a unique tail of six characters, twelve
  // characters beyond tmp_.
  EXPECT_EQ(path.size(), tmp_.size() + strlen("/DorvXXXXXXX"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_GE(fputs("data", f), 0);
  fclose(f);
  EXPECT_EQ(TempFileDepth(), 1);
  TempFileDiscard();
  EXPECT_EQ(TempFileDepth(), 0);
  EXPECT_NE(stat(path.c_str(), &st), 0);
  TempFileDiscard();  // an empty stack is left alone
  EXPECT_EQ(TempFileDepth(), 0);
}

TEST_F(RcWorld, TempFilesAreUniqueAndStacked) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; i++) {
    char* name = nullptr;
    FILE* f = TempFileCreate(&name);
    if (i < 10) {
      ASSERT_NE(f, nullptr);
      names.push_back(name);
      fclose(f);
    } else {
      EXPECT_EQ(f, nullptr);  // the stack holds ten names
      EXPECT_EQ(name, nullptr);
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(rctest::FilesIn(tmp_).size(), 10u);
  // The two refused creates count as well: ten files exist but the depth is 12, so it takes twelve
  // discards to get back to zero.
  EXPECT_EQ(TempFileDepth(), 12);
  for (int i = 0; i < 12; i++) TempFileDiscard();
  EXPECT_TRUE(rctest::FilesIn(tmp_).empty());
}

TEST_F(RcWorld, TmpdirUnsetOrEmptyMeansSlashTmp) {
  for (bool empty : {false, true}) {
    if (empty)
      setenv("TMPDIR", "", 1);
    else
      unsetenv("TMPDIR");
    char* name = nullptr;
    FILE* f = TempFileCreate(&name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(name).rfind("/tmp/DorvX", 0), 0u) << name;
    fclose(f);
    // The path is copied while the entry is still on the stack, so the later stat does not depend
    // on how long name stays valid.
    std::string path = name;
    TempFileDiscard();
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);
  }
}

TEST_F(RcWorld, UnusableTmpdirLeavesTheInlineImageOut) {
  setenv("TMPDIR", (root_ + "/missing").c_str(), 1);
  // Starting from a non-null pointer shows that a failed create clears name itself.
  char* name = reinterpret_cast<char*>(1);
  EXPECT_EQ(TempFileCreate(&name), nullptr);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(TempFileDepth(), 1);  // paired with the discard all the same
  TempFileDiscard();
  RcContents* rc = Parse("pattern BeginData\nP1\n1 1\n1\nEndData\nsolid red\n");
  EXPECT_EQ(rc->patternCount, 0);
  EXPECT_EQ(rctest::SolidNames(rc), std::vector<std::string>{"red"});
  EXPECT_EQ(TempFileDepth(), 0);
}

TEST_F(RcWorld, LongTmpdirPathIsNotCut) {
  std::string dir = tmp_;
  // Each pass adds 101 characters, and mkdir makes just one level, so every level is created
  // before the next is appended.
  while (dir.size() < 1500) {
    dir += "/" + std::string(100, 'd');
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  }
  setenv("TMPDIR", dir.c_str(), 1);
  char* name = nullptr;
  FILE* f = TempFileCreate(&name);
  ASSERT_NE(f, nullptr);
  // The unique tail is taken from the result itself, so this compares everything up to and
  // including "/DorvX" with the full long directory.
  EXPECT_EQ(std::string(name), dir + "/DorvX" + std::string(name).substr(dir.size() + 6));
  fclose(f);
  EXPECT_EQ(rctest::FilesIn(dir).size(), 1u);
  TempFileDiscard();
  EXPECT_TRUE(rctest::FilesIn(dir).empty());
  RcContents* rc = Parse("pattern BeginData\nP1\n1 1\n1\nEndData\n");
  EXPECT_EQ(rc->patternCount, 1);
  EXPECT_TRUE(rctest::FilesIn(dir).empty());
}

TEST_F(RcWorld, ExpandsHomePaths) {
  struct passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  std::string home = pw->pw_dir;
  // The tilde becomes the home directory plus a slash and the rest keeps its own slash, hence the
  // double one.
  EXPECT_EQ(std::string(PathExpandHome("~/x.ppm")), home + "//x.ppm");
  EXPECT_EQ(std::string(PathExpandHome("~")), home + "/");
  EXPECT_EQ(std::string(PathExpandHome("~/")), home + "//");
  // An unknown user loses the tilde and nothing else changes.
  EXPECT_EQ(std::string(PathExpandHome("~nosuchuser-dorv/p.ppm")), "nosuchuser-dorv/p.ppm");
  EXPECT_EQ(std::string(PathExpandHome("~nosuchuser-dorv")), "nosuchuser-dorv");
  const char* plain = "dir/~x";
  // This compares addresses: a path without a leading tilde comes back as the same pointer, not as
  // a copy.
  EXPECT_EQ(PathExpandHome(plain), plain);
  EXPECT_EQ(PathExpandHome(nullptr), nullptr);
  std::string longRest = "~/" + std::string(3000, 'a');
  EXPECT_EQ(std::string(PathExpandHome(longRest.c_str())), home + "//" + std::string(3000, 'a'));
  std::string me = std::string("~") + pw->pw_name + "/y";
  EXPECT_EQ(std::string(PathExpandHome(me.c_str())), home + "//y");
}

// $HOME is never read: the home directory comes from the password database,
// with or without the variable.
TEST_F(RcWorld, HomeComesFromThePasswordDatabaseOnly) {
  struct passwd* pw = getpwuid(getuid());
  std::string expected = pw && pw->pw_dir ? pw->pw_dir : "";
  EXPECT_EQ(std::string(HomeDirectory()), expected);
  unsetenv("HOME");
  EXPECT_EQ(std::string(HomeDirectory()), expected);
}

TEST_F(RcWorld, TheCacheReadsNoRcFileFromHOME) {
  // Stops the test before it writes into the real home directory; if the two were the same, the
  // check below would also prove nothing.
  ASSERT_NE(std::filesystem::canonical(decoy_), std::filesystem::canonical(HomeDirectory()));
  rctest::WriteText(decoy_ + "/.Dorvrc", "reset\nsolid #123456\n");
  RcUseHomeDirectory(nullptr);
  RcContents* rc = RcCurrent();
  for (const std::string& name : rctest::SolidNames(rc)) EXPECT_NE(name, "#123456");
}
