// A small client of the editres protocol that Athena shells answer: it asks
// a running program for its widget tree, so the end-to-end tests can find
// widgets by name. The program must run without address randomisation
// (DorvProcess does that): widget ids travel as 32-bit values.
#pragma once

// Before Xlib.h: its macros (None, Bool) break the test framework's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace dorvtest {

struct EditresWidget {
  std::vector<unsigned long> ids;  // from the root to this widget
  std::string name;
  std::string className;
  Window window;     // 0 unrealized, 2 a windowless object
  std::string path;  // names from the root, joined with "."
};

// Asks the program that owns the shell window for its whole widget tree.
// False when it does not answer in time.
bool EditresGetTree(Display* dpy, Window shellWindow, std::vector<EditresWidget>* out,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A resource of one widget of the tree, as the program converts it to text
// (a label, a width). False when the widget has no such resource.
bool EditresGetValue(Display* dpy, Window shellWindow, const EditresWidget& widget,
                     const std::string& resource, std::string* value,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A round trip through the program's event loop: it answers only after
// handling every event the server queued for it before the question (input,
// moves, exposures), and its drawing requests reach the server before the
// answer. False when it does not answer in time.
bool EditresSync(Display* dpy, Window shellWindow,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The window of the first widget whose path ends with the dotted names
// given ("ok", "alert.ok", "dorv.alert"); 0 when none.
Window EditresFindWindow(Display* dpy, Window shellWindow, const std::string& names,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Keeps asking until such a widget has a window (or the time is up).
Window EditresWaitForWidget(Display* dpy, Window shellWindow, const std::string& names,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Pulls down the menu of a menu button with button 1 and lets go over the
// menu at the height yOf(menu height) gives. False when the menu (found by
// its dotted names) never showed.
bool EditresChooseMenu(Display* dpy, Window shellWindow, Window button, const std::string& menu,
                       const std::function<int(int height)>& yOf);

// The whole tree as text, one "path class window" line per widget (for
// failure messages).
std::string EditresDump(const std::vector<EditresWidget>& tree);

}  // namespace dorvtest
