/*
 * Keeps a list of records, one per registered shell, that joins the window-manager close handler
 * to an input-only shield window. ShellOnClose adds the record; the shield itself needs the
 * shell's window, so it is made at once for a realized shell and otherwise at its first MapNotify.
 * Busy requests are counted per record in two kinds, watch and animation, and the shield comes
 * down when both counts reach zero. BusyTick, called from working loops, steps one frame number
 * shared by the animated shields.
 */
#include "app/Busy.h"

#include <X11/IntrinsicP.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// shield stays 0 until the shell has a window, yet the counts may already rise before that.
// parentShell is null unless BusyLinkShells sets it. The record is freed when the shell is
// destroyed.
struct ShellState {
  XtPointer closure;
  ShellCloseProc closeProc;
  int watchCount;
  int animCount;
  Widget shell;
  Widget parentShell;
  Window shield;
  Display* display;
  ShellState* next;
};

namespace {

ShellState* shellStates = nullptr;
Atom wmDeleteWindow = 0;
Atom wmProtocols = 0;
Cursor watchCursor = 0;
bool cursorsMade = false;
// One frame for all shells, so their cursors turn in step.
int currentFrame = 0;
// Meaningful only once stepMade is true.
struct timeval lastStep;
bool stepMade = false;

constexpr int FRAME_SIDE = 24;
constexpr int FRAME_ROW_BYTES = 3;

struct BusyCursorFrame {
  Cursor frameCursor;
  int width;
  int height;
  unsigned char bits[FRAME_SIDE * FRAME_ROW_BYTES];
};

// Rows 3 to 19 of each frame, three bytes a row (least significant bit first).
constexpr unsigned long frameRows[4][17] = {
    {0x003e00, 0x80cf00, 0xc00f01, 0xe00f02, 0xf00f04, 0xf00f04, 0xf80f08, 0xf80f08, 0xf8ff0f,
     0x08f80f, 0x08f80f, 0x10f807, 0x10f807, 0x20f803, 0x40f801, 0x80f900, 0x003e00},
    {0x003e00, 0x80ff00, 0xc0ff01, 0xe0ff03, 0x90ff04, 0x107f04, 0x083e08, 0x081c08, 0x080808,
     0x081c08, 0x083e08, 0x107f04, 0x90ff04, 0xe0ff03, 0xc0ff01, 0x80ff00, 0x003e00},
    {0x003e00, 0x80f900, 0x40f801, 0x20f803, 0x10f807, 0x10f807, 0x08f80f, 0x08f80f, 0xf8ff0f,
     0xf80f08, 0xf80f08, 0xf00f04, 0xf00f04, 0xe00f02, 0xc00f01, 0x80cf00, 0x003e00},
    {0x003e00, 0x80c100, 0x400001, 0x600003, 0xf08007, 0xf0c107, 0xf8e30f, 0xf8f70f, 0xf8ff0f,
     0xf8f70f, 0xf8e30f, 0xf0c107, 0xf08007, 0x600003, 0x400001, 0x80c100, 0x003e00},
};
static_assert(sizeof frameRows / sizeof frameRows[0] == 4);
static_assert(sizeof frameRows[0] / sizeof frameRows[0][0] == 20 - 3);

BusyCursorFrame busyFrames[4];

// The 17 stored rows land on rows 3 to 19; the memset leaves the others blank. 0x80cf00 becomes
// the bytes 0x80, 0xcf, 0x00, and with the low bit leftmost 0x80 sets pixel 7 of the row.
void framesFill() {
  for (int f = 0; f < 4; f++) {
    BusyCursorFrame& fr = busyFrames[f];
    fr.width = FRAME_SIDE;
    fr.height = FRAME_SIDE;
    memset(fr.bits, 0, sizeof fr.bits);
    for (int r = 0; r < 17; r++) {
      unsigned long v = frameRows[f][r];
      unsigned char* row = fr.bits + (r + 3) * FRAME_ROW_BYTES;
      // Written as the bytes appear in the data: first byte is the high one.
      row[0] = static_cast<unsigned char>(v >> 16);
      row[1] = static_cast<unsigned char>(v >> 8);
      row[2] = static_cast<unsigned char>(v);
    }
  }
}

// Pixels outside the frame read as clear, so the mask loop can probe neighbours at the edges.
// Pixel (10, 4) is bit 2 of byte 13.
bool bitAt(const unsigned char* bits, int x, int y) {
  if (x < 0 || y < 0 || x >= FRAME_SIDE || y >= FRAME_SIDE) return false;
  return (bits[y * FRAME_ROW_BYTES + x / 8] >> (x % 8)) & 1;
}

// Runs once; the cursors belong to the display of the first call and serve later shells too.
void busyCursorsInit(Display* dpy) {
  if (cursorsMade) return;
  cursorsMade = true;
  int scr = DefaultScreen(dpy);
  Window root = RootWindow(dpy, scr);
  XColor black, white;
  black.pixel = BlackPixel(dpy, scr);
  white.pixel = WhitePixel(dpy, scr);
  // XQueryColor fills in the RGB values for the pixel set above; the cursor call takes RGB, not
  // pixels.
  XQueryColor(dpy, DefaultColormap(dpy, scr), &black);
  XQueryColor(dpy, DefaultColormap(dpy, scr), &white);
  watchCursor = XCreateFontCursor(dpy, XC_watch);
  framesFill();
  for (int f = 0; f < 4; f++) {
    BusyCursorFrame& fr = busyFrames[f];
    // The mask is the picture grown by one pixel up, down, left and right. Where the mask is set
    // but the picture is not, the cursor shows white, which outlines the black shape on dark
    // backgrounds.
    unsigned char mask[sizeof fr.bits];
    memset(mask, 0, sizeof mask);
    for (int y = 0; y < FRAME_SIDE; y++)
      for (int x = 0; x < FRAME_SIDE; x++)
        if (bitAt(fr.bits, x, y) || bitAt(fr.bits, x - 1, y) || bitAt(fr.bits, x + 1, y) ||
            bitAt(fr.bits, x, y - 1) || bitAt(fr.bits, x, y + 1))
          mask[y * FRAME_ROW_BYTES + x / 8] |= static_cast<unsigned char>(1 << (x % 8));
    Pixmap src =
        XCreateBitmapFromData(dpy, root, reinterpret_cast<char*>(fr.bits), FRAME_SIDE, FRAME_SIDE);
    Pixmap msk =
        XCreateBitmapFromData(dpy, root, reinterpret_cast<char*>(mask), FRAME_SIDE, FRAME_SIDE);
    fr.frameCursor =
        XCreatePixmapCursor(dpy, src, msk, &black, &white, FRAME_SIDE / 2, FRAME_SIDE / 2);
    // The pixmaps can go at once; the cursor does not depend on them afterwards.
    XFreePixmap(dpy, src);
    XFreePixmap(dpy, msk);
  }
}

// Acts only on the delete request: message_type must be WM_PROTOCOLS and the first data item
// WM_DELETE_WINDOW. With no closeProc the request is dropped.
void shellMessageCallback(Widget w, XtPointer closure, XEvent* ev, Boolean*) {
  ShellState* s = static_cast<ShellState*>(closure);
  if (ev->type != ClientMessage) return;
  if (ev->xclient.message_type != wmProtocols) return;
  if (static_cast<Atom>(ev->xclient.data.l[0]) != wmDeleteWindow) return;
  if (s->closeProc) s->closeProc(w, s->closure, ev);
}

// Raising puts the shield above the shell's child windows, so it covers them as well.
void shieldShow(ShellState* s, Cursor c) {
  XDefineCursor(s->display, s->shield, c);
  XMapRaised(s->display, s->shield);
}

// Needs a realized shell, since both the property and the shield are attached to its window.
void shellStateActivate(ShellState* s) {
  Widget shell = s->shell;
  // Client messages have no event mask bit, hence the empty mask with True for nonmaskable events.
  XtAddRawEventHandler(shell, NoEventMask, True, shellMessageCallback, s);
  Window win = XtWindow(shell);
  XChangeProperty(s->display, win, wmProtocols, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&wmDeleteWindow), 1);
  XSetWindowAttributes attrs;
  attrs.cursor = watchCursor;
  // The shield selects no input, and this mask stops keys, buttons and motion from passing on to
  // the shell below; that is what blocks the user.
  attrs.do_not_propagate_mask =
      KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  Screen* scr = XtScreen(shell);
  // Screen-sized, so the shield need not follow when the shell is resized within the screen.
  s->shield = XCreateWindow(s->display, win, 0, 0, static_cast<unsigned> WidthOfScreen(scr),
                            static_cast<unsigned> HeightOfScreen(scr), 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWCursor | CWDontPropagate, &attrs);
  // Requests counted before the window existed take effect here.
  if (s->watchCount > 0 || s->animCount > 0)
    shieldShow(s, s->watchCount > 0 ? watchCursor : busyFrames[currentFrame].frameCursor);
}

