// Opening and saving images through the real program: files named on the
// command line, "save" back in the loaded format, "Save canvas As..." through
// the file browser, and saves that fail without harming the file on disk.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <png.h>

#include "Editres.h"
#include "ScratchRun.h"
#include "Traced.h"
#include "XServer.h"
#include "formats/Format.h"
#include "formats/GifWrite.h"
#include "formats/Ppm.h"
#include "image/Image.h"

using dorvtest::DorvProcess;

namespace {

using dorvtest::IgnoreXError;
using dorvtest::Viewable;

const std::string kToolboxTitle = " Dorv/2 980606";
constexpr unsigned long kRed = 0xff0000, kBlue = 0x0000ff, kWhite = 0xffffff, kBlack = 0x000000;

bool WaitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  return dorvtest::WaitFor(cond, timeout);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/dorvsaveXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Scratch() {
    chmod(path.c_str(), 0700);
    system(("rm -rf '" + path + "'").c_str());
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")))
          names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  std::string path;
};

// Left half red, right half blue.
RasterImage* Halves(int width, int height) {
  RasterImage* im = ImageCreateRgb(width, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      unsigned char* p = im->pixels + (static_cast<size_t>(y) * width + x) * 3;
      p[0] = x < width / 2 ? 255 : 0;
      p[1] = 0;
      p[2] = x < width / 2 ? 0 : 255;
    }
  return im;
}

RasterImage* White(int width, int height) {
  RasterImage* im = ImageCreateRgb(width, height);
  memset(im->pixels, 255, static_cast<size_t>(width) * height * 3);
  return im;
}

unsigned long ColorAt(const RasterImage* im, int x, int y) {
  const unsigned char* c = ImagePixelColor(im, x, y);
  return static_cast<unsigned long>(c[0]) << 16 | static_cast<unsigned long>(c[1]) << 8 | c[2];
}

struct ImageDeleter {
  void operator()(RasterImage* im) const { ImageRelease(im); }
};
using ImagePtr = std::unique_ptr<RasterImage, ImageDeleter>;

ImagePtr ReadBack(const std::string& path) { return ImagePtr(FileReadBestGuess(path.c_str())); }

class SaveLoadRun : public ScratchRun {
 protected:
  void Start(const std::vector<std::string>& args, const std::function<void()>& inChild = {}) {
    StartDorv(args, inChild);
  }
  // The canvas titled so, moved clear of the tool box.
  Window Canvas(const std::string& title) {
    Window w = dorvtest::WaitForWindow(dpy_, title);
    if (w) {
      XMoveWindow(dpy_, w, 400, 0);
      XRaiseWindow(dpy_, w);
      EXPECT_TRUE(dorvtest::EditresSync(dpy_, w));
    }
    return w;
  }
  Window Widget(Window shell, const std::string& names) {
    return dorvtest::EditresWaitForWidget(dpy_, shell, names);
  }
  // Row `row` of a menu of `rows` rows of equal height.
  void ChooseMenuRow(Window shell, const std::string& button, const std::string& menu, int row,
                     int rows) {
    Window b = Widget(shell, button);
    ASSERT_NE(b, 0u) << button;
    auto rowY = [&](int h) { return (2 * row + 1) * h / (2 * rows); };
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, shell, b, menu, rowY)) << menu;
  }
  // The file menu: save, saveas, saveregion, saveconfig, loadconfig, close.
  void FileMenu(Window canvas, int row) { ChooseMenuRow(canvas, "file", "fileMenu", row, 6); }
  void Stroke(Window paint, int x0, int y0, int x1, int y1) {
    int rx0, ry0, rx1, ry1;
    dorvtest::RootPosition(dpy_, paint, x0, y0, &rx0, &ry0);
    dorvtest::RootPosition(dpy_, paint, x1, y1, &rx1, &ry1);
    dorvtest::Drag(dpy_, rx0, ry0, rx1, ry1, 1, 12);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
  }
  // A viewable widget at the end of the dotted names, 0 when none.
  Window Showing(Window shell, const std::string& names) {
    Window w = dorvtest::EditresFindWindow(dpy_, shell, names, std::chrono::seconds(2));
    return Viewable(dpy_, w) ? w : 0;
  }
  // Every pixel of the window against the image (both at zoom 1), once the
  // window shows it or the time is up. A canvas that maps later may cover
  // it: its top-level window is raised on every try.
  // The top-level window that holds w.
  Window TopOf(Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    while (XQueryTree(dpy_, w, &root, &parent, &kids, &n) && parent != root) {
      if (kids) XFree(kids);
      kids = nullptr;
      w = parent;
    }
    if (kids) XFree(kids);
    return w;
  }
  void ExpectWindowMatches(Window paint, const RasterImage* im) {
    Window top = TopOf(paint);
    std::vector<std::string> bad;
    auto matches = [&] {
      bad.clear();
      XRaiseWindow(dpy_, top);
      XSync(dpy_, False);
      XImage* xi = XGetImage(dpy_, paint, 0, 0, static_cast<unsigned>(im->width),
                             static_cast<unsigned>(im->height), AllPlanes, ZPixmap);
      if (!xi) {
        bad.push_back("no image of the window");
        return false;
      }
      for (int y = 0; y < im->height && bad.size() < 5; y++)
        for (int x = 0; x < im->width && bad.size() < 5; x++) {
          unsigned long p = XGetPixel(xi, x, y);
          unsigned long rgb =
              (p & xi->red_mask) >> 16 << 16 | (p & xi->green_mask) >> 8 << 8 | (p & xi->blue_mask);
          if (rgb != ColorAt(im, x, y)) {
            char line[96];
            snprintf(line, sizeof line, "pixel %d,%d window %06lx file %06lx", x, y, rgb,
                     ColorAt(im, x, y));
            bad.push_back(line);
          }
        }
      XDestroyImage(xi);
      return bad.empty();
    };
    if (WaitFor(matches)) return;
    for (const std::string& line : bad) ADD_FAILURE() << line;
  }
};

}  // namespace

