/*
 * Lets the user point at the screen and turns the click into a position, a pixel value, a colour
 * or an image. ScreenPickPoint does the waiting: it grabs the pointer and runs its own event loop,
 * with an optional rubber-band box moved by a timer. The other pick functions call it first, then
 * use ScreenWindowAt to find the window and colormap under the point, because a pixel value has
 * meaning only with its colormap. A pick that ends without a click makes them return False or
 * null.
 */
#include "dialogs/ScreenPick.h"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <vector>

#include "app/Util.h"

namespace {

const unsigned long kBoxInterval = 30;  // ms between rubber-band updates

// A second pick started from inside the nested loop (a key accelerator)
// would steal the grab of the first one.
bool pickRunning = false;

// The storage behind ScreenPickColor's result: callers must not free it, and the next successful
// pick overwrites it.
XColor pickedColor;

// A window-manager close that arrives while the pick waits for its click
// ends the pick as if nothing was chosen, and is handled once the pick's
// caller has returned: the dialog must not be destroyed under the button
// callback that runs the pick.
bool IsCloseMessage(const XEvent& ev, Atom protocols, Atom deleteWindow) {
  return ev.type == ClientMessage && protocols != None && ev.xclient.message_type == protocols &&
         static_cast<Atom>(ev.xclient.data.l[0]) == deleteWindow;
}

// Centred on the given point: a box 24 wide at cx 100 starts at 88. The GC draws with XOR, so a
// second call with the same point erases the first.
void screenBoxDraw(ScreenBoxState* s, int cx, int cy) {
  XDrawRectangle(s->display, s->root, s->boxGC, cx - s->boxWidth / 2, cy - s->boxHeight / 2,
                 static_cast<unsigned>(s->boxWidth), static_cast<unsigned>(s->boxHeight));
}

void screenBoxTimerCallback(XtPointer closure, XtIntervalId*) {
  ScreenBoxState* s = static_cast<ScreenBoxState*>(closure);
  // Redraws only when the pointer has moved. The old box is erased at the place where it was
  // drawn, not at the pointer, or traces would stay on the screen.
  if (!s->drawn || s->drawnX != s->pointerX || s->drawnY != s->pointerY) {
    if (s->drawn) screenBoxDraw(s, s->drawnX, s->drawnY);
    screenBoxDraw(s, s->pointerX, s->pointerY);
    s->drawn = True;
    s->drawnX = s->pointerX;
    s->drawnY = s->pointerY;
    XFlush(s->display);
  }
  // An Xt timeout fires once, so it is armed again each time. The new id must be stored, as
  // ScreenPickPoint removes the timer by it.
  s->timer = XtAppAddTimeOut(s->appContext, kBoxInterval, screenBoxTimerCallback, s);
}

}  // namespace

