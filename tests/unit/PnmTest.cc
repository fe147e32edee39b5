// Portable-anymap routines and the "PPM Format" row: exact bytes of the
// writers, the readers' scaling, and every malformed file's message.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>

#include "FormatTestUtil.h"
#include "formats/Format.h"
#include "formats/Pnm.h"
#include "formats/Ppm.h"

using namespace fmttest;

namespace {

// Writes one row through the routines and returns the bytes.
std::string WriteRow(int format, int plain, const std::vector<unsigned char>& pixels) {
  char* buf = nullptr;
  size_t len = 0;
  // The stream allocates the buffer and sets buf and len when it is flushed or closed. They are
  // therefore read after fclose, and the buffer is freed here.
  FILE* f = open_memstream(&buf, &len);
  // The row is copied because the writer is given a pointer to non-const data. Three bytes make a
  // pixel in every format, hence the division by 3 below.
  std::vector<unsigned char> row = pixels;
  PnmSetProgramName("test");
  EXPECT_EQ(PnmWriteRow(f, row.data(), static_cast<int>(pixels.size()) / 3, 255, format, plain), 0);
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

// The grey and bit writers take a pixel's value from its third byte. The other two stay 0, so a
// writer that looked at the wrong byte would show in the output.
std::vector<unsigned char> GreyRow(int n, int value) {
  std::vector<unsigned char> v;
  for (int i = 0; i < n; i++) v.insert(v.end(), {0, 0, static_cast<unsigned char>(value)});
  return v;
}

TEST(PnmWrite, PlainGreyWrapsAfterSeventeenValues) {
  std::string s = WriteRow(PGM_FORMAT, 1, GreyRow(30, 255));
  size_t nl = s.find('\n');
  ASSERT_NE(nl, std::string::npos);
  // 17 values of three digits and 16 blanks make 51 + 16 = 67 characters. An eighteenth would
  // bring the line to 71. The 13 values left over go on the second line.
  EXPECT_EQ(nl, 67u);  // 17 values and 16 blanks
  std::string first = s.substr(0, nl), second = s.substr(nl + 1);
  EXPECT_EQ(std::count(first.begin(), first.end(), ' '), 16);
  EXPECT_EQ(second, "255 255 255 255 255 255 255 255 255 255 255 255 255\n");
}

TEST(PnmWrite, PlainPixelsAreSeparatedByTwoBlanks) {
  EXPECT_EQ(WriteRow(PPM_FORMAT, 1, {255, 0, 0, 0, 255, 0}), "255 0 0  0 255 0\n");
}

// This line breaks after 40 characters: six pixels of 5 and five gaps of 2. The two blanks are
// dropped at the break and at the end of the row.
TEST(PnmWrite, PlainPixelRowWrapsAfterSixPixels) {
  std::vector<unsigned char> row;
  for (int i = 0; i < 8; i++) row.insert(row.end(), {1, 2, 3});
  EXPECT_EQ(WriteRow(PPM_FORMAT, 1, row),
            "1 2 3  1 2 3  1 2 3  1 2 3  1 2 3  1 2 3\n1 2 3  1 2 3\n");
}

// Plain bits have no blanks between them, so 70 pixels fill a line and the other 5 follow. A
// nonblack pixel is written as 0.
TEST(PnmWrite, PlainBitsWrapAtSeventyCharacters) {
  std::string s = WriteRow(PBM_FORMAT, 1, GreyRow(75, 255));
  EXPECT_EQ(s, std::string(70, '0') + "\n" + std::string(5, '0') + "\n");
  // Black is a zero third byte.
  EXPECT_EQ(WriteRow(PBM_FORMAT, 1, {9, 9, 0, 0, 0, 7}), "10\n");
}

// Ten pixels take two bytes. Pixel 0 is the top bit of the first, and pixel 9 the second-highest
// bit of the other, hence 0x40. A value of 1 already counts as white, since black is exactly 0.
TEST(PnmWrite, RawBitsPackTheFirstPixelHigh) {
  std::vector<unsigned char> row = GreyRow(10, 1);
  row[2] = 0;   // pixel 0 black
  row[29] = 0;  // pixel 9 black
  std::string s = WriteRow(RPBM_FORMAT, 0, row);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0x80);
  EXPECT_EQ(static_cast<unsigned char>(s[1]), 0x40);  // low 6 bits 0
}

// The last argument chooses plain or raw: PBM_FORMAT with 0 gives P4, PGM_FORMAT with 1 gives P2.
// Bitmaps get no maxval line.
TEST(PnmWrite, HeadersByFamily) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  EXPECT_EQ(PnmWriteHeader(f, 3, 2, 1, PBM_FORMAT, 0), 0);
  EXPECT_EQ(PnmWriteHeader(f, 3, 2, 255, PGM_FORMAT, 1), 0);
  EXPECT_EQ(PnmWriteHeader(f, 3, 2, 255, RPPM_FORMAT, 0), 0);
  PnmSetProgramName("hdr");
  // An unknown format returns -1 and adds nothing to the stream, as the exact comparison below
  // shows. The reason is kept for PnmLastMessage.
  EXPECT_EQ(PnmWriteHeader(f, 3, 2, 255, 'P' * 256 + '7', 0), -1);
  fclose(f);
  EXPECT_EQ(std::string(buf, len), "P4\n3 2\nP2\n3 2\n255\nP6\n3 2\n255\n");
  EXPECT_STREQ(PnmLastMessage(), "can't happen");
  free(buf);
}

