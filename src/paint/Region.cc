// The floating selection region: its data on the Paint widget, placing,
// pasting down, lifting and copying it out, and the child window it floats
// in with its eight grips. The window's helpers, its outline and lifting
// are in RegionWindow.cc, its event handlers in RegionEvents.cc, its
// transforms and the drawing of its content in RegionReshape.cc.
#include "paint/Region.h"

#include <X11/IntrinsicP.h>
#include <X11/Xaw/Grip.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

#include "app/Busy.h"
#include "app/PixelStrip.h"
#include "app/Util.h"
#include "image/Image.h"
#include "paint/PaintP.h"
#include "paint/UndoP.h"
#include "paint/RegionP.h"
#include "paint/RegionWindow.h"
#include "paint/RegionWindowP.h"
#include "paint/RegionEventsP.h"
#include "paint/RegionReshapeP.h"
#include "paint/Undo.h"
#include "paint/PaintRender.h"

using namespace region;

namespace {

// One cursor per grip slot, shared by the regions of a display and made again when the display
// changes. Slot 4, the middle of the three rows of three, has no grip and stays None.
Cursor gripCursors[9];
Display* gripCursorDisplay;

}  // namespace

namespace region {

// Draws the floating content into the owner's picture at regionRect. A region still marked
// regionInPicture is skipped, since its pixels already lie there. Pending transforms are resampled
// first, because the copy below uses the shown pixmap and not the source images.
void RegionPasteDown(PaintWidget pw) {
  PaintPart& p = pw->paint;
  if (!p.regionActive || p.regionInPicture) return;
  if (p.regionChanged) RegionRecompute(pw);
  if (p.regionPixmap == None) return;
  Widget w = reinterpret_cast<Widget>(pw);
  PaintWidget o = PaintOwnerOf(pw);
  Display* dpy = Dpy(pw);
  XRectangle dest = {p.regionRect.x, p.regionRect.y, static_cast<unsigned short>(ShownW(pw)),
                     static_cast<unsigned short>(ShownH(pw))};
  Pixmap target = p.regionTarget;
  // The remembered target serves only while it is still the owner's current picture; otherwise
  // UndoCheckpoint supplies the pixmap to draw on, and None ends the paste without drawing.
  if (target == None || target != o->paint.picture) target = UndoCheckpoint(w, &dest);
  if (target == None) return;
  UndoRectUnion(w, &dest);
  if (p.regionMask != None && p.maskClipGC) {
    // The mask is in region coordinates, so its origin moves to the destination: with the region
    // at (40, 25), mask bit (0, 0) governs picture pixel (40, 25). The origin must go back to (0,
    // 0) afterwards, because ExposePlain draws into the region's window with the same GC.
    XSetClipOrigin(dpy, p.maskClipGC, dest.x, dest.y);
    XCopyArea(dpy, p.regionPixmap, target, p.maskClipGC, 0, 0, dest.width, dest.height, dest.x,
              dest.y);
    XSetClipOrigin(dpy, p.maskClipGC, 0, 0);
  } else {
    XCopyArea(dpy, p.regionPixmap, target, o->paint.plainGC, 0, 0, dest.width, dest.height, dest.x,
              dest.y);
  }
  PaintRefreshRect(w, &dest, True);
}

// Ends the floating state and does nothing when no region is active, so it can be called on a
// widget without checking first. The commit has to come before the frees, as it draws from the
// pixmaps and may fetch the images. With unmap false the window stays and regionActive remains
// True.
void RegionClose(PaintWidget pw, bool unmap, bool commit) {
  PaintPart& p = pw->paint;
  if (!p.regionActive) return;
  if (commit) RegionPasteDown(pw);
  Display* dpy = Dpy(pw);
  FreeImage(&p.regionImage);
  FreeImage(&p.regionMaskImage);
  FreePixmap(dpy, &p.regionPixmap);
  FreePixmap(dpy, &p.regionMask);
  FreePixmap(dpy, &p.regionInvMask);
  p.regionTarget = None;
  if (p.outlineDrawn) RegionDrawOutline(reinterpret_cast<Widget>(pw), False);
  p.outlineMode = False;
  if (unmap) {
    if (p.regionWidget) XtUnmapWidget(p.regionWidget);
    p.regionActive = False;
  }
}

// Builds the window and its grips once; PlacementShow keeps the widget and reuses it for later
// regions. The handlers get pw as client data, which is how they find the region from the window
// or grip that received the event.
void RegionWindowCreate(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Widget w = reinterpret_cast<Widget>(pw);
  Display* dpy = Dpy(pw);
  Arg args[3];
  XtSetArg(args[0], XtNborderWidth, 0);
  XtSetArg(args[1], XtNwidth, p.regionRect.width);
  XtSetArg(args[2], XtNheight, p.regionRect.height);
  Widget rw = XtCreateWidget("region", compositeWidgetClass, w, args, 3);
  p.regionWidget = rw;
  XtAddEventHandler(rw, ButtonPressMask, False, regionPressHandler, pw);
  XtAddEventHandler(rw, ButtonReleaseMask, False, regionReleaseHandler, pw);
  XtAddEventHandler(rw, ButtonMotionMask, False, regionMotionHandler, pw);
  XtAddEventHandler(rw, ExposureMask, False, regionExposeHandler, pw);
  XtAddEventHandler(rw, StructureNotifyMask, False, regionStructureHandler, pw);
  XtAddCallback(w, XtNsizeChanged, regionZoomCallback, nullptr);
  MoveWindowTo(pw);
  // Managing a child normally maps it too. Turning that off first keeps the window hidden until
  // PlacementShow has placed the grips and maps it itself.
  XtSetMappedWhenManaged(rw, False);
  XtManageChild(rw);
  if (XtIsRealized(w)) XtRealizeWidget(rw);

  if (gripCursorDisplay != dpy) {
    for (int i = 0; i < 9; i++)
      gripCursors[i] = i == 4 ? None : XCreateFontCursor(dpy, gripTable[i].cursorShape);
    gripCursorDisplay = dpy;
  }
  for (int i = 0; i < 9; i++) {
    if (i == 4) continue;
    Arg ga[3];
    XtSetArg(ga[0], XtNwidth, GRIP_SIZE);
    XtSetArg(ga[1], XtNheight, GRIP_SIZE);
    XtSetArg(ga[2], XtNborderWidth, 0);
    p.grips[i] = XtCreateManagedWidget("grip", gripWidgetClass, rw, ga, 3);
    XtAddEventHandler(p.grips[i], ButtonPressMask, False, regionGripPressHandler, pw);
    XtAddEventHandler(p.grips[i], ButtonMotionMask, False, regionGripMotionHandler, pw);
    XtAddEventHandler(p.grips[i], ButtonReleaseMask, False, regionGripReleaseHandler, pw);
  }
  // Cursors belong to X windows, which exist only after realizing. Grips created managed under a
  // realized parent are realized at once, so their windows can be used here.
  if (XtIsRealized(rw)) {
    XDefineCursor(dpy, XtWindow(rw), XCreateFontCursor(dpy, XC_fleur));
    for (int i = 0; i < 9; i++)
      if (p.grips[i]) XDefineCursor(dpy, XtWindow(p.grips[i]), gripCursors[i]);
  }
}

}  // namespace region

