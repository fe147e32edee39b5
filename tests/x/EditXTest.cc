// Edit operations, the clipboard and PRIMARY against the real server: copy
// in one canvas and paste in another, undo around regions, other clients
// as requestors (xclip) and as owners (a small client of our own that
// answers well or badly).
#include <X11/Xatom.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "PaintTestShell.h"
#include "canvas/Clipboard.h"
#include "canvas/Edit.h"
#include "paint/Paint.h"
#include "paint/PaintRender.h"
#include "paint/Region.h"
#include "paint/RegionReshape.h"
#include "paint/Undo.h"

using namespace painttest;

namespace {

// Drives copy, cut, paste, dup and undo on real paint widgets and compares single pixels
// afterwards. The starting picture encodes each position in its colour, red from x and blue from
// y, so (3, 4) gives 29 and 22, or 0x1d0016, and a pixel tells which source position it came from.
// A test selects a region, calls an edit callback with the paint widget as its closure, then
// commits the region before it reads the picture. The clipboard and ownsPrimary are globals shared
// by all canvases, so the fixture resets them around each test. Later tests add a second X client,
// which is answered only while this process keeps pumping events.
unsigned long Colour(int x, int y) {
  return 0x010000ul * static_cast<unsigned long>(x * 3 + 20) +
         static_cast<unsigned long>(y * 5 + 2);
}

// One realized shell with a paint widget on a picture of its own. Sizes are in picture pixels,
// whatever the zoom.
struct Canvas {
  std::unique_ptr<Shell> s;
  Pixmap start = None;
  explicit Canvas(int width = 40, int height = 30, int zoom = 1, Colormap cmap = None) {
    start = MakePixmap(width, height, Colour);
    std::vector<Arg> args = {A(XtNpixmap, static_cast<XtArgVal>(start)), A(XtNundoSize, 4),
                             A(XtNzoom, zoom)};
    // With None the resource is left out, so the widget takes its colormap the usual way.
    if (cmap) args.push_back(A(XtNcolormap, static_cast<XtArgVal>(cmap)));
    s = std::make_unique<Shell>(args);
    s->Realize();
  }
  ~Canvas() {
    // The shell goes first: the widget was given this pixmap as a resource and must be gone before
    // the pixmap is freed.
    s.reset();
    XFreePixmap(TheApp().dpy, start);
  }
  Widget w() const { return s->paint; }
  PaintPart& P() const { return s->pw()->paint; }
  Pixels Picture() const {
    // Pending events are handled first, so that the pixels read include the work they cause.
    Pump();
    return Read(PaintCurrentPicture(w()), 0, 0, P().drawWidth, P().drawHeight);
  }
};

// Places a region as a user's selection would end up, with no pixmap or mask supplied, so its
// content comes from the picture beneath.
void Select(Canvas& c, short x, short y, unsigned short w, unsigned short h) {
  XRectangle r = {x, y, w, h};
  RegionPlace(c.w(), &r, None, None);
  Pump();
}

struct EditFixture : testing::Test {
  void SetUp() override {
    ClipboardReset();
    Pump();
  }
  void TearDown() override {
    Display* dpy = TheApp().dpy;
    // The ids are read and freed before ClipboardReset() runs. Both the pixmap and the mask can be
    // None.
    if (clipboard.pixmap) XFreePixmap(dpy, clipboard.pixmap);
    if (clipboard.mask) XFreePixmap(dpy, clipboard.mask);
    ClipboardReset();
  }
};

TEST_F(EditFixture, CopyInOneCanvasPasteInAnotherWithoutTheServer) {
  Canvas a, b;
  Select(a, 3, 4, 12, 11);
  editCopyCallback(nullptr, a.w(), nullptr);
  // Owning PRIMARY is what lets the paste below take the clipboard directly.
  ASSERT_TRUE(ownsPrimary);
  EXPECT_EQ(clipboard.width, 12);
  EXPECT_EQ(clipboard.height, 11);
  // A paste lands at the last pointer press, which is set here by hand in place of a button event.
  b.P().downX = 20;
  b.P().downY = 10;
  editPasteCallback(nullptr, b.w(), nullptr);
  // Nothing is pumped between the paste and this check, so a paste that waited for a selection
  // reply would fail here.
  ASSERT_TRUE(RegionIsActive(b.w())) << "pasted at once, no request to the server";
  EXPECT_EQ(b.P().regionRect.x, 20);
  RegionCommit(b.w(), True);
  Pixels pic = b.Picture();
  // The region's corner (3, 4) now lies at (20, 10), so each pasted pixel must carry the colour of
  // its place in the other canvas.
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 12; x++) EXPECT_EQ(pic.at(20 + x, 10 + y), Colour(3 + x, 4 + y));
  // One pixel left of the pasted area the old picture must show.
  EXPECT_EQ(pic.at(19, 10), Colour(19, 10));
}

