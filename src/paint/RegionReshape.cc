// The selection region's transforms: the matrix it is shown through, the
// window laid out around it, the shown pixmaps resampled from the source
// and drawn into the window, and moving it.
#include <X11/IntrinsicP.h>
#include <X11/extensions/shape.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/PixelStrip.h"
#include "app/Util.h"
#include "paint/PaintP.h"
#include "paint/PaintRender.h"
#include "paint/UndoP.h"
#include "paint/RegionWindow.h"
#include "paint/RegionReshape.h"
#include "paint/RegionWindowP.h"
#include "paint/RegionReshapeP.h"

using namespace region;

namespace {

// Makes a depth-1 image with all bits clear, so whoever fills it needs to set just the wanted
// ones. Null means nothing was left allocated.
XImage* BitImage(Display* dpy, int width, int height) {
  XImage* im = XCreateImage(dpy, nullptr, 1, ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 8, 0);
  if (!im) return nullptr;
  // XDestroyImage releases the data with free, so it must come from the malloc family. Rows are
  // padded to 8 bits: width 10 takes 2 bytes per line.
  im->data = static_cast<char*>(
      calloc(static_cast<size_t>(im->bytes_per_line) * static_cast<size_t>(height) + 1, 1));
  if (!im->data) {
    XDestroyImage(im);
    return nullptr;
  }
  return im;
}

}  // namespace

namespace region {

// regionMatrix is derived from the base matrix and the two scales. Call this after changing any of
// them, since layout, resampling and the grips read the derived matrix.
void UpdateMatrix(PaintWidget pw) {
  PaintPart& p = pw->paint;
  RegionMatrixCompose(p.regionBaseMatrix, p.regionScaleX, p.regionScaleY, p.regionMatrix);
}

// Source images from the shown pixmaps, the first time they are needed.
void RegionFetchImages(PaintWidget pw) {
  // This must happen before the shown pixmaps are first replaced by transformed ones. The images
  // are then kept, so repeated transforms start from the untouched source and do not add up
  // losses.
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  int w = SrcW(pw), h = SrcH(pw);
  if (!p.regionImage && p.regionPixmap != None) {
    int depth = 0;
    DrawableGeometry(dpy, p.regionPixmap, nullptr, nullptr, &depth);
    p.regionImage = PixelStripGetImage(dpy, p.regionPixmap, 0, 0, static_cast<unsigned>(w),
                                       static_cast<unsigned>(h), depth);
  }
  if (!p.regionMaskImage && p.regionMask != None)
    p.regionMaskImage = XGetImage(dpy, p.regionMask, 0, 0, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), AllPlanes, ZPixmap);
}