TEST_F(SaveLoadRun, PpmAndGifArgumentsOpenTitledWithTheirPixels) {
  Scratch dir;
  const std::string ppm = dir.path + "/halves.ppm", gif = dir.path + "/small.gif";
  ImagePtr a(Halves(100, 70));
  ASSERT_EQ(PnmFileWrite(ppm.c_str(), a.get()), 0);
  // The GIF writer uses up the reference it is lent.
  RasterImage* b = Halves(80, 66);
  b->references++;
  ASSERT_EQ(GifFileWrite(gif.c_str(), b), 0);
  ImagePtr bKeep(b);
  Start({ppm, gif});

  for (const auto& [path, icon, im] :
       {std::tuple{ppm, "halves.ppm", a.get()}, std::tuple{gif, "small.gif", bKeep.get()}}) {
    SCOPED_TRACE(path);
    Window canvas = Canvas(path);
    ASSERT_NE(canvas, 0u) << proc_->out() << proc_->err();
    char* iconName = nullptr;
    ASSERT_TRUE(XGetIconName(dpy_, canvas, &iconName));
    EXPECT_STREQ(iconName, icon);
    XFree(iconName);
    Window paint = Widget(canvas, "paint");
    ASSERT_NE(paint, 0u);
    ExpectWindowMatches(paint, im);
    XUnmapWindow(dpy_, canvas);  // out of the way of the next one
  }
}

// Files that open no canvas, only the open alert, and leave the program
// running. The alert's second line gives the reason: "Unknown image format"
// for the first, "file too short for a 32767 x 32767 picture" for the next.
struct UnopenableFile {
  const char* name;
  std::string content;
};

void PrintTo(const UnopenableFile& f, std::ostream* os) { *os << f.name; }

// A GIF of 35 bytes whose screen and image claim 32767 x 32767: read as
// claimed it would take seconds and a gigabyte before it failed.
std::string TinyHugeGif() {
  const unsigned char b[] = {'G',  'I',  'F',  '8',  '9', 'a', 0xFF, 0x7F, 0xFF, 0x7F, 0x80, 0,
                             0,    0,    0,    0,    255, 255, 255,  ',',  0,    0,    0,    0,
                             0xFF, 0x7F, 0xFF, 0x7F, 0,   2,   2,    0x44, 0x0A, 0,    ';'};
  return std::string(b, b + sizeof b);
}