// --- public operations ---

Widget RegionOwner(Widget w) { return w ? reinterpret_cast<Widget>(FindOwner(PW(w))) : nullptr; }

Boolean RegionIsActive(Widget w) { return RegionOwner(w) != nullptr; }

// Fills origin whenever there is a region, even if the answer is False; without a region origin is
// left untouched.
Boolean RegionAtOrigin(Widget w, XRectangle* origin) {
  PaintWidget r = w ? FindOwner(PW(w)) : nullptr;
  if (!r) return False;
  PaintPart& p = r->paint;
  int z = Zoom(r);
  *origin = p.regionOrigin;
  // Positions are in picture pixels and compare directly, but the sides of regionRect are in
  // window pixels. At zoom 4 a region taken as 10 x 6 has a 40 x 24 window, and dividing by 4
  // gives 10 x 6 again.
  return p.regionRect.x == p.regionOrigin.x && p.regionRect.y == p.regionOrigin.y &&
         p.regionRect.width / z == p.regionOrigin.width &&
         p.regionRect.height / z == p.regionOrigin.height;
}

// Calls the owner's callbacks and then those of its views, so they all hear of a change wherever
// it was made. present is the call data: non-null after a placement, null once a region has been
// committed, discarded or deleted.
void RegionNotify(Widget w, XtPointer present) {
  PaintWidget o = PaintOwnerOf(PW(w));
  XtCallCallbackList(reinterpret_cast<Widget>(o), o->paint.regionSetCallback, present);
  for (int i = 0; i < o->paint.viewCount; i++) {
    Widget v = o->paint.views[i];
    XtCallCallbackList(v, PW(v)->paint.regionSetCallback, present);
  }
}

