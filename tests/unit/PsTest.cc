// Encapsulated PostScript: the golden text of a small picture, the title,
// the line wrapping of the hexadecimal data, and Ghostscript where present.
#include <regex>

#include "FormatTestUtil.h"
#include "formats/Ppm.h"
#include "formats/Ps.h"

namespace {

using namespace fmttest;

// Copies the bytes one for one, so line ends and any zero byte reach the comparisons unchanged.
std::string Text(const std::string& path) {
  Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

TEST(PsWriter, GoldenTextOfAFiveByThreePicture) {
  ScratchDir dir;
  RasterImage* im = ImageCreateRgb(5, 3);
  // Pixel i gets red i, green 16 * i and a fixed blue, so no two pixels are alike and a swapped
  // channel or row shows in the text. Pixel 10, for example, must come out as 0aa0ab.
  for (int i = 0; i < 15; i++) {
    im->pixels[3 * i] = static_cast<unsigned char>(i);
    im->pixels[3 * i + 1] = static_cast<unsigned char>(16 * i);
    im->pixels[3 * i + 2] = 0xAB;
  }
  std::string path = dir.file("art.final.eps");
  ASSERT_EQ(WriteWith(PsFileWrite, path, im), 0);
  std::string t = Text(path);
  std::string hex;
  for (int i = 0; i < 15; i++) {
    char b[8];
    snprintf(b, sizeof b, "%02x%02xab", i, (16 * i) & 0xFF);
    hex += b;
    // The data wraps after 72 digits, which is 12 pixels of six digits each, whatever the
    // picture's width. The 15 pixels here give one full line and one of 18 digits, although a row
    // has only 5 pixels.
    if (i == 11) hex += "\n";
  }
  hex += "\n";
  // The title is the file name without its directory and without the last suffix only, so
  // art.final.eps gives art.final.
  std::string head =
      "%!PS-Adobe-2.0 EPSF-2.0\n%%Creator: Zembra\n%%Title: art.final\n%%Pages: 1\n"
      "%%BoundingBox: 0 0 5 3\n%%CreationDate: ";
  // The creation date differs on each run, so the text is checked in three parts: the fixed head,
  // the form of the date, and the fixed tail.
  ASSERT_EQ(t.compare(0, head.size(), head), 0) << t;
  size_t dateEnd = t.find('\n', head.size());
  ASSERT_NE(dateEnd, std::string::npos);
  // ctime's form: "Sun Dec 27 15:32:44 2026".
  EXPECT_TRUE(std::regex_match(
      t.substr(head.size(), dateEnd - head.size()),
      std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}")));
  // The string of 15 bytes holds one row, 5 pixels of 3 bytes. PostScript's y axis points up, so
  // the matrix turns the picture over: y = 1 maps to -3 + 3 = 0, the first row.
  std::string tail =
      "%%EndComments\n%%EndProlog\n%%Page: 1 1\n\n\ngsave\n\n/inch {72 mul} def\n5 3 scale\n"
      "/line 15 string def\n5 3 8\n[ 5 0 0 -3 0 3 ]\n{currentfile line readhexstring pop}\n"
      "false 3 colorimage\n" +
      hex + "%\n\ngrestore\nshowpage\n%%Trailer\n%%EOF\n";
  EXPECT_EQ(t.substr(dateEnd + 1), tail);
  ImageRelease(im);
}

TEST(PsWriter, MappedPicturesAreWrittenInColour) {
  ScratchDir dir;
  RasterImage* bw = ImageCreateBilevel(12, 2);
  // Row 0 is all index 1 and row 1 all index 0. Twelve pixels fill exactly 72 digits, so this also
  // checks that a full last line is followed by one newline and not by an empty line.
  for (int i = 0; i < 24; i++) bw->pixels[i] = static_cast<unsigned char>(i < 12);
  std::string path = dir.file("bw.ps");
  ASSERT_EQ(WriteWith(PsFileWrite, path, bw), 0);
  std::string t = Text(path);
  std::string white(72, 'f'), black(72, '0');
  EXPECT_NE(t.find("colorimage\n" + white + "\n" + black + "\n%\n"), std::string::npos);
  ImageRelease(bw);

  RasterImage* big = ImageCreateMapped(640, 480, 300);
  memset(big->mapColors, 0x12, 900);
  memset(big->pixels, 0, 640 * 480 * 2);
  (reinterpret_cast<uint16_t*>(big->pixels))[0] = 299;
  // Only entry 299 differs from the rest, and its index needs more than 8 bits. Cut to a byte it
  // would be 43, and the data would start with 121212 instead of ee1212.
  big->mapColors[3 * 299] = 0xEE;
  ASSERT_EQ(WriteWith(PsFileWrite, path, big), 0);
  t = Text(path);
  EXPECT_NE(t.find("%%BoundingBox: 0 0 640 480\n"), std::string::npos);
  EXPECT_NE(t.find("640 480 scale\n"), std::string::npos);
  EXPECT_NE(t.find("colorimage\nee1212121212"), std::string::npos);
  ImageRelease(big);
}

// Every writer of these rows: a target that cannot be created gives 1 and
// a reason, and a failed write leaves the old file as it was.
TEST(FormatWriters, FailuresKeepTheOldFileAndGiveAReason) {
  const char* rows[] = {"JPEG Format", "PNG Format", "PNG (interlaced)", "PS Format",
                        "TIFF Format", "XBM Format", "XWD Format"};
  ScratchDir dir;
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    RasterImage* im = MakeImage(Kind::SmallMap, 5, 4);
    // Cleared so that an error number left by the previous row cannot carry over into this one.
    errno = 0;
    ImageWriteProc writer = FormatWriter(FormatFindByName(row));
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(WriteWith(writer, dir.file("no/such/dir.out"), im), 1);
    EXPECT_STRNE(FormatGetError(), "");
    // A rename over a directory fails at the very end, after every byte
    // went out: the directory and what it holds stay.
    std::string keep = dir.file("keep");
    mkdir(keep.c_str(), 0700);
    FormatWriter(FormatFindByName(row));
    EXPECT_EQ(WriteWith(writer, keep, im), 1);
    struct stat st;
    EXPECT_EQ(stat(keep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The next row makes the same directory again, so it has to go first.
    rmdir(keep.c_str());
    // No temporary file is left beside the target.
    std::vector<std::string> left;
    if (DIR* d = opendir(dir.path().c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] == '.' && strlen(e->d_name) > 2) left.push_back(e->d_name);
      closedir(d);
    }
    // The message is only evaluated when the check fails, so left[0] is not touched while the list
    // is empty.
    EXPECT_TRUE(left.empty()) << left[0];
    ImageRelease(im);
  }
}

TEST(PsWriter, GhostscriptDrawsThePicture) {
  if (!HaveTool("gs")) FAIL() << "gs is not installed";
  ScratchDir dir;
  RasterImage* im = MakeImage(Kind::SmallMap, 17, 9);
  std::string eps = dir.file("g.eps"), ppm = dir.file("g.ppm");
  ASSERT_EQ(WriteWith(PsFileWrite, eps, im), 0);
  // At 72 dots per inch one PostScript point is one pixel, and the crop cuts the page to the
  // bounding box. The result is therefore 17 by 9 and can be compared pixel by pixel.
  ASSERT_TRUE(Made("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=ppmraw -r72 -sOutputFile=" +
                       ppm + " " + eps,
                   ppm));
  RasterImage* back = PnmFileRead(ppm.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(SamePixels(im, back));
  ImageRelease(back);
  ImageRelease(im);
}

}  // namespace
