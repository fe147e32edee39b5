// The file dialog on a real server: building, listing, typing and picking
// names, opening an image through OK, the cache per shell and type.
#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Xaw/Label.h>
#include <X11/Xaw/List.h>
#include <X11/Xaw/ListP.h>
#include <X11/Xaw/Viewport.h>
#include <X11/Xaw/Toggle.h>
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "AppFixture.h"
#include "dialogs/FileBrowser.h"
#include "resources/Fallback.h"

namespace {

// Pops up the file dialog over a temporary directory and checks its widgets, its state and what it
// hands to its callbacks. The first fixture has one small image and one subdirectory to list, and
// its callbacks store their arguments in globals that are cleared before each test. Its tests set
// names directly but click the buttons with the pointer. The second fixture loads the program's
// own resources and checks the layout, typing and clicking as a user would. In both, a dialog is
// popped up, then looked up by shell and type, and must be viewable before it is clicked.
struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/dorvbrowserXXXXXX";
    // mkdtemp() fills in the template and returns a pointer to this local array; the assignment
    // copies it into the string.
    path = mkdtemp(tmpl);
  }
  ~Scratch() { system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// What the last call of loadProc() brought. The width shows that a decoded image came along, and
// the count that it came just once.
struct Opened {
  int calls = 0;
  std::string path;
  int width = 0;
};
Opened opened;
void loadProc(Widget, char* path, RasterImage* image) {
  opened.calls++;
  opened.path = path;
  // Read before the release, after which the image must not be touched.
  opened.width = image->width;
  ImageRelease(image);
}

// The same record for dialogs that deliver only a path. The closure is kept to show that the
// caller's value comes back.
struct Plain {
  int calls = 0;
  std::string path;
  XtPointer closure = nullptr;
};
Plain plain;
void plainProc(Widget, XtPointer closure, char* path) {
  plain.calls++;
  plain.path = path;
  plain.closure = closure;
}

std::string NameField(FileBrowser* b) {
  String s = nullptr;
  XtVaGetValues(b->nameText, XtNstring, &s, nullptr);
  // The text is copied, so the result stays valid when the field changes later. A null string
  // reads as empty.
  return s ? s : "";
}

class FileBrowserX : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // These globals outlive a test, so counts from an earlier one would otherwise carry over.
    opened = Opened();
    plain = Plain();
    RealizeTop();
    mkdir((dir.path + "/sub").c_str(), 0700);
    FILE* f = fopen((dir.path + "/a.ppm").c_str(), "wb");
    // A text PPM of two pixels, one red and one blue, which is where the width of 2 checked later
    // comes from.
    fputs("P3\n2 1\n255\n255 0 0  0 0 255\n", f);
    fclose(f);
  }
  Widget Shell(FileBrowser* b) { return b->shell; }
  std::string Name(FileBrowser* b) { return NameField(b); }
  std::string Label(Widget w) {
    String s = nullptr;
    XtVaGetValues(w, XtNlabel, &s, nullptr);
    return s ? s : "";
  }
  // Sets the text with no key events, so nothing happens until OK is pressed or an entry is
  // picked.
  void SetName(FileBrowser* b, const std::string& text) {
    XtVaSetValues(b->nameText, XtNstring, text.c_str(), nullptr);
  }
  void PressOk(FileBrowser* b) {
    Widget ok = XtNameToWidget(b->shell, "form.ok");
    // A failure here leaves only this helper; the calling test goes on to its own checks.
    ASSERT_NE(ok, nullptr);
    ClickWidget(ok);
  }
  // Calls the list's callbacks as a click would. The index is 0 for whatever entry is given, so
  // only the string says what was picked.
  void Pick(FileBrowser* b, const char* entry) {
    XawListReturnStruct r;
    r.string = const_cast<char*>(entry);
    r.list_index = 0;
    XtCallCallbacks(b->fileList, XtNcallback, &r);
  }
  FileBrowser* PopupOpen(const std::string& initial) {
    FileBrowserPopup(top, FILE_BROWSER_OPEN_IMAGE, initial.c_str(), loadProc, nullptr);
    // The dialog was made by the popup just before, so this finds that one, and the caller has no
    // use for the flag.
    FileBrowser* b = FileBrowserFind(top, FILE_BROWSER_OPEN_IMAGE, nullptr);
    PumpUntil([&] { return XtIsRealized(b->shell) && Viewable(XtWindow(b->shell)); });
    return b;
  }
  Scratch dir;
};

