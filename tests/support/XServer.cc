/*
 * Gives the end-to-end tests a private Xvfb server, starts the program under test against it, and
 * drives and watches that program from outside. The server reports its display number through a
 * pipe, and that name goes into the program's DISPLAY. Input is faked through XTest and synced
 * with the server, while results are read back as window names, pixels and the program's captured
 * output files. Since the program runs on its own schedule, the waiting functions poll against a
 * steady clock deadline. The destructors stop the child processes and remove the temporary files.
 */
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "Editres.h"
#include "rc/Rc.h"

namespace dorvtest {

namespace {

using Clock = std::chrono::steady_clock;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Joins the directories that have a fonts.dir index with commas, as
// "/usr/share/fonts/X11/misc,/usr/share/fonts/X11/75dpi" when just those two do. The fallback
// keeps the string from staying empty, so the search runs once, and the pointer stays valid
// because the string is static.
const char* FontPath() {
  static std::string path;
  if (path.empty()) {
    const char* dirs[] = {"/usr/share/fonts/X11/misc", "/usr/share/fonts/X11/75dpi",
                          "/usr/share/fonts/X11/100dpi", "/usr/share/fonts/X11/Type1"};
    for (const char* d : dirs) {
      struct stat st;
      std::string idx = std::string(d) + "/fonts.dir";
      if (stat(idx.c_str(), &st) == 0) {
        if (!path.empty()) path += ",";
        path += d;
      }
    }
    if (path.empty()) path = "built-ins";
  }
  return path.c_str();
}

}  // namespace

XvfbServer::XvfbServer(int depth, int width, int height,
                       const std::vector<std::string>& extraArgs) {
  // Carries the display number back. The write end has to stay open across exec, since Xvfb gets
  // its number through -displayfd.
  int fds[2];
  if (pipe(fds) != 0) return;
  char screen[64];
  snprintf(screen, sizeof screen, "%dx%dx%d", width, height, depth);
  char fdText[16];
  snprintf(fdText, sizeof fdText, "%d", fds[1]);
  // Built before the fork: the child only execs.
  std::vector<std::string> args = {"Xvfb",      "-displayfd", fdText, "-screen",  "0",       screen,
                                   "-nolisten", "tcp",        "-fp",  FontPath(), "-noreset"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change from here on.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    int devnull = ::open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    setsid();
    // The server must not outlive its test process, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal will come; having been handed
    // to process 1 shows that case.
    if (getppid() == 1) _exit(127);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  // Without this, an Xvfb that dies early would not give end of file, and the loop below would
  // wait its full 20 seconds.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  std::string number;
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    // Polls in slices of 200 ms so that the deadline is checked even when nothing arrives. The
    // server sends digits and a newline: "99\n" makes the name ":99".
    struct pollfd p = {fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) > 0) {
      char c;
      ssize_t n = read(fds[0], &c, 1);
      if (n <= 0) break;
      if (c == '\n') break;
      number += c;
    }
  }
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int st;
    // Allows about one second (50 times 20 ms) for an orderly end before SIGKILL. Both paths reap
    // the child, so no zombie is left.
    for (int i = 0; i < 50; i++) {
      if (waitpid(pid_, &st, WNOHANG) == pid_) return;
      SleepMs(20);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &st, 0);
  }
}

// Each call opens a new connection, null on failure, which the caller has to close.
Display* XvfbServer::open() const { return XOpenDisplay(name_.c_str()); }

XvfbServer& DefaultServer() {
  // A function-local static: destroyed (and the server stopped) at exit.
  static XvfbServer server(24);
  // Initialised after the server because it needs the server's name. It replaces any DISPLAY the
  // test process was started with, and does so once.
  static bool exported = [] {
    if (server.ok()) setenv("DISPLAY", server.name().c_str(), 1);
    return true;
  }();
  (void)exported;
  return server;
}