// Resamples the source into new shown pixmaps; the window shape comes
// along at zoom 1 for masked regions.
void RegionRecompute(PaintWidget pw) {
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  // Cleared before the early returns, so an attempt that fails is not repeated at each exposure
  // but waits for the next change.
  p.regionChanged = False;
  RegionFetchImages(pw);
  if (!p.regionImage) return;
  float inv[4];
  if (!RegionMatrixInverse(p.regionMatrix, inv)) return;
  int W = ShownW(pw), H = ShownH(pw);
  if (W < 1 || H < 1) return;
  XImage* out = ClientImageCreate(dpy, VisualOf(pw), p.regionImage->depth, W, H);
  XImage* outMask = BitImage(dpy, W, H);
  XImage* shape = BitImage(dpy, W, H);
  if (!out || !outMask || !shape) {
    if (out) XDestroyImage(out);
    if (outMask) XDestroyImage(outMask);
    if (shape) XDestroyImage(shape);
    return;
  }
  long outside = RegionResampleImages(inv, p.regionImage, p.regionMaskImage, out, p.regionCenterX,
                                      p.regionCenterY, outMask, shape);
  // Pixels beyond the transformed source must never show or paste, so a
  // rectangular region that no longer fills its box gains a mask of ones.
  if (outside > 0 && !p.regionMaskImage) {
    // The added mask has the size of the source and is all ones, because the source itself is
    // opaque throughout. It stays with the region until it is closed, so later resamplings treat
    // the region as masked.
    p.regionMaskImage = BitImage(dpy, SrcW(pw), SrcH(pw));
    if (p.regionMaskImage)
      memset(
          p.regionMaskImage->data, 0xff,
          static_cast<size_t>(p.regionMaskImage->bytes_per_line) * static_cast<size_t>(SrcH(pw)));
  }
  bool masked = p.regionMaskImage != nullptr;

  Pixmap pix = PaintPixmapCreate(reinterpret_cast<Widget>(pw), W, H, p.regionImage->depth);
  // The old content is freed only once its replacement exists, so a failed creation leaves
  // something to show.
  if (pix != None) {
    XPutImage(dpy, pix, p.plainGC ? p.plainGC : PaintOwnerOf(pw)->paint.plainGC, out, 0, 0, 0, 0,
              static_cast<unsigned>(W), static_cast<unsigned>(H));
    FreePixmap(dpy, &p.regionPixmap);
    p.regionPixmap = pix;
  }
  FreePixmap(dpy, &p.regionMask);
  Pixmap shapePix = None;
  if (masked) {
    p.regionMask = BitmapCreate(pw, W, H);
    if (p.regionMask != None)
      XPutImage(dpy, p.regionMask, MaskGC(pw, p.regionMask), outMask, 0, 0, 0, 0,
                static_cast<unsigned>(W), static_cast<unsigned>(H));
    // The window shape is made at zoom 1 alone; when zoomed, shapePix stays None.
    if (Zoom(pw) == 1) {
      shapePix = BitmapCreate(pw, W, H);
      if (shapePix != None)
        XPutImage(dpy, shapePix, MaskGC(pw, shapePix), shape, 0, 0, 0, 0, static_cast<unsigned>(W),
                  static_cast<unsigned>(H));
    }
    EnsureClipGCs(pw);
  }
  XDestroyImage(out);
  XDestroyImage(outMask);
  XDestroyImage(shape);
  RegionBuildClipGCs(pw);
  // Combining None with ShapeSet removes an earlier shape, which is what an unmasked or zoomed
  // region needs. The server takes the shape from the bitmap at the request, so it can be freed
  // right after.
  Widget rw = p.regionWidget;
  int ev, er;
  if (rw && XtIsRealized(rw) && XShapeQueryExtension(dpy, &ev, &er))
    XShapeCombineMask(dpy, XtWindow(rw), ShapeBounding, 0, 0, shapePix, ShapeSet);
  if (shapePix != None) XFreePixmap(dpy, shapePix);
}

// Lays the window out around the transformed content after a change.
bool RegionRelayout(PaintWidget pw) {
  PaintPart& p = pw->paint;
  int z = Zoom(pw);
  int bw, bh;
  if (!RegionBoundingSize(p.regionMatrix, SrcW(pw), SrcH(pw), REGION_MAX_SIDE / z, &bw, &bh))
    return false;
  // Moves the box so the centre stays where it is in the picture. At x 20 with centre 15, a box of
  // width 50 gives 20 + (15 - 25) = 10 with centre 25: both put it at 35. The old centre is needed
  // here, so it is replaced only afterwards.
  int x = p.regionRect.x + RegionTruncate(p.regionCenterX - bw / 2.0);
  int y = p.regionRect.y + RegionTruncate(p.regionCenterY - bh / 2.0);
  p.regionCenterX = bw / 2.0f;
  p.regionCenterY = bh / 2.0f;
  // The window has a least size, so it can be larger than the content it shows.
  int ww = bw * z < MIN_WINDOW ? MIN_WINDOW : bw * z;
  int wh = bh * z < MIN_WINDOW ? MIN_WINDOW : bh * z;
  p.regionRect = {XPos16(x), XPos16(y), Side16(ww), Side16(wh)};
  MoveWindowTo(pw);
  float g[9][2];
  RegionGripsOf(p.regionMatrix, SrcW(pw), SrcH(pw), static_cast<float>(z), g);
  for (int i = 0; i < 9; i++) {
    if (!p.grips[i]) continue;
    int gx = RegionTruncate(g[i][0] + z * p.regionCenterX - GRIP_SIZE / 2);
    int gy = RegionTruncate(g[i][1] + z * p.regionCenterY - GRIP_SIZE / 2);
    // The far edges are limited first and 0 last, so in a window smaller than a grip the grip ends
    // up at 0 and not at a negative place.
    if (gx > ww - GRIP_SIZE) gx = ww - GRIP_SIZE;
    if (gy > wh - GRIP_SIZE) gy = wh - GRIP_SIZE;
    if (gx < 0) gx = 0;
    if (gy < 0) gy = 0;
    XtMoveWidget(p.grips[i], static_cast<Position>(gx), static_cast<Position>(gy));
  }
  return true;
}

