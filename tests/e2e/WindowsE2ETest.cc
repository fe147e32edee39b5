// Top-level windows of the real program read back from the server: the
// canvas shell's name and class, the tool box's first menu and its labels,
// the layout of the pot rack's header, and canvases that fit the screen.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Editres.h"
#include "XServer.h"

namespace {

using dorvtest::EditresWidget;
using dorvtest::IgnoreXError;
using dorvtest::WaitFor;

const std::string kToolboxTitle = " Dorv/2 980606";

struct Box {
  int x, y, w, h;  // outer edges, border included, in root coordinates
  bool Overlaps(const Box& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};

class WindowsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dorv-windows-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
    proc_.reset();
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }
  void Start(std::vector<std::string> args) {
    args.insert(args.begin(), "-nowarn");
    proc_ = std::make_unique<dorvtest::DorvProcess>(dorvtest::DefaultServer().name(), args, true,
                                                    std::vector<std::string>{"HOME=" + dir_});
    dpy_ = dorvtest::DefaultServer().open();
    ASSERT_NE(dpy_, nullptr);
    XSetErrorHandler(IgnoreXError);
    toolbox_ = dorvtest::WaitForWindow(dpy_, kToolboxTitle);
    ASSERT_NE(toolbox_, 0u);
  }
  std::vector<EditresWidget> Tree(Window shell) {
    std::vector<EditresWidget> tree;
    EXPECT_TRUE(dorvtest::EditresGetTree(dpy_, shell, &tree));
    return tree;
  }
  static const EditresWidget* Find(const std::vector<EditresWidget>& tree,
                                   const std::string& path) {
    for (const auto& w : tree)
      if (w.path == path) return &w;
    return nullptr;
  }
  // The last widget whose path ends with the dotted names.
  static const EditresWidget* FindEnd(const std::vector<EditresWidget>& tree,
                                      const std::string& names) {
    const EditresWidget* found = nullptr;
    for (const auto& w : tree)
      if (w.path.size() > names.size() &&
          w.path.compare(w.path.size() - names.size(), names.size(), names) == 0 &&
          w.path[w.path.size() - names.size() - 1] == '.')
        found = &w;
    return found;
  }
  std::string Value(Window shell, const EditresWidget& w, const std::string& resource) {
    std::string v;
    EXPECT_TRUE(dorvtest::EditresGetValue(dpy_, shell, w, resource, &v)) << w.path;
    return v;
  }
  Box Outer(Window w) {
    Window root, child;
    int x, y, rx, ry;
    unsigned width = 0, height = 0, border = 0, depth;
    XGetGeometry(dpy_, w, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(dpy_, w, root, 0, 0, &rx, &ry, &child);
    int b = static_cast<int>(border);
    return Box{rx - b, ry - b, static_cast<int>(width) + 2 * b, static_cast<int>(height) + 2 * b};
  }

  std::string dir_;
  std::unique_ptr<dorvtest::DorvProcess> proc_;
  Display* dpy_ = nullptr;
  Window toolbox_ = 0;
};

}  // namespace

TEST_F(WindowsRun, CanvasShellIsNamedAndClassedCanvas) {
  // One value by the class alone, beside the program's own fallback lines.
  Start({"-popped", "-xrm", "Canvas*form2.addSolid.background: #00ff00"});
  Window canvas = dorvtest::WaitForWindow(dpy_, "Dorv");
  ASSERT_NE(canvas, 0u);
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(dpy_, canvas, &hint));
  std::string name = hint.res_name ? hint.res_name : "", cls = hint.res_class ? hint.res_class : "";
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(name, "Canvas");
  EXPECT_EQ(cls, "Canvas");

  XMoveWindow(dpy_, canvas, 400, 0);
  XRaiseWindow(dpy_, canvas);
  Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas, "paint");
  Window addPattern = dorvtest::EditresWaitForWidget(dpy_, canvas, "form2.addPattern");
  Window addSolid = dorvtest::EditresWaitForWidget(dpy_, canvas, "form2.addSolid");
  ASSERT_NE(paint, 0u);
  ASSERT_NE(addPattern, 0u);
  ASSERT_NE(addSolid, 0u);
  EXPECT_TRUE(WaitFor([&] { return dorvtest::ReadPixelRGB(dpy_, paint, 5, 5) == 0xffffffu; }));
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, addPattern, 1, 1), 0xccbb99u) << "fallback value";
  EXPECT_EQ(dorvtest::ReadPixelRGB(dpy_, addSolid, 1, 1), 0x00ff00u) << "value by class";
}