// A file that cannot be opened reads as "", just like an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Output goes to files in a fresh directory rather than to pipes, so the program never blocks on a
// reader and the tests can read it from the start again and again. Without the directory no
// process is started.
DorvProcess::DorvProcess(const std::string& display, const std::vector<std::string>& args,
                         bool noAslr, const std::vector<std::string>& env,
                         const std::function<void()>& inChild) {
  char tmpl[] = "/tmp/dorvtestXXXXXX";
  if (!mkdtemp(tmpl)) return;
  dir_ = tmpl;
  outPath_ = dir_ + "/stdout";
  errPath_ = dir_ + "/stderr";
  pid_ = fork();
  if (pid_ == 0) {
    int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("DISPLAY", display.c_str(), 1);
    // Keep the user's resource files out of the tests.
    setenv("XENVIRONMENT", "/dev/null", 1);
    setenv("XAPPLRESDIR", "/nonexistent", 1);
    setenv("XUSERFILESEARCHPATH", "/nonexistent", 1);
    setenv("XFILESEARCHPATH", "/nonexistent", 1);
    // Applied after the defaults above, so an entry given by the test wins over them. putenv keeps
    // the pointer itself, hence the strdup.
    for (const auto& e : env) putenv(strdup(e.c_str()));
    std::vector<std::string> argvS;
    if (noAslr) {
      // setarch -R switches address randomisation off and then execs the program, so pid_ is still
      // the program's own id.
      argvS.push_back("setarch");
      argvS.push_back("-R");
    }
    argvS.push_back(DORV_BINARY);
    for (const auto& a : args) argvS.push_back(a);
    std::vector<char*> argv;
    for (auto& a : argvS) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Runs last before exec, with the output already redirected; changes to the environment or to
    // limits made here reach the program.
    if (inChild) inChild();
    execvp(argv[0], argv.data());
    _exit(127);
  }
}

DorvProcess::~DorvProcess() {
  if (pid_ > 0 && running()) {
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
  }
  // The files go first, since rmdir removes only an empty directory.
  if (!dir_.empty()) {
    unlink(outPath_.c_str());
    unlink(errPath_.c_str());
    rmdir(dir_.c_str());
  }
}

bool DorvProcess::running() {
  if (pid_ <= 0 || status_ >= 0) return false;
  int st;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    // A child can be reaped only once, so its result is kept here. Death by a signal is 128 plus
    // its number: SIGKILL (9) gives 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return true;
}

int DorvProcess::wait(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (running()) {
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      int st;
      waitpid(pid_, &st, 0);
      status_ = -1;
      // No exit status can be confused with this, as those run from 0 to 255.
      return -1;
    }
    SleepMs(10);
  }
  return status_;
}

std::string DorvProcess::out() const { return ReadFile(outPath_); }
std::string DorvProcess::err() const { return ReadFile(errPath_); }

namespace {

// Searches the whole file each time, so a text that arrives in two writes is still found. The file
// is read at least once, even with a zero timeout.
bool WaitForText(const std::string& path, const std::string& text,
                 std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  do {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    SleepMs(20);
  } while (Clock::now() < deadline);
  return false;
}

}  // namespace

bool DorvProcess::waitForOut(const std::string& text, std::chrono::milliseconds timeout) const {
  return WaitForText(outPath_, text, timeout);
}
bool DorvProcess::waitForErr(const std::string& text, std::chrono::milliseconds timeout) const {
  return WaitForText(errPath_, text, timeout);
}

std::string WindowName(Display* dpy, Window w) {
  char* name = nullptr;
  std::string result;
  if (XFetchName(dpy, w, &name) && name) {
    result = name;
    XFree(name);
  }
  return result;
}

namespace {

// Searches depth first. A window with the right name that is not viewable does not end the search;
// its children are still looked at. The start window has depth 0 and windows at depth 4 are the
// last ones compared, which leaves room for frames a window manager puts around a shell.
Window FindIn(Display* dpy, Window w, const std::string& name, int depth) {
  if (WindowName(dpy, w) == name) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) return w;
  }
  if (depth > 3) return 0;
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; i++) found = FindIn(dpy, kids[i], name, depth + 1);
  if (kids) XFree(kids);
  return found;
}

}  // namespace

Window FindWindowByName(Display* dpy, const std::string& name) {
  return FindIn(dpy, DefaultRootWindow(dpy), name, 0);
}

// Looks at least once, then every 50 ms. The result of the final sync is not used: the window is
// returned even if the program did not answer, and that wait comes on top of the timeout.
Window WaitForWindow(Display* dpy, const std::string& name, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  do {
    XSync(dpy, False);
    Window w = FindWindowByName(dpy, name);
    if (w) {
      // Mapped is not yet handled: let the program's loop reach it.
      EditresSync(dpy, w);
      return w;
    }
    SleepMs(50);
  } while (Clock::now() < deadline);
  return 0;
}

namespace {

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Asking about a destroyed window raises an X error, and Xlib's default handler would end the
// process, so errors are ignored meanwhile. The handler is shared by the whole process and is put
// back at the end. An unmapped window counts as gone too.
bool WaitForWindowGone(Display* dpy, Window w, std::chrono::milliseconds timeout) {
  auto old = XSetErrorHandler(IgnoreErrors);
  auto deadline = Clock::now() + timeout;
  bool gone = false;
  do {
    XWindowAttributes a;
    XSync(dpy, False);
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable) {
      gone = true;
      break;
    }
    SleepMs(50);
  } while (Clock::now() < deadline);
  XSetErrorHandler(old);
  return gone;
}