// The end of every transform: the new matrix holds when the region stays
// drawable, else the old state comes back.
void TransformDone(PaintWidget pw, const float oldBase[4], float oldSX, float oldSY) {
  PaintPart& p = pw->paint;
  UpdateMatrix(pw);
  float inv[4];
  int bw, bh;
  // Two conditions keep a region drawable: the matrix can be inverted, as resampling needs, and
  // the box times the zoom stays within the largest side.
  bool ok =
      RegionMatrixInverse(p.regionMatrix, inv) &&
      RegionBoundingSize(p.regionMatrix, SrcW(pw), SrcH(pw), REGION_MAX_SIDE / Zoom(pw), &bw, &bh);
  if (!ok) {
    memcpy(p.regionBaseMatrix, oldBase, sizeof(p.regionBaseMatrix));
    p.regionScaleX = oldSX;
    p.regionScaleY = oldSY;
    UpdateMatrix(pw);
    XBell(Dpy(pw), 0);
    return;
  }
  p.regionChanged = True;
  // While an outline is being dragged the window keeps its place and size; the button release
  // handlers do the layout then.
  if (!p.outlineMode) RegionRelayout(pw);
  Redraw(pw);
}

}  // namespace region

// --- transforms ---
namespace {
// Common course of the transforms: find the region's holder, lift if asked, save the state, let
// change edit the base matrix or scales, and let TransformDone accept or restore. change must not
// touch other fields, since nothing else is put back.
template <typename F>
void Transform(Widget w, bool lift, F change) {
  PaintWidget r = FindOwner(PW(w));
  if (!r) return;
  if (lift) RegionLift(reinterpret_cast<Widget>(r));
  PaintPart& p = r->paint;
  float oldBase[4];
  memcpy(oldBase, p.regionBaseMatrix, sizeof(oldBase));
  float sx = p.regionScaleX, sy = p.regionScaleY;
  change(p);
  TransformDone(r, oldBase, sx, sy);
}
bool Finite(float v) { return std::isfinite(v); }
}  // namespace

// Adds m to the turning and shearing already there. The base matrix is both operand and result, so
// this relies on RegionMatrixMultiply allowing that.
void RegionApplyMatrix(Widget w, float m[4]) {
  if (!m) return;
  Transform(w, true,
            [&](PaintPart& p) { RegionMatrixMultiply(p.regionBaseMatrix, m, p.regionBaseMatrix); });
}

// A null or non-finite factor leaves its axis alone, so one axis can be scaled by itself. Factors
// multiply: 2 on a scale of 1.5 gives 3.
void RegionScaleBy(Widget w, float* sx, float* sy) {
  Transform(w, true, [&](PaintPart& p) {
    if (sx && Finite(*sx)) p.regionScaleX *= *sx;
    if (sy && Finite(*sy)) p.regionScaleY *= *sy;
  });
}

// Replaces the scales instead of multiplying them, and does so without lifting the region.
void RegionAssignScale(Widget w, float* sx, float* sy) {
  Transform(w, false, [&](PaintPart& p) {
    if (sx && Finite(*sx)) p.regionScaleX = *sx;
    if (sy && Finite(*sy)) p.regionScaleY = *sy;
  });
}

// Replaces the base matrix but keeps the scales, which UpdateMatrix combines with it again.
void RegionSetBaseMatrix(Widget w, float m[4]) {
  if (!m) return;
  Transform(w, true,
            [&](PaintPart& p) { memcpy(p.regionBaseMatrix, m, sizeof(p.regionBaseMatrix)); });
}

