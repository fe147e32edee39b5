// The format table: lookups, name lists, "Best Guess" recognition and the
// error text; and that a failing write never destroys the file on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "FormatTestUtil.h"
#include "formats/Format.h"
#include "formats/GifRead.h"
#include "formats/GifWrite.h"
#include "formats/Ppm.h"

using namespace fmttest;

namespace {

// Pins down the behaviour that callers of the format table rely on: row order, name lookup,
// defaults, content recognition and one shared error message. Lookups empty that message, while
// the last detected name outlives a later failure. The final tests write over an existing file,
// with and without a forced failure, and check its content or type and its permissions.
TEST(FormatTable, RowsInProbingOrder) {
  // Rows of formats that are not built in are absent; the rest keep order.
  std::vector<std::string> names;
  for (int i = 0; i < FormatTableSize(); i++) names.push_back(FormatTableRow(i)->name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Best Guess", "GIF Format", "JPEG Format", "PNG Format",
                                      "PNG (interlaced)", "PPM Format", "PS Format", "TIFF Format",
                                      "XBM Format", "XPM Format", "XWD Format"}));
  // The size is itself the first index past the end, so both sides of the range are tested.
  EXPECT_EQ(FormatTableRow(FormatTableSize()), nullptr);
  EXPECT_EQ(FormatTableRow(-1), nullptr);
}

TEST(FormatTable, LookupByName) {
  // Case is ignored but the whole name must match: "gif format" finds row 1, while "GIF" alone
  // finds nothing.
  EXPECT_EQ(FormatFindByName("gif format"), FormatTableRow(1));
  EXPECT_EQ(FormatFindByName("GIF"), nullptr);
  EXPECT_EQ(FormatFindByName(nullptr), nullptr);
  EXPECT_STREQ(FormatName(FormatFindByName("ppm FORMAT")), "PPM Format");
  EXPECT_EQ(FormatName(nullptr), nullptr);
}

TEST(FormatTable, DefaultsForNoRow) {
  EXPECT_EQ(FormatWriter(nullptr), &GifFileWrite);
  EXPECT_EQ(FormatReader(nullptr), &FormatBestGuessRead);
  // A missing row falls back to GIF, but the "Best Guess" row has no writer at all, so callers
  // must be ready for null.
  EXPECT_EQ(FormatWriter(FormatFindByName("Best Guess")), nullptr);
  EXPECT_EQ(FormatReader(FormatFindByName("PPM Format")), &PnmFileRead);
}

TEST(FormatTable, NameListsAreBuiltOnce) {
  const char* const* r = FormatReaderNames();
  // Equal pointers show that the second call hands out the same list, so a caller may keep it.
  EXPECT_EQ(FormatReaderNames(), r);
  std::vector<std::string> readers, writers;
  for (; *r; r++) readers.push_back(*r);
  for (const char* const* w = FormatWriterNames(); *w; w++) writers.push_back(*w);
  // Of the eleven rows, "PNG (interlaced)" and "PS Format" can only be written and "Best Guess"
  // can only be read, which leaves nine readers and ten writers.
  EXPECT_EQ(readers, (std::vector<std::string>{"Best Guess", "GIF Format", "JPEG Format",
                                               "PNG Format", "PPM Format", "TIFF Format",
                                               "XBM Format", "XPM Format", "XWD Format"}));
  EXPECT_EQ(writers,
            (std::vector<std::string>{"GIF Format", "JPEG Format", "PNG Format", "PNG (interlaced)",
                                      "PPM Format", "PS Format", "TIFF Format", "XBM Format",
                                      "XPM Format", "XWD Format"}));
  EXPECT_EQ(FormatWriterNames(), FormatWriterNames());
}

class BestGuess : public ::testing::Test {
 protected:
  // Goes through the lookup, so each guess starts with an empty error message.
  RasterImage* Guess(const std::string& path) { return FormatReader(nullptr)(path.c_str()); }
  ScratchDir dir;
};

TEST_F(BestGuess, ContentDecidesNotTheName) {
  RasterImage* im = MakeImage(Kind::SmallMap, 6, 4);
  std::string path = dir.file("looks-like.ppm");
  ASSERT_EQ(WriteWith(GifFileWrite, path, im), 0);
  RasterImage* back = Guess(path);
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_STREQ(FormatLastDetected(), "GIF Format");
  ImageRelease(back);
  path = dir.file("looks-like.gif");
  ASSERT_EQ(WriteWith(PnmFileWrite, path, im), 0);
  back = FileReadBestGuess(path.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_STREQ(FormatLastDetected(), "PPM Format");
  ImageRelease(back);
  ImageRelease(im);
}

TEST_F(BestGuess, EmptyFileIsUnknown) {
  WriteText(dir.file("empty"), "");
  EXPECT_EQ(Guess(dir.file("empty")), nullptr);
  EXPECT_STREQ(FormatGetError(), "Unknown image format");
  WriteText(dir.file("text"), "hello, world\n");
  EXPECT_EQ(Guess(dir.file("text")), nullptr);
  EXPECT_STREQ(FormatGetError(), "Unknown image format");
}

TEST_F(BestGuess, MissingFileGivesTheSystemMessage) {
  EXPECT_EQ(Guess(dir.file("nothing-here")), nullptr);
  EXPECT_STREQ(FormatGetError(), strerror(ENOENT));
}

TEST_F(BestGuess, FifoAndDirectoryAreRefusedWithoutBlocking) {
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Guess(fifo), nullptr);
  EXPECT_STREQ(FormatGetError(), "not a regular file");
  // The GIF functions are also called directly, as they must refuse a fifo without help from the
  // guessing code. A plain open for reading would wait for a writer and hang the test.
  EXPECT_EQ(GifFileTest(fifo.c_str()), 0);
  EXPECT_EQ(GifFileRead(fifo.c_str()), nullptr);
  EXPECT_EQ(Guess(dir.path()), nullptr);
  EXPECT_STREQ(FormatGetError(), strerror(EISDIR));
  EXPECT_EQ(Guess("/dev/null"), nullptr);
  EXPECT_STREQ(FormatGetError(), "not a regular file");
}