void AwaitInput(Display* dpy, std::chrono::milliseconds most) {
  XFlush(dpy);
  // Events Xlib has already read no longer make the socket readable, so poll would sleep although
  // there is work. Nothing is taken from the queue here.
  if (XPending(dpy)) return;
  struct pollfd p = {ConnectionNumber(dpy), POLLIN, 0};
  poll(&p, 1, static_cast<int>(most.count()));
}

// Takes root coordinates; -1 means the screen the pointer is on. After XSync the server has
// processed the motion, but the program may not have handled it yet; EditresSync waits for that.
void MovePointer(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, 0);
  XSync(dpy, False);
}

void ButtonDown(Display* dpy, unsigned button) {
  XTestFakeButtonEvent(dpy, button, True, 0);
  XSync(dpy, False);
}

void ButtonUp(Display* dpy, unsigned button) {
  XTestFakeButtonEvent(dpy, button, False, 0);
  XSync(dpy, False);
}

void Click(Display* dpy, int x, int y, unsigned button) {
  MovePointer(dpy, x, y);
  ButtonDown(dpy, button);
  ButtonUp(dpy, button);
}

void Drag(Display* dpy, int x0, int y0, int x1, int y1, unsigned button, int steps) {
  MovePointer(dpy, x0, y0);
  ButtonDown(dpy, button);
  // Moves in equal parts and ends exactly on the target: from 10 to 40 in 3 steps gives 20, 30,
  // 40. With 0 steps the button is pressed and released at the start.
  for (int i = 1; i <= steps; i++)
    MovePointer(dpy, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  ButtonUp(dpy, button);
}

void TypeKey(Display* dpy, const char* keysymName) {
  KeySym ks = XStringToKeysym(keysymName);
  KeyCode kc = XKeysymToKeycode(dpy, ks);
  if (!kc) return;
  bool shift = false;
  // Shift is needed when the plain key gives another symbol and the shifted one gives the wanted
  // one, as for "A" on the key that types "a".
  if (XkbKeycodeToKeysym(dpy, kc, 0, 0) != ks && XkbKeycodeToKeysym(dpy, kc, 0, 1) == ks)
    shift = true;
  KeyCode shiftKc = XKeysymToKeycode(dpy, XK_Shift_L);
  // Shift goes down before the key and up after it, so that it applies to the press and is not
  // left held for the next key.
  if (shift) XTestFakeKeyEvent(dpy, shiftKc, True, 0);
  XTestFakeKeyEvent(dpy, kc, True, 0);
  XTestFakeKeyEvent(dpy, kc, False, 0);
  if (shift) XTestFakeKeyEvent(dpy, shiftKc, False, 0);
  XSync(dpy, False);
}

void TypeText(Display* dpy, const std::string& text) {
  // Keysym names of the characters whose name is not the character itself.
  static const struct {
    char c;
    const char* name;
  } kNamed[] = {{' ', "space"},      {'.', "period"},     {'/', "slash"},  {'-', "minus"},
                {'_', "underscore"}, {'~', "asciitilde"}, {'\n', "Return"}};
  for (char c : text) {
    char name[32];
    // A letter or digit is its own keysym name; the table replaces the name for characters such as
    // '.', which X calls "period".
    snprintf(name, sizeof name, "%c", c);
    for (const auto& n : kNamed)
      if (n.c == c) snprintf(name, sizeof name, "%s", n.name);
    TypeKey(dpy, name);
  }
}

void RootPosition(Display* dpy, Window w, int x, int y, int* rx, int* ry) {
  Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, rx, ry, &child);
}

// The position is worked out at each click, so a window that has moved since the last one is still
// hit.
void ClickIn(Display* dpy, Window w, int x, int y, unsigned button) {
  int rx, ry;
  RootPosition(dpy, w, x, y, &rx, &ry);
  Click(dpy, rx, ry, button);
}

// Sends the message a window manager sends when the user closes a window. With an empty event mask
// it goes to the client that created the window. The call does not wait for a reaction.
void SendDeleteWindow(Display* dpy, Window w) {
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &ev);
  XFlush(dpy);
}

// Only builds the answer; sending it is up to the caller. Echoing the requested property announces
// success, so the data must be stored in that property before the event is sent.
XEvent SelectionNotifyFor(const XSelectionRequestEvent& rq) {
  XEvent reply = {};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = rq.requestor;
  reply.xselection.selection = rq.selection;
  reply.xselection.target = rq.target;
  reply.xselection.time = rq.time;
  reply.xselection.property = rq.property;
  return reply;
}

