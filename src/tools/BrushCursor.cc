// The brush outline. The boundary is built once per brush shape as unit
// edges between set and clear pixels, and drawn at the zoomed pixel under
// the pointer in one request.
#include "tools/BrushCursor.h"

#include <X11/StringDefs.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "app/Util.h"
#include "tools/ToolSupport.h"

// Keeps a list of widgets, each with its own zoom, position and GC, that show the outline of one
// shared brush shape. Setting a shape turns its bitmap into unit edges, then into runs and end
// points, which a draw scales by the entry's zoom. The event handler erases the outline at its old
// place and draws it at the new one. Erasing means drawing the same pixels again, so runs, zoom
// and position must not change while an entry is still marked as drawn.
BrushOutlineEntry* brushOutlineList = nullptr;
BrushOutlineSegments brushOutlineSegments = {0, 0, nullptr};
Pixmap brushOutlineBitmap = None;
// Shared by all entries: after a press, the handler ignores everything but the next release.
Boolean brushOutlineButtonDown = False;

namespace {

constexpr int SEGMENT_CHUNK = 16;
constexpr EventMask OUTLINE_EVENTS =
    ButtonPressMask | ButtonReleaseMask | LeaveWindowMask | PointerMotionMask;

std::vector<XSegment> outlineRuns;  // of brushOutlineSegments
std::vector<XPoint> outlineEnds;

BrushOutlineEntry* Find(Widget w) {
  for (BrushOutlineEntry* e = brushOutlineList; e; e = e->next)
    if (e->widget == w) return e;
  return nullptr;
}

// Every outline pixel once: exclusive-or would take away the corners that
// two lines share.
void Draw(BrushOutlineEntry* e) {
  // Each run brings two end points, so past this test pts cannot end up empty.
  if (!XtIsRealized(e->widget) || outlineRuns.empty()) return;
  const long z = e->zoom > 0 ? e->zoom : 1;
  std::vector<XSegment> seg;
  std::vector<XPoint> pts;
  seg.reserve(outlineRuns.size());
  for (const XSegment& s : outlineRuns) {
    long x1 = s.x1 * z + e->x, y1 = s.y1 * z + e->y, x2 = s.x2 * z + e->x, y2 = s.y2 * z + e->y;
    // Runs go left to right or top to bottom; their ends are drawn as points.
    if (y1 == y2) {
      // At zoom 4 a run from 0 to 3 covers pixels 0 to 12 and is shortened to 1 to 11; pixels 0
      // and 12 are left to the end points.
      x1++;
      x2--;
    } else {
      y1++;
      y2--;
    }
    // At zoom 1 a unit run has nothing between its ends, as 0 to 1 becomes 1 to 0. At zoom 2 it
    // leaves the single pixel 1, which goes with the points.
    if (x1 > x2 || y1 > y2) continue;
    if (x1 == x2 && y1 == y2)
      pts.push_back({XPos16(x1), XPos16(y1)});
    else
      seg.push_back({XPos16(x1), XPos16(y1), XPos16(x2), XPos16(y2)});
  }
  for (const XPoint& p : outlineEnds)
    pts.push_back({XPos16(p.x * z + e->x), XPos16(p.y * z + e->y)});
  Display* dpy = XtDisplay(e->widget);
  if (!seg.empty())
    XDrawSegments(dpy, XtWindow(e->widget), e->gc, seg.data(), static_cast<int>(seg.size()));
  XDrawPoints(dpy, XtWindow(e->widget), e->gc, pts.data(), static_cast<int>(pts.size()),
              CoordModeOrigin);
}

// Walks the links rather than the entries, so the list head is replaced in the same way as a next
// pointer. The caller still owns and frees the entry.
void Unlink(BrushOutlineEntry* e) {
  for (BrushOutlineEntry** link = &brushOutlineList; *link; link = &(*link)->next)
    if (*link == e) {
      *link = e->next;
      return;
    }
}

}  // namespace

void BrushOutlinePushSegment(BrushOutlineSegments* v, int x1, int y1, int x2, int y2) {
  // XtRealloc accepts a null pointer, so this also works on a zeroed struct with capacity 0.
  if (v->count == v->capacity) {
    v->capacity += SEGMENT_CHUNK;
    v->data = reinterpret_cast<XSegment*>(XtRealloc(
        reinterpret_cast<char*>(v->data), static_cast<Cardinal>(sizeof(XSegment) * v->capacity)));
  }
  v->data[v->count++] = {XPos16(x1), XPos16(y1), XPos16(x2), XPos16(y2)};
}