TEST_F(FileBrowserX, OpenDialogTreeAndToggles) {
  FileBrowser* b = PopupOpen(dir.path + "/");
  ASSERT_TRUE(Viewable(XtWindow(b->shell)));
  EXPECT_STREQ(XtName(b->shell), "filebrowser");
  // The widget really is named "broswer"; a lookup with the usual spelling would find nothing.
  EXPECT_EQ(Label(XtNameToWidget(b->shell, "form.broswer.title")), "Open File Named:");
  for (const char* n : {"form.broswer.name", "form.broswer.vport", "form.broswer.vport.files",
                        "form.broswer.cwd", "form.broswer.info", "form.ok", "form.cancel"})
    EXPECT_NE(XtNameToWidget(b->shell, n), nullptr) << n;
  Boolean state = False;
  Widget best = XtNameToWidget(b->shell, "form.Best Guess");
  ASSERT_NE(best, nullptr);
  XtVaGetValues(best, XtNstate, &state, nullptr);
  EXPECT_TRUE(state);
  EXPECT_NE(XtNameToWidget(b->shell, "form.GIF Format"), nullptr);
  // "Best Guess" stands for no fixed format and is held as null.
  EXPECT_EQ(b->format, nullptr);
  // The slash that ended the initial path is gone from the label.
  EXPECT_EQ(Label(b->cwdLabel), dir.path);
  // The entry for the parent directory is not counted.
  EXPECT_EQ(Label(b->infoLabel), "1 Directories, 1 Files");
  Drain();
  if (const char* shots = getenv("DORV_SCREENSHOT_DIR"))
    dorvtest::Screenshot(dpy, XtWindow(b->shell), std::string(shots) + "/filebrowser.png");
}

TEST_F(FileBrowserX, TypedDirectoryIsListedAndTheDialogStays) {
  FileBrowser* b = PopupOpen(dir.path + "/");
  // A relative name, taken from the directory shown.
  SetName(b, "sub");
  PressOk(b);
  ASSERT_TRUE(PumpUntil([&] { return std::string(b->cwd) == dir.path + "/sub"; }));
  // The name was used up by entering the directory, so the field is empty for the next one.
  EXPECT_EQ(Name(b), "");
  EXPECT_TRUE(b->poppedUp);
  EXPECT_EQ(Label(b->infoLabel), "0 Directories, 0 Files");
  // Picking the up entry fills in "../"; picking it again goes up.
  Pick(b, FILE_BROWSER_UP_ENTRY);
  EXPECT_EQ(Name(b), "../");
  Pick(b, FILE_BROWSER_UP_ENTRY);
  EXPECT_EQ(std::string(b->cwd), dir.path);
  EXPECT_EQ(opened.calls, 0);
}

TEST_F(FileBrowserX, OkOpensTheImageAndPopsDown) {
  // A full path is split: the directory is listed and the last part goes into the name field.
  FileBrowser* b = PopupOpen(dir.path + "/a.ppm");
  EXPECT_EQ(Name(b), "a.ppm");
  EXPECT_EQ(std::string(b->cwd), dir.path);
  PressOk(b);
  ASSERT_TRUE(PumpUntil([&] { return opened.calls == 1; }));
  EXPECT_EQ(opened.path, dir.path + "/a.ppm");
  EXPECT_EQ(opened.width, 2);
  EXPECT_FALSE(b->poppedUp);
  EXPECT_EQ(FileBrowserLastChosenFormat(), nullptr);  // "Best Guess"
  // The guess leaves no chosen format, yet a new canvas is to be saved in the format the file
  // turned out to have.
  EXPECT_STREQ(SaveFormatForNewCanvas(), "PPM Format");
}