// Bilevel and grey maps get the smaller raw formats; a small colour map is written as full pixels,
// like an RGB picture. The comparison covers the header and leaves the pixel bytes out.
TEST(PnmWrite, FileWriterPicksTheRawVariantByMap) {
  ScratchDir dir;
  struct {
    Kind kind;
    const char* head;
  } cases[] = {{Kind::Bilevel, "P4\n4 2\n"},
               {Kind::Grey, "P5\n4 2\n255\n"},
               {Kind::SmallMap, "P6\n4 2\n255\n"},
               {Kind::Rgb, "P6\n4 2\n255\n"}};
  for (auto& c : cases) {
    SCOPED_TRACE(KindName(c.kind));
    RasterImage* im = MakeImage(c.kind, 4, 2);
    std::string path = dir.file("out.pnm");
    ASSERT_EQ(WriteWith(PnmFileWrite, path, im), 0);
    Bytes b = ReadBytes(path);
    std::string head(c.head);
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(std::string(b.begin(), b.begin() + head.size()), head);
    ImageRelease(im);
  }
}

TEST(PnmWrite, PaletteFilePatternsArePlainAndSayFilename) {
  RasterImage* im = MakeImage(Kind::Grey, 2, 1);
  im->pixels[0] = 7;
  im->pixels[1] = 200;
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  ASSERT_EQ(PnmStreamWritePlain(f, im), 0);
  fclose(f);
  EXPECT_EQ(std::string(buf, len), "P2\n2 1\n255\n7 200\n");
  free(buf);
  // A failing stream reports under the name "filename".
  FILE* full = fopen("/dev/full", "w");
  // Writes to /dev/full fail as on a full disk. Where the device cannot be opened, this part is
  // skipped.
  if (full) {
    // Without a buffer the error appears in the write itself. With one, so short a text could wait
    // until fclose, after the result had been returned.
    setvbuf(full, nullptr, _IONBF, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PnmStreamWritePlain(full, im), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "filename: write error\n");
    fclose(full);
  }
  ImageRelease(im);
}

// --- reading ---

RasterImage* ReadText(const ScratchDir& dir, const std::string& content) {
  // Each call overwrites the same file in the scratch directory. The caller releases the picture
  // it gets, or finds null after a failure.
  std::string path = dir.file("in.pnm");
  WriteText(path, content);
  return PnmFileRead(path.c_str());
}

TEST(PnmRead, GreyScalesToTheFullRange) {
  ScratchDir dir;
  // The explicit length keeps the last sample, a zero byte: 10 bytes of header and 3 of data. With
  // maxval 15 the sample 7 becomes 7 * 255 / 15 = 119.
  RasterImage* im = ReadText(dir, std::string("P5\n3 1\n15\n\x0f\x07\x00", 13));
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_TRUE(im->greyMap);
  EXPECT_EQ(im->pixels[0], 255);
  EXPECT_EQ(im->pixels[1], 119);
  EXPECT_EQ(im->pixels[2], 0);
  ImageRelease(im);
}

TEST(PnmRead, RawPixmapReadsByteForByte) {
  ScratchDir dir;
  std::string data;
  // Since 7 is odd, i * 7 runs through all 256 byte values. Newlines, blanks and zero bytes in the
  // data must come through as samples, not as separators.
  for (int i = 0; i < 256 * 3; i++) data += static_cast<char>(i * 7);
  RasterImage* im = ReadText(dir, "P6\n256 1\n255\n" + data);
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_EQ(im->mapSize, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(im->pixels), data.size()), data);
  ImageRelease(im);
}

