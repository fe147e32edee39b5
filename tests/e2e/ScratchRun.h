// A run of the real program on the test server, with a scratch folder of its
// own that goes when the test ends. Every run is given the built-in palette
// as its rc file unless its arguments name one, so no user rc file reaches
// a test.
#pragma once

#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Editres.h"
#include "XServer.h"

class ScratchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dorv-run-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
    proc_.reset();
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }
  // The program with the arguments as they are, apart from the rc file.
  std::unique_ptr<dorvtest::DorvProcess> Launch(std::vector<std::string> args,
                                                const std::string& display = "", bool noAslr = true,
                                                const std::vector<std::string>& env = {},
                                                const std::function<void()>& inChild = {}) {
    if (std::find(args.begin(), args.end(), "-rcFile") == args.end())
      args.insert(args.begin(), {"-rcFile", dorvtest::WriteDefaultPalette(dir_)});
    return std::make_unique<dorvtest::DorvProcess>(
        display.empty() ? dorvtest::DefaultServer().name() : display, args, noAslr, env, inChild);
  }
  // Starts the program with -nowarn, opens a connection of the test's own
  // and waits for the tool box. A run that inChild makes another user's
  // must still read its palette from the scratch folder.
  void StartDorv(std::vector<std::string> args, const std::function<void()>& inChild = {},
                 const std::vector<std::string>& env = {}) {
    args.insert(args.begin(), "-nowarn");
    if (inChild) {
      ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    }
    proc_ = Launch(args, "", true, env, inChild);
    dpy_ = dorvtest::DefaultServer().open();
    ASSERT_NE(dpy_, nullptr);
    XSetErrorHandler(dorvtest::IgnoreXError);
    toolbox_ = dorvtest::WaitForWindow(dpy_, " Dorv/2 980606");
    ASSERT_NE(toolbox_, 0u);
  }

  // Starts the program with one empty canvas, moved clear of the tool box
  // to x and raised; returns it, or 0 after a failure.
  Window StartWithCanvas(int x, const std::vector<std::string>& env = {}) {
    StartDorv({"-popped"}, {}, env);
    if (HasFatalFailure()) return 0;
    Window canvas = dorvtest::WaitForWindow(dpy_, "Dorv");
    EXPECT_NE(canvas, 0u);
    if (!canvas) return 0;
    XMoveWindow(dpy_, canvas, x, 0);
    XRaiseWindow(dpy_, canvas);
    if (!dorvtest::EditresSync(dpy_, canvas)) {
      ADD_FAILURE() << "no editres answer from the canvas";
      return 0;
    }
    return canvas;
  }

  // Clicks a tool of the tool box ("pencil", "text") and waits until the
  // program has taken the click.
  void ClickTool(const std::string& name) {
    Window t = dorvtest::EditresWaitForWidget(dpy_, toolbox_, "box." + name);
    ASSERT_NE(t, 0u) << name;
    dorvtest::ClickIn(dpy_, t, 20, 20);
    ASSERT_TRUE(dorvtest::EditresSync(dpy_, toolbox_));
  }

  // What a random session presses: the tool box's tools that end with one
  // click (those that take several keep the pointer until a double click
  // ends them), its File button, and the first pots of canvas's rack.
  void SessionWidgets(Window canvas, std::vector<Window>* tools, Window* fileButton,
                      std::vector<Window>* pots) {
    const std::vector<std::string> multiClick = {"polygon", "fPolygon", "selectPoly", "cLine"};
    std::vector<dorvtest::EditresWidget> tree;
    ASSERT_TRUE(dorvtest::EditresGetTree(dpy_, toolbox_, &tree));
    for (const auto& w : tree) {
      if (w.className == "Toggle" && w.window > 2 &&
          std::find(multiClick.begin(), multiClick.end(), w.name) == multiClick.end())
        tools->push_back(w.window);
      else if (w.name == "file" && w.window > 2)
        *fileButton = w.window;
    }
    ASSERT_FALSE(tools->empty());
    ASSERT_NE(*fileButton, 0u);
    std::vector<dorvtest::EditresWidget> rack;
    ASSERT_TRUE(dorvtest::EditresGetTree(dpy_, canvas, &rack));
    for (const auto& w : rack)
      if ((w.name == "solid" || w.name == "pattern") && w.window > 2 && pots->size() < 24)
        pots->push_back(w.window);
    ASSERT_FALSE(pots->empty());
  }

  std::string dir_;
  std::unique_ptr<dorvtest::DorvProcess> proc_;
  Display* dpy_ = nullptr;
  Window toolbox_ = 0;
};