TEST_F(FileBrowserX, ChosenFormatIsRememberedAndUnreadableFilesAlert) {
  FileBrowser* b = PopupOpen(dir.path + "/a.ppm");
  Widget gif = XtNameToWidget(b->shell, "form.GIF Format");
  ASSERT_NE(gif, nullptr);
  ClickWidget(gif);
  // The toggle takes effect only when the click has been handled, so OK must wait until the format
  // has changed.
  ASSERT_TRUE(PumpUntil([&] { return b->format == FormatFindByName("GIF Format"); }));
  EXPECT_EQ(FileBrowserFormatOfShell(top), FormatFindByName("GIF Format"));
  PressOk(b);
  // The PPM file is no GIF: an alert, and the caller is not called.
  ASSERT_TRUE(PumpUntil([&] { return PopupNamed(top, "alert") != nullptr; }));
  EXPECT_EQ(opened.calls, 0);
  // The choice is remembered although the file could not be read with it.
  EXPECT_STREQ(FileBrowserLastChosenFormat(), "GIF Format");
}

TEST_F(FileBrowserX, UnknownUserAlertsAndStays) {
  FileBrowser* b = PopupOpen(dir.path + "/");
  // The part after the tilde is a user name to look up, and the alert shows the text as it was
  // typed.
  SetName(b, "~no-such-user-of-dorv/x.gif");
  PressOk(b);
  // Over the dialog, which stays up.
  ASSERT_TRUE(PumpUntil([&] { return PopupNamed(b->shell, "alert") != nullptr; }));
  Widget alert = PopupNamed(b->shell, "alert");
  EXPECT_EQ(Label(XtNameToWidget(alert, "*title")),
            "No such file or directory:\n            ~no-such-user-of-dorv/x.gif");
  EXPECT_TRUE(b->poppedUp);
}

TEST_F(FileBrowserX, PlainDialogsKeepTheirDirectoryAndCacheByType) {
  // The 7 is an arbitrary closure that must come back unchanged. The file x does not exist, which
  // is no error when saving.
  FileBrowserPopup(top, FILE_BROWSER_SAVE_FILE, (dir.path + "/x").c_str(), plainProc, (XtPointer)7);
  FileBrowser* save = FileBrowserFind(top, FILE_BROWSER_SAVE_FILE, nullptr);
  EXPECT_EQ(std::string(save->cwd), dir.path);
  EXPECT_EQ(XtNameToWidget(save->shell, "form.GIF Format"), nullptr);
  EXPECT_EQ(Label(XtNameToWidget(save->shell, "form.broswer.title")), "Save In File:");
  PumpUntil([&] { return Viewable(XtWindow(save->shell)); });
  // A name without a slash leaves the directory from the first popup in place, and the same dialog
  // is used again.
  FileBrowserPopup(top, FILE_BROWSER_SAVE_FILE, "mypalette", plainProc, (XtPointer)7);
  EXPECT_EQ(FileBrowserFind(top, FILE_BROWSER_SAVE_FILE, nullptr), save);
  EXPECT_EQ(std::string(save->cwd), dir.path);
  EXPECT_EQ(Name(save), "mypalette");
  PressOk(save);
  ASSERT_TRUE(PumpUntil([&] { return plain.calls == 1; }));
  // The callback gets the full path, put together from the kept directory and the bare name.
  EXPECT_EQ(plain.path, dir.path + "/mypalette");
  EXPECT_EQ(plain.closure, (XtPointer)7);

  FileBrowserPopup(top, FILE_BROWSER_LOAD_FILE, nullptr, plainProc, nullptr);
  FileBrowser* load = FileBrowserFind(top, FILE_BROWSER_LOAD_FILE, nullptr);
  // The type is part of the cache key, so the same shell has a second dialog.
  EXPECT_NE(load, save);
  EXPECT_EQ(Label(XtNameToWidget(load->shell, "form.broswer.title")), "Load from File:");
  EXPECT_EQ(FileBrowserFormatOfShell(top), nullptr);
}

TEST_F(FileBrowserX, DestroyingTheKeyShellDropsItsDialogs) {
  Widget other = XtVaAppCreateShell("other", "Zembra", applicationShellWidgetClass, dpy, XtNwidth,
                                    100, XtNheight, 100, nullptr);
  XtRealizeWidget(other);
  FileBrowserPopup(other, FILE_BROWSER_SAVE_IMAGE, nullptr,
                   static_cast<FileBrowserSaveProc>(nullptr), nullptr);
  bool isNew = false;
  FileBrowser* b = FileBrowserFind(other, FILE_BROWSER_SAVE_IMAGE, &isNew);
  // False means that the popup had already made this dialog.
  EXPECT_FALSE(isNew);
  Boolean state = False;
  XtVaGetValues(XtNameToWidget(b->shell, "form.GIF Format"), XtNstate, &state, nullptr);
  // A new save dialog starts with GIF selected, unlike the open dialog with its best guess.
  EXPECT_TRUE(state);
  Drain();
  XtDestroyWidget(other);
  // Xt finishes destroying a widget in the event loop, so the dialogs' own cleanup needs this.
  Drain();
  FileBrowserFind(top, FILE_BROWSER_SAVE_IMAGE, &isNew);
  // The lookup itself creates a dialog when this shell has none of that type.
  EXPECT_TRUE(isNew);  // a dialog of another shell
  EXPECT_EQ(FileBrowserFormatOfShell(top), nullptr);
}

}  // namespace