TEST(PnmRead, PlainBitmapOnesAreBlackAndCommentsVanish) {
  ScratchDir dir;
  // In the file 1 is black, while in the record index 0 is black, so the values come out inverted.
  // The text also has a CR LF pair and ends right after its last digit.
  RasterImage* im = ReadText(dir, "P1\n# a comment\n3 2\n1 0 1\n0\r\n1 1");
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_TRUE(im->bilevelMap);
  const unsigned char want[] = {0, 1, 0, 1, 0, 0};
  EXPECT_EQ(Bytes(im->pixels, im->pixels + 6), Bytes(want, want + 6));
  ImageRelease(im);
}

TEST(PnmRead, RawBitmapRowsStartOnNewBytes) {
  ScratchDir dir;
  // Ten pixels take two bytes per row, and the low six bits of the second are padding. 0x80 0x40
  // sets pixels 0 and 9; 0xFF 0xC0 sets all ten of the next row.
  RasterImage* im = ReadText(dir, std::string("P4\n10 2\n") + "\x80\x40\xff\xc0");
  ASSERT_NE(im, nullptr) << FormatGetError();
  for (int x = 0; x < 10; x++) {
    EXPECT_EQ(im->pixels[x], (x == 0 || x == 9) ? 0 : 1) << x;
    EXPECT_EQ(im->pixels[10 + x], 0) << x;
  }
  ImageRelease(im);
}

TEST(PnmRead, PlainNumbersMayEndAtTheEndOfTheFile) {
  ScratchDir dir;
  RasterImage* im = ReadText(dir, "P2 2 1 255 10 20");
  ASSERT_NE(im, nullptr) << FormatGetError();
  EXPECT_EQ(im->pixels[1], 20);
  ImageRelease(im);
}

// "P3" with nothing after it is turned down although the digit fits, so the tester needs a further
// character. The letter must be a capital.
TEST(PnmRead, TesterWantsPAndADigitFromOneToSix) {
  ScratchDir dir;
  struct {
    const char* text;
    bool claimed;
  } cases[] = {{"P1\n", true},  {"P6\n", true}, {"P7\n", false}, {"P0\n", false},
               {"p3\n", false}, {"P3", false},  {"", false}};
  for (auto& c : cases) {
    WriteText(dir.file("t"), c.text);
    EXPECT_EQ(PnmFileTest(dir.file("t").c_str()) != 0, c.claimed) << c.text;
  }
}

// `name` becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. `message` is compared in full.
struct BadPnm {
  const char* name;
  std::string content;
  const char* message;
};

class PnmMalformed : public ::testing::TestWithParam<BadPnm> {};

