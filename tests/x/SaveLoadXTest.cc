// The save commands inside a test application: the messages of every
// failure, what a whole and a region save write, the reference lent to the
// writer, the title and file name after "Save As", and the writer "save"
// picks.
#include <gtest/gtest.h>

#include <X11/Xaw/Toggle.h>
#include <X11/Xlib.h>

#include <cstring>
#include <string>

#include "AppFixture.h"
#include "app/Util.h"
#include "canvas/Canvas.h"
#include "canvas/Clipboard.h"
#include "canvas/SaveLoad.h"
#include "dialogs/FileBrowser.h"
#include "formats/Gif.h"
#include "formats/Ppm.h"
#include "paint/Paint.h"
#include "paint/Region.h"
#include "tools/Toolbox.h"

namespace {

struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/dorvsavexXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Scratch() { system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// Left half red, right half blue.
RasterImage* Halves(int width, int height) {
  RasterImage* im = ImageCreateRgb(width, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      unsigned char* p = im->pixels + ((size_t)y * width + x) * 3;
      p[0] = x < width / 2 ? 255 : 0;
      p[1] = 0;
      p[2] = x < width / 2 ? 0 : 255;
    }
  return im;
}

unsigned long ColorAt(const RasterImage* im, int x, int y) {
  const unsigned char* c = ImagePixelColor(im, x, y);
  return (unsigned long)c[0] << 16 | (unsigned long)c[1] << 8 | c[2];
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
Lent lent;
int KeepingWriter(const char*, RasterImage* im) {
  lent.calls++;
  lent.references = im->references;
  lent.width = im->width;
  lent.hadMask = im->mask != nullptr;
  return 0;
}
int UsingUpWriter(const char* file, RasterImage* im) {
  KeepingWriter(file, im);
  ImageRelease(im);
  return 0;
}
int FailingWriter(const char*, RasterImage*) {
  lent.calls++;
  FormatSetError("%s", "disk on fire");
  return 1;
}

class SaveLoadX : public AppFixture {
 protected:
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
    RasterImage* im = FileReadBestGuess(picture.c_str());
    EXPECT_NE(im, nullptr);
    Widget paint = CanvasOpenImage(top, picture.c_str(), im, 1);
    EXPECT_NE(paint, nullptr);
    Drain();
    return paint;
  }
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
  // The text of the alert over the canvas, "" when none; the alert goes.
  std::string TakeAlert(Widget paint) {
    Widget alert = PopupNamed(WidgetShellOf(paint), "alert");
    if (!alert) return "";
    Widget label = XtNameToWidget(alert, "*title");
    String text = nullptr;
    if (label) XtVaGetValues(label, XtNlabel, &text, nullptr);
    std::string s = text ? text : "";
    XtDestroyWidget(alert);
    Drain();
    return s;
  }
  Scratch dir;
  std::string picture;
};

}  // namespace

TEST_F(SaveLoadX, EveryFailureAlertsAndChangesNothing) {
  Widget paint = Open();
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
  EXPECT_EQ(text.rfind("Error saving file:\n   ", 0), 0u) << text;
  EXPECT_GT(text.size(), strlen("Error saving file:\n   ")) << "a reason is given";
  EXPECT_TRUE(Dirty(paint));

  // "saveregion" without a region: the alert and no browser.
  saveRegionMenuCallback(nullptr, paint, nullptr);
  EXPECT_EQ(TakeAlert(paint), "No region selected presently");
  EXPECT_EQ(FileBrowserFormatOfShell(paint), nullptr);
  EXPECT_EQ(PopupNamed(WidgetRootOf(paint), "filebrowser"), nullptr);
}

TEST_F(SaveLoadX, TheLentReferenceIsTakenBackWhicheverWayTheWriterWent) {
  // Under the address sanitizer a second release or a leak shows here.
  Widget paint = Open();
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
  EXPECT_EQ(ColorAt(back, 10, 10), kRed);
  EXPECT_EQ(ColorAt(back, 90, 50), kBlue);
  ImageRelease(back);
}

TEST_F(SaveLoadX, RegionSaveWritesTheSelectionOnly) {
  Widget paint = Open();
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
  EXPECT_EQ(ColorAt(back, 9, 29), kRed);
  EXPECT_EQ(ColorAt(back, 10, 0), kBlue);
  ImageRelease(back);
  EXPECT_TRUE(RegionIsActive(paint)) << "the region stays";
}

TEST_F(SaveLoadX, AFloatingRegionIsSavedWhereItWasMoved) {
  Widget paint = Open();
  XRectangle r = {0, 0, 10, 10};  // red
  RegionPlace(paint, &r, None, None);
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
  XtVaSetValues(gif, XtNstate, True, nullptr);
  XtCallCallbacks(gif, XtNcallback, nullptr);
  ASSERT_EQ(FileBrowserFormatOfShell(paint), FormatFindByName("GIF Format"));
  XtPopdown(b->shell);
  testing::internal::CaptureStdout();
  saveMenuCallback(nullptr, paint, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(GifFileTest(picture.c_str()), 1) << "same path, the browser's format";
  EXPECT_EQ(Title(paint), picture);
}

TEST_F(SaveLoadX, SaveOnABlankCanvasOpensTheBrowserWithNoName) {
  Widget paint = CanvasCreate(CanvasShellCreate(top), 40, 30, 1, 0, 0);
  Drain();
  testing::internal::CaptureStdout();
  saveMenuCallback(nullptr, paint, nullptr);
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
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "stdSaveCommonCallback") << "one save";
  RasterImage* back = PnmFileRead(out.c_str());
  ASSERT_NE(back, nullptr) << FormatGetError();
  EXPECT_EQ(back->width, 10);
  EXPECT_EQ(back->height, 20);
  EXPECT_EQ(ColorAt(back, 0, 0), kRed);
  EXPECT_EQ(ColorAt(back, 9, 0), kBlue);
  ImageRelease(back);
  EXPECT_EQ(Title(paint), picture) << "a region save leaves the title";

  RegionDiscard(paint, True);
  Drain();
  EXPECT_FALSE(XtIsSensitive(it->widget));
}

TEST_F(SaveLoadX, LoadClipReadsTheChosenFileIntoTheClipboard) {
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