// Returns True with root coordinates in x and y; on False they are left untouched. A box is shown
// only when both sides are above 0.
Boolean ScreenPickPoint(Widget w, int boxWidth, int boxHeight, int* x, int* y) {
  if (pickRunning) return False;
  Display* dpy = XtDisplay(w);
  XtAppContext app = XtWidgetToApplicationContext(w);
  Window root = RootWindow(dpy, DefaultScreen(dpy));
  Cursor cursor = XCreateFontCursor(dpy, XC_crosshair);
  bool box = boxWidth > 0 && boxHeight > 0;
  ScreenBoxState* state = nullptr;
  if (box) {
    state = reinterpret_cast<ScreenBoxState*>(XtMalloc(sizeof(ScreenBoxState)));
    state->appContext = app;
    state->display = dpy;
    XGCValues v;
    v.function = GXxor;
    // Pixel value 1 is all but black on a TrueColor screen.
    v.foreground = RubberBandPixel(DefaultScreenOfDisplay(dpy));
    // Lets the box show across the windows that cover the root; by default they would clip it
    // away.
    v.subwindow_mode = IncludeInferiors;
    state->boxGC = XCreateGC(dpy, root, GCFunction | GCForeground | GCSubwindowMode, &v);
    state->root = root;
    state->drawn = False;
    state->pointerX = state->pointerY = 0;
    state->drawnX = state->drawnY = 0;
    state->boxWidth = boxWidth;
    state->boxHeight = boxHeight;
    state->timer = XtAppAddTimeOut(app, kBoxInterval, screenBoxTimerCallback, state);
  }
  unsigned mask = ButtonPressMask | ButtonReleaseMask | (box ? PointerMotionMask : 0);
  // In synchronous mode the server holds pointer events back after each button event until
  // XAllowEvents lets them go on, which is why that call stands at the top of the loop.
  int status =
      XGrabPointer(dpy, root, False, mask, GrabModeSync, GrabModeAsync, root, cursor, CurrentTime);
  bool chosen = false;
  // True means that the atom is looked up but not created; None then tells IsCloseMessage that no
  // such message can come.
  Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", True);
  Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", True);
  if (status == GrabSuccess) {
    pickRunning = true;
    // Counts the buttons held, so the pick ends when the last one is let go. With two pressed, the
    // first release brings the count from 2 to 1 and the second one chooses the point.
    int down = 0;
    for (;;) {
      XAllowEvents(dpy, SyncPointer, CurrentTime);
      XEvent ev;
      XtAppNextEvent(app, &ev);
      if (ev.type == ButtonPress) {
        down++;
      } else if (ev.type == ButtonRelease) {
        if (down <= 1) {
          *x = ev.xbutton.x_root;
          *y = ev.xbutton.y_root;
          chosen = true;
          break;
        }
        down--;
      } else if (ev.type == MotionNotify) {
        if (state) {
          state->pointerX = ev.xmotion.x_root;
          state->pointerY = ev.xmotion.y_root;
        }
      } else if (IsCloseMessage(ev, protocols, deleteWindow)) {
        // Put back on the queue for the caller's event loop. The loop must be left at once, or the
        // next XtAppNextEvent would fetch the same message again.
        XPutBackEvent(dpy, &ev);
        break;
      } else {
        // Other events go to their widgets, so the program's windows keep repainting during the
        // pick.
        XtDispatchEvent(&ev);
      }
    }
    XUngrabPointer(dpy, CurrentTime);
    pickRunning = false;
  }
  // Runs after a failed grab as well, since the timer was started before it. The timer has to go
  // before the state is freed, because its callback reads that state.
  if (state) {
    if (state->drawn) screenBoxDraw(state, state->drawnX, state->drawnY);
    XtRemoveTimeOut(state->timer);
    XFreeGC(dpy, state->boxGC);
    XtFree(reinterpret_cast<char*>(state));
  }
  XFreeCursor(dpy, cursor);
  XFlush(dpy);
  return chosen ? True : False;
}

// Walks from the root down through the child under the point and keeps the deepest window that has
// a colormap. InputOnly windows show nothing and are passed over, but the walk goes on into their
// children. Output pointers may be null.
void ScreenWindowAt(Display* d, int x, int y, Window root, int* winX, int* winY, Window* window,
                    Colormap* colormap) {
  Window found = None;
  Colormap foundMap = None;
  int fx = x, fy = y;
  Window current = root;
  // Deep nesting is bounded in practice; the cap guards against a tree
  // that changes under us into a loop.
  for (int depth = 0; current != None && depth < 1000; depth++) {
    int cx = 0, cy = 0;
    Window child = None;
    if (!XTranslateCoordinates(d, root, current, x, y, &cx, &cy, &child)) break;
    XWindowAttributes attr;
    if (!XGetWindowAttributes(d, current, &attr)) break;
    if (attr.c_class == InputOutput && attr.colormap != None) {
      found = current;
      foundMap = attr.colormap;
      fx = cx;
      fy = cy;
    }
    current = child;
  }
  // Even the root gave no answer; use it with the screen's default colormap.
  if (found == None) {
    found = root;
    foundMap = DefaultColormap(d, DefaultScreen(d));
    fx = x;
    fy = y;
  }
  if (winX) *winX = fx;
  if (winY) *winY = fy;
  if (window) *window = found;
  if (colormap) *colormap = foundMap;
}

Boolean ScreenPickPixel(Widget w, Pixel* pixel, Colormap* colormap) {
  int x = 0, y = 0;
  if (!ScreenPickPoint(w, 0, 0, &x, &y)) return False;
  Display* dpy = XtDisplay(w);
  Window root = RootWindow(dpy, DefaultScreen(dpy));
  int wx = 0, wy = 0;
  Window win = root;
  Colormap cmap = None;
  ScreenWindowAt(dpy, x, y, root, &wx, &wy, &win, &cmap);
  XImage* im = XGetImage(dpy, win, wx, wy, 1, 1, AllPlanes, ZPixmap);
  // The window may have gone since; the root still shows what was there.
  if (!im && win != root) {
    im = XGetImage(dpy, root, x, y, 1, 1, AllPlanes, ZPixmap);
    cmap = DefaultColormap(dpy, DefaultScreen(dpy));
  }
  if (!im) return False;
  if (pixel) *pixel = XGetPixel(im, 0, 0);
  if (colormap) *colormap = cmap;
  XDestroyImage(im);
  return True;
}