namespace {

// The dialog as the program shows it, with its own resource lines, under a
// tool box's root ("Zembra") and under a canvas's ("Canvas").
class FileBrowserLookX : public AppFixture {
 protected:
  void SetUp() override {
    // Opens the display with the program's resources in place of the base SetUp(), so fonts and
    // sizes are those a user gets.
    Open(dorvtest::DefaultServer().name(), fallbackResources);
    RealizeTop();
  }
  struct Box {
    int x, y, w, h;  // outer edges in root coordinates
  };
  // X gives the origin inside the border, so the border is taken off again. With the origin at x
  // 100, a width of 50 and a border of 1, the box starts at 99 and is 52 wide.
  Box Outer(Widget w) {
    Window child;
    int x, y;
    XTranslateCoordinates(dpy, XtWindow(w), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    Dimension width = w->core.width, height = w->core.height, b = w->core.border_width;
    return Box{x - b, y - b, width + 2 * b, height + 2 * b};
  }
  // Takes a point inside the widget and clicks there in root coordinates, so the event goes to
  // whatever window lies on top at that place.
  void ClickAt(Widget w, int x, int y, unsigned button = 1) {
    Window child;
    int rx, ry;
    XTranslateCoordinates(dpy, XtWindow(w), DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
    dorvtest::Click(dpy, rx, ry, button);
  }
  Scratch dir;
};

}  // namespace

TEST_F(FileBrowserLookX, ShowsTheEndOfALongDirectoryAndItsLastRow) {
  // Deep directories, each with one name wider than the list (so the
  // horizontal bar shows) and more or fewer names than the list's height
  // holds.
  struct Case {
    const char* name;
    int files;
  };
  // The list holds two more entries than the number given, the wide name and "../", so 30 files
  // make 32 rows and 7 make 9.
  const Case cases[] = {{"the-directory-itself", 30},
                        {"just-about-fits", 9},
                        {"fits-with-room", 7},
                        {"one-row-short", 8}};
  std::string deep = dir.path;
  for (const char* part : {"a-directory-with-a-rather-long-name", "and-another-one-below-it"}) {
    deep += "/";
    deep += part;
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << deep;
  }
  for (const Case& c : cases) {
    std::string d = deep + "/" + c.name;
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    std::vector<std::string> names;
    // Starting at 100 keeps all numbers at three digits, so the names sort in number order, and
    // "zz" puts the wide name in the last row.
    for (int i = 0; i < c.files; i++) names.push_back("file-" + std::to_string(100 + i) + ".ppm");
    names.push_back("zz-the-last-file-with-a-name-too-wide-for-the-list.ppm");
    for (const std::string& n : names) {
      FILE* f = fopen((d + "/" + n).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      fputs("P3\n1 1\n255\n255 0 0\n", f);
      fclose(f);
    }
  }
  Widget canvasRoot = XtVaAppCreateShell("Canvas", "Canvas", applicationShellWidgetClass, dpy,
                                         XtNwidth, 100, XtNheight, 100, nullptr);
  XtRealizeWidget(canvasRoot);

  // The same dialog under two root names, since resource lines can match one root and not the
  // other.
  for (Widget owner : {top, canvasRoot}) {
    FileBrowserPopup(owner, FILE_BROWSER_OPEN_IMAGE, nullptr, loadProc, nullptr);
    FileBrowser* b = FileBrowserFind(owner, FILE_BROWSER_OPEN_IMAGE, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return XtIsRealized(b->shell) && Viewable(XtWindow(b->shell)); }));
    // The clicks below go to screen positions, so no other window may cover the dialog.
    XRaiseWindow(dpy, XtWindow(b->shell));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " under " + XtName(owner));
      // Typed into the name field with the real keyboard.
      ClickAt(b->nameText, 20, 5);
      // The newline at the end accepts the typed directory, as the Return key does.
      dorvtest::TypeText(dpy, deep + "/" + c.name + "\n");
      std::string label;
      // Waits for the directory's own name in the label. The last text read is kept for the
      // failure message.
      ASSERT_TRUE(PumpUntil([&] {
        String s = nullptr;
        XtVaGetValues(b->cwdLabel, XtNlabel, &s, nullptr);
        label = s ? s : "";
        return label.find(c.name) != std::string::npos;
      })) << label;