namespace {

// The part of the picture under rect, clipped to the picture (rect too, in
// int: the caller's 16-bit fields only see the result), as a new pixmap;
// None when nothing of it lies on the picture.
Pixmap TakeFromPicture(Widget w, XRectangle* rect) {
  PaintWidget o = PaintOwnerOf(PW(w));
  int rx = rect->x, ry = rect->y, rw = rect->width, rh = rect->height;
  bool some = ClipToPicture(o, &rx, &ry, &rw, &rh);
  *rect = {static_cast<short>(rx), static_cast<short>(ry), static_cast<unsigned short>(rw),
           static_cast<unsigned short>(rh)};
  // rect has been overwritten by now, so the caller sees the clipped values even when None is
  // returned.
  if (!some || o->paint.picture == None) return None;
  Pixmap content = PaintPixmapCreate(w, rw, rh, o->core.depth);
  if (content == None) return None;
  XCopyArea(XtDisplay(w), o->paint.picture, content, o->paint.plainGC, rx, ry,
            static_cast<unsigned>(rw), static_cast<unsigned>(rh), 0, 0);
  return content;
}

// A mask that is no bitmap or does not cover the content is dropped.
Pixmap MaskChecked(Display* dpy, Pixmap mask, int rw, int rh) {
  if (mask == None) return None;
  int mw = 0, mh = 0, md = 0;
  DrawableGeometry(dpy, mask, &mw, &mh, &md);
  // A mask larger than the content is accepted because the copies use its top left part. A
  // rejected mask is freed here, so the caller must go on with the returned value and not with the
  // one it passed.
  if (md == 1 && mw >= rw && mh >= rh) return mask;
  XFreePixmap(dpy, mask);
  return None;
}

// The new region's records: content and mask, its place at (x, y) in the
// picture, unscaled and unturned at the current zoom.
void PlacementRecord(PaintWidget pw, Pixmap content, Pixmap mask, int x, int y, int rw, int rh,
                     int px, int py) {
  // The handles from an earlier region are overwritten here, not freed, so that region must have
  // been closed before. RegionPlace sees to this by committing first.
  PaintPart& p = pw->paint;
  int z = Zoom(pw);
  p.regionZoom = z;
  p.outlineMode = p.outlineDrawn = p.rotating = False;
  p.regionChanged = False;
  p.regionPixmap = content;
  p.regionMask = mask;
  p.regionOrigin = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(rw),
                    static_cast<unsigned short>(rh)};
  // The place stays in picture pixels while the sides are scaled to window pixels: 30 x 20 pixels
  // at zoom 3 give a 90 x 60 window. The centre below is in unscaled pixels, here (15, 10).
  p.regionRect = {XPos16(px), XPos16(py), Side16(static_cast<long>(rw) * z),
                  Side16(static_cast<long>(rh) * z)};
  p.regionScaleX = p.regionScaleY = 1;
  p.regionCenterX = rw / 2.0f;
  p.regionCenterY = rh / 2.0f;
  RegionMatrixIdentity(p.regionBaseMatrix);
  UpdateMatrix(pw);
}