class OpenAlertRun : public SaveLoadRun, public ::testing::WithParamInterface<UnopenableFile> {};

TEST_P(OpenAlertRun, OnlyTheAlertShows) {
  Scratch dir;
  const std::string path = dir.path + "/" + GetParam().name;
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(GetParam().content.data(), 1, GetParam().content.size(), f);
  fclose(f);
  Start({path});
  Window ok = 0;
  ASSERT_TRUE(WaitFor([&] { return (ok = Showing(toolbox_, "alert..ok")) != 0; }));
  // The text reads: Unable to open input file "<path>" / the reason.
  Window alert = 0, root, parent, *kids = nullptr;
  unsigned n = 0;
  for (Window w = ok; w && w != DefaultRootWindow(dpy_); w = parent) {
    alert = w;
    if (!XQueryTree(dpy_, w, &root, &parent, &kids, &n)) break;
    if (kids) XFree(kids);
  }
  ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
  if (const char* shots = getenv("DORV_SCREENSHOT_DIR"))
    dorvtest::Screenshot(dpy_, alert,
                         std::string(shots) + "/open-alert-" + GetParam().name + ".png");
  EXPECT_EQ(dorvtest::FindWindowByName(dpy_, path), 0u) << "no canvas for it";
  dorvtest::ClickIn(dpy_, ok, 3, 3);
  EXPECT_TRUE(dorvtest::WaitForWindowGone(dpy_, ok));
  EXPECT_TRUE(proc_->running());
}

INSTANTIATE_TEST_SUITE_P(Files, OpenAlertRun,
                         ::testing::Values(UnopenableFile{"junk.gif",
                                                          "this is no picture at all\n"},
                                           UnopenableFile{"huge.gif", TinyHugeGif()}),
                         [](const ::testing::TestParamInfo<UnopenableFile>& i) {
                           return std::string(i.param.name).substr(0, 4);
                         });

// "save" on a canvas read from a file writes the same format back to the
// same path, without a dialog.
class SaveBackInLoadedFormat : public SaveLoadRun,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(SaveBackInLoadedFormat, PencilStrokeThenSave) {
  Scratch dir;
  const std::string format = GetParam();
  const std::string path = dir.path + (format == "GIF Format" ? "/pic.gif" : "/pic.ppm");
  RasterImage* im = White(120, 80);
  ImageWriteProc writer = FormatFindByName(format.c_str())->writer;
  im->references++;
  ASSERT_EQ(writer(path.c_str(), im), 0);
  if (im->references > 1) im->references--;
  ImageRelease(im);

  Start({path});
  Window canvas = Canvas(path);
  ASSERT_NE(canvas, 0u) << proc_->err();
  Window paint = Widget(canvas, "paint");
  ASSERT_NE(paint, 0u);
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));
  Stroke(paint, 20, 40, 90, 40);
  ASSERT_EQ(dorvtest::ReadPixelRGB(dpy_, paint, 50, 40), kBlack);

  FileMenu(canvas, 0);
  ASSERT_TRUE(proc_->waitForOut("stdSaveCommonCallback"));
  ImagePtr back;
  ASSERT_TRUE(WaitFor([&] {
    back = ReadBack(path);
    return back && ColorAt(back.get(), 50, 40) == kBlack;
  })) << proc_->out()
      << proc_->err();
  EXPECT_STREQ(FormatLastDetected(), format.c_str()) << "written back in the loaded format";
  ASSERT_EQ(back->width, 120);
  ASSERT_EQ(back->height, 80);
  ExpectWindowMatches(paint, back.get());
  EXPECT_EQ(ColorAt(back.get(), 50, 41), kWhite);
  EXPECT_EQ(Showing(canvas, "filebrowser"), 0u) << "no dialog";
  EXPECT_EQ(dorvtest::WindowName(dpy_, canvas), path);
  EXPECT_EQ(Count(proc_->out(), "stdSaveCommonCallback"), 1u);
  // Nothing but the picture is left in the directory.
  EXPECT_EQ(dir.Entries().size(), 1u);

  // Saved: closing asks no question.
  FileMenu(canvas, 5);
  EXPECT_TRUE(dorvtest::WaitForWindowGone(dpy_, canvas));
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveBackInLoadedFormat,
                         ::testing::Values("PPM Format", "GIF Format"),
                         [](const auto& info) { return std::string(info.param).substr(0, 3); });