XColor* ScreenPickColor(Widget w) {
  Pixel pixel = 0;
  Colormap cmap = None;
  if (!ScreenPickPixel(w, &pixel, &cmap)) return nullptr;
  // A copy is filled in because XQueryColor needs the pixel and writes the RGB values beside it.
  pickedColor.pixel = pixel;
  pickedColor.flags = DoRed | DoGreen | DoBlue;
  XQueryColor(XtDisplay(w), cmap, &pickedColor);
  pickedColor.flags = DoRed | DoGreen | DoBlue;
  return &pickedColor;
}

// The click marks the middle of the area. The result can be smaller than asked for near a screen
// edge, so callers must read the size from the image, which they then own.
RasterImage* ScreenGrabArea(Widget w, int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  int x = 0, y = 0;
  if (!ScreenPickPoint(w, width, height, &x, &y)) return nullptr;
  Display* dpy = XtDisplay(w);
  int scr = DefaultScreen(dpy);
  Window root = RootWindow(dpy, scr);
  int sw = DisplayWidth(dpy, scr), sh = DisplayHeight(dpy, scr);
  // In long arithmetic: a huge box must not wrap around.
  long left = static_cast<long>(x) - width / 2, top = static_cast<long>(y) - height / 2;
  long wid = width, hei = height;
  // A click at x 10 with width 24 gives left = -2, outside the screen, where XGetImage on the root
  // would fail.
  if (!BoxClip(&left, &top, &wid, &hei, sw, sh)) return nullptr;
  RasterImage* image = ImageCreateRgb(static_cast<int>(wid), static_cast<int>(hei));
  if (!image) return nullptr;

  int ax = 0, ay = 0, bx = 0, by = 0;
  Window a = root, b = root;
  Colormap cmap = None, other = None;
  ScreenWindowAt(dpy, static_cast<int>(left), static_cast<int>(top), root, &ax, &ay, &a, &cmap);
  ScreenWindowAt(dpy, static_cast<int>(left + wid), static_cast<int>(top + hei), root, &bx, &by, &b,
                 &other);
  XImage* im = nullptr;
  // Only when both corners lie in one window is the area read from that window; otherwise it is
  // read from the root.
  if (a == b)
    im = XGetImage(dpy, a, ax, ay, static_cast<unsigned>(wid), static_cast<unsigned>(hei),
                   AllPlanes, ZPixmap);
  if (!im)
    im = XGetImage(dpy, root, static_cast<int>(left), static_cast<int>(top),
                   static_cast<unsigned>(wid), static_cast<unsigned>(hei), AllPlanes, ZPixmap);
  if (!im) {
    ImageRelease(image);
    return nullptr;
  }
  std::vector<XColor> row(static_cast<size_t>(wid));
  for (int j = 0; j < static_cast<int>(hei); j++) {
    for (int i = 0; i < static_cast<int>(wid); i++) {
      row[static_cast<size_t>(i)].pixel = XGetPixel(im, i, j);
      row[static_cast<size_t>(i)].flags = DoRed | DoGreen | DoBlue;
    }
    // One request for a whole row saves a round trip to the server for each pixel.
    XQueryColors(dpy, cmap, row.data(), static_cast<int>(wid));
    unsigned char* out = image->pixels + static_cast<size_t>(j) * static_cast<size_t>(wid) * 3;
    for (int i = 0; i < static_cast<int>(wid); i++) {
      // X gives 16 bits per channel and the image stores 8, so the high byte is kept: 0xABCD
      // becomes 0xAB.
      out[3 * i] = static_cast<unsigned char>(row[static_cast<size_t>(i)].red >> 8);
      out[3 * i + 1] = static_cast<unsigned char>(row[static_cast<size_t>(i)].green >> 8);
      out[3 * i + 2] = static_cast<unsigned char>(row[static_cast<size_t>(i)].blue >> 8);
    }
  }
  XDestroyImage(im);
  return image;
}