      // The label ends with the directory's own name and its text fits the
      // label, which lies inside the dialog.
      std::string tail = std::string("/") + c.name;
      ASSERT_GE(label.size(), tail.size());
      EXPECT_EQ(label.substr(label.size() - tail.size()), tail);
      Box dialog = Outer(b->shell), cwd = Outer(b->cwdLabel);
      EXPECT_GE(cwd.x, dialog.x);
      EXPECT_LE(cwd.x + cwd.w, dialog.x + dialog.w) << label;
      XFontStruct* font = nullptr;
      Dimension inner = 0;
      XtVaGetValues(b->cwdLabel, XtNfont, &font, XtNinternalWidth, &inner, nullptr);
      ASSERT_NE(font, nullptr);
      int textWidth = XTextWidth(font, label.c_str(), static_cast<int>(label.size()));
      // The inner margin lies on both sides of the text, so it counts twice.
      EXPECT_LE(textWidth + 2 * inner, b->cwdLabel->core.width) << label;

      // Scrolled to its end (button 2 at the foot of the vertical bar, when
      // there is one), the list's last row lies above the horizontal bar.
      Widget vertical = XtNameToWidget(b->vport, "vertical");
      Widget horizontal = XtNameToWidget(b->vport, "horizontal");
      ASSERT_NE(horizontal, nullptr);
      ASSERT_TRUE(Viewable(XtWindow(horizontal)));
      // A list that fits has no vertical bar to use; the check on the last row then applies
      // without scrolling.
      if (vertical && XtIsManaged(vertical) && Viewable(XtWindow(vertical))) {
        // This is the list's y before scrolling, and it hides the fixture's shell of the same name
        // up to the end of the block.
        const int top = Outer(b->fileList).y;
        // Button 2 moves the thumb straight to the pointer, so one click near the foot reaches the
        // end.
        ClickAt(vertical, vertical->core.width / 2, vertical->core.height - 2, 2);
        // Scrolling moves the list's window up inside the viewport, so its y on the screen gets
        // smaller.
        EXPECT_TRUE(PumpUntil([&] { return Outer(b->fileList).y < top; }));
      }
      int rows = 0;
      Dimension spacing = 0, margin = 0;
      XFontStruct* listFont = nullptr;
      XtVaGetValues(b->fileList, XtNnumberStrings, &rows, XtNrowSpacing, &spacing,
                    XtNinternalHeight, &margin, XtNfont, &listFont, nullptr);
      ASSERT_NE(listFont, nullptr);
      int rowHeight = listFont->max_bounds.ascent + listFont->max_bounds.descent + spacing;
      Box list = Outer(b->fileList), bar = Outer(horizontal);
      // Each entry counts as one row, which holds while the list has a single column. With a
      // margin of 2 and 11 rows of 15, the last row ends 167 below the inside of the border.
      int lastRowBottom = list.y + b->fileList->core.border_width + margin + rows * rowHeight;
      EXPECT_LE(lastRowBottom, bar.y) << rows << " rows of " << rowHeight;
      if (const char* shots = getenv("DORV_SCREENSHOT_DIR")) {
        // Drawn to the end before the picture is taken.
        XSync(dpy, False);
        while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
        dorvtest::Screenshot(
            dpy, XtWindow(b->shell),
            std::string(shots) + "/filebrowser-" + c.name + "-" + XtName(owner) + ".png");
      }
    }
    // Taken down so that it does not lie over the dialog of the next root.
    XtPopdown(b->shell);
  }
}