TEST_F(SaveLoadRun, SaveAsThroughTheBrowserWritesTheChosenFormat) {
  Scratch dir;
  const std::string path = dir.path + "/start.ppm";
  ImagePtr halves(Halves(100, 70));
  ASSERT_EQ(PnmFileWrite(path.c_str(), halves.get()), 0);
  Start({path});
  Window canvas = Canvas(path);
  ASSERT_NE(canvas, 0u);
  Window paint = Widget(canvas, "paint");
  ASSERT_NE(paint, 0u);

  FileMenu(canvas, 1);
  Window name = 0;
  ASSERT_TRUE(WaitFor([&] { return (name = Showing(canvas, "filebrowser.form.broswer.name")); }));
  Window gifToggle = Widget(canvas, "filebrowser.form.GIF Format");
  ASSERT_NE(gifToggle, 0u);
  dorvtest::ClickIn(dpy_, gifToggle, 5, 5);
  // The name field starts with the file's own name; make it start.ppm.gif.
  dorvtest::ClickIn(dpy_, name, 240, 5);
  dorvtest::TypeText(dpy_, ".gif");
  ASSERT_TRUE(dorvtest::EditresSync(dpy_, canvas));
  Window browser = 0, root, parent, *kids = nullptr;
  unsigned n = 0;
  for (Window w = name; w && w != DefaultRootWindow(dpy_); w = parent) {
    browser = w;
    if (!XQueryTree(dpy_, w, &root, &parent, &kids, &n)) break;
    if (kids) XFree(kids);
  }
  const std::string shotDir =
      getenv("DORV_SCREENSHOT_DIR") ? getenv("DORV_SCREENSHOT_DIR") : ::testing::TempDir();
  dorvtest::Screenshot(dpy_, browser, shotDir + "/save-browser.png");
  dorvtest::TypeKey(dpy_, "Return");

  const std::string target = path + ".gif";
  ImagePtr back;
  ASSERT_TRUE(WaitFor([&] { return (back = ReadBack(target)) != nullptr; }))
      << proc_->out() << proc_->err();
  EXPECT_STREQ(FormatLastDetected(), "GIF Format");
  ASSERT_EQ(back->width, 100);
  EXPECT_EQ(ColorAt(back.get(), 10, 10), kRed);
  EXPECT_EQ(ColorAt(back.get(), 90, 60), kBlue);
  ASSERT_TRUE(WaitFor([&] { return dorvtest::WindowName(dpy_, canvas) == target; }));
  EXPECT_TRUE(WaitFor([&] { return Showing(canvas, "filebrowser") == 0; }));

  // A later "save" writes GIF to the new path with no dialog, and leaves
  // the first file alone.
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));
  Stroke(paint, 10, 30, 90, 30);
  FileMenu(canvas, 0);
  ASSERT_TRUE(WaitFor([&] { return Count(proc_->out(), "stdSaveCommonCallback") == 2; }));
  ASSERT_TRUE(WaitFor([&] {
    back = ReadBack(target);
    return back && ColorAt(back.get(), 50, 30) == kBlack;
  }));
  EXPECT_STREQ(FormatLastDetected(), "GIF Format");
  ImagePtr first = ReadBack(path);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(FormatLastDetected(), "PPM Format");
  EXPECT_EQ(ColorAt(first.get(), 50, 30), kBlue);
  EXPECT_EQ(Showing(canvas, "filebrowser"), 0u);
}

TEST_F(SaveLoadRun, SaveOnABlankCanvasAsksForAName) {
  Start({"-popped"});
  Window canvas = Canvas("Dorv");
  ASSERT_NE(canvas, 0u);
  FileMenu(canvas, 0);
  Window name = 0;
  ASSERT_TRUE(WaitFor([&] { return (name = Showing(canvas, "filebrowser.form.broswer.name")); }));
  EXPECT_EQ(Count(proc_->out(), "stdSaveCommonCallback"), 0u);
}

