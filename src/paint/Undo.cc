// Undo and redo: a ring of full-size picture pixmaps and two circular
// history stacks of them, kept by every master Paint widget.
#include <X11/IntrinsicP.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/Util.h"
#include "app/XError.h"
#include "image/Image.h"
#include "paint/PaintOp.h"
#include "paint/PaintP.h"
#include "paint/UndoP.h"
#include "paint/Undo.h"

namespace {

PaintWidget Owner(Widget w) { return PaintOwnerOf(reinterpret_cast<PaintWidget>(w)); }

}  // namespace

Pixmap PaintPixmapCreate(Widget w, int width, int height, int depth) {
  if (!ImageSizeValid(width, height) || depth < 1) return None;
  return PixmapCreateChecked(XtDisplay(w), RootWindowOfScreen(XtScreen(w)),
                             static_cast<unsigned>(width), static_cast<unsigned>(height),
                             static_cast<unsigned>(depth));
}

// --- nodes and stacks ---
UndoNode* UndoNodeNew(PaintWidget pw) {
  // XtCalloc zeroes the node, so it starts with no pixmap, an empty rectangle and no in-use mark.
  UndoNode* n = reinterpret_cast<UndoNode*>(XtCalloc(1, sizeof(UndoNode)));
  UndoNode* head = pw->paint.undoRing;
  if (!head) {
    n->next = n;
  } else {
    // The new node goes between the tail and the old head, then becomes the head, so the ring runs
    // in reverse order of creation: A, B, C made in turn give C, B, A.
    UndoNode* tail = head;
    while (tail->next != head) tail = tail->next;
    tail->next = n;
    n->next = head;
  }
  pw->paint.undoRing = n;
  return n;
}

namespace {

// None is refused up front, because nodes that have no pixmap yet would match it.
UndoNode* NodeOf(PaintWidget pw, Pixmap p) {
  UndoNode* head = pw->paint.undoRing;
  if (!head || p == None) return nullptr;
  UndoNode* n = head;
  do {
    if (n->pixmap == p) return n;
    n = n->next;
  } while (n != head);
  return nullptr;
}

void SetInUse(PaintWidget pw, Pixmap p, unsigned char v) {
  if (UndoNode* n = NodeOf(pw, p)) n->inUse = v;
}

}  // namespace

// Does not free earlier arrays, so a caller that replaces them runs StacksFree first. With zero
// levels both arrays are null, and an undoDepth of 0 keeps push and pop away from them.
void UndoStacksCreate(PaintWidget pw, int levels) {
  PaintPart& p = pw->paint;
  if (levels < 0) levels = 0;
  p.undoDepth = levels;
  p.undoStack =
      levels ? static_cast<Pixmap*>(MallocChecked(sizeof(Pixmap) * static_cast<size_t>(levels)))
             : nullptr;
  p.redoStack =
      levels ? static_cast<Pixmap*>(MallocChecked(sizeof(Pixmap) * static_cast<size_t>(levels)))
             : nullptr;
  p.undoStart = p.undoCount = p.redoStart = p.redoCount = 0;
}

namespace {

void StacksFree(PaintWidget pw) {
  free(pw->paint.undoStack);
  free(pw->paint.redoStack);
  pw->paint.undoStack = pw->paint.redoStack = nullptr;
  pw->paint.undoDepth = 0;
}

// The oldest entry sits at start, the newest at start + count - 1, modulo depth. A full stack
// overwrites its oldest: at depth 3 with start 0 and count 3, the new pixmap lands in slot 0 and
// start becomes 1. Callers rule out depth 0, which would break the modulo.
void Push(PaintWidget pw, Pixmap* stack, int* start, int* count, Pixmap pix) {
  int depth = pw->paint.undoDepth;
  SetInUse(pw, pix, 1);
  if (*count < depth) {
    stack[(*start + *count) % depth] = pix;
    (*count)++;
  } else {
    // The picture that drops out loses its mark, which lets UndoCheckpoint reuse its node.
    SetInUse(pw, stack[*start], 0);
    stack[*start] = pix;
    *start = (*start + 1) % depth;
  }
}

// Takes the newest entry and leaves start alone. With its mark cleared, the pixmap may be
// overwritten by a later UndoCheckpoint unless it is pushed again first.
Pixmap Pop(PaintWidget pw, Pixmap* stack, int start, int* count) {
  int depth = pw->paint.undoDepth;
  if (depth == 0 || *count == 0) return None;
  (*count)--;
  Pixmap pix = stack[(start + *count) % depth];
  SetInUse(pw, pix, 0);
  return pix;
}

}  // namespace

