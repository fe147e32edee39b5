// The save commands inside a test application: the messages of every
// failure, what a whole and a region save write, the reference lent to the
// writer, the title and file name after "Save As", and the writer "save"
// picks.
#include <gtest/gtest.h>

#include <X11/Xaw/Toggle.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "AppFixture.h"
#include "FullDisk.h"
#include "app/Util.h"
#include "canvas/Canvas.h"
#include "canvas/Clipboard.h"
#include "canvas/SaveLoad.h"
#include "dialogs/FileBrowser.h"
#include "formats/GifRead.h"
#include "formats/GifWrite.h"
#include "formats/Png.h"
#include "formats/Ppm.h"
#include "paint/Paint.h"
#include "paint/Region.h"
#include "paint/RegionReshape.h"
#include "tools/Toolbox.h"

namespace {

// Drives the real save and load callbacks against files in a temporary directory and judges them
// by what lands on disk and on the canvas. SetUp writes a red and blue PPM, Open turns it into a
// canvas, and the tests then call a callback with a library writer or one of the recording
// writers. Recording writers report through the shared variable lent, which has to be reset before
// a count is read from it. Output is captured around the saves because the common routine prints
// its own name, and that text also shows whether a save ran.
struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/dorvsavexXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Scratch() { system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// ASSERT_NE returns from this helper alone, so a failed open is reported but the calling test
// carries on.
void WriteFileText(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// Left half red, right half blue.
RasterImage* Halves(int width, int height) {
  RasterImage* im = ImageCreateRgb(width, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      // Rows follow each other without padding, three bytes a pixel: in a 100 wide image (90, 50)
      // starts at byte (50 * 100 + 90) * 3 = 15270. The cast makes the product size_t before it
      // can overflow an int.
      unsigned char* p = im->pixels + (static_cast<size_t>(y) * width + x) * 3;
      // Integer division sets the border: at width 100, columns 0 to 49 are red and 50 to 99 blue.
      // The region tests count on that column.
      p[0] = x < width / 2 ? 255 : 0;
      p[1] = 0;
      p[2] = x < width / 2 ? 0 : 255;
    }
  return im;
}

// Packs the colour as 0xRRGGBB, so 255, 0, 0 becomes 0xff0000 and compares directly with the
// constants below.
unsigned long ColorAt(const RasterImage* im, int x, int y) {
  const unsigned char* c = ImagePixelColor(im, x, y);
  return static_cast<unsigned long>(c[0]) << 16 | static_cast<unsigned long>(c[1]) << 8 | c[2];
}

constexpr unsigned long kRed = 0xff0000, kBlue = 0x0000ff, kWhite = 0xffffff;

// Writers that record what they were lent; one of them uses it up as the
// GIF writer does.
struct Lent {
  int calls = 0;
  int references = 0;
  int width = 0;
  bool hadMask = false;
};
// A global, because an ImageWriteProc is a plain function with no argument through which a test
// could hand it a record.
Lent lent;
// Copies the values out during the call, since the image need not outlive it. It returns 0 for
// success and leaves the lent reference untouched, so the caller has to drop it.
int KeepingWriter(const char*, RasterImage* im) {
  lent.calls++;
  lent.references = im->references;
  lent.width = im->width;
  lent.hadMask = im->mask != nullptr;
  return 0;
}
// Records first and releases second: after ImageRelease the image is no longer this function's to
// read.
int UsingUpWriter(const char* file, RasterImage* im) {
  KeepingWriter(file, im);
  ImageRelease(im);
  return 0;
}
// A nonzero result means failure. The text set here is expected in the alert behind the "Error
// saving file:" prefix.
int FailingWriter(const char*, RasterImage*) {
  lent.calls++;
  FormatSetError("%s", "disk on fire");
  return 1;
}

class SaveLoadX : public AppFixture {
 protected:
  // The base class comes first, as Open needs its top widget. The picture is a PPM, which is why
  // later tests expect "PPM Format" as the load format.
  void SetUp() override {
    AppFixture::SetUp();
    lent = Lent();
    picture = dir.path + "/pic.ppm";
    RasterImage* im = Halves(100, 60);
    ASSERT_EQ(PnmFileWrite(picture.c_str(), im), 0);
    ImageRelease(im);
  }
  // A canvas read from the picture file, as "open" makes it.
  Widget Open() {
    // These checks are EXPECT, not ASSERT, because a gtest ASSERT returns without a value and
    // cannot stand in a function that returns a Widget.
    RasterImage* im = FileReadBestGuess(picture.c_str());
    EXPECT_NE(im, nullptr);
    Widget paint = CanvasOpenImage(top, picture.c_str(), im, 1);
    EXPECT_NE(paint, nullptr);
    Drain();
    return paint;
  }
  // Returns a copy, so a title read before a save stays comparable after it; a shell without a
  // title gives an empty string.
  std::string Title(Widget paint) {
    String t = nullptr;
    XtVaGetValues(WidgetShellOf(paint), XtNtitle, &t, nullptr);
    return t ? t : "";
  }
  Boolean Dirty(Widget paint) {
    Boolean d = False;
    XtVaGetValues(paint, XtNdirty, &d, nullptr);
    return d;
  }
  // gtest builds a new fixture for each test, so each gets its own directory, removed with its
  // contents when the fixture is destroyed.
  Scratch dir;
  std::string picture;
};

}  // namespace

TEST_F(SaveLoadX, EveryFailureAlertsAndChangesNothing) {
  Widget paint = Open();
  // Marked unsaved up front: a failed save that cleared the flag would otherwise go unnoticed.
  XtVaSetValues(paint, XtNdirty, True, nullptr);
  const std::string missing = dir.path + "/no/such/dir/x.ppm";
  struct Case {
    const char* what;
    std::string file;
    Boolean whole;
    ImageWriteProc writer;
    std::string alert;
  } cases[] = {
      {"empty name", "", True, PnmFileWrite, "No file name supplied"},
      {"writer's own message", dir.path + "/a.ppm", True, FailingWriter,
       "Error saving file:\n   disk on fire"},
      {"no region", dir.path + "/a.ppm", False, PnmFileWrite, "Unable to get region"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(stdSaveCommonCallback(paint, c.file.c_str(), c.whole, c.writer));
    // The routine's name is expected even when the save is refused, whether for an empty name or
    // for a missing region.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "stdSaveCommonCallback");
    EXPECT_EQ(TakeAlert(paint), c.alert);
    EXPECT_TRUE(Dirty(paint));
    EXPECT_STREQ(CanvasFileName(paint), picture.c_str());
  }
  // A real writer into a directory that is not there: its system reason.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(stdSaveCommonCallback(paint, missing.c_str(), True, FormatWriter(nullptr)));
  testing::internal::GetCapturedStdout();
  const std::string text = TakeAlert(paint);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the text is the system's and is checked just for being there.
  EXPECT_EQ(text.rfind("Error saving file:\n   ", 0), 0u) << text;
  EXPECT_GT(text.size(), strlen("Error saving file:\n   ")) << "a reason is given";
  EXPECT_TRUE(Dirty(paint));

  // "saveregion" without a region: the alert and no browser.
  saveRegionMenuCallback(nullptr, paint, nullptr);
  EXPECT_EQ(TakeAlert(paint), "No region selected presently");
  EXPECT_EQ(FileBrowserFormatOfShell(paint), nullptr);
  EXPECT_EQ(PopupNamed(WidgetRootOf(paint), "filebrowser"), nullptr);
}

// Whatever library writes the bytes, a full disk fails the save: the file
// already there keeps every byte, nothing is left beside it, the alert
// gives the reason and the canvas stays unsaved.
TEST_F(SaveLoadX, OnAFullDiskEveryFormatFailsAndKeepsTheFile) {
  FullDisk disk;
  ASSERT_TRUE(disk.ok()) << "cannot mount a tmpfs: " << disk.why;
  Widget paint = Open();
  struct Target {
    const char* format;
    ImageWriteProc writer;
    std::string path, before;
  };
  std::vector<Target> targets;
  for (int i = 0; i < FormatTableSize(); i++) {
    const ImageFormat* row = FormatTableRow(i);
    // Rows without a writer cannot be saved to and take no part.
    if (!row->writer) continue;
    // The row number keeps the paths apart, and each file holds its own format's name, so a save
    // that hit the wrong file would show. The old files must be written before the disk is filled.
    std::string path = disk.path + "/picture" + std::to_string(i);
    std::string before = std::string("what was there before the ") + row->name + " save\n";
    WriteFileText(path, before);
    targets.push_back({row->name, row->writer, path, before});
  }
  ASSERT_GE(targets.size(), 10u) << "every writer of the table";
  // The comma operator runs Fill before Entries, so the listing includes the filler file. It is
  // the state that each failed save must leave behind.
  const std::set<std::string> entries = (disk.Fill(), disk.Entries());
  ASSERT_TRUE(entries.count("filler"));
  for (const Target& t : targets) {
    SCOPED_TRACE(t.format);
    // Set again for every format, so each round proves by itself that the failure kept the canvas
    // unsaved.
    XtVaSetValues(paint, XtNdirty, True, nullptr);
    FormatWriter(FormatFindByName(t.format));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(stdSaveCommonCallback(paint, t.path.c_str(), True, t.writer));
    testing::internal::GetCapturedStdout();
    const std::string alert = TakeAlert(paint);
    EXPECT_EQ(alert.rfind("Error saving file:\n   ", 0), 0u) << alert;
    // GIF's own words, else the system's.
    const std::string name = t.format;
    const std::string reason = name == "GIF Format" ? "Out of space" : strerror(ENOSPC);
    EXPECT_NE(alert.find(reason), std::string::npos) << alert;
    EXPECT_EQ(dorvtest::ReadFile(t.path), t.before);
    EXPECT_EQ(disk.Entries(), entries) << "no temporary file left";
    EXPECT_TRUE(Dirty(paint));
    EXPECT_STREQ(CanvasFileName(paint), picture.c_str());
  }
}

// Saving onto a symbolic link writes the file it points at (relative,
// absolute, through a second link, or not there yet) and the link stays.
TEST_F(SaveLoadX, SavingThroughALinkWritesItsTargetAndKeepsTheLink) {
  Widget paint = Open();
  ASSERT_EQ(mkdir((dir.path + "/real").c_str(), 0755), 0);
  struct Case {
    const char* what;
    // pointsTo is the text stored in the link; a relative one is resolved from the link's
    // directory, not from the working directory. written is the file at the end of the chain:
    // twice.ppm leads to rel.ppm and on to real/one.ppm.
    std::string link, pointsTo, written;
  } cases[] = {
      {"relative", dir.path + "/rel.ppm", "real/one.ppm", dir.path + "/real/one.ppm"},
      {"absolute", dir.path + "/abs.ppm", dir.path + "/real/two.ppm", dir.path + "/real/two.ppm"},
      {"a link to a link", dir.path + "/twice.ppm", "rel.ppm", dir.path + "/real/one.ppm"},
      {"dangling", dir.path + "/new.ppm", "real/three.ppm", dir.path + "/real/three.ppm"},
  };
  WriteFileText(dir.path + "/real/one.ppm", "old\n");
  WriteFileText(dir.path + "/real/two.ppm", "old\n");
  for (const Case& c : cases) ASSERT_EQ(symlink(c.pointsTo.c_str(), c.link.c_str()), 0) << c.what;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases end at real/one.ppm. Putting the old text back keeps the second from passing on
    // the picture the first one wrote.
    WriteFileText(c.written, "old\n");
    // The line above has just created the target, so the dangling case takes it away again.
    if (std::string(c.what) == "dangling") unlink(c.written.c_str());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(stdSaveCommonCallback(paint, c.link.c_str(), True, PnmFileWrite));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TakeAlert(paint), "");
    struct stat st;
    // lstat describes the link itself; stat would follow it and report the regular file, even
    // where the link was still in place.
    ASSERT_EQ(lstat(c.link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is still a link";
    RasterImage* back = PnmFileRead(c.written.c_str());
    ASSERT_NE(back, nullptr) << FormatGetError();
    EXPECT_EQ(back->width, 100);
    EXPECT_EQ(ColorAt(back, 90, 50), kBlue);
    ImageRelease(back);
  }
  // Nothing but the files and the links: no temporary file went astray.
  DIR* d = opendir(dir.path.c_str());
  ASSERT_NE(d, nullptr);
  std::set<std::string> names;
  while (dirent* e = readdir(d)) names.insert(e->d_name);
  closedir(d);
  // The comparison is for equality, so one extra name, such as a leftover temporary file, fails
  // it. Names inside real are not listed.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "pic.ppm", "real", "rel.ppm", "abs.ppm",
                                          "twice.ppm", "new.ppm"}));
}