// A save that cannot be written: the directory refuses new files (for a
// user other than root) and writes beyond 16 KB fail (for root too).
TEST_F(SaveLoadRun, AFailedSaveKeepsTheOriginalAndAlerts) {
  Scratch dir;
  const std::string path = dir.path + "/keep.ppm";
  ImagePtr halves(Halves(200, 100));
  ASSERT_EQ(PnmFileWrite(path.c_str(), halves.get()), 0);
  const std::string original = dorvtest::ReadFile(path);
  ASSERT_GT(original.size(), 60000u);
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);

  struct rlimit old, small;
  getrlimit(RLIMIT_FSIZE, &old);
  small = old;
  small.rlim_cur = 16384;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  Start({path});
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  Window canvas = Canvas(path);
  ASSERT_NE(canvas, 0u) << proc_->err();
  Window paint = Widget(canvas, "paint");
  ASSERT_NE(paint, 0u);
  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));
  Stroke(paint, 20, 40, 150, 40);

  FileMenu(canvas, 0);
  ASSERT_TRUE(proc_->waitForOut("stdSaveCommonCallback"));
  Window ok = 0;
  ASSERT_TRUE(WaitFor([&] { return (ok = Showing(canvas, "alert..ok")) != 0; }))
      << proc_->out() << proc_->err();
  EXPECT_EQ(dorvtest::ReadFile(path), original);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.ppm"}) << "no temporary file left";
  dorvtest::ClickIn(dpy_, ok, 3, 3);
  ASSERT_TRUE(dorvtest::WaitForWindowGone(dpy_, ok));

  // "Save canvas As..." to a new name fails the same way and keeps the title.
  FileMenu(canvas, 1);
  Window name = 0;
  ASSERT_TRUE(WaitFor([&] { return (name = Showing(canvas, "filebrowser.form.broswer.name")); }));
  dorvtest::ClickIn(dpy_, name, 240, 5);
  dorvtest::TypeText(dpy_, "2\n");
  ASSERT_TRUE(WaitFor([&] { return Count(proc_->out(), "stdSaveCommonCallback") == 2; }));
  ASSERT_TRUE(WaitFor([&] { return (ok = Showing(canvas, "alert..ok")) != 0; }));
  EXPECT_EQ(dorvtest::WindowName(dpy_, canvas), path);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"keep.ppm"});
  dorvtest::ClickIn(dpy_, ok, 3, 3);
  ASSERT_TRUE(dorvtest::WaitForWindowGone(dpy_, ok));

  // The picture is still unsaved: closing asks first.
  FileMenu(canvas, 5);
  EXPECT_TRUE(WaitFor([&] { return Showing(canvas, "alert..cancel") != 0; }));
  EXPECT_TRUE(proc_->running());
}

// The real program, run by root and by an ordinary user, saves onto what
// took its file's place: a FIFO is refused with an alert that says so and
// stays a FIFO; a file with a second hard link is written in place, so
// both names show the picture.
class SaveAsWhom : public SaveLoadRun, public ::testing::WithParamInterface<bool> {
 protected:
  // The alert's OK button once an alert shows on the canvas, and the text
  // of its label. Editres names widgets by 32-bit ids, and under the address
  // sanitizer the widgets live above 4 GB: there the text stays unread.
  Window AlertShown(Window canvas, std::string* text) {
    Window ok = 0;
    dorvtest::EditresWidget title;
    WaitFor([&] {
      std::vector<dorvtest::EditresWidget> tree;
      if (!dorvtest::EditresGetTree(dpy_, canvas, &tree)) return false;
      for (const auto& w : tree) {
        if (w.path.find(".alert.") == std::string::npos) continue;
        if (w.name == "ok" && Viewable(dpy_, w.window)) ok = w.window;
        if (w.name == "title") title = w;
      }
      return ok != 0;
    });
#if !defined(__SANITIZE_ADDRESS__)
    if (ok) {
      EXPECT_TRUE(dorvtest::EditresGetValue(dpy_, canvas, title, "label", text));
    }
#else
    (void)text;
#endif
    return ok;
  }
};