TEST_F(WindowsRun, ToolboxFirstMenuReadsCanvasWithLabelledRows) {
  Start({});
  std::vector<EditresWidget> tree = Tree(toolbox_);
  const EditresWidget* button = nullptr;
  for (const auto& w : tree)
    if (w.className == "MenuButton" && !button) button = &w;
  ASSERT_NE(button, nullptr) << dorvtest::EditresDump(tree);
  EXPECT_EQ(Value(toolbox_, *button, "label"), "Canvas") << button->path;

  // The rows of that button's menu, separators left out, in order.
  std::vector<std::string> labels, names;
  const std::string menuPath = button->path + "." + button->name + "Menu.";
  for (const auto& w : tree) {
    if (w.path.compare(0, menuPath.size(), menuPath) != 0 || w.className != "SmeBSB") continue;
    names.push_back(w.name);
    labels.push_back(Value(toolbox_, w, "label"));
  }
  const std::vector<std::string> expected = {"New Canvas", "New With Size...", "Open...",
                                             "Load Clipboard...", "Quit"};
  EXPECT_EQ(labels, expected) << dorvtest::EditresDump(tree);

  // The last row quits.
  Window b = dorvtest::EditresWaitForWidget(dpy_, toolbox_, button->path);
  ASSERT_NE(b, 0u);
  ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, toolbox_, b, button->name + "Menu",
                                          [](int h) { return h - 6; }));
  EXPECT_EQ(proc_->wait(), 0);
}

TEST_F(WindowsRun, PotRackHeaderWidgetsDoNotOverlap) {
  Start({"-popped"});
  Window canvas = dorvtest::WaitForWindow(dpy_, "Dorv");
  ASSERT_NE(canvas, 0u);
  XMoveWindow(dpy_, canvas, 400, 0);
  ASSERT_NE(dorvtest::EditresWaitForWidget(dpy_, canvas, "patternRackForm.lookup"), 0u);
  std::vector<EditresWidget> tree = Tree(canvas);
  const EditresWidget* form = nullptr;
  for (const auto& w : tree)
    if (w.name == "patternRackForm") form = &w;
  ASSERT_NE(form, nullptr);
  std::vector<std::pair<std::string, Box>> children;
  for (const auto& w : tree)
    if (w.ids.size() == form->ids.size() + 1 && w.path.compare(0, form->path.size(), form->path) == 0)
      children.emplace_back(w.name, Outer(w.window));
  ASSERT_EQ(children.size(), 3u) << dorvtest::EditresDump(tree);
  for (size_t i = 0; i < children.size(); i++)
    for (size_t j = i + 1; j < children.size(); j++)
      EXPECT_FALSE(children[i].second.Overlaps(children[j].second))
          << children[i].first << " and " << children[j].first;

  // The label and the button at their natural sizes: at least the height
  // of their fonts (14 and 8 pixels) and side by side.
  const Box& label = children[0].second;
  const Box& lookup = children[1].second;
  EXPECT_EQ(children[0].first, "primary");
  EXPECT_EQ(children[1].first, "lookup");
  EXPECT_GE(label.h, 14);
  EXPECT_GE(lookup.h, 8);
  EXPECT_EQ(label.y, lookup.y);
  EXPECT_LE(label.x + label.w, lookup.x);
}