TEST_F(BestGuess, MatchedReaderFailureIsFinal) {
  // Claimed by the GIF tester, then refused by the GIF reader.
  WriteText(dir.file("broken"), "GIF89a;");
  // The six signature bytes satisfy the tester, but one byte follows where the screen descriptor
  // needs seven. The reader's own message must survive, not be replaced by "Unknown image format".
  EXPECT_EQ(Guess(dir.file("broken")), nullptr);
  EXPECT_STREQ(FormatGetError(), "failed to read screen descriptor");
  EXPECT_STREQ(FormatLastDetected(), "GIF Format");
  // An unknown file afterwards keeps the last detected name.
  WriteText(dir.file("junk"), "junk");
  EXPECT_EQ(Guess(dir.file("junk")), nullptr);
  EXPECT_STREQ(FormatLastDetected(), "GIF Format");
}

TEST(FormatError, LookupsEmptyTheMessage) {
  FormatSetError("something %d", 42);
  EXPECT_STREQ(FormatGetError(), "something 42");
  // With no message set, the text of errno is returned instead, so errno must be zero for the
  // empty string to show.
  errno = 0;
  FormatReader(nullptr);
  EXPECT_STREQ(FormatGetError(), "");
  FormatSetError("again");
  FormatWriter(nullptr);
  EXPECT_STREQ(FormatGetError(), "");
  errno = ENOSPC;
  EXPECT_STREQ(FormatGetError(), strerror(ENOSPC));
  errno = 0;
}

// A text that names long paths is kept whole; only one past all bounds
// is cut.
TEST(FormatError, LongTextsAreCutAndNeverFormats) {
  std::string longText(2000, 'x');
  FormatSetError("%s", longText.c_str());
  EXPECT_EQ(FormatGetError(), longText);
  std::string hugeText(100000, 'y');
  FormatSetError("%s: %s", hugeText.c_str(), "why");
  // The text and ": why" come to 100005 characters; 65535 are kept, so the reason at the end is
  // lost.
  EXPECT_EQ(strlen(FormatGetError()), 65535u);
  // The per cent signs arrive as an argument and must come back untouched, which fails if the
  // stored text is ever used as a format again.
  FormatSetError("%s", "100%s %n");
  EXPECT_STREQ(FormatGetError(), "100%s %n");
}

// A write that fails half-way (the file-size limit stops it) must leave the
// target as it was. Runs in a child so the limit touches nothing else.
void ExpectFailedWriteKeepsFile(ImageWriteProc writer, const char* name) {
  ScratchDir dir;
  std::string path = dir.file(name);
  WriteText(path, "precious");
  // An unusual mode, so that a file newly created with common permissions would not match by
  // chance.
  chmod(path.c_str(), 0604);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The default action of SIGXFSZ kills the process. Ignored, it lets the write fail with an
    // error that the writer can report.
    signal(SIGXFSZ, SIG_IGN);
    // The limit is 4096 bytes, while 600 x 600 RGB samples alone take 1,080,000 bytes in a raw
    // PPM.
    struct rlimit lim = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    RasterImage* im = MakeImage(Kind::Rgb, 600, 600);
    im->references++;
    int r = writer(path.c_str(), im);
    // Status 0 needs both the failure result 1 and a message; anything else gives 3. _exit skips
    // the destructors and exit handlers that the child inherited from the test program.
    _exit(r == 1 && FormatGetError()[0] != '\0' ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Fails if a signal ended the child, so a crash is not mistaken for a refused write.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer reported success or no message";
  EXPECT_EQ(ReadBytes(path), Bytes({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  // No temporary file stays behind.
  int entries = 0;
  if (DIR* d = opendir(dir.path().c_str())) {
    while (dirent* e = readdir(d)) entries += e->d_name[0] != '.' || strlen(e->d_name) > 2;
    closedir(d);
  }
  // Only the target may remain. The count leaves out "." and ".." but takes in longer hidden
  // names, so a leftover such as ".tmp1" would make it 2.
  EXPECT_EQ(entries, 1);
}

TEST(FormatSafety, FailedGifWriteKeepsTheFile) {
  ExpectFailedWriteKeepsFile(GifFileWrite, "a.gif");
}
TEST(FormatSafety, FailedPnmWriteKeepsTheFile) {
  ExpectFailedWriteKeepsFile(PnmFileWrite, "a.ppm");
}

TEST(FormatSafety, SuccessfulWriteKeepsPermissions) {
  ScratchDir dir;
  std::string path = dir.file("p.gif");
  WriteText(path, "old");
  chmod(path.c_str(), 0640);
  RasterImage* im = MakeImage(Kind::Grey, 9, 9);
  ASSERT_EQ(WriteWith(GifFileWrite, path, im), 0);
  ImageRelease(im);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The old content was the text "old", so passing the GIF tester shows that the file really was
  // replaced.
  EXPECT_NE(GifFileTest(path.c_str()), 0);
}

}  // namespace