TEST_P(SaveAsWhom, AFifoIsRefusedAndHardLinksKeepSeeingThePicture) {
  const bool user = GetParam();
  ASSERT_TRUE(dorvtest::TestUser().ok()) << dorvtest::TestUser().error;
  Scratch dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  if (user) {
    ASSERT_EQ(chown(dir.path.c_str(), dorvtest::TestUser().uid, 0), 0);
  }
  const std::string path = dir.path + "/pic.ppm", other = dir.path + "/also.ppm";
  ImagePtr halves(Halves(100, 70));
  ASSERT_EQ(PnmFileWrite(path.c_str(), halves.get()), 0);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  Start({path}, user ? [] {
    if (!dorvtest::BecomeTestUser()) _exit(99);
  } : std::function<void()>());
  Window canvas = Canvas(path);
  ASSERT_NE(canvas, 0u) << proc_->err();
  struct stat self;
  ASSERT_EQ(stat(("/proc/" + std::to_string(proc_->pid())).c_str(), &self), 0);
  EXPECT_EQ(self.st_uid, user ? dorvtest::TestUser().uid : 0u) << "who runs the program";

  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  FileMenu(canvas, 0);
  ASSERT_TRUE(proc_->waitForOut("stdSaveCommonCallback"));
  std::string text;
  Window ok = AlertShown(canvas, &text);
  ASSERT_NE(ok, 0u) << "an alert";
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(text, "Error saving file:\n   " + path + ": not a regular file");
#endif
  if (const char* shots = getenv("DORV_SCREENSHOT_DIR"))
    dorvtest::Screenshot(dpy_, TopOf(ok), std::string(shots) + "/save-fifo-alert.png");
  dorvtest::ClickIn(dpy_, ok, 3, 3);
  ASSERT_TRUE(dorvtest::WaitForWindowGone(dpy_, ok));
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays";
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"pic.ppm"});

  // An older picture under two names, the user's own.
  ASSERT_EQ(unlink(path.c_str()), 0);
  ImagePtr white(White(100, 70));
  ASSERT_EQ(PnmFileWrite(path.c_str(), white.get()), 0);
  if (user) {
    ASSERT_EQ(chown(path.c_str(), dorvtest::TestUser().uid, dorvtest::TestUser().gid), 0);
  }
  ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
  FileMenu(canvas, 0);
  ImagePtr back;
  ASSERT_TRUE(WaitFor([&] {
    back = ReadBack(other);
    return back && ColorAt(back.get(), 10, 10) == kRed;
  })) << proc_->out() << proc_->err();
  back = ReadBack(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(ColorAt(back.get(), 90, 60), kBlue);
  struct stat a, b;
  ASSERT_EQ(stat(path.c_str(), &a), 0);
  ASSERT_EQ(stat(other.c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_EQ(a.st_nlink, 2u);
  if (user) {
    EXPECT_EQ(a.st_uid, dorvtest::TestUser().uid);
  }
  EXPECT_EQ(Showing(canvas, "alert..ok"), 0u) << "no alert";
  std::vector<std::string> names = dir.Entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"also.ppm", "pic.ppm"})) << "nothing left beside";
}

INSTANTIATE_TEST_SUITE_P(Whom, SaveAsWhom, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "User" : "Root"; });

// A grey PNG written row by row with libpng, so that a picture far larger
// than the test's own memory use can be made.
bool WriteGreyPng(const std::string& path, int width, int height) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  unsigned char* const row = static_cast<unsigned char*>(malloc(static_cast<size_t>(width)));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    free(row);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) {
    memset(row, y < height / 2 ? 40 : 200, static_cast<size_t>(width));
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  free(row);
  return fclose(f) == 0;
}

