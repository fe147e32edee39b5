/*
 * Drives SafeFile through its three outcomes: a committed write, an abandoned one and one that
 * cannot start. New content goes to out.file() and reaches the target path at commit(); leaving
 * the scope without it keeps the old file. The tests that write use a fresh directory, which must
 * be empty again for rmdir to work.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "XServer.h"
#include "app/SafeFile.h"

namespace {

std::string TempDir() {
  // mkdtemp fills in the Xs in place, so the template has to be a writable array.
  char tmpl[] = "/tmp/safefileXXXXXX";
  return mkdtemp(tmpl);
}

}  // namespace

TEST(SafeFile, CommitReplacesAndKeepsPermissions) {
  std::string dir = TempDir();
  std::string path = dir + "/pic.ppm";
  FILE* f = fopen(path.c_str(), "w");
  fputs("old", f);
  fclose(f);
  chmod(path.c_str(), 0640);
  {
    SafeFile out(path.c_str());
    ASSERT_TRUE(out.ok());
    fputs("new content", out.file());
    EXPECT_EQ(dorvtest::ReadFile(path), "old");  // untouched until commit
    ASSERT_TRUE(out.commit());
  }
  EXPECT_EQ(dorvtest::ReadFile(path), "new content");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST(SafeFile, AbandonedWriteLeavesOriginalAndNoTemporary) {
  std::string dir = TempDir();
  std::string path = dir + "/keep.gif";
  FILE* f = fopen(path.c_str(), "w");
  fputs("precious", f);
  fclose(f);
  {
    SafeFile out(path.c_str());
    fputs("half", out.file());
  }
  EXPECT_EQ(dorvtest::ReadFile(path), "precious");
  unlink(path.c_str());
  // rmdir refuses a directory that still has entries, so success shows the temporary is gone.
  EXPECT_EQ(rmdir(dir.c_str()), 0) << "temporary file left behind";
}

TEST(SafeFile, MissingDirectoryFailsTheCommit) {
  SafeFile out("/nonexistent-dir/x.png");
  EXPECT_FALSE(out.ok());
  EXPECT_FALSE(out.commit());
  EXPECT_NE(out.error(), 0);
}