// Overwrites v without freeing what it held, so the caller releases an old array first. The first
// chunk is allocated even for None: non-null data with count 0 means built but empty.
void BrushOutlineBuild(Widget w, Pixmap shape, BrushOutlineSegments* v) {
  v->capacity = SEGMENT_CHUNK;
  v->count = 0;
  v->data = reinterpret_cast<XSegment*>(
      XtMalloc(static_cast<Cardinal>(sizeof(XSegment) * SEGMENT_CHUNK)));
  if (shape == None) return;
  Display* dpy = XtDisplay(w);
  int width = 0, height = 0;
  DrawableGeometry(dpy, shape, &width, &height, nullptr);
  if (width <= 0 || height <= 0) return;
  XImage* im = XGetImage(dpy, shape, 0, 0, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 1, XYPixmap);
  if (!im) return;
  // Pixels outside the bitmap count as clear, so set pixels on its border get their outer edges
  // and XGetPixel is not asked beyond the image.
  auto set = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < height && XGetPixel(im, x, y) != 0;
  };
  // Width 3 gives cx 1 and pixels -1 to 1; width 4 gives cx 2 and pixels -2 to 1. Edge coordinates
  // reach one further, to the far side of the last pixel.
  const int cx = width / 2, cy = height / 2;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      if (!set(x, y)) continue;
      const int l = x - cx, t = y - cy;
      // An edge is pushed only from its set side, so it occurs once. A 1 by 1 bitmap with its
      // pixel set gives the four sides of the square from 0,0 to 1,1.
      if (!set(x - 1, y)) BrushOutlinePushSegment(v, l, t, l, t + 1);
      if (!set(x, y - 1)) BrushOutlinePushSegment(v, l, t, l + 1, t);
      if (!set(x + 1, y)) BrushOutlinePushSegment(v, l + 1, t, l + 1, t + 1);
      if (!set(x, y + 1)) BrushOutlinePushSegment(v, l, t + 1, l + 1, t + 1);
    }
  XDestroyImage(im);
}

void BrushOutlineMerge(const BrushOutlineSegments& edges, std::vector<XSegment>* runs,
                       std::vector<XPoint>* ends) {
  runs->clear();
  ends->clear();
  // A horizontal unit edge by (y, x) of its left end, a vertical one by
  // (x, y) of its top end.
  std::set<std::pair<int, int>> across, down;
  for (int i = 0; i < edges.count; i++) {
    const XSegment& s = edges.data[i];
    if (s.y1 == s.y2)
      across.insert({s.y1, std::min(s.x1, s.x2)});
    else
      down.insert({s.x1, std::min(s.y1, s.y2)});
  }
  // A run ends where an edge of the other direction meets it.
  auto meetsDown = [&](int x, int y) { return down.count({x, y - 1}) || down.count({x, y}); };
  auto meetsAcross = [&](int x, int y) { return across.count({y, x - 1}) || across.count({y, x}); };
  // A corner ends both a horizontal and a vertical run. The set keeps it as one point, since a
  // point drawn twice would vanish.
  std::set<std::pair<int, int>> endSet;
  // The set is sorted by row and then column, so the edge that continues a line comes directly
  // next. Edges at x -1 and 0 of one row, with no vertical edge at 0, become one run from -1 to 1.
  for (auto it = across.begin(); it != across.end();) {
    const int y = it->first, x0 = it->second;
    int x = x0 + 1;
    ++it;
    while (it != across.end() && it->first == y && it->second == x && !meetsDown(x, y)) {
      x++;
      ++it;
    }
    runs->push_back({XPos16(x0), XPos16(y), XPos16(x), XPos16(y)});
    endSet.insert({x0, y});
    endSet.insert({x, y});
  }
  for (auto it = down.begin(); it != down.end();) {
    const int x = it->first, y0 = it->second;
    int y = y0 + 1;
    ++it;
    while (it != down.end() && it->first == x && it->second == y && !meetsAcross(x, y)) {
      y++;
      ++it;
    }
    runs->push_back({XPos16(x), XPos16(y0), XPos16(x), XPos16(y)});
    endSet.insert({x, y0});
    endSet.insert({x, y});
  }
  for (const auto& p : endSet) ends->push_back({XPos16(p.first), XPos16(p.second)});
}

void BrushOutlineSetBitmap(Widget w, Pixmap shape) {
  // Null data means nothing has been built yet, so the first call goes on even for None, which is
  // also the initial bitmap.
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
  BrushOutlineMerge(brushOutlineSegments, &outlineRuns, &outlineEnds);
}

void brushOutlineEventHandler(Widget, XtPointer entry, XEvent* event, Boolean*) {
  BrushOutlineEntry* e = static_cast<BrushOutlineEntry*>(entry);
  if (brushOutlineButtonDown) {
    if (event->type != ButtonRelease) return;
    brushOutlineButtonDown = False;
    e->drawn = False;  // the stroke has drawn over it
  }
  // Must come before x and y change: the second draw removes the pixels only at the position of
  // the first.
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
  // Snaps to the left edge of the zoomed pixel: at zoom 4, pointer x 10 gives 10 / 4 = 2 and then
  // 8.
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
    // XtMalloc does not clear the memory, so every field is set here.
    e = reinterpret_cast<BrushOutlineEntry*>(XtMalloc(sizeof(BrushOutlineEntry)));
    e->widget = w;
    e->drawn = False;
    e->x = e->y = 0;
    e->gc = RubberBandGcGet(w);
    e->zoom = zoom;
    e->next = brushOutlineList;
    brushOutlineList = e;
  }
  // At the head of the list the handler runs before those already registered, so a press erases
  // the outline before they see it. Xt keeps one registration per procedure and closure, so
  // enabling twice does not draw twice.
  XtInsertEventHandler(w, OUTLINE_EVENTS, False, brushOutlineEventHandler, e, XtListHead);
}

void BrushOutlineDisable(Widget w) {
  BrushOutlineEntry* e = Find(w);
  if (!e) return;
  // The handler has e as its closure, so it is removed before e is freed. Procedure and closure
  // must match those given in BrushOutlineEnable.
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