unsigned long ReadPixelRGB(Display* dpy, Drawable d, int x, int y) {
  XImage* img = XGetImage(dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
  // All bits set cannot equal a colour of the form 0xRRGGBB, so a failed read never matches a
  // wanted one.
  if (!img) return ~0UL;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  XColor c;
  c.pixel = p;
  XWindowAttributes a;
  Colormap cmap = DefaultColormap(dpy, DefaultScreen(dpy));
  if (XGetWindowAttributes(dpy, d, &a) && a.colormap) cmap = a.colormap;
  // What a pixel value means depends on the colormap, so the server translates it. Its channels
  // have 16 bits, of which the upper 8 are kept: ffff, 8080, 0000 becomes ff8000.
  XQueryColor(dpy, cmap, &c);
  return (static_cast<unsigned long>(c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
}

// The ranges leave out their upper ends: x0 = 10 and x1 = 20 cover columns 10 to 19. Pixels are
// compared raw, without a colormap, so the window's visual must store white as ffffff in the low
// 24 bits. The scan stops at the first other pixel.
bool Inked(Display* dpy, Window w, int x0, int x1, int y0, int y1) {
  XImage* im = XGetImage(dpy, w, x0, y0, static_cast<unsigned>(x1 - x0),
                         static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (!im) return false;
  bool ink = false;
  for (int y = 0; y < y1 - y0 && !ink; y++)
    for (int x = 0; x < x1 - x0 && !ink; x++) ink = (XGetPixel(im, x, y) & 0xffffff) != 0xffffff;
  XDestroyImage(im);
  return ink;
}

::testing::AssertionResult WaitForPixels(Display* dpy, Drawable d,
                                         const std::vector<PixelWant>& want,
                                         std::chrono::milliseconds timeout) {
  // Keeps the latest readings, so that the failure text shows what the last attempt saw.
  std::vector<unsigned long> got(want.size());
  auto readAll = [&] {
    XSync(dpy, False);
    bool all = true;
    // Goes on after a mismatch, so that the failure text has a fresh value for each pixel.
    for (size_t i = 0; i < want.size(); i++) {
      got[i] = ReadPixelRGB(dpy, d, want[i].x, want[i].y);
      all = all && got[i] == want[i].rgb;
    }
    return all;
  };
  if (WaitFor(readAll, timeout)) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  char line[128];
  snprintf(line, sizeof line,
           "after %lld ms, window 0x%lx:", static_cast<long long>(timeout.count()),
           static_cast<unsigned long>(d));
  failure << line;
  for (size_t i = 0; i < want.size(); i++) {
    snprintf(line, sizeof line, "\n  (%d, %d) reads %06lx, wanted %06lx%s", want[i].x, want[i].y,
             got[i], want[i].rgb, got[i] == want[i].rgb ? "" : "  <--");
    failure << line;
  }
  return failure;
}

::testing::AssertionResult WaitForPixel(Display* dpy, Drawable d, int x, int y, unsigned long rgb,
                                        std::chrono::milliseconds timeout) {
  return WaitForPixels(dpy, d, {{x, y, rgb}}, timeout);
}

std::string Screenshot(Display* dpy, Window w, const std::string& path) {
  // xwd uses a connection of its own, so requests still buffered on this one must reach the server
  // first.
  XSync(dpy, False);
  const char* disp = DisplayString(dpy);
  char cmd[1024];
  snprintf(cmd, sizeof cmd, "xwd -silent -display %s -id 0x%lx | convert xwd:- '%s' 2>/dev/null",
           disp, static_cast<unsigned long>(w), path.c_str());
  // The shell reports the status of the last command in the pipe, so this tests whether convert
  // succeeded.
  if (system(cmd) != 0) return "";
  return path;
}

std::string WriteDefaultPalette(const std::string& dir) {
  std::string path = dir + "/default.Dorvrc";
  std::ofstream out(path, std::ios::binary);
  for (const char* line : DefaultRC) out << line << '\n';
  // Flushing before the test brings out write errors that buffering would still hide.
  return out.flush() ? path : "";
}

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (cond()) return true;
    SleepMs(20);
  }
  // One last try, so that a condition met during the final sleep counts and a zero timeout still
  // checks once. The condition must therefore bear being called repeatedly.
  return cond();
}

// For XSetErrorHandler: by returning, it lets the failed call report failure to its caller, where
// Xlib's default handler would end the process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

bool Viewable(Display* dpy, Window w) {
  XWindowAttributes a;
  // Window 0 is answered without asking the server. IsViewable also requires that all ancestors
  // are mapped.
  return w && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

}  // namespace dorvtest