void UndoStackPush(PaintWidget pw, Pixmap pix) {
  PaintPart& p = pw->paint;
  if (p.undoDepth == 0) return;
  Push(pw, p.undoStack, &p.undoStart, &p.undoCount, pix);
  // The next change starts from the picture just pushed, so its node is the one to take the change
  // rectangle.
  if (UndoNode* n = NodeOf(pw, pix)) p.snapshotNode = n;
}

Pixmap UndoStackPop(PaintWidget pw) {
  PaintPart& p = pw->paint;
  return Pop(pw, p.undoStack, p.undoStart, &p.undoCount);
}

void RedoStackPush(PaintWidget pw, Pixmap pix) {
  PaintPart& p = pw->paint;
  if (p.undoDepth == 0) return;
  Push(pw, p.redoStack, &p.redoStart, &p.redoCount, pix);
}

Pixmap RedoStackPop(PaintWidget pw) {
  PaintPart& p = pw->paint;
  return Pop(pw, p.redoStack, p.redoStart, &p.redoCount);
}

void RedoStackClear(PaintWidget pw) {
  // Popping one by one, rather than zeroing the count, also clears the nodes' in-use marks.
  while (RedoStackPop(pw) != None) {
  }
}

void UndoStacksEmpty(PaintWidget pw) {
  PaintPart& p = pw->paint;
  p.undoStart = p.undoCount = p.redoStart = p.redoCount = 0;
  UndoNode* head = p.undoRing;
  if (!head) return;
  UndoNode* n = head;
  do {
    n->inUse = 0;
    n = n->next;
  } while (n != head);
}

// --- the ring ---
void UndoRingBuild(PaintWidget pw) {
  PaintPart& p = pw->paint;
  p.undoRing = nullptr;
  // N levels need N + 1 nodes, the extra one for the current picture; this ring has one to spare.
  // Undo and redo can share the nodes because undoing only moves pictures between the stacks.
  for (int i = 0; i < p.undoSize + 2; i++) UndoNodeNew(pw);
  p.snapshotNode = p.undoRing;
  p.picture = None;
  UndoStacksCreate(pw, p.undoSize);
}

void UndoRingFree(PaintWidget pw) {
  PaintPart& p = pw->paint;
  UndoNode* head = p.undoRing;
  if (head) {
    Display* dpy = XtDisplay(reinterpret_cast<Widget>(pw));
    UndoNode* n = head;
    do {
      UndoNode* next = n->next;
      if (n->pixmap != None) XFreePixmap(dpy, n->pixmap);
      XtFree(reinterpret_cast<char*>(n));
      n = next;
    } while (n != head);
  }
  p.undoRing = nullptr;
  p.snapshotNode = nullptr;
  p.picture = None;
  StacksFree(pw);
  p.undoStart = p.undoCount = p.redoStart = p.redoCount = 0;
}

namespace {

// Unlinks the nodes without a pixmap and fits the levels to what is left.
void RingPrune(PaintWidget pw) {
  PaintPart& p = pw->paint;
  UndoNode* head = p.undoRing;
  if (!head) return;
  int kept = 0, total = 0;
  UndoNode* keep = nullptr;  // new ring, built in order
  UndoNode* last = nullptr;
  UndoNode* n = head;
  do {
    UndoNode* next = n->next;
    total++;
    if (n->pixmap != None) {
      if (!keep) keep = n;
      if (last) last->next = n;
      last = n;
      kept++;
    } else {
      XtFree(reinterpret_cast<char*>(n));
    }
    n = next;
  } while (n != head);
  if (last) last->next = keep;
  p.undoRing = keep;
  // The old snapshot node may be among those just freed.
  p.snapshotNode = keep;
  if (kept == total) return;
  // One node is for the current picture, the others are levels. With undoSize 5 and 7 nodes,
  // losing one still leaves 5 levels; losing three leaves 4 nodes and cuts undoSize to 3.
  int levels = kept > 1 ? kept - 1 : 0;
  if (levels < p.undoSize) {
    fprintf(stderr, "Not enough memory for %d undo levels, keeping %d\n", p.undoSize, levels);
    p.undoSize = levels;
  }
  StacksFree(pw);
  UndoStacksCreate(pw, p.undoSize);
}

}  // namespace

Boolean UndoRingRealize(PaintWidget pw) {
  PaintPart& p = pw->paint;
  UndoNode* head = p.undoRing;
  if (!head) return False;
  UndoNode* n = head;
  bool failed = false;
  do {
    // After the first refusal the server is not asked again; nodes still empty are left to
    // RingPrune.
    if (n->pixmap == None && !failed) {
      n->pixmap = PaintPixmapCreate(reinterpret_cast<Widget>(pw), p.drawWidth, p.drawHeight,
                                    pw->core.depth);
      if (n->pixmap == None) failed = true;
    }
    n = n->next;
  } while (n != head);
  if (failed) RingPrune(pw);
  return p.undoRing != nullptr;
}