TEST_F(EditFixture, CutLeavesBackgroundAndDupPlacesACopyAtThePress) {
  Canvas a;
  Select(a, 0, 0, 12, 12);
  editCutCallback(nullptr, a.w(), nullptr);
  EXPECT_FALSE(RegionIsActive(a.w()));
  // Only the low 24 bits are compared, so bits above the colour in the background pixel don't
  // matter.
  unsigned long bg = a.w()->core.background_pixel & 0xffffff;
  EXPECT_EQ(a.Picture().at(5, 5), bg);
  Select(a, 20, 10, 12, 12);
  // The copy will cover x 1 to 12 and y 2 to 13, clear of the original at x 20, so both can be
  // checked in one picture.
  a.P().downX = 1;
  a.P().downY = 2;
  editDupCallback(nullptr, a.w(), nullptr);
  EXPECT_EQ(a.P().regionRect.x, 1);
  RegionCommit(a.w(), True);
  Pixels pic = a.Picture();
  EXPECT_EQ(pic.at(1, 2), Colour(20, 10));
  EXPECT_EQ(pic.at(20, 10), Colour(20, 10)) << "the original stays";
}

TEST_F(EditFixture, PasteIntoAnotherColormapGoesThroughAnImage) {
  Display* dpy = TheApp().dpy;
  // A second colormap on the same visual: the ids differ, while a pixel value has the same layout
  // in both.
  Colormap other = XCreateColormap(dpy, DefaultRootWindow(dpy),
                                   DefaultVisual(dpy, DefaultScreen(dpy)), AllocNone);
  {
    // The inner block ends both canvases before the colormap is freed, since one of them uses it.
    Canvas a, b(40, 30, 1, other);
    ASSERT_NE(a.w()->core.colormap, b.w()->core.colormap);
    Select(a, 2, 2, 12, 12);
    editCopyCallback(nullptr, a.w(), nullptr);
    editPasteCallback(nullptr, b.w(), nullptr);
    ASSERT_TRUE(RegionIsActive(b.w()));
    RegionCommit(b.w(), True);
    Pixels pic = b.Picture();
    // No press was set in b, so the paste lies at the origin and (0, 0) shows what was at (2, 2).
    EXPECT_EQ(pic.at(0, 0), Colour(2, 2));
    EXPECT_EQ(pic.at(11, 11), Colour(13, 13));
  }
  XFreeColormap(dpy, other);
}

TEST_F(EditFixture, SelectAllFlipAndCopyOfATurnedRegion) {
  Canvas a(20, 12);
  editSelectAllCallback(nullptr, a.w(), nullptr);
  ASSERT_TRUE(RegionIsActive(a.w()));
  EXPECT_EQ(a.P().regionOrigin.width, 20);
  // Both flips together turn the 20 by 12 picture by 180 degrees, so (0, 0) trades places with
  // (19, 11).
  regionFlipXCallback(nullptr, a.w(), nullptr);
  regionFlipYCallback(nullptr, a.w(), nullptr);
  editCopyCallback(nullptr, a.w(), nullptr);
  Pixels got = Read(clipboard.pixmap, 0, 0, 20, 12);
  EXPECT_EQ(got.at(0, 0), Colour(0, 0)) << "the copy is the source before the flips";
  RegionCommit(a.w(), True);
  // The commit writes the flipped region, although the copy taken just before it was unflipped.
  EXPECT_EQ(a.Picture().at(0, 0), Colour(19, 11));
}