TEST_F(WindowsRun, PictureLargerThanTheScreenOpensInAWindowThatFits) {
  std::string path = dir_ + "/big.ppm";
  std::string cmd = "ppmmake rgb:80/c0/ff 1600 1200 > '" + path + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  Start({path});
  Window canvas = dorvtest::WaitForWindow(dpy_, path);
  ASSERT_NE(canvas, 0u);
  Window viewport = dorvtest::EditresWaitForWidget(dpy_, canvas, "pane.viewport");
  ASSERT_NE(viewport, 0u);
  Screen* screen = DefaultScreenOfDisplay(dpy_);
  Box shell = Outer(canvas);
  EXPECT_LE(shell.w, WidthOfScreen(screen));
  EXPECT_LE(shell.h, HeightOfScreen(screen));

  // Both scroll bars are there and every part of the window is in reach.
  std::vector<EditresWidget> tree = Tree(canvas);
  for (const char* part : {"pane.viewport.horizontal", "pane.viewport.vertical", "pane.form1",
                           "pane.form2"}) {
    const EditresWidget* w = nullptr;
    for (const auto& t : tree)
      if (t.path.size() >= strlen(part) &&
          t.path.compare(t.path.size() - strlen(part), strlen(part), part) == 0)
        w = &t;
    ASSERT_NE(w, nullptr) << part << "\n" << dorvtest::EditresDump(tree);
    ASSERT_TRUE(dorvtest::Viewable(dpy_, w->window)) << part;
    Box b = Outer(w->window);
    EXPECT_GE(b.x, 0) << part;
    EXPECT_GE(b.y, 0) << part;
    EXPECT_LE(b.x + b.w, WidthOfScreen(screen)) << part;
    EXPECT_LE(b.y + b.h, HeightOfScreen(screen)) << part;
  }
  // The picture keeps its whole size inside the viewport, which scrolls it.
  Window paint = dorvtest::EditresWaitForWidget(dpy_, canvas, "paint");
  ASSERT_NE(paint, 0u);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(dpy_, paint, &a));
  EXPECT_EQ(a.width, 1600);
  EXPECT_EQ(a.height, 1200);
  if (const char* d = getenv("DORV_SCREENSHOT_DIR"))
    dorvtest::Screenshot(dpy_, canvas, std::string(d) + "/canvas-big.png");
}

