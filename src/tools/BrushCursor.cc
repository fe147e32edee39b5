// The brush outline. The boundary is built once per brush shape as unit
// edges between set and clear pixels, and drawn at the zoomed pixel under
// the pointer in one request.
#include "tools/BrushCursor.h"

#include <X11/StringDefs.h>
#include <X11/Xutil.h>

#include <vector>

#include "app/Util.h"

BrushOutlineEntry* brushOutlineList = nullptr;
BrushOutlineSegments brushOutlineSegments = {0, 0, nullptr};
Pixmap brushOutlineBitmap = None;
Boolean brushOutlineButtonDown = False;

namespace {

constexpr int SEGMENT_CHUNK = 16;
constexpr EventMask OUTLINE_EVENTS =
    ButtonPressMask | ButtonReleaseMask | LeaveWindowMask | PointerMotionMask;

BrushOutlineEntry* Find(Widget w) {
  for (BrushOutlineEntry* e = brushOutlineList; e; e = e->next)
    if (e->widget == w) return e;
  return nullptr;
}

short Coord(long v) { return static_cast<short>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

void Draw(BrushOutlineEntry* e) {
  if (!XtIsRealized(e->widget) || brushOutlineSegments.count == 0) return;
  const long z = e->zoom;
  std::vector<XSegment> seg(static_cast<size_t>(brushOutlineSegments.count));
  for (int i = 0; i < brushOutlineSegments.count; i++) {
    const XSegment& s = brushOutlineSegments.data[i];
    seg[(size_t)i] = {Coord(s.x1 * z + e->x), Coord(s.y1 * z + e->y), Coord(s.x2 * z + e->x),
                      Coord(s.y2 * z + e->y)};
  }
  XDrawSegments(XtDisplay(e->widget), XtWindow(e->widget), e->gc, seg.data(),
                static_cast<int>(seg.size()));
}

void Unlink(BrushOutlineEntry* e) {
  for (BrushOutlineEntry** link = &brushOutlineList; *link; link = &(*link)->next)
    if (*link == e) {
      *link = e->next;
      return;
    }
}

}  // namespace

void BrushOutlinePushSegment(BrushOutlineSegments* v, int x1, int y1, int x2, int y2) {
  if (v->count == v->capacity) {
    v->capacity += SEGMENT_CHUNK;
    v->data = reinterpret_cast<XSegment*>(
        XtRealloc(reinterpret_cast<char*>(v->data), static_cast<Cardinal>(sizeof(XSegment) * v->capacity)));
  }
  v->data[v->count++] = {Coord(x1), Coord(y1), Coord(x2), Coord(y2)};
}

void BrushOutlineBuild(Widget w, Pixmap shape, BrushOutlineSegments* v) {
  v->capacity = SEGMENT_CHUNK;
  v->count = 0;
  v->data = reinterpret_cast<XSegment*>(XtMalloc(static_cast<Cardinal>(sizeof(XSegment) * SEGMENT_CHUNK)));
  if (shape == None) return;
  Display* dpy = XtDisplay(w);
  int width = 0, height = 0;
  DrawableGeometry(dpy, shape, &width, &height, nullptr);
  if (width <= 0 || height <= 0) return;
  XImage* im = XGetImage(dpy, shape, 0, 0, (unsigned)width, (unsigned)height, 1, XYPixmap);
  if (!im) return;
  auto set = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height && XGetPixel(im, x, y) != 0;
  };
  const int cx = width / 2, cy = height / 2;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      if (!set(x, y)) continue;
      const int l = x - cx, t = y - cy;
      if (!set(x - 1, y)) BrushOutlinePushSegment(v, l, t, l, t + 1);
      if (!set(x, y - 1)) BrushOutlinePushSegment(v, l, t, l + 1, t);
      if (!set(x + 1, y)) BrushOutlinePushSegment(v, l + 1, t, l + 1, t + 1);
      if (!set(x, y + 1)) BrushOutlinePushSegment(v, l, t + 1, l + 1, t + 1);
    }
  XDestroyImage(im);
}

void BrushOutlineSetBitmap(Widget w, Pixmap shape) {
  if (shape == brushOutlineBitmap && brushOutlineSegments.data) return;
  // Every drawn outline is of the old shape: take them away first.
  for (BrushOutlineEntry* e = brushOutlineList; e; e = e->next)
    if (e->drawn) {
      Draw(e);
      e->drawn = False;
    }
  brushOutlineBitmap = shape;
  XtFree(reinterpret_cast<char*>(brushOutlineSegments.data));
  brushOutlineSegments = {0, 0, nullptr};
  BrushOutlineBuild(w, shape, &brushOutlineSegments);
}

void brushOutlineEventHandler(Widget, XtPointer entry, XEvent* event, Boolean*) {
  BrushOutlineEntry* e = static_cast<BrushOutlineEntry*>(entry);
  if (brushOutlineButtonDown) {
    if (event->type != ButtonRelease) return;
    brushOutlineButtonDown = False;
    e->drawn = False;  // the stroke has drawn over it
  }
  if (e->drawn) {
    Draw(e);
    e->drawn = False;
  }
  if (event->type == ButtonPress) {
    brushOutlineButtonDown = True;
    return;
  }
  if (event->type == LeaveNotify) return;
  int ex = 0, ey = 0;
  if (event->type == MotionNotify) {
    ex = event->xmotion.x;
    ey = event->xmotion.y;
  } else if (event->type == ButtonRelease) {
    ex = event->xbutton.x;
    ey = event->xbutton.y;
  } else {
    return;
  }
  const int z = e->zoom > 0 ? e->zoom : 1;
  e->x = (ex / z) * z;
  e->y = (ey / z) * z;
  Draw(e);
  e->drawn = True;
}

void BrushOutlineEnable(int zoom, Widget w) {
  BrushOutlineEntry* e = Find(w);
  if (e) {
    // A new zoom redraws the window, and the old outline with it.
    if (e->zoom != zoom) e->drawn = False;
    e->zoom = zoom;
  } else {
    e = reinterpret_cast<BrushOutlineEntry*>(XtMalloc(sizeof(BrushOutlineEntry)));
    e->widget = w;
    e->drawn = False;
    e->x = e->y = 0;
    e->gc = RubberBandGcGet(w);
    e->zoom = zoom;
    e->next = brushOutlineList;
    brushOutlineList = e;
  }
  XtInsertEventHandler(w, OUTLINE_EVENTS, False, brushOutlineEventHandler, e, XtListHead);
}

void BrushOutlineDisable(Widget w) {
  BrushOutlineEntry* e = Find(w);
  if (!e) return;
  XtRemoveEventHandler(w, OUTLINE_EVENTS, False, brushOutlineEventHandler, e);
  Unlink(e);
  XtFree(reinterpret_cast<char*>(e));
}

void BrushOutlineSuspend(Widget w) {
  BrushOutlineEntry* e = Find(w);
  if (!e) return;
  XtRemoveEventHandler(w, OUTLINE_EVENTS, False, brushOutlineEventHandler, e);
  // The destroy callback stays: a kept entry must not outlive its widget.
}

void brushOutlineDestroyCallback(Widget, XtPointer paint, XtPointer) {
  BrushOutlineDisable(static_cast<Widget>(paint));
}