Boolean UndoRingRebuild(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = XtDisplay(reinterpret_cast<Widget>(pw));
  Widget w = reinterpret_cast<Widget>(pw);
  int want = p.undoSize;
  // Make the new pixmaps before anything is given up.
  Pixmap* fresh =
      want ? static_cast<Pixmap*>(MallocChecked(sizeof(Pixmap) * static_cast<size_t>(want)))
           : nullptr;
  int made = 0;
  while (made < want) {
    Pixmap pix = PaintPixmapCreate(w, p.drawWidth, p.drawHeight, pw->core.depth);
    if (pix == None) break;
    fresh[made++] = pix;
  }
  Boolean ok = made == want;
  // A refusal does not stop the rebuild: asked for 10 pixmaps and given 6, undoSize becomes 6, the
  // ring gets 7 nodes and the result is False. In either case the old history goes and only the
  // current picture is carried over.
  if (!ok) p.undoSize = made;

  Pixmap current = p.picture;
  UndoNode* head = p.undoRing;
  if (head) {
    UndoNode* n = head;
    do {
      UndoNode* next = n->next;
      if (n->pixmap != None && n->pixmap != current) XFreePixmap(dpy, n->pixmap);
      XtFree(reinterpret_cast<char*>(n));
      n = next;
    } while (n != head);
  }
  p.undoRing = nullptr;
  // The ring's first node holds the current picture.
  for (int i = made - 1; i >= 0; i--) {
    // UndoNodeNew puts each node at the head, so the pixmaps are added last to first and the
    // current picture after them: three new ones give current, fresh[0], fresh[1], fresh[2].
    UndoNode* n = UndoNodeNew(pw);
    n->pixmap = fresh[i];
    XFillRectangle(dpy, n->pixmap, p.eraseGC, 0, 0, static_cast<unsigned>(p.drawWidth),
                   static_cast<unsigned>(p.drawHeight));
  }
  UndoNode* first = UndoNodeNew(pw);
  first->pixmap = current;
  p.snapshotNode = p.undoRing;
  free(fresh);
  StacksFree(pw);
  UndoStacksCreate(pw, p.undoSize);
  return ok;
}

// Expects drawWidth and drawHeight to hold the new size already. All new pixmaps are made before
// the ring is touched, so on a refusal they can be freed with the picture and both stacks
// unchanged.
Boolean UndoRingResize(PaintWidget pw, int oldWidth, int oldHeight) {
  PaintPart& p = pw->paint;
  UndoNode* head = p.undoRing;
  if (!head) return True;
  Display* dpy = XtDisplay(reinterpret_cast<Widget>(pw));
  int count = 0;
  UndoNode* n = head;
  do {
    count++;
    n = n->next;
  } while (n != head);

  Pixmap* fresh = static_cast<Pixmap*>(MallocChecked(sizeof(Pixmap) * static_cast<size_t>(count)));
  int made = 0;
  n = head;
  do {
    if (n->pixmap != None) {
      Pixmap pix = PaintPixmapCreate(reinterpret_cast<Widget>(pw), p.drawWidth, p.drawHeight,
                                     pw->core.depth);
      if (pix == None) {
        for (int i = 0; i < made; i++) XFreePixmap(dpy, fresh[i]);
        free(fresh);
        return False;
      }
      fresh[made++] = pix;
    }
    n = n->next;
  } while (n != head);

  int i = 0;
  // Only the area common to both sizes is copied: from 100x80 to 60x120 that is 60x80, and the 40
  // rows below keep the erase fill.
  unsigned cw = static_cast<unsigned>(oldWidth < p.drawWidth ? oldWidth : p.drawWidth);
  unsigned ch = static_cast<unsigned>(oldHeight < p.drawHeight ? oldHeight : p.drawHeight);
  n = head;
  do {
    if (n->pixmap != None) {
      Pixmap pix = fresh[i++];
      XFillRectangle(dpy, pix, p.eraseGC, 0, 0, static_cast<unsigned>(p.drawWidth),
                     static_cast<unsigned>(p.drawHeight));
      XCopyArea(dpy, n->pixmap, pix, p.copyGC, 0, 0, cw, ch, 0, 0);
      // The picture has to follow to the new pixmap before the old one is freed. Pixmap ids a
      // caller took earlier are no longer valid after this.
      if (p.picture == n->pixmap) p.picture = pix;
      XFreePixmap(dpy, n->pixmap);
      n->pixmap = pix;
    }
    n = n->next;
  } while (n != head);
  free(fresh);
  UndoStacksEmpty(pw);
  return True;
}