// Under a real address-space limit, a valid picture too big for the
// memory left is refused with an alert and the canvas already open stays as
// it was; a picture that fits opens, since the screen image goes to the
// server in strips rather than as one more copy of the picture.
TEST_F(SaveLoadRun, APictureTooBigForTheMemoryLeftAlertsAndKeepsTheCanvases) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  Scratch dir;
  const std::string small = dir.path + "/small.ppm";
  ImagePtr halves(Halves(100, 70));
  ASSERT_EQ(PnmFileWrite(small.c_str(), halves.get()), 0);
  struct Case {
    int side;
    bool fits;
  } cases[] = {
      {24000, false},  // 576 MB of grey pixels
      {11000, true},   // 121 MB read; showing it needs no second copy
  };
  std::vector<std::string> args = {small};
  for (const Case& c : cases) {
    const std::string path = dir.path + "/big" + std::to_string(c.side) + ".png";
    ASSERT_TRUE(WriteGreyPng(path, c.side, c.side)) << path;
    args.push_back(path);
  }
  args.insert(args.begin(), "-nowarn");
  proc_ = Launch(args, "", true, {}, [] {
    struct rlimit as = {512ul << 20, 512ul << 20};
    setrlimit(RLIMIT_AS, &as);
  });
  dpy_ = dorvtest::DefaultServer().open();
  ASSERT_NE(dpy_, nullptr);
  XSetErrorHandler(IgnoreXError);
  toolbox_ = dorvtest::WaitForWindow(dpy_, kToolboxTitle);
  ASSERT_NE(toolbox_, 0u) << proc_->err();
  Window canvas = Canvas(small);
  ASSERT_NE(canvas, 0u) << proc_->err();
  EXPECT_TRUE(proc_->waitForErr("Not enough memory for a 24000 x 24000 picture\n")) << proc_->err();
  EXPECT_NE(dorvtest::WaitForWindow(dpy_, dir.path + "/big11000.png"), 0u) << proc_->err();
  // The refusal is an alert; answering it leaves the program running.
  auto alerts = [&] {
    std::vector<dorvtest::EditresWidget> tree;
    std::vector<Window> oks;
    if (dorvtest::EditresGetTree(dpy_, toolbox_, &tree))
      for (const auto& w : tree)
        if (w.name == "ok" && w.path.find(".alert.") != std::string::npos &&
            Viewable(dpy_, w.window))
          oks.push_back(w.window);
    return oks;
  };
  ASSERT_TRUE(WaitFor([&] { return alerts().size() == 1; })) << proc_->err();
  // The big canvas may have mapped over the alert.
  Window ok = alerts()[0];
  XRaiseWindow(dpy_, TopOf(ok));
  XSync(dpy_, False);
  dorvtest::ClickIn(dpy_, ok, 3, 3);
  ASSERT_TRUE(WaitFor([&] { return alerts().empty(); }));
  EXPECT_TRUE(proc_->running()) << proc_->err();
  EXPECT_EQ(dorvtest::FindWindowByName(dpy_, dir.path + "/big24000.png"), 0u);
  Window paint = Widget(canvas, "paint");
  ASSERT_NE(paint, 0u);
  XRaiseWindow(dpy_, canvas);
  ExpectWindowMatches(paint, halves.get());
}

// The tool box's "open" goes through the file browser; the canvas then
// remembers the format that was recognised, and "save" writes it back.
TEST_F(SaveLoadRun, ToolboxOpenThenSaveKeepsTheRecognisedFormat) {
  Scratch dir;
  const std::string path = dir.path + "/opened.ppm";
  ImagePtr halves(Halves(100, 70));
  ASSERT_EQ(PnmFileWrite(path.c_str(), halves.get()), 0);
  Start({});
  // The tool box's "file" menu: new, new-size, open, load-clip, a line, quit.
  Window button = Widget(toolbox_, "file");
  ASSERT_NE(button, 0u);
  int rx, ry;
  dorvtest::RootPosition(dpy_, button, 5, 5, &rx, &ry);
  dorvtest::MovePointer(dpy_, rx, ry);
  dorvtest::ButtonDown(dpy_, 1);
  Window menu = 0;
  ASSERT_TRUE(WaitFor([&] { return (menu = Showing(toolbox_, "fileMenu")) != 0; }));
  XWindowAttributes a;
  XGetWindowAttributes(dpy_, menu, &a);
  const int rowHeight = (a.height - 6) / 5;
  dorvtest::RootPosition(dpy_, menu, 10, rowHeight * 5 / 2, &rx, &ry);
  dorvtest::MovePointer(dpy_, rx - 2, ry);
  dorvtest::MovePointer(dpy_, rx, ry);
  ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
  dorvtest::ButtonUp(dpy_, 1);

  Window name = 0;
  ASSERT_TRUE(WaitFor([&] { return (name = Showing(toolbox_, "filebrowser.form.broswer.name")); }));
  dorvtest::ClickIn(dpy_, name, 20, 5);
  dorvtest::TypeText(dpy_, path + "\n");
  Window canvas = Canvas(path);
  ASSERT_NE(canvas, 0u) << proc_->out() << proc_->err();
  Window paint = Widget(canvas, "paint");
  ASSERT_NE(paint, 0u);
  ExpectWindowMatches(paint, halves.get());

  ClickTool("pencil");
  ASSERT_TRUE(proc_->waitForOut("basic PENCIL tool is active\n"));
  Stroke(paint, 10, 30, 90, 30);
  FileMenu(canvas, 0);
  ImagePtr back;
  ASSERT_TRUE(WaitFor([&] {
    back = ReadBack(path);
    return back && ColorAt(back.get(), 50, 30) == kBlack;
  })) << proc_->out()
      << proc_->err();
  EXPECT_STREQ(FormatLastDetected(), "PPM Format");
  EXPECT_EQ(ColorAt(back.get(), 10, 60), kRed);
  EXPECT_EQ(Showing(canvas, "filebrowser"), 0u);
}