void RegionResetTransform(Widget w) {
  Transform(w, true, [&](PaintPart& p) {
    RegionMatrixIdentity(p.regionBaseMatrix);
    p.regionScaleX = p.regionScaleY = 1;
  });
}

// dx and dy are picture pixels. The matrix is unaffected, so the window is moved without
// resampling.
void RegionMoveBy(Widget w, int dx, int dy) {
  PaintWidget r = FindOwner(PW(w));
  if (!r) return;
  RegionLift(reinterpret_cast<Widget>(r));
  PaintPart& p = r->paint;
  p.regionRect.x = XPos16(p.regionRect.x + dx);
  p.regionRect.y = XPos16(p.regionRect.y + dy);
  MoveWindowTo(r);
  if (p.outlineDrawn) RegionDrawOutline(reinterpret_cast<Widget>(r), False);
}

namespace region {

// Draws at once instead of waiting for the server. The null event stands for the whole window,
// content included, and pending changes are resampled on the way.
void Redraw(PaintWidget pw) {
  if (pw->paint.regionWidget) regionExposeHandler(pw->paint.regionWidget, pw, nullptr, nullptr);
}

namespace {

// Unzoomed: the content copied straight, the picture beneath copied
// through the inverted mask where the mask is empty; only the part of the
// window over the picture can show it.
void ExposePlain(PaintWidget pw, int ax, int ay, int aw, int ah, bool contentToo) {
  PaintPart& p = pw->paint;
  Display* dpy = Dpy(pw);
  Window win = XtWindow(p.regionWidget);
  PaintWidget o = PaintOwnerOf(pw);
  GC plain = o->paint.plainGC;
  if (contentToo && p.regionPixmap != None) {
    // With a mask the content must go through it, or its masked-out pixels would cover the picture
    // beneath.
    GC gc = p.regionMask != None && p.maskClipGC ? p.maskClipGC : plain;
    XCopyArea(dpy, p.regionPixmap, win, gc, ax, ay, static_cast<unsigned>(aw),
              static_cast<unsigned>(ah), ax, ay);
  }
  if (p.regionMask == None || !p.invMaskClipGC || p.regionInvMask == None ||
      o->paint.picture == None)
    return;
  int sx = p.regionRect.x, sy = p.regionRect.y;
  // Limits the copy to where window and picture overlap. A 50 wide window at x -10 over a 30 wide
  // picture gives x0 = 10 and x1 = 40, so 30 pixels go from picture x 0 to window x 10.
  int x0 = sx < 0 ? -sx : 0, y0 = sy < 0 ? -sy : 0;
  int x1 = o->paint.drawWidth - sx, y1 = o->paint.drawHeight - sy;
  if (x1 > p.regionRect.width) x1 = p.regionRect.width;
  if (y1 > p.regionRect.height) y1 = p.regionRect.height;
  if (x1 > x0 && y1 > y0)
    XCopyArea(dpy, o->paint.picture, win, p.invMaskClipGC, sx + x0, sy + y0,
              static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0), x0, y0);
}

// Renders the w x h block of source at (x, y) into the region's window as
// the content's block at (mx, my), through the same block of mask when
// there is one; without its mask (needMask) nothing is drawn.
void ZoomRenderPart(PaintWidget pw, Pixmap source, int x, int y, Pixmap mask, int mx, int my, int w,
                    int h, bool needMask) {
  Display* dpy = Dpy(pw);
  XImage* im = PixelStripGetImage(dpy, source, x, y, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), PaintOwnerOf(pw)->core.depth);
  XImage* mk = mask != None ? XGetImage(dpy, mask, mx, my, static_cast<unsigned>(w),
                                        static_cast<unsigned>(h), AllPlanes, ZPixmap)
                            : nullptr;
  XRectangle area = {0, 0, static_cast<unsigned short>(w), static_cast<unsigned short>(h)};
  // When the picture beneath is drawn, a mask that could not be read means drawing nothing, as
  // unmasked cells would cover the content.
  if (im && (mk || !needMask))
    PaintZoomRender(reinterpret_cast<Widget>(pw), pw->paint.regionWidget,
                    PaintOwnerOf(pw)->paint.plainGC, im, mk, False, mx, my, Zoom(pw), &area);
  if (im) XDestroyImage(im);
  if (mk) XDestroyImage(mk);
}