// --- checkpoints ---
Pixmap UndoCheckpoint(Widget w, XRectangle* rect) {
  // Keeps the old picture on the undo stack and returns a copy of it to draw into. With one level
  // and ring A, B, C, starting at A: the first checkpoint stores A and copies it to B; the second
  // stores B, which pushes A out, and copies B to A.
  PaintWidget o = Owner(w);
  PaintPart& p = o->paint;
  if (p.picture == None || !p.undoRing) return p.picture;
  p.dirty = True;
  Pixmap before = p.picture;
  // Both calls must precede the search below: the push marks the old picture's node so that it is
  // not picked, and clearing redo releases nodes that can be.
  UndoStackPush(o, before);
  RedoStackClear(o);

  UndoNode* node = p.undoRing;
  if (node->next != node) {
    while (node->inUse && node->next != p.undoRing) node = node->next;
  }
  // The rectangle bounds the change from the picture before, so it goes on
  // the node that undo and refresh look at.
  XRectangle all = {0, 0, static_cast<unsigned short>(p.drawWidth),
                    static_cast<unsigned short>(p.drawHeight)};
  const XRectangle& r = rect ? *rect : all;
  if (UndoNode* snap = p.snapshotNode) {
    snap->x = r.x;
    snap->y = r.y;
    snap->width = r.width;
    snap->height = r.height;
  }
  // If the search ends on the current picture's own node, as in a ring of one, drawing goes on in
  // place.
  if (node->pixmap != before)
    XCopyArea(XtDisplay(reinterpret_cast<Widget>(o)), before, node->pixmap, p.copyGC, 0, 0,
              static_cast<unsigned>(p.drawWidth), static_cast<unsigned>(p.drawHeight), 0, 0);
  p.picture = node->pixmap;
  return p.picture;
}

void UndoCheckpointPass(Widget w, OpContext* ctx) {
  // Other passes keep their drawable. In the picture pass it must be replaced, since the
  // checkpoint usually moves the picture to another pixmap.
  if (ctx->pass != OP_PASS_PICTURE) return;
  ctx->drawable = UndoCheckpoint(w, nullptr);
}

void UndoRectSet(Widget w, XRectangle* rect) {
  UndoNode* n = Owner(w)->paint.snapshotNode;
  if (!n || !rect) return;
  n->x = rect->x;
  n->y = rect->y;
  n->width = rect->width;
  n->height = rect->height;
}

namespace {

void SetInts(Widget w, int x, int y, int width, int height) {
  XRectangle r = {XPos16(x), XPos16(y), XSize16(width), XSize16(height)};
  UndoRectSet(w, &r);
}

}  // namespace

void UndoCheckpointAt(Widget w, OpContext* ctx, int x, int y) {
  if (ctx->pass != OP_PASS_PICTURE) return;
  UndoCheckpointPass(w, ctx);
  int lw = Owner(w)->paint.lineWidth;
  // A square reaching lineWidth to each side of the point: x 10 with line width 3 gives x 7 and
  // width 7, pixels 7 to 13.
  SetInts(w, x - lw, y - lw, 2 * lw + 1, 2 * lw + 1);
}

void UndoRectSetPadded(Widget w, XRectangle* rect) {
  if (!rect) return;
  int lw = Owner(w)->paint.lineWidth;
  // The extra 1 is there because an X outline of width w covers w + 1 pixels. For x 10, width 20
  // and line width 2 the result is x 8, width 25: pixels 8 to 32, two beyond the outline's edge at
  // 30.
  SetInts(w, rect->x - lw, rect->y - lw, rect->width + 2 * lw + 1, rect->height + 2 * lw + 1);
}

void UndoCheckpointRect(Widget w, OpContext* ctx, XRectangle* rect) {
  UndoCheckpointPass(w, ctx);
  // With a null rect this does nothing, and the checkpoint's whole-picture rectangle stands.
  UndoRectSetPadded(w, rect);
}