// The clip GCs for the mask, and the region's window placed and mapped.
void PlacementShow(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  Widget w = reinterpret_cast<Widget>(pw);
  if (p.regionMask != None) {
    EnsureClipGCs(pw);
    MaskGC(pw, p.regionMask);
    RegionBuildClipGCs(pw);
  } else {
    // The clip GCs outlive a region, so a mask left from the previous one would cut into this
    // rectangular content.
    if (p.maskClipGC) XSetClipMask(dpy, p.maskClipGC, None);
    if (p.invMaskClipGC) XSetClipMask(dpy, p.invMaskClipGC, None);
  }
  if (!p.regionWidget) {
    RegionWindowCreate(pw);
  } else {
    MoveWindowTo(pw);
    // Zero width and height mean the rest of the window, and True asks for Expose events, so a
    // reused window is painted again in full with the new content.
    if (XtIsRealized(p.regionWidget)) XClearArea(dpy, XtWindow(p.regionWidget), 0, 0, 0, 0, True);
  }
  // The expose handler returns early while this is False, so it must be set before the window is
  // mapped.
  p.regionActive = True;
  PlaceGripsPlain(pw);
  if (p.regionWidget) {
    if (!XtIsRealized(p.regionWidget) && XtIsRealized(w)) XtRealizeWidget(p.regionWidget);
    XtMapWidget(p.regionWidget);
  }
  ShapeNone(pw);
}

}  // namespace

// Committing comes before anything is taken, so content that was floating is back in the picture
// and becomes part of a new selection over it. Listeners therefore hear null first and then, if
// the placement succeeds, the non-null value.
void RegionPlace(Widget w, XRectangle* rect, Pixmap content, Pixmap mask) {
  PaintWidget pw = PW(w);
  Display* dpy = Dpy(pw);
  RegionCommit(w, True);
  if (!rect) return;
  bool inPicture = content == None;
  int rw = 0, rh = 0;
  if (inPicture) {
    content = TakeFromPicture(w, rect);
    if (content == None) {
      // The mask was handed over with the call, so it is released here when nothing of rect lies
      // on the picture.
      if (mask != None) XFreePixmap(dpy, mask);
      return;
    }
    rw = rect->width;
    rh = rect->height;
  } else {
    DrawableGeometry(dpy, content, &rw, &rh, nullptr);
    if (rw < 1 || rh < 1) return;
  }
  mask = MaskChecked(dpy, mask, rw, rh);
  // Content from the picture sits where it was taken; other content at the
  // last press.
  int px = inPicture ? rect->x : pw->paint.downX, py = inPicture ? rect->y : pw->paint.downY;
  PlacementRecord(pw, content, mask, rect->x, rect->y, rw, rh, px, py);
  PlacementShow(pw);
  // Content taken from the picture is still there, and the flag makes RegionPasteDown skip it
  // until it is lifted. Content passed in exists nowhere in the picture, so it has to be pasted on
  // commit.
  pw->paint.regionInPicture = inPicture;
  RegionNotify(w, reinterpret_cast<XtPointer>(1));
}

// Without all, just w's own region is closed and no callback runs. With all, the owner and its
// views are closed and the null notification goes out once, even if none of them had a region.
void RegionCommit(Widget w, Boolean all) {
  PaintWidget pw = PW(w);
  if (!all) {
    RegionClose(pw, true, true);
    return;
  }
  PaintWidget o = PaintOwnerOf(pw);
  RegionClose(o, true, true);
  for (int i = 0; i < o->paint.viewCount; i++) RegionClose(PW(o->paint.views[i]), true, true);
  RegionNotify(w, nullptr);
}

Boolean RegionDiscard(Widget w, Boolean all) {
  PaintWidget pw = PW(w);
  PaintWidget look = all ? PaintOwnerOf(pw) : pw;
  // The flag is read before closing, because RegionClose clears it.
  Boolean had = look->paint.regionActive;
  if (!all) {
    RegionClose(pw, true, false);
    return had;
  }
  RegionClose(look, true, false);
  for (int i = 0; i < look->paint.viewCount; i++)
    RegionClose(PW(look->paint.views[i]), true, false);
  RegionNotify(w, nullptr);
  return had;
}