// On a depth-8 PseudoColor screen the picture goes through the canvas's own
// colormap on the way out.
class SaveLoadPseudoColor : public ScratchRun {};

TEST_F(SaveLoadPseudoColor, SaveBackThroughAPrivateColormap) {
  dorvtest::XvfbServer server(8);
  ASSERT_TRUE(server.ok());
  Scratch dir;
  const std::string path = dir.path + "/eight.ppm";
  ImagePtr halves(Halves(90, 50));
  ASSERT_EQ(PnmFileWrite(path.c_str(), halves.get()), 0);
  std::unique_ptr<DorvProcess> run = Launch({"-nowarn", path}, server.name());
  DorvProcess& proc = *run;
  Display* dpy = server.open();
  ASSERT_NE(dpy, nullptr);
  XSetErrorHandler(IgnoreXError);
  Window canvas = dorvtest::WaitForWindow(dpy, path);
  ASSERT_NE(canvas, 0u) << proc.out() << proc.err();
  XMoveWindow(dpy, canvas, 400, 0);
  Window paint = dorvtest::EditresWaitForWidget(dpy, canvas, "paint");
  ASSERT_NE(paint, 0u);
  Window file = dorvtest::EditresWaitForWidget(dpy, canvas, "file");
  ASSERT_NE(file, 0u);
  ASSERT_TRUE(dorvtest::EditresSync(dpy, canvas));
  // Mark the file so that the save is seen to rewrite it.
  ASSERT_EQ(truncate(path.c_str(), 0), 0);
  int rx, ry;
  dorvtest::RootPosition(dpy, file, 5, 5, &rx, &ry);
  dorvtest::MovePointer(dpy, rx, ry);
  dorvtest::ButtonDown(dpy, 1);
  Window menu = 0;
  ASSERT_TRUE(WaitFor([&] {
    menu = dorvtest::EditresFindWindow(dpy, canvas, "fileMenu", std::chrono::seconds(2));
    return Viewable(dpy, menu);
  }));
  XWindowAttributes a;
  XGetWindowAttributes(dpy, menu, &a);
  dorvtest::RootPosition(dpy, menu, 10, a.height / 12, &rx, &ry);
  dorvtest::MovePointer(dpy, rx - 2, ry);
  dorvtest::MovePointer(dpy, rx, ry);
  ASSERT_TRUE(dorvtest::EditresSync(dpy, canvas));
  dorvtest::ButtonUp(dpy, 1);
  ImagePtr back;
  ASSERT_TRUE(WaitFor([&] { return (back = ReadBack(path)) != nullptr; }))
      << proc.out() << proc.err();
  ASSERT_EQ(back->width, 90);
  ASSERT_EQ(back->height, 50);
  for (int y = 0; y < 50; y += 7)
    for (int x = 0; x < 90; x += 7)
      ASSERT_EQ(ColorAt(back.get(), x, y), ColorAt(halves.get(), x, y)) << x << "," << y;
  XCloseDisplay(dpy);
}
