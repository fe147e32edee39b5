// Test support: a private Xvfb per test process, the real program started
// on it, and the input and pixel helpers the X and end-to-end tests share.
#pragma once

// Before Xlib.h: its macros (None, Bool) break the test framework's headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace dorvtest {

// Starts Xvfb on a display number it picks itself (-displayfd); the server
// lives as long as the object.
class XvfbServer {
 public:
  // extraArgs go to Xvfb as they are (say {"-extension", "MIT-SHM"}).
  explicit XvfbServer(int depth = 24, int width = 1280, int height = 1024,
                      const std::vector<std::string>& extraArgs = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool ok() const { return pid_ > 0 && !name_.empty(); }
  const std::string& name() const { return name_; }
  // A new connection; the caller closes it.
  Display* open() const;

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The process-wide default server (depth 24) started by the test mains;
// DISPLAY points at it.
XvfbServer& DefaultServer();

// Runs the real program on a display with stdout and stderr captured.
class DorvProcess {
 public:
  // noAslr starts it under "setarch -R", which editres lookups need.
  // inChild runs in the child just before the program starts (limits).
  DorvProcess(const std::string& display, const std::vector<std::string>& args, bool noAslr = true,
              const std::vector<std::string>& env = {}, const std::function<void()>& inChild = {});
  ~DorvProcess();
  DorvProcess(const DorvProcess&) = delete;
  DorvProcess& operator=(const DorvProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the process to end; returns its exit status, or -1 on timeout
  // (the process is then killed), or 128+signal when a signal ended it.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool running();
  std::string out() const;  // everything written to stdout so far
  std::string err() const;
  // Waits until stdout (or stderr) contains the text.
  bool waitForOut(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  bool waitForErr(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string outPath_, errPath_, dir_;
};

// Writes the built-in default palette as an rc file in dir and returns its
// path: "-rcFile" with it gives a run the default pots whatever the user's
// own .Dorvrc says.
std::string WriteDefaultPalette(const std::string& dir);

// Reads a whole file into a string ("" when missing).
std::string ReadFile(const std::string& path);

// Window lookups on a display: top-level windows by WM_NAME (exact match),
// waiting until one appears, is viewable, and its program has handled that
// (an editres round trip).
Window FindWindowByName(Display* dpy, const std::string& name);
Window WaitForWindow(Display* dpy, const std::string& name,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
bool WaitForWindowGone(Display* dpy, Window w,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
std::string WindowName(Display* dpy, Window w);

// Real input through XTest, in root coordinates.
void MovePointer(Display* dpy, int x, int y);
void Click(Display* dpy, int x, int y, unsigned button = 1);
void ButtonDown(Display* dpy, unsigned button);
void ButtonUp(Display* dpy, unsigned button);
void Drag(Display* dpy, int x0, int y0, int x1, int y1, unsigned button = 1, int steps = 10);
void TypeKey(Display* dpy, const char* keysym);
void TypeText(Display* dpy, const std::string& text);
// Position of a window's (x, y) on the root window.
void RootPosition(Display* dpy, Window w, int x, int y, int* rx, int* ry);
// Clicks at a point of a window.
void ClickIn(Display* dpy, Window w, int x, int y, unsigned button = 1);

// Sends the window manager's WM_DELETE_WINDOW message to a top-level window.
void SendDeleteWindow(Display* dpy, Window w);

// The SelectionNotify that answers a request, naming its property (an
// owner refuses by setting property to None before sending it).
XEvent SelectionNotifyFor(const XSelectionRequestEvent& rq);

// Pixel of a window (or any drawable) as 0xRRGGBB, read back from the server.
unsigned long ReadPixelRGB(Display* dpy, Drawable d, int x, int y);

// Whether the box [x0, x1) x [y0, y1) of a 24-bit window holds any pixel
// but white.
bool Inked(Display* dpy, Window w, int x0, int x1, int y0, int y1);

// Polls a window's pixels until each reads as wanted (0xRRGGBB) or the time
// is up; on a timeout the failure says what every pixel read last.
struct PixelWant {
  int x, y;
  unsigned long rgb;
};
::testing::AssertionResult WaitForPixels(
    Display* dpy, Drawable d, const std::vector<PixelWant>& want,
    std::chrono::milliseconds timeout = std::chrono::seconds(15));
::testing::AssertionResult WaitForPixel(
    Display* dpy, Drawable d, int x, int y, unsigned long rgb,
    std::chrono::milliseconds timeout = std::chrono::seconds(15));

// Saves a window's content as a PNG for a person to look at; returns the path.
std::string Screenshot(Display* dpy, Window w, const std::string& path);

// Blocks until the connection has input to read or `most` has passed: the
// idle step of in-process loops that pump until a state holds.
void AwaitInput(Display* dpy, std::chrono::milliseconds most);

// Polls the condition until it holds or the time is up; the last answer.
bool WaitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds timeout = std::chrono::seconds(15));
// An X error handler for test connections, whose windows (closed alerts,
// dialogs) can go away under their feet.
int IgnoreXError(Display*, XErrorEvent*);
bool Viewable(Display* dpy, Window w);

}  // namespace dorvtest