// Closing without a commit merely drops the floating copy. The lift beforehand deals with content
// that is still in the picture, which would otherwise remain after the region is gone.
void RegionDelete(Widget w) {
  PaintWidget r = FindOwner(PW(w));
  if (!r) return;
  RegionLift(reinterpret_cast<Widget>(r));
  RegionClose(r, true, false);
  RegionNotify(w, nullptr);
}

namespace {

// Fresh pixmaps of the source content and mask (mask None when there is
// none); False when nothing could be made.
bool SourcePixmaps(PaintWidget r, Pixmap* content, Pixmap* mask) {
  PaintPart& p = r->paint;
  Display* dpy = Dpy(r);
  PaintWidget o = PaintOwnerOf(r);
  // The source has two possible homes. Until the first resampling the shown pixmaps are the source
  // themselves; once regionImage exists they may hold a transformed version, so the images are
  // used instead.
  int W = SrcW(r), H = SrcH(r);
  int depth = p.regionImage ? p.regionImage->depth : static_cast<int>(o->core.depth);
  *content = PaintPixmapCreate(reinterpret_cast<Widget>(r), W, H, depth);
  *mask = None;
  if (*content == None) return false;
  GC plain = o->paint.plainGC;
  if (p.regionImage)
    XPutImage(dpy, *content, plain, p.regionImage, 0, 0, 0, 0, static_cast<unsigned>(W),
              static_cast<unsigned>(H));
  else if (p.regionPixmap != None)
    XCopyArea(dpy, p.regionPixmap, *content, plain, 0, 0, static_cast<unsigned>(W),
              static_cast<unsigned>(H), 0, 0);
  // With regionImage present, regionMask may already be the transformed mask and is not a
  // substitute for the source mask. RegionFetchImages reads both together, so a lacking mask image
  // then means there was no mask.
  if (p.regionMaskImage || (p.regionMask != None && !p.regionImage)) {
    *mask = BitmapCreate(r, W, H);
    if (*mask != None) {
      // X requires a GC and its drawable to agree in depth, so the bitmap cannot be drawn with the
      // plain GC of the picture.
      GC mgc = MaskGC(r, *mask);
      if (p.regionMaskImage)
        XPutImage(dpy, *mask, mgc, p.regionMaskImage, 0, 0, 0, 0, static_cast<unsigned>(W),
                  static_cast<unsigned>(H));
      else
        XCopyArea(dpy, p.regionMask, *mask, mgc, 0, 0, static_cast<unsigned>(W),
                  static_cast<unsigned>(H), 0, 0);
    }
  }
  return true;
}

}  // namespace

// The pixmaps handed out belong to the caller, and one that was not asked for is freed here. With
// both outputs null the answer is given before any pixmap is made.
Boolean RegionCopyOut(Widget w, Pixmap* content, Pixmap* mask) {
  PaintWidget r = FindOwner(PW(w));
  if (!r) return False;
  if (!content && !mask) return True;
  Display* dpy = Dpy(r);
  Pixmap c, m;
  if (!SourcePixmaps(r, &c, &m)) return False;
  if (m != None) {
    // Outside the source mask the copy holds the background: fill, then
    // copy the source back through its own mask.
    PaintWidget o = PaintOwnerOf(r);
    int W = SrcW(r), H = SrcH(r);
    Pixmap keep = PaintPixmapCreate(
        reinterpret_cast<Widget>(r), W, H,
        r->paint.regionImage ? r->paint.regionImage->depth : static_cast<int>(o->core.depth));
    if (keep != None && o->paint.eraseGC) {
      XFillRectangle(dpy, keep, o->paint.eraseGC, 0, 0, static_cast<unsigned>(W),
                     static_cast<unsigned>(H));
      GC gc = XCreateGC(dpy, keep, 0, nullptr);
      XSetClipMask(dpy, gc, m);
      XCopyArea(dpy, c, keep, gc, 0, 0, static_cast<unsigned>(W), static_cast<unsigned>(H), 0, 0);
      XFreeGC(dpy, gc);
      XFreePixmap(dpy, c);
      c = keep;
    } else if (keep != None) {
      XFreePixmap(dpy, keep);
    }
  }
  if (content)
    *content = c;
  else
    XFreePixmap(dpy, c);
  if (mask)
    *mask = m;
  else if (m != None)
    XFreePixmap(dpy, m);
  return True;
}