TEST_F(EditFixture, UndoWithAnUnmovedZoomedRegionReselectsTheRestoredPicture) {
  Canvas a(20, 12, 2);
  // One stroke to undo.
  XRectangle r = {0, 0, 20, 12};
  Display* dpy = TheApp().dpy;
  // The checkpoint comes before the drawing, and the stroke goes into the pixmap it returns. That
  // makes the old pixels available to the undo.
  Pixmap pic = UndoCheckpoint(a.w(), &r);
  GC gc = XCreateGC(dpy, pic, 0, nullptr);
  XSetForeground(dpy, gc, 0x0000ff);
  XFillRectangle(dpy, pic, gc, 0, 0, 20, 12);
  XFreeGC(dpy, gc);
  PaintRefreshRect(a.w(), &r, True);
  // The region is taken while the picture is solid blue. If undo kept its old content, the copy
  // below would read 0x0000ff and not Colour(2, 2), which is 0x1a000c.
  Select(a, 2, 2, 12, 8);
  editUndoCallback(nullptr, a.w(), nullptr);
  Pump();
  ASSERT_TRUE(RegionIsActive(a.w())) << "a region over the same rectangle";
  EXPECT_EQ(a.P().regionRect.x, 2);
  // The region has not been moved or changed, so it still counts as part of the picture and not as
  // floating pixels.
  EXPECT_TRUE(a.P().regionInPicture);
  Pixmap c = None, m = None;
  ASSERT_TRUE(RegionCopyOut(a.w(), &c, &m));
  EXPECT_EQ(Read(c, 0, 0, 1, 1).at(0, 0), Colour(2, 2)) << "taken from the restored picture";
  // RegionCopyOut() hands over a new pixmap, which the caller frees.
  XFreePixmap(dpy, c);
  // A moved region stays floating while the picture beneath is undone.
  RegionMoveBy(a.w(), 3, 0);
  editUndoCallback(nullptr, a.w(), nullptr);
  EXPECT_TRUE(RegionIsActive(a.w()));
  // The x is 2 + 3 = 5: undo neither drops the floating region nor puts it back.
  EXPECT_EQ(a.P().regionRect.x, 5);
}

TEST_F(EditFixture, PopupItemsFollowTheRegion) {
  Canvas a;
  // The item is created but not managed, as only its sensitivity is read.
  Widget copyItem =
      XtVaCreateWidget("item", coreWidgetClass, a.s->top, XtNwidth, 1, XtNheight, 1, nullptr);
  EditBindCopy(copyItem, a.w());
  EXPECT_FALSE(XtIsSensitive(copyItem));
  Select(a, 0, 0, 12, 12);
  EXPECT_TRUE(XtIsSensitive(copyItem));
  RegionCommit(a.w(), True);
  EXPECT_FALSE(XtIsSensitive(copyItem));
}

// --- other clients ---

// Runs a program while the toolkit keeps serving the selection; returns
// its standard output.
std::string RunWhilePumping(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    setenv("DISPLAY", dorvtest::DefaultServer().name().c_str(), 1);
    execvp(args[0], args.data());
    // _exit() skips the exit handlers copied from the parent, which could disturb the X connection
    // both share.
    _exit(127);
  }
  // With the parent's write end left open, the read loop at the end would never see end of file.
  close(fds[1]);
  std::string out;
  int status = 0;
  dorvtest::WaitFor(
      [&] {
        Pump();
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        // Marks the child as reaped, so that the kill below is only for one that outlived the 20
        // seconds.
        pid = -1;
        return true;
      },
      std::chrono::seconds(20));
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return out;
}

TEST_F(EditFixture, XclipSeesTheTargetsAndAPixmap) {
  if (access("/usr/bin/xclip", X_OK) != 0) FAIL() << "xclip is not installed";
  Canvas a;
  Select(a, 0, 0, 12, 12);
  editCopyCallback(nullptr, a.w(), nullptr);
  ASSERT_TRUE(ownsPrimary);
  std::string targets = RunWhilePumping({"xclip", "-o", "-selection", "primary", "-t", "TARGETS"});
  EXPECT_NE(targets.find("PIXMAP"), std::string::npos) << targets;
  EXPECT_NE(targets.find("BITMAP"), std::string::npos);
  EXPECT_NE(targets.find("TARGETS"), std::string::npos);
  std::string none = RunWhilePumping({"xclip", "-o", "-selection", "primary", "-t", "STRING"});
  EXPECT_EQ(none, "") << "other targets are refused";
}