TEST_P(PnmMalformed, FailsWithItsMessage) {
  ScratchDir dir;
  std::string path = dir.file("bad.pnm");
  WriteText(path, GetParam().content);
  // Selects the "PPM Format" row before the read, so the failure is reported with that row as the
  // current reader.
  FormatReader(FormatFindByName("PPM Format"));
  testing::internal::CaptureStderr();
  RasterImage* im = PnmFileRead(path.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(im, nullptr);
  ImageRelease(im);
  EXPECT_STREQ(FormatGetError(), GetParam().message);
  // The same message must reach both places: bare in FormatGetError, and on stderr as one line
  // with the file's path in front.
  EXPECT_EQ(err, path + ": " + GetParam().message + "\n");
}

// The short raw files miss their need narrowly: 2 x 2 pixels take 12 bytes and 9 are there; two
// rows of 9 bits take 4 bytes and 3 are there. A side of 32767 passes the range check and fails on
// the file's size, while 40000 is out of range.
const BadPnm kBadPnm[] = {
    {"Empty", "", "EOF / read error reading magic number"},
    {"OneByte", "P", "EOF / read error reading magic number"},
    {"BadMagic", "P7\n1 1\n", "bad magic number - not a ppm, pgm, or pbm file"},
    {"MaxvalTooLarge", "P2\n1 1\n300\n0\n", "maxval is too large"},
    {"MaxvalZero", "P5\n1 1\n0\n\x01", "maxval is zero"},
    {"JunkInWidth", "P3\nx 1\n", "junk in file where an integer should be"},
    {"NoHeight", "P3\n1", "EOF / read error"},
    {"ZeroWidth", "P6\n0 5\n255\n", "width or height out of range"},
    {"HugeHeight", "P6\n1 40000\n255\n", "width or height out of range"},
    {"EndlessNumber", "P6\n1 99999999999999999999\n255\n", "number too large"},
    {"BitJunk", "P1\n2 1\n1 2\n", "junk in file where bits should be"},
    {"PlainBitsTruncated", "P1\n3 3\n1 0 1\n0 ", "EOF / read error"},
    {"PlainGreyTruncated", "P2\n2 2\n255\n1 2 3", "EOF / read error"},
    {"PlainPixelsTruncated", "P3\n2 1\n255\n1 2 3 4", "EOF / read error"},
    {"PlainSampleAboveMaxval", "P2\n2 1\n100\n50 101\n", "sample above maxval"},
    {"RawSampleAboveMaxval", "P5\n2 1\n15\n\x0f\x10", "sample above maxval"},
    {"RawPixmapShort", "P6\n2 2\n255\n123456789", "file too short for a 2 x 2 picture"},
    {"RawBitmapShort", "P4\n9 2\n\xff\xff\xff", "file too short for a 9 x 2 picture"},
    {"HugeClaimTinyFile", "P6\n32767 32767\n255\nxyz",
     "file too short for a 32767 x 32767 picture"},
    {"HugePlainClaim", "P3\n32767 32767\n255\n1 2 3", "file too short for a 32767 x 32767 picture"},
};
void PrintTo(const BadPnm& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Files, PnmMalformed, ::testing::ValuesIn(kBadPnm),
                         [](const ::testing::TestParamInfo<BadPnm>& i) { return i.param.name; });

TEST(PnmRead, OnlyRegularFilesAreOpened) {
  // Opening a FIFO for reading normally waits until a writer appears, and here none ever does. A
  // call that blocked would hang the whole test program.
  ScratchDir dir;
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Neither call may block on the FIFO.
  EXPECT_EQ(PnmFileTest(fifo.c_str()), 0);
  EXPECT_EQ(PnmFileRead(fifo.c_str()), nullptr);
  EXPECT_STREQ(FormatGetError(), "not a regular file");
  EXPECT_EQ(PnmFileRead(dir.path().c_str()), nullptr);
  EXPECT_STRNE(FormatGetError(), "");
}

TEST(PnmWrite, FailedWriteLeavesTheOldFile) {
  ScratchDir dir;
  std::string path = dir.file("keep.ppm");
  WriteText(path, "old contents");
  RasterImage* im = MakeImage(Kind::Rgb, 4, 4);
  // A target in a directory that does not exist cannot be written.
  EXPECT_EQ(WriteWith(PnmFileWrite, dir.file("none/x.ppm"), im), 1);
  EXPECT_STRNE(FormatGetError(), "");
  EXPECT_EQ(ReadBytes(path), Bytes({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
  ImageRelease(im);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves a huge range of addresses for its shadow memory, so a limit on address
// space says nothing about the picture. GCC announces it with this macro, Clang through
// __has_feature.
#define DORV_ADDRESS_LIMIT_WORKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORV_ADDRESS_LIMIT_WORKS 0
#endif
#endif
#ifndef DORV_ADDRESS_LIMIT_WORKS
#define DORV_ADDRESS_LIMIT_WORKS 1
#endif

namespace {

// Address space of this process in bytes.
size_t AddressSpaceNow() {
  // Returns 0 if the status file has no VmSize line. The figure is in units of 1024 bytes, and
  // strtoull skips the blanks in front of it.
  Bytes raw = ReadBytes("/proc/self/status");
  std::string status(raw.begin(), raw.end());
  size_t at = status.find("VmSize:");
  if (at == std::string::npos) return 0;
  return static_cast<size_t>(strtoull(status.c_str() + at + 7, nullptr, 10)) * 1024;
}

}  // namespace

// Reading a picture, and saving it again, take at most a quarter of its size
// beyond the record: the rows are not held a second time.
TEST(PnmRead, PictureIsHeldOnce) {
  if (!DORV_ADDRESS_LIMIT_WORKS) GTEST_SKIP() << "the sanitizer reserves the address space";
  ScratchDir dir;
  const std::string in = dir.file("big.ppm"), out = dir.file("back.ppm");
  // Relies on Netpbm's ppmmake being on the path; the test fails here if the command does not
  // succeed.
  ASSERT_EQ(system(("ppmmake rgb:12/34/56 3000 2000 > '" + in + "'").c_str()), 0);
  const size_t picture = 3000u * 2000u * 3u;
  // The limit is set in a child, because it would otherwise bind the rest of the test program. The
  // child leaves through _exit, which skips the exit handlers inherited from the parent, and its
  // code names the step that failed.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit;
    // The picture is 18,000,000 bytes, so the child may grow by 22,500,000. Holding the rows twice
    // would take 36,000,000 and fail.
    limit.rlim_cur = limit.rlim_max = AddressSpaceNow() + picture + picture / 4;
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    RasterImage* im = PnmFileRead(in.c_str());
    if (!im) _exit(1);
    _exit(PnmFileWrite(out.c_str(), im) == 0 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read failed, 2: save failed";
  // Input and output must agree in their headers too, not just in their pixels.
  EXPECT_TRUE(ReadBytes(in) == ReadBytes(out));
}