void UndoRectExtend(Widget w, int x, int y) {
  UndoNode* n = Owner(w)->paint.snapshotNode;
  if (!n) return;
  int lw = Owner(w)->paint.lineWidth;
  // Takes the line-width padding off, grows the bare box to include the point, then pads it again,
  // so padding does not pile up over many calls. With line width 3, x 7 and width 7 become 10 and
  // 1; a point at 20 makes that 10 and 11, stored as 7 and 17. The line width must be the one the
  // rectangle was padded with.
  int rx = n->x + lw, ry = n->y + lw;
  int rw = n->width - 2 * lw, rh = n->height - 2 * lw;
  if (rw < 0) rw = 0;
  if (rh < 0) rh = 0;
  if (x < rx) {
    rw += rx - x;
    rx = x;
  } else if (x - rx + 1 > rw) {
    rw = x - rx + 1;
  }
  if (y < ry) {
    rh += ry - y;
    ry = y;
  } else if (y - ry + 1 > rh) {
    rh = y - ry + 1;
  }
  SetInts(w, rx - lw, ry - lw, rw + 2 * lw, rh + 2 * lw);
}

void UndoRectUnion(Widget w, XRectangle* rect) {
  UndoNode* n = Owner(w)->paint.snapshotNode;
  if (!n || !rect) return;
  XRectangle cur = {n->x, n->y, n->width, n->height};
  UndoRectSet(w, RectJoin(rect, &cur));
}

// --- undo watchers ---
namespace {

struct UndoWatch {
  Widget paint;
  UndoWatchProc proc;
  XtPointer data;
};
// One list for all Paint widgets. Entries stay until UndoWatchRemove is called with the same
// widget, procedure and data.
std::vector<UndoWatch> undoWatches;

// A watcher may remove itself (or others) while it is told.
void TellWatchers(PaintWidget owner, Boolean after) {
  // The loop runs over a copy, because a procedure that changes the list would invalidate its
  // iterators. Each entry is looked up in the live list before its call, so one removed meanwhile
  // is skipped; one added meanwhile waits for the next round.
  std::vector<UndoWatch> now = undoWatches;
  for (const UndoWatch& u : now) {
    bool still = false;
    for (const UndoWatch& v : undoWatches)
      still |= v.paint == u.paint && v.proc == u.proc && v.data == u.data;
    if (still && Owner(u.paint) == owner) u.proc(u.paint, u.data, after);
  }
}

}  // namespace

void UndoWatchAdd(Widget paint, UndoWatchProc proc, XtPointer data) {
  undoWatches.push_back({paint, proc, data});
}

void UndoWatchRemove(Widget paint, UndoWatchProc proc, XtPointer data) {
  for (auto it = undoWatches.begin(); it != undoWatches.end(); ++it)
    if (it->paint == paint && it->proc == proc && it->data == data) {
      // Removes one match only, so an entry added twice must be removed twice.
      undoWatches.erase(it);
      return;
    }
}

// --- undo and redo ---
void UndoRevert(Widget w) {
  PaintWidget o = Owner(w);
  PaintPart& p = o->paint;
  // Checked before the watchers are told, so they hear nothing when there is no step to undo.
  if (p.undoCount == 0) {
    XBell(XtDisplay(w), 100);
    return;
  }
  TellWatchers(o, False);
  Pixmap pix = UndoStackPop(o);
  RedoStackPush(o, p.picture);
  p.picture = pix;
  // The restored picture's node holds the rectangle of the change being undone, so the refresh
  // finds the right area there.
  if (UndoNode* n = NodeOf(o, pix)) p.snapshotNode = n;
  if (paintLink.refreshRect) paintLink.refreshRect(reinterpret_cast<Widget>(o), nullptr, True);
  TellWatchers(o, True);
}

void UndoReapply(Widget w) {
  PaintWidget o = Owner(w);
  PaintPart& p = o->paint;
  if (p.redoCount == 0) {
    XBell(XtDisplay(w), 100);
    return;
  }
  TellWatchers(o, False);
  Pixmap pix = RedoStackPop(o);
  // This push also sets snapshotNode to the picture being left, whose rectangle bounds the change
  // being redone. It is the same node UndoRevert chose for that step.
  UndoStackPush(o, p.picture);
  p.picture = pix;
  if (paintLink.refreshRect) paintLink.refreshRect(reinterpret_cast<Widget>(o), nullptr, True);
  TellWatchers(o, True);
}

namespace {
// The class's procedures sit below the undo ring and reach it through
// paintLink.
[[maybe_unused]] const bool linkedBelow = [] {
  // Runs as the initializer of a namespace-scope constant, so the hooks are filled in at program
  // start without any call.
  paintLink.ringBuild = UndoRingBuild;
  paintLink.ringRebuild = UndoRingRebuild;
  paintLink.ringFree = UndoRingFree;
  paintLink.ringRealize = UndoRingRealize;
  paintLink.ringResize = UndoRingResize;
  return true;
}();
}  // namespace