// xclip takes PRIMARY with the text and keeps serving it in the background.
pid_t XclipOwner(const std::string& text) {
  pid_t pid = fork();
  if (pid == 0) {
    int in[2];
    if (pipe(in) != 0) _exit(1);
    if (write(in[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(1);
    // xclip reads its input to the end, which it reaches only when no write end is open.
    close(in[1]);
    dup2(in[0], 0);
    setenv("DISPLAY", dorvtest::DefaultServer().name().c_str(), 1);
    execlp("xclip", "xclip", "-i", "-selection", "primary", "-quiet", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Texts of six bytes or more once took Xt's MULTIPLE path into a crash.
TEST_F(EditFixture, AnotherOwnerOfTextOnlyLeavesTheOldClipboard) {
  if (access("/usr/bin/xclip", X_OK) != 0) FAIL() << "xclip is not installed";
  // The lengths are 4, 11 and 30 bytes, so both sides of the six-byte mark are tried.
  for (const char* text : {"text", "hello world", "a line of text that is longer\n"}) {
    SCOPED_TRACE(text);
    Canvas a, b;
    editSelectAllCallback(nullptr, a.w(), nullptr);
    editCopyCallback(nullptr, a.w(), nullptr);
    RegionCommit(a.w(), True);
    ASSERT_TRUE(ownsPrimary);
    pid_t pid = XclipOwner(text);
    // The paste must wait for this: while ownsPrimary is still set it would use the clipboard
    // without asking xclip.
    ASSERT_TRUE(PumpUntil([] { return !ownsPrimary; })) << "the lose procedure ran";
    editPasteCallback(nullptr, b.w(), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return RegionIsActive(b.w()); }));
    RegionCommit(b.w(), True);
    // The whole picture was copied, so opposite corners show that all of it came back.
    EXPECT_EQ(b.Picture().at(0, 0), Colour(0, 0));
    EXPECT_EQ(b.Picture().at(39, 29), Colour(39, 29));
    // The owner is ended and reaped in each round, so the next text starts with a new one.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

// An owner of our own on its own connection: it answers each target as
// the test says, including answers no well-behaved client gives.
struct Owner {
  Display* dpy;
  Window win;
  // The answers to PIXMAP and BITMAP. Their width of 14 tells them from the 12 pixel regions the
  // tests copy.
  Pixmap deep = None, flat = None;
  int mode = 0;  // 0 honest, 1 bogus pixmap ids, 2 wrong format, 3 huge length
  explicit Owner(int m) : mode(m) {
    dpy = dorvtest::DefaultServer().open();
    win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    deep = XCreatePixmap(dpy, win, 14, 12, 24);
    flat = XCreatePixmap(dpy, win, 14, 12, 1);
    GC g = XCreateGC(dpy, deep, 0, nullptr);
    XSetForeground(dpy, g, 0x336699);
    XFillRectangle(dpy, deep, g, 0, 0, 14, 12);
    XFreeGC(dpy, g);
    g = XCreateGC(dpy, flat, 0, nullptr);
    XSetForeground(dpy, g, 1);
    XFillRectangle(dpy, flat, g, 0, 0, 14, 12);
    XFreeGC(dpy, g);
    XSetSelectionOwner(dpy, XA_PRIMARY, win, CurrentTime);
    // Waits until the server has handled the ownership change, so that a paste right after the
    // constructor finds this owner.
    XSync(dpy, False);
  }
  ~Owner() {
    XFreePixmap(dpy, deep);
    XFreePixmap(dpy, flat);
    XCloseDisplay(dpy);
  }
  void Answer(Window requestor, Atom target, Atom property) {
    unsigned long v = target == XA_PIXMAP ? deep : flat;
    if (mode == 1) v = 0x7ffffff0ul;  // no such pixmap
    // Xlib takes format 32 data as an array of long, even where a long has 64 bits. The second
    // item is sent only in mode 3, where two ids arrive in place of one.
    long data[2] = {static_cast<long>(v), static_cast<long>(v)};
    if (mode == 2)
      XChangeProperty(dpy, requestor, property, XA_PIXMAP, 8, PropModeReplace,
                      const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>("xx")), 2);
    else
      XChangeProperty(dpy, requestor, property, target == XA_PIXMAP ? XA_PIXMAP : XA_BITMAP, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(data), mode == 3 ? 2 : 1);
  }
  void Serve() {
    // Handles what has arrived and returns, without blocking, so the caller can go on pumping the
    // toolkit.
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type != SelectionRequest) continue;
      XSelectionRequestEvent& rq = ev.xselectionrequest;
      XEvent reply = dorvtest::SelectionNotifyFor(rq);
      Atom multiple = XInternAtom(dpy, "MULTIPLE", False);
      if (rq.target == multiple) {
        // Xt asks for both targets at once: pairs of (target, property).
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* pairs = nullptr;
        XGetWindowProperty(dpy, rq.requestor, rq.property, 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &after, &pairs);
        Atom* a = reinterpret_cast<Atom*>(pairs);
        // Two targets arrive as four atoms, handled at i = 0 and i = 2. The test on i + 1 keeps an
        // odd count from reading past the end.
        for (unsigned long i = 0; a && i + 1 < count; i += 2) Answer(rq.requestor, a[i], a[i + 1]);
        if (pairs) XFree(pairs);
      } else {
        Answer(rq.requestor, rq.target, rq.property);
      }
      // The notification follows the property, because the requestor reads the property as soon as
      // it is told.
      XSendEvent(dpy, rq.requestor, False, 0, &reply);
      XFlush(dpy);
    }
  }
};

// Both connections live in one thread, so they take turns: Pump() sends the request or reads the
// reply, Serve() answers. A timeout is not reported here; callers check for the region themselves.
void PasteFrom(Owner& o, Canvas& b) {
  editPasteCallback(nullptr, b.w(), nullptr);
  dorvtest::WaitFor([&] {
    Pump();
    o.Serve();
    return RegionIsActive(b.w());
  });
}

TEST_F(EditFixture, TheDeeperOfTwoAnswersWins) {
  Canvas b;
  Owner o(0);
  Pump();
  // If this process still owned PRIMARY, the paste would never reach the other owner.
  ASSERT_FALSE(ownsPrimary);
  PasteFrom(o, b);
  ASSERT_TRUE(RegionIsActive(b.w()));
  EXPECT_EQ(clipboard.width, 14);
  // The one-plane answer would have been marked with this colormap value, so the 24-plane one was
  // kept.
  EXPECT_NE(clipboard.colormap, CLIPBOARD_BITMAP_MAP);
  RegionCommit(b.w(), True);
  EXPECT_EQ(b.Picture().at(3, 3), 0x336699u);
}

// The canvas that copied goes away without a SelectionClear (the server
// forgets a destroyed owner silently): the next owner is asked.
TEST_F(EditFixture, AfterTheCopyingCanvasClosesANewOwnerIsAsked) {
  auto a = std::make_unique<Canvas>();
  Select(*a, 1, 1, 12, 12);
  editCopyCallback(nullptr, a->w(), nullptr);
  ASSERT_TRUE(ownsPrimary);
  // Destroys the owning window while its copy is still on the clipboard.
  a.reset();
  Pump();
  Canvas b;
  Owner o(0);
  XSync(TheApp().dpy, False);
  PasteFrom(o, b);
  ASSERT_TRUE(RegionIsActive(b.w()));
  EXPECT_EQ(clipboard.width, 14) << "the new owner's pixmap, not the old clipboard";
  RegionCommit(b.w(), True);
  EXPECT_EQ(b.Picture().at(3, 3), 0x336699u);
}

TEST_F(EditFixture, MalformedAnswersFallBackToTheClipboard) {
  for (int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    Canvas a, b;
    Select(a, 1, 1, 12, 12);
    editCopyCallback(nullptr, a.w(), nullptr);
    RegionCommit(a.w(), True);
    // Declared after the canvases, so it closes its connection before they go, and each mode
    // starts with a new owner.
    Owner o(mode);
    ASSERT_TRUE(PumpUntil([] { return !ownsPrimary; }));
    PasteFrom(o, b);
    ASSERT_TRUE(RegionIsActive(b.w()));
    RegionCommit(b.w(), True);
    // Colour(1, 1) is 0x170007, far from the 0x336699 an accepted answer would have pasted.
    EXPECT_EQ(b.Picture().at(0, 0), Colour(1, 1)) << "the old clipboard was pasted";
  }
}

}  // namespace