// StructureNotifyMask also brings moves and resizes, so other types are skipped. Removing the
// handler keeps a later remap from making a second shield.
void shellMapCallback(Widget w, XtPointer closure, XEvent* ev, Boolean*) {
  if (ev->type != MapNotify) return;
  XtRemoveEventHandler(w, StructureNotifyMask, False, shellMapCallback, closure);
  shellStateActivate(static_cast<ShellState*>(closure));
}

void shellStateDestroyCallback(Widget, XtPointer closure, XtPointer) {
  ShellState* s = static_cast<ShellState*>(closure);
  for (ShellState** p = &shellStates; *p; p = &(*p)->next)
    if (*p == s) {
      *p = s->next;
      XtFree(reinterpret_cast<char*>(s));
      return;
    }
}

ShellState* stateOf(Widget shell) {
  for (ShellState* s = shellStates; s; s = s->next)
    if (s->shell == shell) return s;
  return nullptr;
}

enum { BUSY_WATCH, BUSY_ANIM };

// Returns true when it has put a cursor up, which tells the caller to flush. An off without a
// matching on is ignored, so counts do not go negative.
bool busyCount(ShellState* s, int kind, Boolean on) {
  int& count = kind == BUSY_WATCH ? s->watchCount : s->animCount;
  if (on) {
    count++;
  } else {
    if (count == 0) return false;
    count--;
  }
  // The count is kept all the same; shellStateActivate reads it later.
  if (!s->shield) return false;
  if (s->watchCount == 0 && s->animCount == 0) {
    XUnmapWindow(s->display, s->shield);
    return false;
  }
  if (s->watchCount == 1) {
    if (kind == BUSY_WATCH) {
      shieldShow(s, watchCursor);
      return true;
    }
    return false;
  }
  if (s->animCount == 1 && kind == BUSY_ANIM) {
    shieldShow(s, busyFrames[currentFrame].frameCursor);
    return true;
  }
  return false;
}