TEST_F(FileBrowserLookX, EveryNameOfAHugeDirectoryCanBeScrolledToAndPicked) {
  // More names than one column of X's 16-bit height holds at any font.
  const int count = 6000;
  const std::string d = dir.path + "/huge";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  auto nameOf = [](int i) {
    char n[32];
    // Five digits with leading zeros make the sorted order the same as the number order, which the
    // index arithmetic below depends on.
    snprintf(n, sizeof n, "f-%05d.ppm", i);
    return std::string(n);
  };
  for (int i = 0; i < count; i++) {
    FILE* f = fopen((d + "/" + nameOf(i)).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The files stay empty, since the test only picks names and never opens one.
    fclose(f);
  }
  FileBrowserPopup(top, FILE_BROWSER_OPEN_IMAGE, nullptr, loadProc, nullptr);
  FileBrowser* b = FileBrowserFind(top, FILE_BROWSER_OPEN_IMAGE, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return XtIsRealized(b->shell) && Viewable(XtWindow(b->shell)); }));
  XRaiseWindow(dpy, XtWindow(b->shell));
  ClickAt(b->nameText, 20, 5);
  dorvtest::TypeText(dpy, d + "\n");
  ASSERT_TRUE(PumpUntil([&] {
    int n = 0;
    XtVaGetValues(b->fileList, XtNnumberStrings, &n, nullptr);
    return n == count + 1;  // and "../"
  }));
  // The private list record gives the rows and columns the widget really laid out, which its
  // resources don't show.
  ListWidget lw = reinterpret_cast<ListWidget>(b->fileList);
  const int entries = count + 1;
  ASSERT_GE(lw->list.nrows, 1);
  // Positions in X are signed 16-bit numbers. With rows of 15, 6001 entries in one column would
  // need 90015 pixels, so the list has to use several columns.
  EXPECT_LE(lw->list.nrows * lw->list.row_height + 2 * lw->list.internal_height, 32767);
  // The window has just the height of its rows, so none is cut off at the foot.
  EXPECT_EQ(b->fileList->core.height,
            lw->list.nrows * lw->list.row_height + 2 * lw->list.internal_height);
  EXPECT_GE(lw->list.ncols * lw->list.nrows, entries);
  Widget clip = XtNameToWidget(b->vport, "clip");
  ASSERT_NE(clip, nullptr);
  // Sorted, "../" first: entry i + 1 is the i-th file. Each is scrolled to,
  // clicked with the pointer, and lands in the name field.
  for (int i : {0, count / 2, count - 1}) {
    SCOPED_TRACE(nameOf(i));
    // Entries run down each column before the next one starts. With 2184 rows, i = 3000 is entry
    // 3001 and lies in column 1, row 817.
    const int at = i + 1, col = at / lw->list.nrows, row = at % lw->list.nrows;
    const int x = lw->list.internal_width + col * lw->list.col_width;
    const int y = lw->list.internal_height + row * lw->list.row_height;
    // Stops 10 pixels short of the cell where it can, so the cell is not right at the edge, and
    // never goes below 0.
    XawViewportSetCoordinates(b->vport, static_cast<Position>(std::max(0, x - 10)),
                              static_cast<Position>(std::max(0, y - 10)));
    XSync(dpy, False);
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    // The cell's middle, in the clip window's coordinates, lies inside it.
    Window child;
    int cx, cy;
    // The point is 8 pixels in from the cell's left edge and halfway down its row, so it falls on
    // the name even in a wide column.
    XTranslateCoordinates(dpy, XtWindow(b->fileList), XtWindow(clip), x + 8,
                          y + lw->list.row_height / 2, &cx, &cy, &child);
    // A cell scrolled out of view would still have coordinates, but the click would hit some other
    // window.
    ASSERT_GE(cx, 0);
    ASSERT_GE(cy, 0);
    ASSERT_LT(cx, clip->core.width);
    ASSERT_LT(cy, clip->core.height);
    ClickAt(clip, cx, cy);
    // The name must match exactly, so a click that lands one row or column off fails.
    EXPECT_TRUE(PumpUntil([&] { return NameField(b) == nameOf(i); })) << NameField(b);
  }
  if (const char* shots = getenv("DORV_SCREENSHOT_DIR")) {
    XSync(dpy, False);
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    dorvtest::Screenshot(dpy, XtWindow(b->shell), std::string(shots) + "/filebrowser-huge.png");
  }
  XtPopdown(b->shell);
}