void RegionReplaceContent(Widget w, Pixmap content) {
  PaintWidget r = FindOwner(PW(w));
  if (!r || content == None) return;
  PaintPart& p = r->paint;
  Display* dpy = Dpy(r);
  int cw = 0, ch = 0, depth = 0;
  DrawableGeometry(dpy, content, &cw, &ch, &depth);
  // Larger content is accepted and cut to the source size from its top left corner; smaller
  // content would leave the read below reaching outside the pixmap.
  if (cw < SrcW(r) || ch < SrcH(r)) return;
  // The source mask must be kept before the shown pixmaps go.
  RegionFetchImages(r);
  FreeImage(&p.regionImage);
  p.regionImage = PixelStripGetImage(dpy, content, 0, 0, static_cast<unsigned>(SrcW(r)),
                                     static_cast<unsigned>(SrcH(r)), depth);
  XFreePixmap(dpy, content);
  // The transform is left as it is. Redraw reaches the expose handler, which sees the flag and
  // resamples the new source through the current matrix.
  p.regionChanged = True;
  Redraw(r);
}

void PaintCropToRegion(Widget w) {
  BusyAnimateAll(True);
  Pixmap content = None;
  // The copy must be made before RegionCommit, which frees the region's pixmaps and images. It is
  // the untransformed source, so the picture gets the source's size and not the size shown in the
  // window.
  if (RegionCopyOut(w, &content, nullptr) && content != None) {
    PaintWidget o = PaintOwnerOf(PW(w));
    int cw = 0, ch = 0;
    DrawableGeometry(Dpy(o), content, &cw, &ch, nullptr);
    o->paint.dirty = True;
    RegionCommit(w, True);
    // The size goes with the pixmap in one call, so the picture has the
    // region's size before its content is loaded.
    XtVaSetValues(w, XtNdrawWidth, cw, XtNdrawHeight, ch, XtNpixmap, content, nullptr);
    if (XtIsRealized(w)) PaintCopyToDrawable(w, XtWindow(w), nullptr);
  }
  BusyAnimateAll(False);
}

void RegionFollowPan(Widget w) {
  PaintWidget pw = PW(w);
  if (!pw->paint.regionWidget || !pw->paint.regionActive) return;
  MoveWindowTo(pw);
}

// Releases the clip GCs as well, which RegionClose keeps for the next region. The GC fields are
// cleared so that a second call does not free them twice.
void RegionObjectsFree(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = XtDisplay(reinterpret_cast<Widget>(pw));
  Pixmap* pixmaps[] = {&p.regionPixmap, &p.regionMask, &p.regionInvMask};
  for (Pixmap* pix : pixmaps) FreePixmap(dpy, pix);
  FreeImage(&p.regionImage);
  FreeImage(&p.regionMaskImage);
  GC* gcs[] = {&p.maskClipGC, &p.invMaskClipGC};
  for (GC* gc : gcs) {
    if (*gc) XFreeGC(dpy, *gc);
    *gc = nullptr;
  }
  p.regionActive = False;
}

namespace {
// The class's procedures sit below the region and reach it through
// paintLink.
[[maybe_unused]] const bool linkedBelow = [] {
  // This runs during static initialization, so the hooks are filled in without an explicit setup
  // call.
  paintLink.regionFollowPan = RegionFollowPan;
  paintLink.regionObjectsFree = RegionObjectsFree;
  return true;
}();
}  // namespace