void busyAll(int kind, Boolean on) {
  bool any = false;
  for (ShellState* s = shellStates; s; s = s->next)
    if (busyCount(s, kind, on)) any = true;
  if (any && shellStates) XFlush(shellStates->display);
}

}  // namespace

void ShellOnClose(Widget shell, ShellCloseProc closeProc, XtPointer closure) {
  Display* dpy = XtDisplay(shell);
  if (!wmDeleteWindow) wmDeleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  if (!wmProtocols) wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  busyCursorsInit(dpy);
  if (!wmDeleteWindow || !wmProtocols) {
    printf("Error in XInternAtom\n");
    exit(1);
  }
  ShellState* s = reinterpret_cast<ShellState*>(XtMalloc(sizeof(ShellState)));
  memset(s, 0, sizeof *s);
  s->closure = closure;
  s->closeProc = closeProc;
  s->shell = shell;
  s->display = dpy;
  if (XtIsRealized(shell))
    shellStateActivate(s);
  else
    XtAddEventHandler(shell, StructureNotifyMask, False, shellMapCallback, s);
  XtAddCallback(shell, XtNdestroyCallback, shellStateDestroyCallback, s);
  s->next = shellStates;
  shellStates = s;
}

void BusyWatchAll(Boolean on) { busyAll(BUSY_WATCH, on); }
void BusyAnimateAll(Boolean on) { busyAll(BUSY_ANIM, on); }

// Counts a watch request for the shell around w, then recurses into shells linked below it, so a
// chain of dialogs is covered. A shell linked to itself is skipped; longer rings of links must not
// be made.
void BusyShell(Widget w, Boolean on) {
  Widget shell = w;
  while (shell && !XtIsShell(shell)) shell = XtParent(shell);
  if (!shell) return;
  ShellState* s = stateOf(shell);
  bool shown = s && busyCount(s, BUSY_WATCH, on);
  for (ShellState* c = shellStates; c; c = c->next)
    if (c->parentShell == shell && c->shell != shell) BusyShell(c->shell, on);
  if (shown) XFlush(s->display);
}

// Either argument may be a widget inside its shell. The child must have gone through ShellOnClose
// first, or the link is not recorded.
void BusyLinkShells(Widget child, Widget parent) {
  Widget cs = child, ps = parent;
  while (cs && !XtIsShell(cs)) cs = XtParent(cs);
  while (ps && !XtIsShell(ps)) ps = XtParent(ps);
  ShellState* s = stateOf(cs);
  if (s) s->parentShell = ps;
}

void BusyTick() {
  bool wanted = false;
  for (ShellState* s = shellStates; s; s = s->next)
    if (s->watchCount == 0 && s->animCount > 0 && s->shield) wanted = true;
  if (!wanted) return;
  struct timeval now;
  gettimeofday(&now, nullptr);
  if (stepMade) {
    // From 10.9 s to 11.05 s this gives 1000000 - 850000 = 150000 microseconds, under the 200000
    // needed, so the frame stays. A negative result, from a clock set back, counts as due;
    // otherwise the animation would stall.
    long long elapsed = static_cast<long long>(now.tv_sec - lastStep.tv_sec) * 1000000LL +
                        (now.tv_usec - lastStep.tv_usec);
    if (elapsed >= 0 && elapsed < 200000) return;
  }
  stepMade = true;
  lastStep = now;
  currentFrame = (currentFrame + 1) % 4;
  bool changed = false;
  for (ShellState* s = shellStates; s; s = s->next)
    if (s->watchCount == 0 && s->animCount > 0 && s->shield) {
      XDefineCursor(s->display, s->shield, busyFrames[currentFrame].frameCursor);
      changed = true;
    }
  if (changed) XFlush(shellStates->display);
}

Window BusyShieldOf(Widget shell) {
  ShellState* s = stateOf(shell);
  return s ? s->shield : 0;
}
int BusyCurrentFrame() { return currentFrame; }
// The mask keeps the index within 0 to 3: frame 5 gives frame 1.
Cursor BusyFrameCursor(int frame) { return busyFrames[frame & 3].frameCursor; }
Cursor BusyWatchCursor() { return watchCursor; }