// A file without write permission in a writable directory is refused the
// way an editor refuses it, even for root, and left as it was.
TEST_F(SaveLoadX, AFileTheUserMayNotWriteIsRefused) {
  Widget paint = Open();
  // None of these modes has a write bit: all may read, the owner alone may read, or nobody may do
  // anything.
  for (mode_t mode : {0444, 0400, 0}) {
    SCOPED_TRACE(mode);
    const std::string path = dir.path + "/readonly.ppm";
    WriteFileText(path, "keep me\n");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    XtVaSetValues(paint, XtNdirty, True, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(stdSaveCommonCallback(paint, path.c_str(), True, PnmFileWrite));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(TakeAlert(paint), "Error saving file:\n   Cannot write " + path + ": Permission denied");
    EXPECT_EQ(dorvtest::ReadFile(path), "keep me\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions, so the value can be compared
    // with the mode passed to chmod.
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_TRUE(Dirty(paint));
    // The next mode uses the same name and needs a fresh file, not one that still carries these
    // permissions.
    unlink(path.c_str());
  }
  // Write permission for the group only is still permission for root.
  const std::string path = dir.path + "/group.ppm";
  WriteFileText(path, "replace me\n");
  // 0464 lets the owner read, the group read and write, and others read. The owner has no write
  // bit, yet the save is expected to go through.
  ASSERT_EQ(chmod(path.c_str(), 0464), 0);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(stdSaveCommonCallback(paint, path.c_str(), True, PnmFileWrite));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(TakeAlert(paint), "");
  EXPECT_EQ(PnmFileTest(path.c_str()), 1);
}

TEST_F(SaveLoadX, TheLentReferenceIsTakenBackWhicheverWayTheWriterWent) {
  // Under the address sanitizer a second release or a leak shows here.
  Widget paint = Open();
  // One writer leaves the lent reference alone and the other releases it, so the caller has to
  // come out even in both cases. Neither touches the file name it is given.
  for (ImageWriteProc writer : {KeepingWriter, UsingUpWriter}) {
    lent = Lent();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(stdSaveCommonCallback(paint, (dir.path + "/x").c_str(), True, writer));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(lent.calls, 1);
    EXPECT_EQ(lent.references, 2) << "one reference lent on top of the caller's";
    EXPECT_EQ(lent.width, 100);
    EXPECT_FALSE(lent.hadMask);
  }
}

TEST_F(SaveLoadX, WholeSaveWritesThePictureAndRemembersTheFile) {
  Widget paint = Open();
  XtVaSetValues(paint, XtNdirty, True, nullptr);
  const std::string out = dir.path + "/out.gif";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(stdSaveCommonCallback(paint, out.c_str(), True, GifFileWrite));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "stdSaveCommonCallback");
  EXPECT_EQ(TakeAlert(paint), "");
  EXPECT_FALSE(Dirty(paint));
  EXPECT_EQ(std::string(CanvasFileName(paint)), out);
  EXPECT_EQ(Title(paint), picture) << "the common routine leaves the title";
  RasterImage* back = GifFileRead(out.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_EQ(back->width, 100);
  EXPECT_EQ(back->height, 60);
  // Two colours fit a GIF palette and its compression loses nothing, so exact values can be
  // expected.
  EXPECT_EQ(ColorAt(back, 10, 10), kRed);
  EXPECT_EQ(ColorAt(back, 90, 50), kBlue);
  ImageRelease(back);
}

TEST_F(SaveLoadX, RegionSaveWritesTheSelectionOnly) {
  Widget paint = Open();
  // Columns 40 to 59 straddle the border at 50, giving ten red columns and ten blue ones.
  XRectangle r = {40, 10, 20, 30};  // across the red and blue halves
  RegionPlace(paint, &r, None, None);
  Drain();
  ASSERT_TRUE(RegionIsActive(paint));
  const std::string out = dir.path + "/region.ppm";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(stdSaveCommonCallback(paint, out.c_str(), False, PnmFileWrite));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(TakeAlert(paint), "");
  EXPECT_STREQ(CanvasFileName(paint), picture.c_str()) << "a region save changes no file name";
  RasterImage* back = PnmFileRead(out.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_EQ(back->width, 20);
  EXPECT_EQ(back->height, 30);
  EXPECT_EQ(ColorAt(back, 0, 0), kRed);
  // Column 9 of the file is column 49 of the picture, the last red one; column 10 is column 50,
  // the first blue one. A shift by one pixel fails one of the two checks.
  EXPECT_EQ(ColorAt(back, 9, 29), kRed);
  EXPECT_EQ(ColorAt(back, 10, 0), kBlue);
  ImageRelease(back);
  EXPECT_TRUE(RegionIsActive(paint)) << "the region stays";
}

// A region with a mask cannot go to PNG: the alert says so, whatever errno
// an earlier call left behind.
TEST_F(SaveLoadX, AMaskedRegionAsPngGivesTheWritersReason) {
  Widget paint = Open();
  Pixmap mask = XCreatePixmap(dpy, XtWindow(paint), 20, 20, 1);
  GC gc = XCreateGC(dpy, mask, 0, nullptr);
  // A new pixmap has undefined contents and a new GC draws with 0, so this fill clears the mask
  // before the circle is set to 1.
  XFillRectangle(dpy, mask, gc, 0, 0, 20, 20);
  XSetForeground(dpy, gc, 1);
  // X measures arcs in 64ths of a degree, so 360 * 64 is the full circle.
  XFillArc(dpy, mask, gc, 0, 0, 20, 20, 0, 360 * 64);
  XFreeGC(dpy, gc);
  XRectangle r = {10, 10, 20, 20};
  RegionPlace(paint, &r, None, mask);
  Drain();
  ASSERT_TRUE(RegionIsActive(paint));
  const std::string out = dir.path + "/round.png";
  for (ImageWriteProc writer : {PngFileWrite, PngFileWriteInterlaced}) {
    FormatWriter(FormatFindByName("PNG Format"));
    // A stale value on purpose: if the alert were built from errno, it would speak of a missing
    // file instead of the alpha image.
    errno = ENOENT;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(stdSaveCommonCallback(paint, out.c_str(), False, writer));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WritePNG:  sorry, can't write alpha images yet\n");
    EXPECT_EQ(TakeAlert(paint), "Error saving file:\n   sorry, can't write alpha images yet");
    EXPECT_EQ(access(out.c_str(), F_OK), -1) << "no file is left";
  }
}

TEST_F(SaveLoadX, AFloatingRegionIsSavedWhereItWasMoved) {
  Widget paint = Open();
  XRectangle r = {0, 0, 10, 10};  // red
  RegionPlace(paint, &r, None, None);
  // The region now covers columns 80 to 89 and rows 40 to 49. Below, (85, 45) lies inside it, (75,
  // 45) just left of it, and (5, 5) in the place it came from.
  RegionMoveBy(paint, 80, 40);  // onto the blue half
  Drain();
  const std::string out = dir.path + "/moved.ppm";
  testing::internal::CaptureStdout();
  EXPECT_TRUE(stdSaveCommonCallback(paint, out.c_str(), True, PnmFileWrite));
  testing::internal::GetCapturedStdout();
  RasterImage* back = PnmFileRead(out.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_EQ(ColorAt(back, 85, 45), kRed) << "the region is in the file";
  EXPECT_EQ(ColorAt(back, 5, 5), kWhite) << "where it was lifted from is background";
  EXPECT_EQ(ColorAt(back, 75, 45), kBlue);
  ImageRelease(back);
}

TEST_F(SaveLoadX, SaveAsRetitlesOnlyWhenTheFileWasWritten) {
  Widget paint = Open();
  std::string bad = dir.path + "/missing/new.ppm";
  testing::internal::CaptureStdout();
  saveFileCallback(paint, bad.data(), PnmFileWrite);
  testing::internal::GetCapturedStdout();
  // The wording depends on the system, so any alert will do here.
  EXPECT_NE(TakeAlert(paint), "");
  EXPECT_EQ(Title(paint), picture);
  EXPECT_STREQ(CanvasFileName(paint), picture.c_str());

  std::string good = dir.path + "/renamed.gif";
  testing::internal::CaptureStdout();
  saveFileCallback(paint, good.data(), GifFileWrite);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(TakeAlert(paint), "");
  EXPECT_EQ(Title(paint), good);
  EXPECT_EQ(std::string(CanvasFileName(paint)), good);
  String icon = nullptr;
  XtVaGetValues(WidgetShellOf(paint), XtNiconName, &icon, nullptr);
  // The icon name is the last part of the path, while the title holds the whole of it.
  EXPECT_STREQ(icon, "renamed.gif");
  EXPECT_EQ(GifFileTest(good.c_str()), 1);
}

TEST_F(SaveLoadX, SaveUsesTheBrowsersFormatOnceThereIsOne) {
  Widget paint = Open();
  EXPECT_STREQ(CanvasSaveFormat(paint), "PPM Format");
  // Direct save in the loaded format.
  testing::internal::CaptureStdout();
  saveMenuCallback(nullptr, paint, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "stdSaveCommonCallback");
  EXPECT_EQ(PnmFileTest(picture.c_str()), 1);
  EXPECT_EQ(PopupNamed(WidgetRootOf(paint), "filebrowser"), nullptr);

  // "Save As" builds the canvas's browser with the loaded format preselected;
  // choosing GIF there makes later direct saves write GIF.
  saveAsMenuCallback(nullptr, paint, nullptr);
  FileBrowser* b = FileBrowserFind(paint, FILE_BROWSER_SAVE_IMAGE, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->format, FormatFindByName("PPM Format"));
  Widget gif = XtNameToWidget(b->shell, "form.GIF Format");
  ASSERT_NE(gif, nullptr);
  // XtCallCallbacks runs the callbacks without changing the toggle, so its state is set first, as
  // a click would have done.
  XtVaSetValues(gif, XtNstate, True, nullptr);
  XtCallCallbacks(gif, XtNcallback, nullptr);
  ASSERT_EQ(FileBrowserFormatOfShell(paint), FormatFindByName("GIF Format"));
  // The browser is closed before saving, which shows that its format outlasts the popup.
  XtPopdown(b->shell);
  testing::internal::CaptureStdout();
  saveMenuCallback(nullptr, paint, nullptr);
  testing::internal::GetCapturedStdout();
  // The name still ends in .ppm, so only the contents can tell which writer ran.
  EXPECT_EQ(GifFileTest(picture.c_str()), 1) << "same path, the browser's format";
  EXPECT_EQ(Title(paint), picture);
}

TEST_F(SaveLoadX, SaveOnABlankCanvasOpensTheBrowserWithNoName) {
  Widget paint = CanvasCreate(CanvasShellCreate(top), 40, 30, 1, 0, 0);
  Drain();
  testing::internal::CaptureStdout();
  saveMenuCallback(nullptr, paint, nullptr);
  // A save would have printed the common routine's name; empty output means that only the browser
  // was opened.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  FileBrowser* b = FileBrowserFind(paint, FILE_BROWSER_SAVE_IMAGE, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->poppedUp);
  String name = nullptr;
  XtVaGetValues(b->nameText, XtNstring, &name, nullptr);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(b->format, nullptr) << "a blank canvas has no load format: GIF";
}

TEST_F(SaveLoadX, SaveRegionItemFollowsTheRegionAndWritesThroughTheBrowser) {
  Widget paint = Open();
  MenuItem* it = CanvasMenuItem("file", "saveregion");
  ASSERT_NE(it, nullptr);
  ASSERT_NE(it->widget, nullptr);
  EXPECT_FALSE(XtIsSensitive(it->widget));
  // Columns 45 to 54 cross the border at 50: the saved piece has five red columns, then five blue.
  XRectangle r = {45, 5, 10, 20};
  RegionPlace(paint, &r, None, None);
  Drain();
  EXPECT_TRUE(XtIsSensitive(it->widget));

  XtCallCallbacks(it->widget, XtNcallback, nullptr);
  FileBrowser* b = FileBrowserFind(paint, FILE_BROWSER_SAVE_IMAGE, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->poppedUp);
  const std::string out = dir.path + "/piece.ppm";
  XtVaSetValues(b->nameText, XtNstring, out.c_str(), nullptr);
  Widget ppm = XtNameToWidget(b->shell, "form.PPM Format");
  ASSERT_NE(ppm, nullptr);
  Boolean set = False;
  XtVaGetValues(ppm, XtNstate, &set, nullptr);
  EXPECT_TRUE(set) << "the load format is preselected";
  testing::internal::CaptureStdout();
  XtCallCallbacks(XtNameToWidget(b->shell, "form.ok"), XtNcallback, nullptr);
  // The captured text would hold the name twice if the button had saved twice.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "stdSaveCommonCallback") << "one save";
  RasterImage* back = PnmFileRead(out.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_EQ(back->width, 10);
  EXPECT_EQ(back->height, 20);
  EXPECT_EQ(ColorAt(back, 0, 0), kRed);
  EXPECT_EQ(ColorAt(back, 9, 0), kBlue);
  ImageRelease(back);
  EXPECT_EQ(Title(paint), picture) << "a region save leaves the title";

  // Dropping the region must disable the menu item again, the reverse of what RegionPlace did
  // above.
  RegionDiscard(paint, True);
  Drain();
  EXPECT_FALSE(XtIsSensitive(it->widget));
}

TEST_F(SaveLoadX, LoadClipReadsTheChosenFileIntoTheClipboard) {
  // The clipboard is global, so an image left by an earlier test could satisfy the checks below.
  // The reset at the end spares later tests the same.
  ClipboardReset();
  loadClipCallback(top, nullptr, nullptr);
  FileBrowser* b = FileBrowserFind(top, FILE_BROWSER_OPEN_IMAGE, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->poppedUp);
  XtVaSetValues(b->nameText, XtNstring, picture.c_str(), nullptr);
  XtCallCallbacks(XtNameToWidget(b->shell, "form.ok"), XtNcallback, nullptr);
  Drain();
  ASSERT_NE(clipboard.image, nullptr);
  EXPECT_EQ(clipboard.image->width, 100);
  EXPECT_EQ(clipboard.image->height, 60);
  EXPECT_EQ(ColorAt(clipboard.image, 90, 5), kBlue);
  ClipboardReset();
}
