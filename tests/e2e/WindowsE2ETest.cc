// Top-level windows of the real program read back from the server: the
// canvas shell's name and class, the tool box's first menu and its labels,
// the layout of the pot rack's header, and canvases that fit the screen.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Editres.h"
#include "ScratchRun.h"
#include "resources/Fallback.h"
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

class WindowsRun : public ScratchRun {
 protected:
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
  // The label the program's own resource lines give a widget of the live
  // tree, resolved by its names and classes as the toolkit does (the
  // root's class is the program's, "Zembra"); its name when none does.
  static std::string Label(const std::vector<EditresWidget>& tree, const EditresWidget& w) {
    static XrmDatabase db = [] {
      XrmInitialize();
      XrmDatabase d = nullptr;
      for (size_t i = 0; fallbackResources[i]; i++) XrmPutLineResource(&d, fallbackResources[i]);
      return d;
    }();
    std::vector<XrmQuark> names, classes;
    for (size_t depth = 1; depth <= w.ids.size(); depth++) {
      const EditresWidget* a = nullptr;
      for (const auto& t : tree)
        if (t.ids.size() == depth && std::equal(t.ids.begin(), t.ids.end(), w.ids.begin()) &&
            w.path.compare(0, t.path.size(), t.path) == 0)
          a = &t;
      if (!a) return "<no ancestor at depth " + std::to_string(depth) + ">";
      names.push_back(XrmStringToQuark(a->name.c_str()));
      classes.push_back(XrmStringToQuark(depth == 1 ? "Zembra" : a->className.c_str()));
    }
    names.push_back(XrmStringToQuark("label"));
    classes.push_back(XrmStringToQuark("Label"));
    names.push_back(NULLQUARK);
    classes.push_back(NULLQUARK);
    XrmRepresentation type;
    XrmValue value;
    if (!XrmQGetResource(db, names.data(), classes.data(), &type, &value) || !value.addr)
      return w.name;
    return static_cast<const char*>(value.addr);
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
};

}  // namespace

TEST_F(WindowsRun, CanvasShellIsNamedAndClassedCanvas) {
  // One value by the class alone, beside the program's own fallback lines.
  StartDorv({"-popped", "-xrm", "Canvas*form2.addSolid.background: #00ff00"});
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

// The tool box's menus are named as the program's own resource lines
// address them, so each reads its label and its rows' labels.
TEST_F(WindowsRun, ToolboxMenusReadTheirLabelledRows) {
  StartDorv({});
  std::vector<EditresWidget> tree = Tree(toolbox_);
  struct Case {
    const char* button;
    const char* title;
    std::vector<std::string> rows;
  } cases[] = {
      {"file",
       "Canvas",
       {"New Canvas", "New With Size...", "Open...", "Load Clipboard...", "Quit"}},
      {"help", "??", {"Whence Dorv...", "Help..."}},
  };
  std::vector<const EditresWidget*> buttons;
  for (const auto& w : tree)
    if (w.className == "MenuButton") buttons.push_back(&w);
  ASSERT_FALSE(buttons.empty()) << dorvtest::EditresDump(tree);
  EXPECT_EQ(buttons[0]->name, "file") << "the first menu";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const EditresWidget* button = nullptr;
    for (const EditresWidget* b : buttons)
      if (b->name == c.button) button = b;
    ASSERT_NE(button, nullptr) << dorvtest::EditresDump(tree);
    EXPECT_EQ(Label(tree, *button), c.title) << button->path;
    // The rows of that button's menu, separators left out, in order.
    std::vector<std::string> labels;
    const std::string menuPath = button->path + "." + button->name + "Menu.";
    for (const auto& w : tree)
      if (w.path.compare(0, menuPath.size(), menuPath) == 0 && w.className == "SmeBSB")
        labels.push_back(Label(tree, w));
    EXPECT_EQ(labels, c.rows) << dorvtest::EditresDump(tree);
  }

  // The last row of the first menu quits.
  const EditresWidget* file = buttons[0];
  Window b = dorvtest::EditresWaitForWidget(dpy_, toolbox_, file->path);
  ASSERT_NE(b, 0u);
  ASSERT_TRUE(dorvtest::EditresChooseMenu(dpy_, toolbox_, b, file->name + "Menu",
                                          [](int h) { return h - 6; }));
  EXPECT_EQ(proc_->wait(), 0);
}

TEST_F(WindowsRun, PotRackHeaderWidgetsDoNotOverlap) {
  StartDorv({"-popped"});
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
    if (w.ids.size() == form->ids.size() + 1 &&
        w.path.compare(0, form->path.size(), form->path) == 0)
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
  StartDorv({path});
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
  for (const char* part :
       {"pane.viewport.horizontal", "pane.viewport.vertical", "pane.form1", "pane.form2"}) {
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