TEST_F(WindowsRun, FileBrowserShowsTheEndOfALongDirectoryAndItsLastRow) {
  // Deep directories, each with one name wider than the list (so the
  // horizontal bar shows) and more or fewer names than the list's height
  // holds.
  struct Case {
    const char* name;
    int files;
  };
  const Case cases[] = {{"the-directory-itself", 30}, {"just-about-fits", 9},
                        {"fits-with-room", 7}, {"one-row-short", 8}};
  std::string deep = dir_;
  for (const char* part : {"a-directory-with-a-rather-long-name", "and-another-one-below-it"}) {
    deep += "/";
    deep += part;
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << deep;
  }
  for (const Case& c : cases) {
    std::string d = deep + "/" + c.name;
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    for (int i = 0; i < c.files; i++) {
      std::string file = d + "/file-" + std::to_string(100 + i) + ".ppm";
      ASSERT_EQ(system(("ppmmake red 2 2 > '" + file + "'").c_str()), 0);
    }
    std::string wide = d + "/zz-the-last-file-with-a-name-too-wide-for-the-list.ppm";
    ASSERT_EQ(system(("ppmmake red 2 2 > '" + wide + "'").c_str()), 0);
  }

  Start({"-popped"});
  Window canvas = dorvtest::WaitForWindow(dpy_, "Dorv");
  ASSERT_NE(canvas, 0u);
  XMoveWindow(dpy_, canvas, 400, 0);
  // The tool box's "Open..." and the canvas's "Save canvas As...": one
  // dialog under each root, with the resources of each.
  struct Owner {
    Window shell;
    const char* button;
    int percent;  // of the menu's height, to pick the row
  };
  const Owner owners[] = {{toolbox_, "menu.file", 47}, {canvas, "menu.file", 25}};
  for (const Owner& o : owners) {
    Window button = dorvtest::EditresWaitForWidget(dpy_, o.shell, o.button);
    ASSERT_NE(button, 0u);
    const int percent = o.percent;
    ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, o.shell, button, "fileMenu",
                                            [percent](int h) { return h * percent / 100; }));
    Window name = dorvtest::EditresWaitForWidget(dpy_, o.shell, "filebrowser.form.broswer.name");
    ASSERT_NE(name, 0u);

    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (o.shell == canvas ? " from the canvas" : ""));
      dorvtest::ClickIn(dpy_, name, 20, 5);
      dorvtest::TypeText(dpy_, deep + "/" + c.name + "\n");
      std::vector<EditresWidget> tree;
      const EditresWidget* cwd = nullptr;
      ASSERT_TRUE(WaitFor([&] {
        tree = Tree(o.shell);
        cwd = FindEnd(tree, "filebrowser.form.broswer.cwd");
        return cwd && Value(o.shell, *cwd, "label").find(c.name) != std::string::npos;
      }));
      const EditresWidget* shellWidget = FindEnd(tree, "filebrowser");
      ASSERT_NE(shellWidget, nullptr);
      Window shell = shellWidget->window;
      XRaiseWindow(dpy_, shell);

      // The label ends with the directory's own name and its text fits the
      // label, which lies inside the dialog.
      std::string label = Value(o.shell, *cwd, "label");
      std::string tail = std::string("/") + c.name;
      ASSERT_GE(label.size(), tail.size());
      EXPECT_EQ(label.substr(label.size() - tail.size()), tail);
      Box dialog = Outer(shell), cwdBox = Outer(cwd->window);
      EXPECT_GE(cwdBox.x, dialog.x);
      EXPECT_LE(cwdBox.x + cwdBox.w, dialog.x + dialog.w) << label;
      std::string fontName = Value(o.shell, *cwd, "font");
      XFontStruct* font = XLoadQueryFont(dpy_, fontName.c_str());
      ASSERT_NE(font, nullptr) << fontName;
      int textWidth = XTextWidth(font, label.c_str(), static_cast<int>(label.size()));
      XFreeFont(dpy_, font);
      EXPECT_LE(textWidth, cwdBox.w) << label;

      // Scrolled to its end (button 2 at the foot of the vertical bar, when
      // there is one), the list's last row lies above the horizontal bar.
      const EditresWidget* vertical = FindEnd(tree, "broswer.vport.vertical");
      const EditresWidget* horizontal = FindEnd(tree, "broswer.vport.horizontal");
      const EditresWidget* files = FindEnd(tree, "broswer.vport.files");
      ASSERT_NE(horizontal, nullptr) << dorvtest::EditresDump(tree);
      ASSERT_NE(files, nullptr);
      ASSERT_TRUE(dorvtest::Viewable(dpy_, horizontal->window));
      Box list = Outer(files->window), hbar = Outer(horizontal->window);
      if (vertical && dorvtest::Viewable(dpy_, vertical->window)) {
        Box bar = Outer(vertical->window);
        const int top = list.y;
        int rx, ry;
        dorvtest::RootPosition(dpy_, vertical->window, bar.w / 2, bar.h - 2, &rx, &ry);
        dorvtest::Click(dpy_, rx, ry, 2);
        EXPECT_TRUE(WaitFor([&] {
          list = Outer(files->window);
          return list.y < top;
        }));
      }
      int rows = std::stoi(Value(o.shell, *files, "numberStrings"));
      int spacing = std::stoi(Value(o.shell, *files, "rowSpacing"));
      int inner = std::stoi(Value(o.shell, *files, "internalHeight"));
      XFontStruct* listFont = XLoadQueryFont(dpy_, Value(o.shell, *files, "font").c_str());
      ASSERT_NE(listFont, nullptr);
      int rowHeight = listFont->max_bounds.ascent + listFont->max_bounds.descent + spacing;
      XFreeFont(dpy_, listFont);
      // The list's border, its inner margin, then the rows.
      int lastRowBottom = list.y + 1 + inner + rows * rowHeight;
      EXPECT_LE(lastRowBottom, hbar.y) << "rows " << rows << " of " << rowHeight;
      if (const char* d = getenv("DORV_SCREENSHOT_DIR"))
        dorvtest::Screenshot(dpy_, shell,
                             std::string(d) + "/filebrowser-" + c.name +
                                 (o.shell == canvas ? "-canvas" : "") + ".png");
    }
  }
}