// Zoomed: the content's pixels under the exposed cells rendered, then the
// picture beneath them where the mask is empty.
void ExposeZoomed(PaintWidget pw, int ax, int ay, int aw, int ah, bool contentToo) {
  PaintPart& p = pw->paint;
  PaintWidget o = PaintOwnerOf(pw);
  int z = Zoom(pw);
  int W = ShownW(pw), H = ShownH(pw);
  int px = ax / z, py = ay / z;
  // Counts the cells touched, partly covered ones too. At zoom 4 an exposure from 6, 5 wide,
  // starts in cell 1 and gives (5 + 2 + 3) / 4 = 2 cells, covering pixels 4 to 11.
  int pw_ = (aw + (ax % z) + z - 1) / z, ph = (ah + (ay % z) + z - 1) / z;
  // The window may reach beyond the content, so the cells are cut to the shown size.
  if (px + pw_ > W) pw_ = W - px;
  if (py + ph > H) ph = H - py;
  if (pw_ <= 0 || ph <= 0) return;
  if (contentToo && p.regionPixmap != None)
    ZoomRenderPart(pw, p.regionPixmap, px, py, p.regionMask, px, py, pw_, ph, false);
  if (p.regionMask == None || p.regionInvMask == None || o->paint.picture == None) return;
  int qx = p.regionRect.x + px, qy = p.regionRect.y + py, qw = pw_, qh = ph;
  if (!ClipToPicture(o, &qx, &qy, &qw, &qh)) return;
  // Clipping may have moved the start, so the mask position is worked out again from the clipped
  // picture position.
  ZoomRenderPart(pw, o->paint.picture, qx, qy, p.regionInvMask, qx - p.regionRect.x,
                 qy - p.regionRect.y, qw, qh, true);
}

}  // namespace

void ExposeArea(PaintWidget pw, int ax, int ay, int aw, int ah, bool contentToo) {
  if (!PaintOwnerOf(pw)->paint.plainGC) return;
  if (Zoom(pw) == 1)
    ExposePlain(pw, ax, ay, aw, ah, contentToo);
  else
    ExposeZoomed(pw, ax, ay, aw, ah, contentToo);
}

}  // namespace region

extern "C" {

// Serves three callers: Expose events give their rectangle, ConfigureNotify wants just the picture
// beneath, and a null event from Redraw means the whole window.
void regionExposeHandler(Widget rw, XtPointer paint, XEvent* event, Boolean*) {
  PaintWidget pw = static_cast<PaintWidget>(paint);
  PaintPart& p = pw->paint;
  if (!p.regionActive || !XtIsRealized(rw)) return;
  int ax = 0, ay = 0, aw = rw->core.width, ah = rw->core.height;
  bool contentToo = true;
  if (event) {
    if (event->type == Expose) {
      ax = event->xexpose.x;
      ay = event->xexpose.y;
      aw = event->xexpose.width;
      ah = event->xexpose.height;
    } else if (event->type == ConfigureNotify) {
      contentToo = false;
    } else {
      return;
    }
  }
  // Returning here leaves regionChanged set, so the resampling is put off until the outline mode
  // ends.
  if (p.outlineMode) {
    RegionDrawOutline(reinterpret_cast<Widget>(pw), True);
    return;
  }
  if (p.regionChanged) RegionRecompute(pw);
  // Within a series of exposures only the content is drawn; the picture
  // that shows through waits for the last one.
  if (event && event->type == Expose && event->xexpose.count > 0 && Zoom(pw) == 1) {
    // The flag was handled above, so the mask and its clip GC already match the content copied
    // here.
    GC gc = p.regionMask != None && p.maskClipGC ? p.maskClipGC : PaintOwnerOf(pw)->paint.plainGC;
    if (gc && p.regionPixmap != None)
      XCopyArea(Dpy(pw), p.regionPixmap, XtWindow(rw), gc, ax, ay, static_cast<unsigned>(aw),
                static_cast<unsigned>(ah), ax, ay);
    return;
  }
  ExposeArea(pw, ax, ay, aw, ah, contentToo);
}

}  // extern "C"
